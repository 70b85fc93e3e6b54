#pragma once
// Published properties reached by name on components known only by name or class.
// A nil component, an empty name or a name that is no published property gives the
// neutral result ('' , 0, a nil method, false) and sets nothing; nothing here raises
// for a missing property. Names may be dotted paths ("Font.Name").
#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"

#include <cstdint>
#include <string_view>

namespace vorx {

using namespace kv;

AnsiString GetStrPropByName(TObject* Component, std::string_view Name);
// Integers, enumerations, sets and object references (the object's address).
std::int64_t GetOrdPropByName(TObject* Component, std::string_view Name);
void SetStrPropByName(TObject* Component, std::string_view Name, const AnsiString& Value);
void SetOrdPropByName(TObject* Component, std::string_view Name, std::int64_t Value);
bool HasPropByName(TObject* Component, std::string_view Name);
// tkUnknown (0) when there is no such property.
TTypeKind GetPropKindByName(TObject* Component, std::string_view Name);
void GetMethodPropByName(TObject* Instance, std::string_view Name, TMethod& Method);
void SetMethodPropByName(TObject* Instance, std::string_view Name, const TMethod& Method);
void GetComponentName(TComponent* Component, AnsiString& Name);

} // namespace vorx

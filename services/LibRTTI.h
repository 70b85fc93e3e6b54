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

kv::AnsiString GetStrPropByName(kv::TObject* Component, std::string_view Name);
// Integers, enumerations, sets and object references (the object's address).
std::int64_t GetOrdPropByName(kv::TObject* Component, std::string_view Name);
void SetStrPropByName(kv::TObject* Component, std::string_view Name, const kv::AnsiString& Value);
void SetOrdPropByName(kv::TObject* Component, std::string_view Name, std::int64_t Value);
bool HasPropByName(kv::TObject* Component, std::string_view Name);
// tkUnknown (0) when there is no such property.
kv::TTypeKind GetPropKindByName(kv::TObject* Component, std::string_view Name);
void GetMethodPropByName(kv::TObject* Instance, std::string_view Name, kv::TMethod& Method);
void SetMethodPropByName(kv::TObject* Instance, std::string_view Name, const kv::TMethod& Method);
void GetComponentName(kv::TComponent* Component, kv::AnsiString& Name);

} // namespace vorx

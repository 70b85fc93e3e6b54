/*
 * Reads and writes published properties by name through FindPropTarget, which resolves a possibly
 * dotted name to the instance and property that hold it. Each accessor first checks the property's
 * type kind. On a mismatch it returns the neutral value or sets nothing, so a property of the
 * wrong kind is handled like a missing one.
 */
#include "services/LibRTTI.h"

using namespace kv;

namespace vorx {

namespace {

// A nil component or an empty name gives an empty target without calling FindPropTarget.
TPropTarget Target(TObject* component, std::string_view name) {
    if (!component || name.empty())
        return {};
    return FindPropTarget(component, name);
}

// tkClass counts here, so GetOrdPropByName reads an object property as its address.
// SetOrdPropByName leaves tkClass out, so an object property cannot be written through a number.
bool IsOrdinal(TTypeKind kind) {
    return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkSet ||
           kind == tkWChar || kind == tkInt64 || kind == tkClass;
}

bool IsText(TTypeKind kind) {
    // The char kinds are both text and ordinal, so a char property can be read either as text or
    // as its code.
    return kind == tkString || kind == tkWString || kind == tkChar || kind == tkWChar;
}

} // namespace

AnsiString GetStrPropByName(TObject* Component, std::string_view Name) {
    const TPropTarget t = Target(Component, Name);
    if (!t || !IsText(t.Prop->Kind()))
        return AnsiString();
    return GetStrProp(t.Instance, t.Prop);
}

std::int64_t GetOrdPropByName(TObject* Component, std::string_view Name) {
    const TPropTarget t = Target(Component, Name);
    if (!t || !IsOrdinal(t.Prop->Kind()))
        return 0;
    return GetOrdProp(t.Instance, t.Prop);
}

void SetStrPropByName(TObject* Component, std::string_view Name, const AnsiString& Value) {
    const TPropTarget t = Target(Component, Name);
    if (t && IsText(t.Prop->Kind()))
        SetStrProp(t.Instance, t.Prop, Value);
}

void SetOrdPropByName(TObject* Component, std::string_view Name, std::int64_t Value) {
    const TPropTarget t = Target(Component, Name);
    if (t && IsOrdinal(t.Prop->Kind()) && t.Prop->Kind() != tkClass)
        SetOrdProp(t.Instance, t.Prop, Value);
}

bool HasPropByName(TObject* Component, std::string_view Name) {
    return static_cast<bool>(Target(Component, Name));
}

TTypeKind GetPropKindByName(TObject* Component, std::string_view Name) {
    const TPropTarget t = Target(Component, Name);
    return t ? t.Prop->Kind() : tkUnknown;
}

void GetMethodPropByName(TObject* Instance, std::string_view Name, TMethod& Method) {
    const TPropTarget t = Target(Instance, Name);
    Method = t && t.Prop->Kind() == tkMethod ? GetMethodProp(t.Instance, t.Prop) : TMethod{};
}

void SetMethodPropByName(TObject* Instance, std::string_view Name, const TMethod& Method) {
    const TPropTarget t = Target(Instance, Name);
    if (t && t.Prop->Kind() == tkMethod)
        SetMethodProp(t.Instance, t.Prop, Method);
}

void GetComponentName(TComponent* Component, AnsiString& Name) {
    Name = Component ? Component->Name() : AnsiString();
}

} // namespace vorx

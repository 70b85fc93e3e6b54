/*
 * Sets a property reached by a dotted path from a value that may be text, first turning the text
 * into the form the property's type takes; any Exception raised on the way becomes false.
 */
#include "services/LangCommon.h"

#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtils.h"

using namespace kv;

namespace vorx {

namespace {

// The value as the property's type wants it from a text.
Variant ValueForProperty(const TTypeInfo& type, const Variant& Value) {
    if (!VarIsStr(Value))
        return Value;
    const AnsiString text = VarToStr(Value);
    // An integer type with identifiers takes a known identifier as its number. Any other text
    // passes on unchanged, for SetPropValue to take or refuse.
    if ((type.Kind == tkInteger || type.Kind == tkInt64) && !type.Idents.empty()) {
        std::int64_t mapped = 0;
        if (IdentToInt(&type, text, mapped))
            return Variant(mapped);
        return Value;
    }
    if (type.Kind == tkEnumeration || type.Kind == tkSet)
        return Variant(Trim(text));
    return Value;
}

} // namespace

bool SetPropValueByPath(TObject* Instance, std::string_view Path, const Variant& Value) {
    try {
        const TPropTarget target = FindPropTarget(Instance, Path);
        if (!target)
            return false;
        SetPropValue(target.Instance, target.Prop->Name,
                     ValueForProperty(*target.Prop->PropType, Value));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace vorx

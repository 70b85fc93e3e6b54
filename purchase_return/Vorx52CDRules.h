#pragma once
// What the purchase-return data module's rules share across its source files.
#include "platform/data/Fields.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

#include <initializer_list>
#include <string_view>

namespace vorx {

// A number read from a setting or an answer: empty or unreadable texts count as 0.
inline double NumberOf(const kv::AnsiString& Text) {
    double value = 0;
    return kv::TryStrToFloat(kv::Trim(Text), value) ? value : 0;
}

// A number a server function answered; false for anything that does not read as one.
inline bool ServerNumber(const kv::Variant& Answer, double& Value) {
    return !kv::VarIsEmptyOrNull(Answer) && !kv::VarIsArray(Answer) &&
           kv::TryStrToFloat(kv::Trim(kv::VarToStr(Answer)), Value);
}

inline kv::AnsiString NumberText(double Value) {
    return kv::FloatToStr(Value);
}

inline bool OneOf(const kv::AnsiString& Value, const char* Set) {
    return Value.size() == 1 && std::string_view(Set).find(Value[0]) != std::string_view::npos;
}

inline bool AllFilled(std::initializer_list<const kv::TField*> Fields) {
    for (const kv::TField* f : Fields)
        if (f->AsString().empty())
            return false;
    return true;
}

} // namespace vorx

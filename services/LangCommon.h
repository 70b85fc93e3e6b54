#pragma once
// Setting a published property by a dotted path from a text, as language packages
// and the root form do it.
#include "platform/classes/Object.h"
#include "platform/rtl/Variants.h"

#include <string_view>

namespace vorx {

// Sets the property Path leads to ("Font.Color": the object property of each step
// before the last). A text given to an integer type with identifiers (TColor,
// TCursor, TFontCharset) is read as such an identifier when it is one; a text given
// to an enumeration or a set loses its surrounding blanks. False when the path leads
// to no property or the property refuses the value; nothing raises.
bool SetPropValueByPath(kv::TObject* Instance, std::string_view Path, const kv::Variant& Value);

} // namespace vorx

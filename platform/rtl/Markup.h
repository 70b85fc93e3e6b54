#pragma once
// Text escaped for XML and HTML documents: '&', '<' and '>' always become entity
// references; which other characters do depends on where the text stands.
//
//     MarkupEscaped("R&D <x>")                    // "R&amp;D &lt;x&gt;"
//     MarkupEscaped("a \"b\"", MarkupAttribute)   // "a &quot;b&quot;"
#include "platform/rtl/Types.h"

#include <string_view>

namespace kv {

// The characters escaped besides '&', '<' and '>'.
struct TMarkupEscapes {
    bool Quote = false;      // '"' as &quot;
    bool Apostrophe = false; // '\'' as &#39;
    bool Whitespace = false; // tab, line feed and carriage return as &#9; &#10; &#13;
};

// Element content.
inline constexpr TMarkupEscapes MarkupText{};
// An XML attribute value in double quotes; its tabs and line breaks survive the
// reader's attribute-value normalization.
inline constexpr TMarkupEscapes MarkupAttribute{true, false, true};
// HTML text or an HTML attribute value in either kind of quotes.
inline constexpr TMarkupEscapes MarkupHtml{true, true, false};

// Text with the characters of Escapes replaced by references; other bytes (UTF-8
// sequences too) stay as they are.
AnsiString MarkupEscaped(std::string_view Text, TMarkupEscapes Escapes = MarkupText);

} // namespace kv

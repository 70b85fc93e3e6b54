#pragma once
// The XML declaration at the start of a text, read without a parser: only its
// version and encoding, which decide how the rest of the text is decoded.
#include <string>
#include <string_view>

namespace kv {

struct TXmlDeclaration {
    bool present = false;
    std::string version;
    std::string encoding;
};

// Reads `<?xml version="..."` after optional white space, and ` encoding="..."`
// when it comes next; either quote may open or close a value. Only the first 200
// bytes are looked at. A text without such a start gives no declaration; an
// encoding that is missing or malformed gives an empty one.
TXmlDeclaration ReadXmlDeclaration(std::string_view text);

} // namespace kv

/*
 * Builds the escaped copy byte by byte: Reference looks up each character of Text under the given
 * TMarkupEscapes, and the character is appended either as the returned entity reference or
 * unchanged.
 */
#include "platform/rtl/Markup.h"

namespace kv {

namespace {

// The reference standing for c, or null when c stays as it is.
const char* Reference(char c, TMarkupEscapes Escapes) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return Escapes.Quote ? "&quot;" : nullptr;
    case '\'':
        return Escapes.Apostrophe ? "&#39;" : nullptr;
    case '\t':
        return Escapes.Whitespace ? "&#9;" : nullptr;
    case '\n':
        return Escapes.Whitespace ? "&#10;" : nullptr;
    case '\r':
        return Escapes.Whitespace ? "&#13;" : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

AnsiString MarkupEscaped(std::string_view Text, TMarkupEscapes Escapes) {
    AnsiString out;
    // Reserves only the input length; each reference grows the string further, e.g. a lone '<'
    // becomes four bytes.
    out.reserve(Text.size());
    for (const char c : Text) {
        if (const char* ref = Reference(c, Escapes))
            out += ref;
        else
            out += c;
    }
    return out;
}

} // namespace kv

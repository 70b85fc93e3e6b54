#pragma once
// The code-page service: every conversion between code-page bytes (AnsiString) and Unicode
// (UTF-16 WideString, UTF-8 at the Qt and SQLite edges) goes through here.
//
// Supported code pages: 936 (GB, with the GBK areas), 950 (BIG5), 437 (US OEM), 65001 (UTF-8),
// and 0, which stands for the system code page (SystemCodePage(), 936 unless set otherwise).
// Any other number raises EConvertError.
//
// Round trip: for 936, 950 and 437 every byte string converts to Unicode and back to the same
// bytes (except the few duplicate BIG5 codes that name the same character as another code; they
// come back as that other code). Double-byte codes without a character of their own become
// Private Use characters: the user-defined areas the same ones as on Windows (936: AAA1-AFFE ->
// U+E000.., F8A1-FEFE -> U+E234.., A140-A7A0 -> U+E4C6..; 950: FA40-FEFE -> U+E000..,
// 8E40-A0FE -> U+E311.., 8140-8DFE -> U+EEB8.., C6A1-C8FE -> U+F6B1..), any other unassigned
// pair LT -> U+F0000 + 0xLLTT, and a byte that does not form a character (a lone lead byte at the
// end or before a byte that cannot trail, 0xFF) -> U+F0000 + the byte. These convert back to
// their bytes, except a lone lead byte whose next byte could trail: it would pair up with that
// byte, so it becomes '?'. Any other character that the target code page lacks becomes '?' (one per
// UTF-16 unit, so a character outside the BMP gives "??"). Ill-formed UTF-8 gives U+FFFD per byte
// (in UTF-16 and UTF-8), or '?' per byte when it goes straight to a code page.
//
// A double-byte character is a lead byte 0x81-0xFE followed by a trail byte 0x40-0x7E or
// 0x80-0xFE. Since a trail byte can look like a lead byte, a position is always judged as a scan
// from the start of the text would judge it.
//
// Thread safety: all functions may be called from any thread.
#include "platform/rtl/Types.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// The code page that 0 stands for. Default 936.
int SystemCodePage();
// Sets the system code page (936, 950, 437 or 65001; anything else raises EConvertError).
void SetSystemCodePage(int codePage);

// Code-page bytes to UTF-16.
WideString MultiByteToWideChar(int codePage, std::string_view bytes);
// UTF-16 to code-page bytes.
AnsiString WideCharToMultiByte(int codePage, std::u16string_view text);

// UTF-8 to code-page bytes and back, in one pass (the Qt and SQLite edges).
AnsiString Utf8ToAnsi(std::string_view utf8, int codePage = 0);
std::string AnsiToUtf8(std::string_view bytes, int codePage = 0);

// The well-formed UTF-8 character at `index` of `utf8`: its code point and byte length;
// a length of 0 when the bytes there are none (past the end, cut short, overlong, a
// surrogate, above U+10FFFF).
struct TUtf8Char {
    char32_t Code = 0;
    std::size_t Length = 0;
};
TUtf8Char Utf8CharAt(std::string_view utf8, std::size_t index);
// Appends code point `c` as UTF-8; nothing for one above U+10FFFF.
void AppendUtf8(std::string& out, char32_t c);

// True when byte `index` of `s` starts a double-byte character (a lead byte followed by a valid
// trail byte, reading from the start of `s`). False past the end and in single-byte code pages.
bool IsLeadByteAt(std::string_view s, std::size_t index, int codePage = 0);
// Byte length of the character that starts at `index` (2 for a double-byte character, the
// sequence length for valid UTF-8, else 1); 0 at or past the end. `index` must be a character
// start.
std::size_t CharLengthAt(std::string_view s, std::size_t index, int codePage = 0);
// The longest prefix of `s` of at most `maxBytes` bytes that does not split a character.
AnsiString CutBytes(std::string_view s, std::size_t maxBytes, int codePage = 0);

} // namespace kv

// KV_T("中文"): the bytes of a UTF-8 literal of the source in the program code page, as a
// `const AnsiString&`. Each place where KV_T is written converts its literal once: on the first
// evaluation, in the system code page current at that moment. The result is kept for the life of
// the program, so later changes of the system code page do not change it.
#define KV_T(utf8Literal)                                                                          \
    ([]() -> const ::kv::AnsiString& {                                                             \
        static const ::kv::AnsiString kvProgramText = ::kv::Utf8ToAnsi("" utf8Literal);            \
        return kvProgramText;                                                                      \
    }())

// The code-page service under arbitrary bytes and UTF-16 units.
//
// Input: one byte choosing the code page (936, 950, 437, 65001, or 1252, which is
// not supported), then the bytes.
//
// Oracle, for any input:
//   - an unsupported code page raises EConvertError, a supported one never raises;
//   - bytes -> UTF-16 -> bytes gives the bytes back in 936 and 437 (every byte
//     string round-trips), and in 950 a text that then stays the same (duplicate
//     BIG5 codes come back as their twin); the same through UTF-8 (AnsiToUtf8,
//     Utf8ToAnsi);
//   - the character lengths (CharLengthAt) step through the text exactly, and agree
//     with IsLeadByteAt; CutBytes gives a prefix within the limit that converts to a
//     prefix of the whole text's conversion (no character split);
//   - the input read as UTF-16 units (lone surrogates included) and as UTF-8 converts
//     to every code page without raising; UTF-16 -> bytes -> UTF-16 gives, character
//     by character, what each gives alone (no character's bytes fuse with the next).
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <cstring>

using namespace kv;

namespace {

void CheckRoundTrip(int cp, std::string_view bytes) {
    const WideString wide = MultiByteToWideChar(cp, bytes);
    const AnsiString back = WideCharToMultiByte(cp, wide);
    const std::string utf8 = AnsiToUtf8(bytes, cp);
    const AnsiString viaUtf8 = Utf8ToAnsi(utf8, cp);
    if (cp == 65001)
        return; // ill-formed UTF-8 becomes U+FFFD: no round trip promised
    if (cp == 950) {
        kvfuzz::Check(WideCharToMultiByte(cp, MultiByteToWideChar(cp, back)) == back,
                      "950 round trip not stable", kvfuzz::Escaped(bytes));
        kvfuzz::Check(viaUtf8 == back, "950 through UTF-8 differs", kvfuzz::Escaped(bytes));
        return;
    }
    kvfuzz::Check(back == bytes, "bytes do not come back", kvfuzz::Escaped(bytes));
    kvfuzz::Check(viaUtf8 == bytes, "bytes do not come back through UTF-8", kvfuzz::Escaped(bytes));
}

void CheckCharacters(int cp, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = CharLengthAt(bytes, i, cp);
        kvfuzz::Check(n >= 1 && i + n <= bytes.size(), "a character length outside the text");
        if (cp != 65001)
            kvfuzz::Check((n == 2) == IsLeadByteAt(bytes, i, cp),
                          "IsLeadByteAt disagrees with CharLengthAt", kvfuzz::Escaped(bytes));
        i += n;
    }
    kvfuzz::Check(CharLengthAt(bytes, bytes.size(), cp) == 0, "a character past the end");
    const WideString whole = MultiByteToWideChar(cp, bytes);
    for (std::size_t limit = 0; limit <= bytes.size(); limit += 1 + limit / 4) {
        const AnsiString cut = CutBytes(bytes, limit, cp);
        kvfuzz::Check(cut.size() <= limit && bytes.starts_with(cut), "CutBytes is no prefix");
        if (cp == 65001)
            continue;
        const WideString part = MultiByteToWideChar(cp, cut);
        kvfuzz::Check(whole.starts_with(part), "CutBytes splits a character", kvfuzz::Escaped(cut));
    }
}

// UTF-16 -> bytes -> UTF-16 gives what each character gives on its own: characters
// of the code page come back, others become '?', and no character's bytes fuse with
// the next one's into another character.
void CheckUnicodeInput(int cp, std::string_view bytes) {
    WideString units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), 2 * units.size());
    const WideString back = MultiByteToWideChar(cp, WideCharToMultiByte(cp, units));
    (void)Utf8ToAnsi(bytes, cp);
    if (cp == 65001)
        return;
    WideString expected;
    for (std::size_t i = 0; i < units.size();) {
        const bool pair = i + 1 < units.size() && units[i] >= 0xD800 && units[i] < 0xDC00 &&
                          units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
        const std::u16string_view one(units.data() + i, pair ? 2 : 1);
        expected += MultiByteToWideChar(cp, WideCharToMultiByte(cp, one));
        i += one.size();
    }
    kvfuzz::Check(back == expected, "characters change when encoded together",
                  kvfuzz::Escaped(std::string_view(bytes.data(), 2 * units.size())));
}

} // namespace

void kvfuzz::Init() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvfuzz::TInput in(data, size);
    static const int pages[] = {936, 950, 437, 65001, 1252};
    const int cp = pages[in.Below(5)];
    const std::string_view bytes = in.Rest();
    if (cp == 1252) {
        try {
            (void)MultiByteToWideChar(cp, bytes);
        } catch (const EConvertError&) {
            return 0;
        }
        kvfuzz::Fail("an unsupported code page converted");
    }
    CheckRoundTrip(cp, bytes);
    CheckCharacters(cp, bytes);
    CheckUnicodeInput(cp, bytes);
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    std::vector<std::string> seeds;
    const std::pair<int, const char*> texts[] = {
        {0, "\xE9\x80\x80\xE8\xB4\xA7\xE5\x8D\x95 purchase return"}, // UTF-8, to each page
        {1, "\xE7\xA1\xAC\xE9\xAB\x94 \xE5\xA5\x97\xE8\xA3\x9D"},
        {2, "\xE2\x94\x8C\xE2\x94\x80\xC3\xA9"},
        {3, "\xE4\xB8\xAD \xF0\x9F\x98\x80 \xC0\xAF \xED\xA0\x80"},
    };
    for (const auto& [index, utf8] : texts) {
        const int cp = index == 3 ? 65001 : (index == 0 ? 936 : index == 1 ? 950 : 437);
        seeds.push_back(std::string(1, static_cast<char>(index)) + Utf8ToAnsi(utf8, cp));
    }
    // User-defined areas, unassigned pairs, lone lead bytes, 0xFF, a lead byte before '\'.
    seeds.push_back(std::string("\x00\xAA\xA1\xF8\xA1\xA1\x40\x81\x30\x81\x5C\xFF\x81", 13));
    seeds.push_back(std::string("\x01\xFA\x40\x8E\x40\x81\x40\xC6\xA1\xF9\xF9\xA1\xC3\xFE", 14));
    seeds.push_back(std::string("\x04", 1) + "text");
    // As UTF-16: the Private Use character of a lone lead byte 0x81, then a blank.
    seeds.push_back(std::string("\x00\x80\xDB\x81\xDC\x20\x00", 7));
    return seeds;
}

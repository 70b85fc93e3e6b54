/*
 * Tests the kv code page layer, which converts between byte text, UTF-16 and UTF-8, works out
 * character boundaries inside byte strings, and keeps a process-wide system code page that code
 * page 0 and the default arguments use. Code pages 936 and 950 are checked exhaustively over every
 * two-byte sequence. Bytes that form no character must survive a round trip as placeholder
 * characters. A long text must convert exactly like its pieces converted one by one and joined.
 * SystemCodePageScope swaps the system code page for a block, and later tests rely on it putting
 * back the initial 936.
 */
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace kv;

namespace {

// Sets the system code page for one test and puts the previous one back.
class SystemCodePageScope {
public:
    // The old code page is saved before the new one is set, so the destructor always has a value
    // to restore.
    explicit SystemCodePageScope(int codePage) : saved_(SystemCodePage()) {
        SetSystemCodePage(codePage);
    }
    // Restoring in the destructor puts 936 back even when an assertion ends the test early.
    // Copying is deleted so that the same value is never restored twice.
    ~SystemCodePageScope() { SetSystemCodePage(saved_); }
    SystemCodePageScope(const SystemCodePageScope&) = delete;
    SystemCodePageScope& operator=(const SystemCodePageScope&) = delete;

private:
    // The system code page in effect before the scope began.
    int saved_;
};

// Formats each byte as two uppercase hex digits followed by a space, so a failing comparison
// prints byte values instead of raw multibyte text. The unsigned char loop variable keeps bytes of
// 0x80 and above from sign-extending, which would make c >> 4 index outside digits.
std::string Hex(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// Builds a string of exactly two chars; values from 128 to 255 wrap into char, so Pair(0xD6, 0xD0)
// holds the bytes D6 D0.
std::string Pair(int lead, int trail) {
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

// Duplicate BIG5 codes: the same character as another code, which is the one it converts back to.
const std::map<std::string, std::string> kBig5Duplicates = {
    {"\xA2\xCC", "\xA4\x51"}, {"\xA2\xCE", "\xA4\xCA"}, {"\xF9\xE9", "\xA2\xA5"},
    {"\xF9\xEA", "\xA2\xA6"}, {"\xF9\xEB", "\xA2\xA7"}, {"\xF9\xF9", "\xA2\xA4"},
    {"\xF9\xFA", "\xA2\x7E"}, {"\xF9\xFB", "\xA2\xA1"}, {"\xF9\xFC", "\xA2\xA2"},
    {"\xF9\xFD", "\xA2\xA3"},
};

} // namespace

// Each case is checked in four directions: UTF-16 to bytes, bytes to UTF-16, UTF-8 to bytes and
// bytes to UTF-8. The utf8 and wide fields must therefore hold the same text.
TEST(CodePage, KnownTextsConvertBothWays) {
    struct Case {
        int codePage;
        std::string utf8;
        std::u16string wide;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {936, "中文", u"中文", "\xD6\xD0\xCE\xC4"},
        {936, "简体中文测试，欧元€。", u"简体中文测试，欧元€。",
         "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xA3\xAC\xC5\xB7\xD4\xAA\x80\xA1\xA3"},
        {936, "采购退货单已审核，请确认。", u"采购退货单已审核，请确认。",
         "\xB2\xC9\xB9\xBA\xCD\xCB\xBB\xF5\xB5\xA5\xD2\xD1\xC9\xF3\xBA\xCB\xA3\xAC\xC7\xEB\xC8"
         "\xB7\xC8\xCF\xA1\xA3"},
        {950, "繁體中文", u"繁體中文", "\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5"},
        {950, "採購退貨單已審核，請確認。", u"採購退貨單已審核，請確認。",
         "\xB1\xC4\xC1\xCA\xB0\x68\xB3\x66\xB3\xE6\xA4\x77\xBC\x66\xAE\xD6\xA1\x41\xBD\xD0\xBD"
         "\x54\xBB\x7B\xA1\x43"},
        {950, "￣‧€", u"￣‧€", "\xA1\xC3\xA1\x45\xA3\xE1"},
        {437, "Ç░ÿ\u00A0", u"Ç░ÿ\u00A0", "\x80\xB0\x98\xFF"},
        {65001, "中文 ok", u"中文 ok", "中文 ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        SCOPED_TRACE(c.utf8);
        // Both sides pass through Hex so that a mismatch is reported byte by byte.
        EXPECT_EQ(Hex(WideCharToMultiByte(c.codePage, c.wide)), Hex(c.bytes));
        EXPECT_EQ(MultiByteToWideChar(c.codePage, c.bytes), c.wide);
        EXPECT_EQ(Hex(Utf8ToAnsi(c.utf8, c.codePage)), Hex(c.bytes));
        EXPECT_EQ(AnsiToUtf8(c.bytes, c.codePage), c.utf8);
    }
}

// The input starts with a NUL byte, so the size check also shows that the conversion works by
// length and does not stop at a terminator. A set of 256 distinct units proves that no two bytes
// share a character, so the way back cannot be ambiguous.
TEST(CodePage, EveryByteOf437RoundTripsToADistinctCharacter) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const WideString wide = MultiByteToWideChar(437, all);
    // ASSERT stops the test here, so the checks below never run on output of the wrong length.
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(std::set<char16_t>(wide.begin(), wide.end()).size(), 256u);
    EXPECT_EQ(WideCharToMultiByte(437, wide), all);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all, 437), 437), all);
}

// Parameterized over code pages 936 and 950 by the INSTANTIATE_TEST_SUITE_P at the end of these
// tests.
class DoubleByteCodePage : public ::testing::TestWithParam<int> {};

// Every two-byte sequence (assigned pairs, unassigned pairs, lone lead bytes before any byte,
// stray bytes) comes back unchanged, through UTF-16 and through UTF-8.
TEST_P(DoubleByteCodePage, EveryTwoByteSequenceRoundTrips) {
    const int cp = GetParam();
    // The cap is checked only when a new first byte begins. All failures for the current first
    // byte are still reported, and then the outer loop stops.
    int failures = 0;
    for (int first = 0; first < 256 && failures < 10; ++first) {
        for (int second = 0; second < 256; ++second) {
            // All 65,536 pairs are tried, including pairs that begin with an ASCII byte and so
            // form two one-byte characters.
            const std::string bytes = Pair(first, second);
            const WideString wide = MultiByteToWideChar(cp, bytes);
            std::string expected = bytes;
            // A duplicate BIG5 code must read as the same UTF-16 text as the code it duplicates,
            // and it comes back as that code rather than as itself.
            if (cp == 950 && kBig5Duplicates.count(bytes)) {
                expected = kBig5Duplicates.at(bytes);
                EXPECT_EQ(wide, MultiByteToWideChar(cp, expected));
            }
            const std::string back = WideCharToMultiByte(cp, wide);
            // The UTF-8 path has to give the same bytes as the UTF-16 path.
            const std::string viaUtf8 = Utf8ToAnsi(AnsiToUtf8(bytes, cp), cp);
            if (back != expected || viaUtf8 != expected) {
                ADD_FAILURE() << Hex(bytes) << "-> " << Hex(back) << "/ " << Hex(viaUtf8);
                ++failures;
            }
        }
    }
}

// A long text with many rejected sequences converts in one pass to exactly what its pieces give.
TEST_P(DoubleByteCodePage, WholeTextConvertsLikeItsPieces) {
    const int cp = GetParam();
    std::vector<std::string> pieces;
    // There are 126 leads (0x81 to 0xFE) times 190 trails (0x40 to 0xFE without 0x7F), giving
    // 23,940 pairs. Each lead also adds one lone-lead piece and one stray 0xFF.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                pieces.push_back(Pair(lead, trail));
        pieces.push_back(Pair(lead, '0')); // lone lead before an ASCII byte: two pieces
        // The stray 0xFF means the next lead's pairs follow a byte that can neither lead nor
        // trail.
        pieces.push_back("\xFF");
    }
    // Ends the text on a lead byte with nothing after it, the last case a one-pass scan must
    // handle.
    pieces.push_back("\xB0"); // lone lead at the end
    std::string whole;
    std::string expectedBack;
    WideString expectedWide;
    std::string expectedUtf8;
    for (const std::string& p : pieces) {
        whole += p;
        const bool duplicate = cp == 950 && kBig5Duplicates.count(p);
        expectedBack += duplicate ? kBig5Duplicates.at(p) : p;
        // The expectations are built by converting each piece on its own. Any result that depends
        // on where a piece sits in the long text shows up as a mismatch.
        expectedWide += MultiByteToWideChar(cp, p);
        expectedUtf8 += AnsiToUtf8(p, cp);
    }
    const WideString wide = MultiByteToWideChar(cp, whole);
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print tens of thousands
    // of characters.
    EXPECT_TRUE(wide == expectedWide);
    EXPECT_TRUE(WideCharToMultiByte(cp, wide) == expectedBack);
    const std::string utf8 = AnsiToUtf8(whole, cp);
    EXPECT_TRUE(utf8 == expectedUtf8);
    EXPECT_TRUE(Utf8ToAnsi(utf8, cp) == expectedBack);
}

// The same the other way: long texts mixing every kind of character, across many chunks.
TEST_P(DoubleByteCodePage, WholeUnicodeTextConvertsLikeItsPieces) {
    const int cp = GetParam();
    // None of these pieces ends in a high surrogate. The lone U+D800 is followed by 'a' inside its
    // own piece, so no two neighbouring pieces can join into a surrogate pair. The lone-lead
    // placeholder is followed by a space, a byte that cannot trail. Without it, how the
    // placeholder is written would depend on the next piece, as the lone-lead test below shows.
    const std::vector<std::u16string> widePieces = {u"中",
                                                    u"a",
                                                    u"\U000F00D6 ", // a lone lead byte
                                                    u"\U0001F600",
                                                    std::u16string{0xD800, u'a'},
                                                    std::u16string(1, 0xDC00),
                                                    u"\uE000",
                                                    u"€",
                                                    u"\u0E01",
                                                    u"\U000FA3C0"};
    // This list holds ill-formed pieces: a lone 0xFF, a cut-short "\xE4\xB8" and an overlong
    // "\xC0\xAF". No piece begins with a UTF-8 continuation byte, so a neighbouring piece can
    // never complete the cut-short sequence.
    const std::vector<std::string> utf8Pieces = {
        "中", "a", "\xFF", "\xE4\xB8", "\U0001F600", "\uE000", "€", "\xC0\xAF", "\U000F00D6 "};
    // The fixed seed makes the mixed texts the same on every run.
    std::mt19937 rng(11);
    std::u16string wide;
    std::string utf8;
    std::string expectedFromWide;
    std::string expectedFromUtf8;
    // The loop ends once the UTF-16 text reaches 20,000 units. The UTF-8 text grows by one piece
    // on each pass alongside it.
    while (wide.size() < 20000) {
        const std::u16string& w = widePieces[rng() % widePieces.size()];
        wide += w;
        expectedFromWide += WideCharToMultiByte(cp, w);
        const std::string& u = utf8Pieces[rng() % utf8Pieces.size()];
        utf8 += u;
        expectedFromUtf8 += Utf8ToAnsi(u, cp);
    }
    EXPECT_TRUE(WideCharToMultiByte(cp, wide) == expectedFromWide);
    EXPECT_TRUE(Utf8ToAnsi(utf8, cp) == expectedFromUtf8);
}

INSTANTIATE_TEST_SUITE_P(CodePage, DoubleByteCodePage, ::testing::Values(936, 950));

// The user-defined areas map in order onto the private use range from U+E000 and back again. For
// 936, AA A1 is U+E000 and AF FE is U+E233, and the next area continues at F8 A1 with U+E234. Each
// case checks one boundary in both directions.
TEST(CodePage, UserDefinedAreasUseTheWindowsPrivateUseCharacters) {
    struct Case {
        int codePage;
        std::string bytes;
        char16_t wide;
    };
    const std::vector<Case> cases = {
        {936, "\xAA\xA1", 0xE000}, {936, "\xAF\xFE", 0xE233}, {936, "\xF8\xA1", 0xE234},
        {936, "\xFE\xFE", 0xE4C5}, {936, "\xA1\x40", 0xE4C6}, {936, "\xA1\x80", 0xE4C6 + 63},
        {936, "\xA7\xA0", 0xE765}, {950, "\xFA\x40", 0xE000}, {950, "\xFA\xA1", 0xE000 + 63},
        {950, "\xFE\xFE", 0xE310}, {950, "\x8E\x40", 0xE311}, {950, "\xA0\xFE", 0xEEB7},
        {950, "\x81\x40", 0xEEB8}, {950, "\x8D\xFE", 0xF6B0}, {950, "\xC6\xA1", 0xF6B1},
        {950, "\xC8\xFE", 0xF848},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_EQ(MultiByteToWideChar(c.codePage, c.bytes), std::u16string(1, c.wide));
        EXPECT_EQ(WideCharToMultiByte(c.codePage, std::u16string(1, c.wide)), c.bytes);
    }
}

TEST(CodePage, BytesWithoutACharacterAreKept) {
    struct Case {
        int codePage;
        std::string bytes;
        std::u16string wide;
    };
    // In these expectations a kept lone byte b becomes U+F0000 + b and a kept unassigned pair
    // becomes U+F0000 + lead * 256 + trail (D7 FA gives U+FD7FA). Both go back to the same bytes.
    // A lead followed by a valid trail always pairs, even when that trail is itself a lead byte.
    const std::vector<Case> cases = {
        {936, "AB\xD6", u"AB\U000F00D6"}, // lone lead at the end
        {936,
         "\xD6"
         "0",
         u"\U000F00D6"
         "0"},                                              // lone lead before an ASCII byte
        {936, "\xD6\x7F", u"\U000F00D6\x7F"},               // 0x7F never trails
        {936, "\xD6\xD6\xD0", u"\u79CD\U000F00D0"},         // the second lead byte is a trail
        {936, "\xFF\xD7\xFA", u"\U000F00FF\U000FD7FA"},     // stray byte, unassigned pair
        {950, "\xA4\n", u"\U000F00A4\n"},                   //
        {950, "\xB0\x85\xA3\xC0", u"\U000FB085\U000FA3C0"}, // unassigned pairs
        {950, "\x80\xFF", u"\u0080\U000F00FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_EQ(MultiByteToWideChar(c.codePage, c.bytes), c.wide);
        EXPECT_EQ(WideCharToMultiByte(c.codePage, c.wide), c.bytes);
    }
    // Twice as many UTF-16 units as bytes: the output has to grow.
    const std::string stray(5000, '\xFF');
    // Each stray 0xFF becomes one character outside the BMP, which takes two UTF-16 units, so 5000
    // bytes give 10,000 units.
    const WideString wide = MultiByteToWideChar(936, stray);
    EXPECT_EQ(wide.size(), 10000u);
    EXPECT_EQ(WideCharToMultiByte(936, wide), stray);
}

// When a lone-lead placeholder is written back, it becomes '?' if the byte actually written after
// it could act as a trail, because otherwise the output would read back as one pair. In the 950
// case the second A4 meets 'A' and becomes '?'. The first A4 is then followed by '?', which cannot
// trail, so it stays A4.
TEST(CodePage, ALoneLeadByteNeverPairsWithTheByteAfterIt) {
    struct Case {
        int codePage;
        std::u16string wide;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {936, u"\U000F0081A", "?A"},
        {950, u"\U000F00A4\U000F00A4A", "\xA4?A"},   // the second one meets the 'A'
        {936, u"\U000F0081\u79CD", "?\xD6\xD6"},     // a double-byte character after it
        {936, u"\U000F0081\U000FD7FA", "?\xD7\xFA"}, // an unassigned pair after it
        {936,
         u"\U000F0081"
         u"0",
         "\x81"
         "0"}, // a byte that cannot trail
        {936, u"\U000F00D6\U000F00FF", "\xD6\xFF"},
        {936, u"x\U000F00D6", "x\xD6"}, // nothing after it
        {936, u"\U000F00FFA",
         "\xFF"
         "A"}, // 0xFF never leads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_EQ(WideCharToMultiByte(c.codePage, c.wide), c.bytes);
        // The same text goes through UTF-8 first and must give the same bytes, so both paths apply
        // the lone-lead rule identically.
        EXPECT_EQ(Utf8ToAnsi(WideCharToMultiByte(65001, c.wide), c.codePage), c.bytes);
    }
}

// Byte strings with lone lead bytes and stray bytes next to each other come back exactly.
TEST_P(DoubleByteCodePage, BytesWithLoneLeadBytesRoundTrip) {
    const int cp = GetParam();
    // Lone leads sit before bytes that cannot trail (space, 0xFF, 0x7F, '0', CR, LF, NUL) or at
    // the end, so every entry must come back byte for byte.
    const std::string table[] = {
        "\x81",
        "\x81 ",
        "\x81\xFF"
        "A",
        "\xD6\x7F\xD6",
        "\xD6\xD6\xD6",
        "A\x81"
        "0\x81",
        "\xFE\n\xFE\r\n",
        "\xFF\xFF\x81",
        "\xA4\xFF\xA4\x7F",
        "\x81\x7F\xFE\xFF",
    };
    for (const std::string& bytes : table) {
        EXPECT_EQ(WideCharToMultiByte(cp, MultiByteToWideChar(cp, bytes)), bytes) << Hex(bytes);
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(bytes, cp), cp), bytes) << Hex(bytes);
    }
    // Random strings of lead-range, stray, control and ASCII bytes (none of them a duplicate
    // BIG5 code).
    std::mt19937 random(cp);
    // No pool byte is A2 or F9, so no pair drawn from it is a duplicate BIG5 code, and every round
    // trip must be exact.
    const unsigned char pool[] = {0x81, 0xA4, 0xD6, 0xFE, 0xFF, 0x7F, 0x00, '0', 'A', '\n'};
    int failures = 0;
    std::string all;
    for (int round = 0; round < 20000 && failures < 10; ++round) {
        // Each random string is 1 to 8 bytes long.
        std::string bytes(1 + random() % 8, '\0');
        for (char& b : bytes)
            b = static_cast<char>(pool[random() % sizeof pool]);
        const std::string back = WideCharToMultiByte(cp, MultiByteToWideChar(cp, bytes));
        if (back != bytes) {
            ADD_FAILURE() << Hex(bytes) << "-> " << Hex(back);
            ++failures;
        }
        // Joining the strings creates new neighbours across their borders. The one-text check
        // below therefore also covers pairs that no single string contained.
        all += bytes;
    }
    // All of them as one text, converted in chunks.
    EXPECT_TRUE(WideCharToMultiByte(cp, MultiByteToWideChar(cp, all)) == all);
    EXPECT_TRUE(Utf8ToAnsi(AnsiToUtf8(all, cp), cp) == all);
}

// Characters a code page cannot represent become '?', one for each UTF-16 unit. A lone surrogate
// costs only itself and leaves the next character intact. UTF-8 output writes the U+FFFD
// replacement instead.
TEST(CodePage, UnrepresentableAndIllFormedText) {
    struct Case {
        int codePage;
        std::u16string wide;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {936, u"A\u0E01B", "A?B"},
        {936, u"A\U0001F600B", "A??B"}, // outside the BMP: one per UTF-16 unit
        {936, std::u16string(1, 0xD800) + u"中", "?\xD6\xD0"}, // lone surrogate
        {936, u"\U000F0041\U000F8130", "????"},                // not a code of this page
        {950, u"简", "?"},                                     // simplified only
        {437, u"中\uE000", "??"},
        {65001, std::u16string(1, 0xDC00) + u"a",
         "\xEF\xBF\xBD"
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(Hex(WideCharToMultiByte(c.codePage, c.wide)), Hex(c.bytes));
    }
    EXPECT_EQ(Utf8ToAnsi("a\xFF\xE4\xB8"
                         "b",
                         936),
              "a???b");
    EXPECT_EQ(MultiByteToWideChar(65001, "a\xFF"
                                         "b"),
              u"a\uFFFDb");
    // Overlong, surrogate and beyond U+10FFFF: one replacement per byte.
    std::string replaced = "a";
    // Nine replacements, one per byte: two for the overlong C0 AF, three for the surrogate ED A0
    // 80 and four for F4 90 80 80.
    for (int i = 0; i < 9; ++i)
        replaced += "\uFFFD";
    EXPECT_EQ(AnsiToUtf8("a\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", 65001), replaced);
    EXPECT_EQ(MultiByteToWideChar(65001, "\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
}

// A byte's role depends on the bytes before it, not on its value alone. "B0 B0 B0 B0" reads LTLT,
// but with 'A' in front the last B0 is left without a trail and counts as one character (SLTS).
TEST(CodePage, LeadBytesAreFoundByScanningFromTheStart) {
    // L: starts a double-byte character, T: its trail byte, S: a single-byte character.
    struct Case {
        int codePage;
        std::string bytes;
        // One role letter per byte of bytes.
        std::string roles;
    };
    const std::vector<Case> cases = {
        {936, "\xB0\xB0\xB0\xB0", "LTLT"},
        {936, "A\xB0\xB0\xB0", "SLTS"},
        {936,
         "\xB0"
         "0\xB0\xB0",
         "SSLT"},
        {936,
         "\xD6\xD0\xCE\xC4"
         "AB",
         "LTLTSS"},
        {936, "\x81\x40\x81\x7F\x80", "LTSSS"},
        {936, "\xB0\xA1\xB0\xFF", "LTSS"},
        {950, "\xB0\x85\xA4\xA4", "LTLT"},
        {950, "\xFF\xA4\xA4\xA4", "SLTS"},
        {437, "\xB0\xB0", "SS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            EXPECT_EQ(IsLeadByteAt(c.bytes, i, c.codePage), c.roles[i] == 'L') << i;
            // CharLengthAt is only checked where a character starts, because its result at a trail
            // position is not part of these expectations.
            if (c.roles[i] != 'T') {
                EXPECT_EQ(CharLengthAt(c.bytes, i, c.codePage), c.roles[i] == 'L' ? 2u : 1u) << i;
            }
        }
        // At the end position there is no character: not a lead, and length 0.
        EXPECT_FALSE(IsLeadByteAt(c.bytes, c.bytes.size(), c.codePage));
        EXPECT_EQ(CharLengthAt(c.bytes, c.bytes.size(), c.codePage), 0u);
    }
    // In UTF-8 the length covers the whole three-byte character, yet IsLeadByteAt still reports
    // false for it.
    EXPECT_EQ(CharLengthAt("\xE4\xB8\xAD", 0, 65001), 3u);
    EXPECT_FALSE(IsLeadByteAt("\xE4\xB8\xAD", 0, 65001));

    // Against a plain forward scan on random texts made of the bytes that matter.
    const unsigned char alphabet[] = {0x30, 0x41, 0x7F, 0x80, 0x81, 0xA1, 0xB0, 0xFE, 0xFF};
    // With a fixed seed the 2000 texts are repeatable. Their lengths run from 0 to 11, so the
    // empty text is included.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string s(rng() % 12, '\0');
        for (char& ch : s)
            ch = static_cast<char>(alphabet[rng() % std::size(alphabet)]);
        std::vector<bool> starts(s.size(), false);
        // This is the reference scan. A byte from 0x81 to 0xFE followed by a byte from 0x40 to
        // 0xFE other than 0x7F starts a pair, and the scan then skips two bytes. Past the end the
        // trail is taken as 0, which never matches, so a final lead counts as single.
        for (std::size_t i = 0; i < s.size();) {
            const auto lead = static_cast<unsigned char>(s[i]);
            const auto trail = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
            const bool pair =
                lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
            starts[i] = pair;
            i += pair ? 2 : 1;
        }
        for (std::size_t i = 0; i < s.size(); ++i)
            ASSERT_EQ(IsLeadByteAt(s, i, 936), starts[i]) << Hex(s) << "at " << i;
    }
}

// CutBytes returns the longest prefix of at most max bytes that ends on a character boundary. For
// "A B0 B0 B0 B0" with max 4, the second pair covers bytes 3 to 4, so only "A B0 B0" fits. When
// max is larger than the text, the whole text comes back.
TEST(CodePage, CutBytesNeverSplitsACharacter) {
    struct Case {
        int codePage;
        std::string bytes;
        std::size_t max;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {936, "\xD6\xD0\xCE\xC4", 3, "\xD6\xD0"},
        {936, "\xD6\xD0\xCE\xC4", 4, "\xD6\xD0\xCE\xC4"},
        {936, "\xD6\xD0\xCE\xC4", 9, "\xD6\xD0\xCE\xC4"},
        {936, "\xD6\xD0", 1, ""},
        {936, "\xD6\xD0", 0, ""},
        {936, "A\xD6\xD0", 2, "A"},
        {936, "A\xB0\xB0\xB0\xB0", 4, "A\xB0\xB0"},
        {936, "A\xB0\xB0\xB0\xB0", 3, "A\xB0\xB0"},
        {936,
         "\xB0"
         "0\xB0\xB0",
         1, "\xB0"}, // a lone lead byte is a character of its own
        {950, "\xB0\x85\xB0\x85", 3, "\xB0\x85"},
        {437, "\xB0\xB0\xB0", 2, "\xB0\xB0"},
        {65001, "a\xE4\xB8\xAD", 3, "a"},
        {65001, "a\xE4\xB8\xAD", 4, "a\xE4\xB8\xAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes) + "max " + std::to_string(c.max));
        EXPECT_EQ(Hex(CutBytes(c.bytes, c.max, c.codePage)), Hex(c.expected));
    }
}

// The test expects 936 as the starting system code page. Code page 0 and the calls without a code
// page follow whatever SetSystemCodePage last set. Setting 0 or the unsupported 1252 throws
// EConvertError and leaves the current page in place.
TEST(CodePage, ZeroMeansTheSystemCodePage) {
    EXPECT_EQ(SystemCodePage(), 936);
    EXPECT_EQ(Utf8ToAnsi("中"), "\xD6\xD0");
    {
        SystemCodePageScope big5(950);
        EXPECT_EQ(MultiByteToWideChar(0, "\xA4\xA4"), u"中");
        EXPECT_EQ(WideCharToMultiByte(0, u"中"), "\xA4\xA4");
        EXPECT_EQ(Utf8ToAnsi("中"), "\xA4\xA4");
        EXPECT_EQ(AnsiToUtf8("\xA4\xA4"), "中");
        EXPECT_TRUE(IsLeadByteAt("\xB0\x85", 0));
        EXPECT_THROW(SetSystemCodePage(0), EConvertError);
        EXPECT_THROW(SetSystemCodePage(1252), EConvertError);
        EXPECT_EQ(SystemCodePage(), 950);
    }
    {
        SystemCodePageScope oem(437);
        EXPECT_FALSE(IsLeadByteAt("\xB0\xB0", 0));
        EXPECT_EQ(CutBytes("\xB0\xB0\xB0", 1), "\xB0");
    }
    EXPECT_EQ(SystemCodePage(), 936);
    EXPECT_THROW(MultiByteToWideChar(1252, "a"), EConvertError);
    EXPECT_THROW(WideCharToMultiByte(1252, u"a"), EConvertError);
}

namespace {
// Both functions use the same literal but have separate KV_T results.
const AnsiString& Caption() {
    return KV_T("采购退货");
}
const AnsiString& OtherCaption() {
    return KV_T("采购退货");
}
} // namespace

// The reference stays at the same address, and its bytes stay in 936 after the system page changes
// to 950. OtherCaption is first used under 950, so its result is in BIG5. This only holds if
// nothing calls OtherCaption before this test.
TEST(CodePage, ProgramTextIsConvertedOnceAtFirstUse) {
    const AnsiString& first = Caption();
    EXPECT_EQ(first, "\xB2\xC9\xB9\xBA\xCD\xCB\xBB\xF5");
    SystemCodePageScope big5(950);
    EXPECT_EQ(&Caption(), &first);
    EXPECT_EQ(Caption(), "\xB2\xC9\xB9\xBA\xCD\xCB\xBB\xF5");
    EXPECT_EQ(OtherCaption(), Utf8ToAnsi("采购退货", 950)); // first used now, so in BIG5
}

TEST(CodePage, ThreadsConvertIndependently) {
    // The input mixes a user-defined pair, a lone lead before '0', a stray 0xFF and ASCII, so
    // every conversion path runs while the threads overlap.
    const std::string gb = "\xB2\xC9\xB9\xBA\xAA\xA1\xD6"
                           "0\xFF" +
                           std::string(300, 'x') + "\xD6\xD0\xCE\xC4";
    // The expected values are computed once on the main thread, before any worker starts.
    const WideString expected = MultiByteToWideChar(936, gb);
    const std::string big5 = WideCharToMultiByte(950, u"繁體\U0001F600");
    // Each thread counts into its own slot, so the counters are never written by two threads.
    std::vector<int> bad(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                if (MultiByteToWideChar(936, gb) != expected ||
                    WideCharToMultiByte(936, expected) != gb ||
                    WideCharToMultiByte(950, u"繁體\U0001F600") != big5)
                    ++bad[t];
            }
        });
    // All threads are joined before bad is read.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

// One UTF-8 character is read only when its bytes are well formed, and every code point
// written reads back as itself.
TEST(CodePage, Utf8CharactersAreReadWhenWellFormedAndWrittenBack) {
    // Utf8CharAt reports Length 0 for ill-formed, cut-short or missing input, and Code is
    // meaningful only when Length is not 0. For each well-formed case, AppendUtf8 must write the
    // original bytes back. A code above U+10FFFF makes AppendUtf8 write nothing.
    const struct {
        std::string_view bytes;
        char32_t code;
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00E9', 2},
        {"\xE4\xB8\xAD", U'\u4E2D', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC0\x80", 0, 0},         // overlong
        {"\xE0\x9F\xBF", 0, 0},     // overlong
        {"\xED\xA0\x80", 0, 0},     // a surrogate
        {"\xF4\x90\x80\x80", 0, 0}, // above U+10FFFF
        {"\xE4\xB8", 0, 0},         // cut short
        {"\xE4\x41\xAD", 0, 0},     // no trail byte
        {"\x80", 0, 0},             // a trail byte alone
        {"", 0, 0},                 // past the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        const TUtf8Char read = Utf8CharAt(c.bytes, 0);
        EXPECT_EQ(read.Length, c.length);
        if (c.length == 0)
            continue;
        EXPECT_EQ(read.Code, c.code);
        std::string written;
        AppendUtf8(written, read.Code);
        EXPECT_EQ(written, c.bytes);
    }
    std::string nothing;
    AppendUtf8(nothing, 0x110000);
    EXPECT_EQ(nothing, "");
}

/*
 * Exercises the string, number, value, date, time and alert-log helpers through table-driven
 * cases. The double-byte constants check that scans step over whole characters, so a trail byte
 * equal to a separator, backslash or letter is never taken for one. Date tests share kReadCases
 * between the reader that gives a date and the reader that gives an eight-digit text. The log
 * tests run in a fixture whose environment overrides point the registry and drive letters into a
 * scratch folder. ClockOverride fixes the time, so file names and line stamps are known.
 */
#include "services/LibStrs.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Registry.h"
#include "testing/ScopedEnv.h"
#include "testing/TestPaths.h"
#include "testing/VariantArrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

using namespace kv;

using namespace vorx;
namespace fs = std::filesystem;

namespace {

// GB double-byte characters whose trail byte is an ASCII separator or letter.
const AnsiString kTrailBar = "\xB5\x7C";       // trail byte '|'
const AnsiString kTrailBackslash = "\x81\x5C"; // trail byte '\'
const AnsiString kTrailLowerA = "\xB5\x61";    // trail byte 'a'
const AnsiString kZhong = "\xD6\xD0";          // 中 in GB

// --- Tokens -------------------------------------------------------------------------------

TEST(LibStrsTokens, GetTokenFields) {
    struct Case {
        AnsiString s, sep;
        int n;
        AnsiString expected;
    };
    // Fields are numbered from 1. A number below 1 or past the last field gives an empty text, and
    // a trailing separator adds one more empty field, so "a,b," has three.
    const Case cases[] = {
        {"a,b", ",", 1, "a"},
        {"a,b", ",", 2, "b"},
        {"a,b", ",", 3, ""},
        {"a,b,", ",", 2, "b"},
        {"a,b,", ",", 3, ""}, // the trailing empty field, not the last filled one
        {"a,b,,c", ",", 4, "c"},
        {"a,,c", ",", 2, ""},
        {"a,b", ",", 0, ""},
        {"a,b", ",", -1, ""},
        {"", ",", 1, ""},
        {"a<>b<>c", "<>", 3, "c"},
        {"a,b", "", 1, "a,b"}, // an empty separator is never found
        {"a,b", "", 2, ""},
        {kTrailBar + "|x", "|", 1, kTrailBar},
        {kTrailBar + "|x", "|", 2, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " / " + c.sep + " / " + std::to_string(c.n));
        EXPECT_EQ(GetToken(c.s, c.sep, c.n), c.expected);
    }
}

TEST(LibStrsTokens, TokenCountCountsOverlappingSeparatorsAtCharacterStarts) {
    struct Case {
        AnsiString s, sep;
        int expected;
    };
    // The count is the number of separator matches plus one, and zero for an empty text: "aaa"
    // holds "aa" at offsets 0 and 1, giving 3. Trail bytes equal to the separator are not counted
    // as matches.
    const Case cases[] = {
        {"", ",", 0},
        {"a", ",", 1},
        {"a,b,", ",", 3},
        {",", ",", 2},
        {"aaa", "aa", 3}, // overlapping occurrences count
        {"a,b", "", 1},
        {"", "", 0},
        {kTrailBar + kTrailBar, "|", 1},
        {kTrailBar + "|" + kTrailBar, "|", 2},
        {kTrailBackslash + "\\", "\\", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " / " + c.sep);
        EXPECT_EQ(TokenCount(c.s, c.sep), c.expected);
    }
}

TEST(LibStrsTokens, FetchTokenTakesTheHeadAndLeavesTheRest) {
    struct Case {
        AnsiString s, sep, token, rest;
    };
    // The token is the text before the first separator and the text keeps what follows it; with no
    // separator the whole text is the token and the text becomes empty.
    const Case cases[] = {
        {"abc", ";", "abc", ""}, {"a;b;c", ";", "a", "b;c"},
        {";b", ";", "", "b"},    {"a;", ";", "a", ""},
        {"a;b", "", "a;b", ""},  {kTrailBar + "|b", "|", kTrailBar, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " / " + c.sep);
        AnsiString s = c.s, token = "old";
        FetchToken(s, c.sep, token);
        EXPECT_EQ(token, c.token);
        EXPECT_EQ(s, c.rest);
    }
    // The token may be the text itself.
    AnsiString s = "x,y";
    // Token and text are the same object here; the expected "x" shows the token is what remains,
    // not the rest.
    FetchToken(s, ",", s);
    EXPECT_EQ(s, "x");
}

TEST(LibStrsTokens, ReplaceAllEndsAndReplacesCreatedOccurrencesWhenShrinking) {
    struct Case {
        AnsiString s, oldText, newText;
        bool doTrim;
        AnsiString expected;
    };
    // When the new text is shorter, scanning repeats until no occurrence is left: "aaaa" becomes
    // "aa" after one pass and "a" after the next. A longer or equal-length new text gets one pass,
    // so "bb" with b to bb doubles once instead of growing without end. With doTrim the blanks at
    // both ends go even when the old text is empty.
    const Case cases[] = {
        {"aaaa", "aa", "a", false, "a"}, // occurrences made by a replacement go too
        {"a b  c", " ", "", false, "abc"},
        {"xAsc ASC", " ASC", "", false, "xAsc"},
        {"abc", "b", "xbx", false, "axbxc"}, // new text holding the old one: one pass
        {"bb", "b", "bb", false, "bbbb"},
        {"aab", "ab", "ba", false, "aba"}, // same length: the inserted text is not searched
        {"a,b", "a", "A", false, "a,b"},   // a change of case alone is not made
        {"abc", "", "x", false, "abc"},
        {"  a b  ", "b", "c", true, "a c"},
        {"  a  ", "", "x", true, "a"},
        {"a,b,", ",", ";", false, "a;b;"},
        {kTrailBar + "|x", "|", ",", false, kTrailBar + ",x"},
        {kTrailBackslash + "\\\\", "\\", "", false, kTrailBackslash},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " / " + c.oldText + " / " + c.newText);
        EXPECT_EQ(ReplaceAll(c.s, c.oldText, c.newText, c.doTrim), c.expected);
    }
}

TEST(LibStrsTokens, StripSortOrderLeavesTheFieldName) {
    // A trailing ASC or DESC in any case is removed with the surrounding blanks, and the remaining
    // name is upper-cased, table qualifier included.
    EXPECT_EQ(StripSortOrder("ti001 desc"), "TI001");
    EXPECT_EQ(StripSortOrder(" TI002 ASC "), "TI002");
    EXPECT_EQ(StripSortOrder("a.ti003 Desc"), "A.TI003");
    // A trail byte that looks like a lower-case letter stays as it is.
    EXPECT_EQ(StripSortOrder(kTrailLowerA + "x desc"), kTrailLowerA + "X");
}

// --- Pads ---------------------------------------------------------------------------------

TEST(LibStrsPads, PadsCountBytesAndKeepCharactersWhole) {
    // Widths count bytes. A text already as wide or wider comes back unchanged, an empty or
    // negative width pads nothing, and the default pad character is a blank.
    EXPECT_EQ(PadLeft("12", {5, '0'}), "00012");
    EXPECT_EQ(PadLeft("123456", {5}), "123456");
    EXPECT_EQ(PadLeft("ab", {4}), "  ab");
    EXPECT_EQ(PadLeft("ab", {}), "ab");
    EXPECT_EQ(PadRight("ab", {4, '*'}), "ab**");
    EXPECT_EQ(PadRight("ab", {-3}), "ab");
    EXPECT_EQ(PadRight(kZhong, {5}), kZhong + "   ");
    EXPECT_EQ(PadLeft(kZhong, {2, '0'}), kZhong);
    // A double-byte pad character never leaves half a character: an odd byte is a blank.
    EXPECT_EQ(PadLeft("a", {4, 0xA1A1}), "\xA1\xA1 a");
    EXPECT_EQ(PadRight("a", {5, 0xA1A1}), "a\xA1\xA1\xA1\xA1");
    EXPECT_EQ(PadRight("a", {3, 0x1234}), "a  "); // not a character: blanks
}

TEST(LibStrsPads, ZeroPadKeepsTheSignBeforeTheZeros) {
    // The width counts digits only, so a minus sign makes the text one longer; a number wider than
    // the width is not cut.
    EXPECT_EQ(ZeroPad(5, 42), "00042");
    EXPECT_EQ(ZeroPad(5, -42), "-00042");
    EXPECT_EQ(ZeroPad(2, 12345), "12345");
    EXPECT_EQ(ZeroPad(0, 0), "0");
    EXPECT_EQ(ZeroPad(4, 0), "0000");
    // The smallest int64 cannot be negated within int64, yet all nineteen digits must come out
    // after the sign.
    EXPECT_EQ(ZeroPad(1, std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

// --- Numbers ------------------------------------------------------------------------------

TEST(LibStrsNumbers, RoundFloatRoundsHalfAwayFromZeroOnTheDecimalValue) {
    struct Case {
        int digits;
        double value, expected;
    };
    // 2.675 and 1.005 are stored slightly below their decimal text yet round up, so rounding works
    // on the decimal value rather than the binary one. Digits -1 does not round to tens: 2.5 still
    // gives 3. 1e20 stays as it is.
    const Case cases[] = {
        {2, 2.675, 2.68},
        {2, -2.675, -2.68},
        {0, 0.5, 1},
        {0, -0.5, -1},
        {0, 1.5, 2},
        {0, 2.5, 3},
        {2, 1.005, 1.01},
        {3, 1234.5675, 1234.568},
        {2, 0.004999999999, 0},
        {4, 1.23456789, 1.2346},
        {-1, 2.5, 3},
        {2, 1e20, 1e20},
        {2, 0.285, 0.29},
        {1, 0.05, 0.1},
        {2, 123456789.125, 123456789.13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.digits << " " << c.value);
        EXPECT_EQ(RoundFloat(c.digits, c.value), c.expected);
    }
}

TEST(LibStrsNumbers, RoundFloatOfAZeroResultIsPositiveZero) {
    // Negative inputs that round to zero must come back with a clear sign bit, not as -0.
    for (double v : {0.0, -0.0, -0.001, -0.0049, 0.004}) {
        SCOPED_TRACE(v);
        const double r = RoundFloat(2, v);
        EXPECT_EQ(r, 0.0);
        EXPECT_FALSE(std::signbit(r));
    }
}

TEST(LibStrsNumbers, CompareFloatWithinTolerance) {
    // Values within a small tolerance compare equal: differences of 1e-11 and 2e-11 give 0, while
    // 2e-10 already gives -1. Beyond it the result is -1 or 1 like a three-way compare.
    EXPECT_EQ(CompareFloat(1.00000000001, 1), 0);
    EXPECT_EQ(CompareFloat(0.1 + 0.2, 0.3), 0);
    EXPECT_EQ(CompareFloat(1, 2), -1);
    EXPECT_EQ(CompareFloat(2, 1), 1);
    EXPECT_EQ(CompareFloat(1, 1.0000000002), -1);
    EXPECT_EQ(CompareFloat(-1e-11, 1e-11), 0);
}

TEST(LibStrsNumbers, NonFiniteValuesAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity and NaN make both routines throw EConvertError instead of returning a value.
    EXPECT_THROW(RoundFloat(2, inf), EConvertError);
    EXPECT_THROW(RoundFloat(2, nan), EConvertError);
    EXPECT_THROW(CompareFloat(1, -inf), EConvertError);
    EXPECT_THROW(CompareFloat(nan, 1), EConvertError);
}

// --- Values and conversions ---------------------------------------------------------------

TEST(LibStrsValues, SmallValueRoutines) {
    EXPECT_EQ(VarToStr(IIF(true, "yes", 2)), "yes");
    EXPECT_EQ(VarToInt(IIF(false, "yes", 2)), 2);
    EXPECT_TRUE(VarIsEmptyOrNull(Variant()));
    EXPECT_TRUE(VarIsEmptyOrNull(Null()));
    EXPECT_FALSE(VarIsEmptyOrNull(Variant("")));
    EXPECT_TRUE(IsLocalHost("127.0.0.1"));
    EXPECT_FALSE(IsLocalHost("127.0.0.1 "));
    EXPECT_FALSE(IsLocalHost("localhost"));
}

TEST(LibStrsValues, TextConversionsFallBackToTheSystemCodePage) {
    const WideString zh = u"中文";
    EXPECT_EQ(WideToAnsi(zh, 936), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(WideToAnsi(zh, 950), "\xA4\xA4\xA4\xE5");
    // Code pages 936 and 950 are converted with their own tables. Any other, such as 1252, gives
    // the same bytes as code page 0, the system code page.
    EXPECT_EQ(WideToAnsi(zh, 1252), WideCharToMultiByte(0, zh)); // unknown code page
    EXPECT_EQ(AnsiToWide("\xA4\xA4\xA4\xE5", 950), zh);
    EXPECT_EQ(AnsiToWide("\xD6\xD0\xCE\xC4", 1252), MultiByteToWideChar(0, "\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(WideToAnsi(u"", 936), "");
}

TEST(LibStrsValues, VarWideToAnsiConvertsWideTextsAtEveryLevel) {
    const AnsiString gb = "\xD6\xD0";
    Variant nested = VarArrayOf({WideString(u"中"), 1, "x"});
    Variant grid = VarArrayCreate({0, 1, 0, 0});
    grid.Item(0, 0) = WideString(u"中");
    grid.Item(1, 0) = VarArrayOf({WideString(u"中")}); // nested arrays of a grid stay
    const Variant v = VarArrayOf({WideString(u"中"), 2.5, nested, grid, Null()});

    Variant result;
    // The array nested in the one-dimensional array is converted too. A two-dimensional grid has
    // its text cells converted but arrays held in its cells left alone. Numbers and null are
    // copied unchanged.
    VarWideToAnsi(v, 936, result);
    Variant expectedGrid = VarArrayCreate({0, 1, 0, 0});
    expectedGrid.Item(0, 0) = gb;
    expectedGrid.Item(1, 0) = VarArrayOf({WideString(u"中")});
    const Variant expected = VarArrayOf({gb, 2.5, VarArrayOf({gb, 1, "x"}), expectedGrid, Null()});
    EXPECT_EQ(VarToDebugString(result), VarToDebugString(expected));
    EXPECT_EQ(VarType(v[0]), varOleStr); // the argument is not touched

    // A lone wide text gives a plain ANSI string, an empty variant stays empty, and a number
    // passes through.
    VarWideToAnsi(WideString(u"中"), 950, result);
    EXPECT_EQ(VarType(result), varString);
    EXPECT_EQ(VarToStr(result), "\xA4\xA4");
    VarWideToAnsi(Unassigned(), 936, result);
    EXPECT_TRUE(VarIsEmpty(result));
    VarWideToAnsi(7, 936, result);
    EXPECT_EQ(VarToDebugString(result), VarToDebugString(Variant(7)));

    // A typed array of wide texts comes back as a variant array of ANSI texts.
    Variant typed = VarArrayCreate({1, 2}, varOleStr);
    // Fills element 1 of the typed array; its low bound of 1 must survive the conversion.
    VarArrayPut(typed, WideString(u"中"), 1);
    VarWideToAnsi(typed, 936, result);
    EXPECT_EQ(VarArrayLowBound(result, 1), 1);
    EXPECT_EQ(VarType(result[1]), varString);
    EXPECT_EQ(VarToStr(result[1]), gb);
}

TEST(LibStrsValues, ArraysEndingAtTheLargestBoundConvert) {
    const AnsiString gb = "\xD6\xD0";
    const Variant row = kvtest::AtTheTop(VarArrayOf({1, WideString(u"中")}));
    // Each array ends at INT_MAX, where an index one past the high bound cannot be formed as an
    // int; the last element must still be converted.
    Variant grid = VarArrayCreate({INT_MAX, INT_MAX, INT_MAX - 1, INT_MAX});
    grid.Item(INT_MAX, INT_MAX) = WideString(u"中");
    Variant typed = VarArrayCreate({INT_MAX, INT_MAX}, varOleStr);
    VarArrayPut(typed, WideString(u"中"), INT_MAX);

    Variant result;
    VarWideToAnsi(row, 936, result);
    EXPECT_EQ(VarToStr(result[INT_MAX]), gb);
    VarWideToAnsi(grid, 936, result);
    EXPECT_EQ(VarToStr(result.Get(INT_MAX, INT_MAX)), gb);
    VarWideToAnsi(typed, 936, result);
    EXPECT_EQ(VarToStr(result[INT_MAX]), gb);
    VarAnsiToWide(VarArrayOf({gb}), 936, result);
    // Here result is both argument and target, and its bounds have been moved to end at INT_MAX.
    VarAnsiToWide(kvtest::AtTheTop(result), 936, result);
    EXPECT_EQ(VarToWideStr(result[INT_MAX]), u"中");
}

TEST(LibStrsValues, VarAnsiToWideConvertsTextsOfEitherKind) {
    // Narrow texts are decoded with code page 950, nested arrays included, while wide texts and
    // numbers are left as they are.
    const Variant v = VarArrayOf({"\xA4\xA4", VarArrayOf({"\xA4\xE5", 3}), WideString(u"x")});
    Variant result;
    VarAnsiToWide(v, 950, result);
    const Variant expected =
        VarArrayOf({WideString(u"中"), VarArrayOf({WideString(u"文"), 3}), WideString(u"x")});
    EXPECT_EQ(VarToDebugString(result), VarToDebugString(expected));

    // The result may be the argument itself.
    Variant same = AnsiString("\xD6\xD0");
    VarAnsiToWide(same, 936, same);
    EXPECT_EQ(VarType(same), varOleStr);
    EXPECT_EQ(VarToWideStr(same), u"中");
}

// --- Dates --------------------------------------------------------------------------------

TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    // Builds a date-time from calendar fields; time fields default to midnight.
    return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}

TEST(LibStrsDates, DateToStrByTypeWritesEachType) {
    struct Case {
        int type;
        AnsiString sep;
        TDateTime date;
        AnsiString expected;
    };
    const TDateTime march5 = At(2024, 3, 5);
    // The two short-year types write the year minus 1911; the three-digit type pads with zeros and
    // the other does not. Only the first character of the separator is used, a double-byte one
    // kept whole. The time of day is ignored. Type none, the unknown type 6 and the zero date give
    // an empty text.
    const Case cases[] = {
        {dt_YYYYMMDD, "/", march5, "2024/03/05"},
        {dt_YYYYMMDD, "", march5, "20240305"},
        {dt_MMDDYYYY, "-", march5, "03-05-2024"},
        {dt_DDMMYYYY, ".", march5, "05.03.2024"},
        {dt_YYMMDD, "/", march5, "113/03/05"},
        {dt_YYMMDD, "/", At(1990, 1, 2), "79/01/02"},
        {dt_YYYMMDD, "/", At(1990, 1, 2), "079/01/02"},
        {dt_YYYMMDD, "", march5, "1130305"},
        {dt_YYYYMMDD, "/-", march5, "2024/03/05"},
        {dt_YYYYMMDD, kZhong + "x", march5, "2024" + kZhong + "03" + kZhong + "05"},
        {dt_YYYYMMDD, "/", At(2024, 3, 5, 23, 59), "2024/03/05"},
        {dt_NoneCare, "/", march5, ""},
        {6, "/", march5, ""},
        {dt_YYYYMMDD, "/", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.sep << " " << c.date);
        EXPECT_EQ(DateToStrByType(c.type, c.sep, c.date), c.expected);
    }
    // The date-time form adds a blank, then hours, minutes, seconds and three-digit milliseconds,
    // all joined by colons.
    EXPECT_EQ(DateTimeToStrByType(dt_YYYYMMDD, "/", At(2024, 3, 5, 13, 4, 5, 6)),
              "2024/03/05 13:04:05:006");
    EXPECT_EQ(DateTimeToStrByType(dt_YYMMDD, "", At(1990, 1, 2, 7, 8, 9, 10)),
              "790102 07:08:09:010");
    EXPECT_EQ(DateTimeToStrByType(dt_NoneCare, "/", At(2024, 3, 5, 13)), "");
}

struct ReadCase {
    AnsiString s;
    int type;
    AnsiString sep;
    int y, m, d; // 0 when invalid
};

// Display texts of every type, with and without separator, and the ROC year in 2 and 3 digits.
const ReadCase kReadCases[] = {
    {"2024/03/05", dt_YYYYMMDD, "/", 2024, 3, 5},
    {" 2024 / 3 / 5 ", dt_YYYYMMDD, "/", 2024, 3, 5},
    {"20240305", dt_YYYYMMDD, "", 2024, 3, 5},
    {"03-05-2024", dt_MMDDYYYY, "-", 2024, 3, 5},
    {"03052024", dt_MMDDYYYY, "", 2024, 3, 5},
    {"05.03.2024", dt_DDMMYYYY, ".", 2024, 3, 5},
    {"05032024", dt_DDMMYYYY, "", 2024, 3, 5},
    {"113/03/05", dt_YYMMDD, "/", 2024, 3, 5},
    {"79/01/02", dt_YYMMDD, "/", 1990, 1, 2},
    {"790102", dt_YYMMDD, "", 1990, 1, 2},
    {"1130305", dt_YYMMDD, "", 2024, 3, 5},
    {"113/3/5", dt_YYYMMDD, "/", 2024, 3, 5},
    {"079/01/02", dt_YYYMMDD, "/", 1990, 1, 2},
    {"0790102", dt_YYYMMDD, "", 1990, 1, 2},
    {"1130305", dt_YYYMMDD, "", 2024, 3, 5},
    {"2024" + kZhong + "3" + kZhong + "5", dt_YYYYMMDD, kZhong, 2024, 3, 5},
    {"0/3/5", dt_YYYMMDD, "/", 0, 0, 0},
    {"2024/0/5", dt_YYYYMMDD, "/", 0, 0, 0},
    {"2024/3", dt_YYYYMMDD, "/", 0, 0, 0},
    {"2024/x/5", dt_YYYYMMDD, "/", 0, 0, 0},
    {"2024/-3/5", dt_YYYYMMDD, "/", 0, 0, 0},
    {"  ", dt_YYYYMMDD, "/", 0, 0, 0},
    {"0305", dt_YYMMDD, "", 0, 0, 0},
};

TEST(LibStrsDates, StrToDateByTypeReadsEveryType) {
    // Blanks around fields are allowed, and single-digit fields are read when a separator is
    // given. Without a separator the short-year type also reads a three-digit year, as in
    // "1130305". Year 0 under the three-digit type, month 0, a missing field, a letter, a sign,
    // blanks only and a four-digit text all give 0.
    for (const auto& c : kReadCases) {
        SCOPED_TRACE(c.s + " type " + std::to_string(c.type) + " sep " + c.sep);
        EXPECT_EQ(StrToDateByType(c.s, c.type, c.sep), c.y ? EncodeDate(c.y, c.m, c.d) : 0);
    }
}

TEST(LibStrsDates, StrToDateByTypeRunsADayPastTheMonthEndIntoTheNextMonth) {
    // Days beyond the month's end run on: April's 31st becomes the 1st of May, and the 30th of a
    // 28-day February the 2nd of March. A month above 12 is not carried and gives 0, as do type
    // none and type 6.
    EXPECT_EQ(StrToDateByType("2024/04/31", dt_YYYYMMDD, "/"), EncodeDate(2024, 5, 1));
    EXPECT_EQ(StrToDateByType("2023/02/30", dt_YYYYMMDD, "/"), EncodeDate(2023, 3, 2));
    EXPECT_EQ(StrToDateByType("31/04/2024", dt_DDMMYYYY, "/"), EncodeDate(2024, 5, 1));
    EXPECT_EQ(StrToDateByType("2024/13/01", dt_YYYYMMDD, "/"), 0);
    EXPECT_EQ(StrToDateByType("2024/03/05", dt_NoneCare, "/"), 0);
    EXPECT_EQ(StrToDateByType("2024/03/05", 6, "/"), 0);
}

TEST(LibStrsDates, ResultsPastTheCalendarGiveNoDate) {
    struct Case {
        const char* s;
        int type;
        const char* sep;
        bool yearOutside; // else only the day runs past 9999-12-31
    };
    // Each case must be refused without overflow: 2147483647 plus 1911 passes INT_MAX, and 8089
    // plus 1911 is year 10000. The false rows only push the day past the calendar's last day.
    const Case cases[] = {
        {"2147483647/01/01", dt_YYYMMDD, "/", true}, // the ROC year plus 1911 passes INT_MAX
        {"2147483647/01/01", dt_YYMMDD, "/", true},     {"21474836470101", dt_YYYMMDD, "", true},
        {"8089/01/01", dt_YYYMMDD, "/", true}, // the year 10000
        {"10000/01/01", dt_YYYYMMDD, "/", true},        {"01/01/10000", dt_DDMMYYYY, "/", true},
        {"9999/12/400", dt_YYYYMMDD, "/", false},       {"12/32/9999", dt_MMDDYYYY, "/", false},
        {"8088/12/2147483647", dt_YYYMMDD, "/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.s) + " type " + std::to_string(c.type));
        EXPECT_EQ(StrToDateByType(c.s, c.type, c.sep), 0);
        if (c.yearOutside) {
            // The eight-digit reader is only expected to give "0" when the year itself is out of
            // range.
            EXPECT_EQ(DateStrToStr8(c.s, c.type, c.sep), "0");
        }
    }
    // The last day itself is still a date.
    EXPECT_EQ(StrToDateByType("9999/12/31", dt_YYYYMMDD, "/"), EncodeDate(9999, 12, 31));
    // 8088 plus 1911 is 9999. November has 30 days, so day 61 is 31 days into December, its last
    // day, which is still accepted.
    EXPECT_EQ(StrToDateByType("8088/11/61", dt_YYYMMDD, "/"), EncodeDate(9999, 12, 31));
    EXPECT_EQ(DateStrToStr8("8088/12/31", dt_YYYMMDD, "/"), "99991231");
}

TEST(LibStrsDates, DateStrToStr8ReadsEveryType) {
    for (const auto& c : kReadCases) {
        SCOPED_TRACE(c.s + " type " + std::to_string(c.type) + " sep " + c.sep);
        // Valid rows must give the same date as eight digits; invalid ones give the text "0".
        const AnsiString expected =
            c.y ? FormatDateTime("yyyymmdd", EncodeDate(c.y, c.m, c.d)) : AnsiString("0");
        EXPECT_EQ(DateStrToStr8(c.s, c.type, c.sep), expected);
    }
    // The date is not checked; other types read as the first.
    EXPECT_EQ(DateStrToStr8("2024/13/40", dt_YYYYMMDD, "/"), "20241340");
    EXPECT_EQ(DateStrToStr8("2024/3/5", dt_NoneCare, "/"), "20240305");
    EXPECT_EQ(DateStrToStr8("20240305", dt_NoneCare, ""), "20240305");
    EXPECT_EQ(DateStrToStr8("", dt_YYYYMMDD, "/"), "0");
}

TEST(LibStrsDates, StoredDateTexts) {
    // Only exactly eight digits forming a real date convert. A 29th of February outside a leap
    // year, seven or nine characters, letters and all zeros give 0.
    EXPECT_EQ(Str8ToDate("20240229"), EncodeDate(2024, 2, 29));
    for (const char* bad : {"20230229", "2024030", "202403051", "abcd0305", "00000000", ""})
        EXPECT_EQ(Str8ToDate(bad), 0) << bad;

    struct Case {
        const char* s;
        bool valid;
    };
    // An empty text passes. Only the first eight characters are checked, so a ninth is ignored,
    // and years before 1753 are refused.
    const Case cases[] = {
        {"", true},          {"17530101", true},  {"17521231", false}, {"20240229", true},
        {"20230229", false}, {"99991231", true},  {"2024031", false},  {"20240305x", true},
        {"2024 305", false}, {"20241301", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidDate8(c.s), c.valid) << c.s;
}

TEST(LibStrsDates, IncDate8MovesByDaysMonthsAndYears) {
    struct Case {
        Variant date;
        const char* part;
        int n;
        const char* expected;
    };
    // The part letters Y, M and D work in either case. A month or year step lands on the target
    // month's last day when the day does not exist there, so the 31st of January plus one month
    // gives the 29th of February in a leap year. Wide texts and date variants are read too. An
    // integer or empty variant, an invalid date, an unknown part or a result outside years 1 to
    // 9999 gives an empty text.
    const Case cases[] = {
        {"20240229", "Y", 1, "20250228"},
        {"20240229", "y", 4, "20280229"},
        {"20240131", "M", 1, "20240229"},
        {"20240131", "m", -1, "20231231"},
        {"20240115", "M", 11, "20241215"},
        {"20240115", "M", -13, "20221215"},
        {"20241215", "M", 1, "20250115"},
        {"20241231", "D", 1, "20250101"},
        {"20240301", "d", -1, "20240229"},
        {WideString(u"20240229"), "D", 0, "20240229"},
        {VarFromDateTime(At(2024, 1, 31, 13)), "M", 1, "20240229"},
        {"99991231", "D", 1, ""},
        {"00010101", "Y", -1, ""},
        {"20240230", "D", 1, ""},
        {"20240305", "W", 1, ""},
        {20240305, "D", 1, ""},
        {Unassigned(), "D", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << VarToDebugString(c.date) << " " << c.part << c.n);
        EXPECT_EQ(IncDate8(c.date, c.part, c.n), c.expected);
    }
}

TEST(LibStrsDates, Str17ToDateTime) {
    // Seventeen characters: eight for the date, then two each for hours, minutes and seconds and
    // three for milliseconds. An all-zero date part gives the time alone.
    EXPECT_EQ(Str17ToDateTime("20240305130405006"), At(2024, 3, 5, 13, 4, 5, 6));
    EXPECT_EQ(Str17ToDateTime("00000000130405006"), EncodeTime(13, 4, 5, 6));
    // Before day zero the time is subtracted, following the TDateTime rule that a negative value's
    // fraction counts away from zero: noon on the day before day zero is -1.5.
    EXPECT_EQ(Str17ToDateTime("18991229120000000"), EncodeDate(1899, 12, 29) - 0.5);
    EXPECT_EQ(Str17ToDateTime("20241305130405006"), 0);
    EXPECT_EQ(Str17ToDateTime("20240305250000000"), 0);
    EXPECT_EQ(Str17ToDateTime(""), 0);
}

TEST(LibStrsTimes, SecondsToTimeText) {
    // Hours take at least four digits and more when needed, and a minus sign precedes negatives.
    // The smallest int64 must come out without overflow as 2562047788015215 hours, 30 minutes and
    // 8 seconds.
    EXPECT_EQ(SecondsToTimeText(0), "0000:00:00");
    EXPECT_EQ(SecondsToTimeText(3661), "0001:01:01");
    EXPECT_EQ(SecondsToTimeText(-3661), "-0001:01:01");
    EXPECT_EQ(SecondsToTimeText(36000000), "10000:00:00");
    EXPECT_EQ(SecondsToTimeText(std::numeric_limits<std::int64_t>::min()),
              "-2562047788015215:30:08");
}

TEST(LibStrsTimes, AddTimeTexts) {
    struct Case {
        const char *a, *b;
        int sign;
        std::int64_t total;
        const char* text;
    };
    // The result is an array of total seconds and its text. Sign 1 adds and -1 subtracts: 36000 -
    // 5400 = 30600 seconds, written 0008:30:00. Any other sign or a malformed text gives 0 with
    // "000:00:00", which has three hour digits where a real result has four. Each text needs three
    // colon-separated digit fields. A trailing blank is allowed but a leading one is not, and
    // hours too large to hold are refused rather than wrapped.
    const Case cases[] = {
        {"010:00:00", "001:30:00", -1, 30600, "0008:30:00"},
        {"010:00:00", "001:30:00", 1, 41400, "0011:30:00"},
        {"001:00:00", "002:00:01", -1, -3601, "-0001:00:01"},
        {"10:00:00 ", "01:00:00", 1, 39600, "0011:00:00"},
        {"010:00:00", "001:30:00", 2, 0, "000:00:00"},
        {"010:00:00", "001:30:00", 0, 0, "000:00:00"},
        {"10:00:0", "01:00:00", 1, 0, "000:00:00"},    // too short
        {"10:00:00:0", "01:00:00", 1, 0, "000:00:00"}, // four fields
        {"10:0a:000", "01:00:00", 1, 0, "000:00:00"},
        {"1000::000", "01:00:00", 1, 0, "000:00:00"},
        {"01:00:00", "10-00-00", 1, 0, "000:00:00"},
        {" 10:00:00", "01:00:00", 1, 0, "000:00:00"}, // checked from the first character
        {"99999999999999999:00:00", "01:00:00", 1, 0, "000:00:00"}, // no overflow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.sign);
        const Variant r = AddTimeTexts(c.a, c.b, c.sign);
        ASSERT_TRUE(VarIsArray(r));
        EXPECT_EQ(VarToInt64(r[0]), c.total);
        EXPECT_EQ(VarToStr(r[1]), c.text);
    }
}

// --- Alert log ----------------------------------------------------------------------------

AnsiString ReadAll(const fs::path& file) {
    // Reads in binary so the \r\n line ends are compared as written.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A machine of its own: registry and drives in a scratch folder.
class LibStrsLog : public testing::Test {
protected:
    // Writes both path values under the local-machine key that GetPlatformPath reads, creating the
    // key if needed; an empty value counts as absent there.
    void SetPaths(const char* client, const char* server) {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("Software\\KRV\\Calvero", true));
        reg.WriteString("ClientPath", client);
        reg.WriteString("ServerPath", server);
    }
    // Drive C maps to drives/c inside the scratch folder, so this is the Log folder under the
    // client path the tests set.
    fs::path LogDir() const { return scratch_ / "drives/c/KRV/Client/Log"; }
    // Sorted, so comparisons do not depend on directory order.
    std::vector<AnsiString> Files(const fs::path& dir) const {
        std::vector<AnsiString> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first so it exists before the two environment overrides below read its path.
    // Members are built in declaration order and torn down in reverse, so the variables are
    // restored before the folder goes.
    kvtest::ScratchDir scratch_{"libstrs"};
    kvtest::ScopedEnv registry_{"KRV_REGISTRY", (scratch_ / "registry.ini").c_str()};
    kvtest::ScopedEnv drives_{"KRV_DRIVE_ROOT", (scratch_ / "drives").c_str()};
};

TEST_F(LibStrsLog, PlatformPathIsTheClientPathElseTheServerPath) {
    AnsiString path = "old";
    GetPlatformPath(path);
    EXPECT_EQ(path, ""); // no key at all
    SetPaths("C:\\KRV\\Client\\", "D:\\KRV\\Server");
    GetPlatformPath(path);
    // The client path comes back exactly as stored, trailing backslash included; with an empty
    // client value the server path is used.
    EXPECT_EQ(path, "C:\\KRV\\Client\\");
    SetPaths("", "D:\\KRV\\Server");
    GetPlatformPath(path);
    EXPECT_EQ(path, "D:\\KRV\\Server");
}

TEST_F(LibStrsLog, FileNamesByPeriodAndTheLine) {
    SetPaths("C:\\KRV\\Client\\", "");
    // The clock stays fixed for this object's lifetime, so the stamp in names and lines is known.
    ClockOverride clock(At(2024, 3, 5, 13, 4, 5, 6));
    struct Case {
        const char *name, *period, *file;
    };
    // D, M and Y stamp the file with the day, month or year, and any other period falls back to
    // the day. A name containing a dot gets no .log extension, while blanks and hyphens stay.
    const Case cases[] = {
        {"libstrs", "D", "Alert_libstrs_20240305.log"},
        {"libstrs", "M", "Alert_libstrs_202403.log"},
        {"libstrs", "Y", "Alert_libstrs_2024.log"},
        {"libstrs", "x", "Alert_libstrs_20240305.log"},
        {"VORX52.txt", "D", "Alert_VORX52.txt_20240305"},
        {"Class knlRadical-311", "D", "Alert_Class knlRadical-311_20240305.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteAlertLog(c.name, "boom", c.period));
        EXPECT_TRUE(fs::exists(LogDir() / c.file));
    }
    // Each line is the bracketed stamp, the message and \r\n. Writes append, and the daily file
    // holds two lines because the "x" period also fell back to it.
    EXPECT_EQ(ReadAll(LogDir() / "Alert_libstrs_202403.log"), "[2024/03/05 13:04:05:006] boom\r\n");
    EXPECT_EQ(ReadAll(LogDir() / "Alert_libstrs_20240305.log"),
              "[2024/03/05 13:04:05:006] boom\r\n[2024/03/05 13:04:05:006] boom\r\n");
}

TEST_F(LibStrsLog, ANewFileBeginsWithEachPeriod) {
    SetPaths("", "C:\\KRV\\Client"); // the server path when there is no client path
    struct Case {
        const char* period;
        TDateTime first, second;
        bool sameFile;
    };
    // The second time may be earlier than the first; only whether both fall in the same period
    // decides whether a second file appears.
    const Case cases[] = {
        {"D", At(2024, 3, 5, 23, 59), At(2024, 3, 5, 0, 1), true},
        {"D", At(2024, 3, 5, 23, 59), At(2024, 3, 6, 0, 1), false},
        {"M", At(2024, 3, 1), At(2024, 3, 31, 23), true},
        {"M", At(2024, 3, 31, 23), At(2024, 4, 1), false},
        {"Y", At(2024, 1, 1), At(2024, 12, 31), true},
        {"Y", At(2024, 12, 31), At(2025, 1, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " " << c.first << " " << c.second);
        // Each case starts without a Log folder, so the count covers only its own two writes.
        fs::remove_all(LogDir());
        {
            ClockOverride clock(c.first);
            ASSERT_TRUE(WriteAlertLog("roll", "one", c.period));
        }
        {
            ClockOverride clock(c.second);
            ASSERT_TRUE(WriteAlertLog("roll", "two", c.period));
        }
        EXPECT_EQ(Files(LogDir()).size(), c.sameFile ? 1u : 2u);
    }
}

TEST_F(LibStrsLog, NamesNeverLeaveTheLogFolder) {
    SetPaths("C:\\KRV\\Client", "");
    ClockOverride clock(At(2024, 3, 5));
    // Slashes, backslashes, colons and the line break each become an underscore, so the six names
    // make four files: both traversal forms map to one name, and "a/b" and "a\nb" to another. Dots
    // stay but cannot climb once no separator is left, and names with a dot again get no .log.
    const AnsiString names[] = {"..\\..\\evil", "../../evil", "a/b", "C:\\x", "..", "a\nb"};
    for (const auto& name : names)
        ASSERT_TRUE(WriteAlertLog(name, "x", "D")) << name;
    EXPECT_EQ(Files(LogDir()),
              (std::vector<AnsiString>{"Alert_.._.._evil_20240305", "Alert_.._20240305",
                                       "Alert_C__x_20240305.log", "Alert_a_b_20240305.log"}));
    // Nothing may be written beside the Log folder.
    EXPECT_EQ(Files(scratch_ / "drives/c/KRV/Client"), std::vector<AnsiString>{"Log"});
    // A double-byte character whose trail byte is '\' is kept whole.
    ASSERT_TRUE(WriteAlertLog(kTrailBackslash, "x", "D"));
    // The file name is the ANSI name converted to UTF-8, with its trail byte not taken for a
    // separator.
    EXPECT_TRUE(fs::exists(LogDir() / ("Alert_" + AnsiToUtf8(kTrailBackslash) + "_20240305.log")));
    // A Chinese name becomes a UTF-8 file name.
    ASSERT_TRUE(WriteAlertLog(Utf8ToAnsi("保存失败", 936), "x", "D"));
    EXPECT_TRUE(fs::exists(LogDir() / "Alert_保存失败_20240305.log"));
}

TEST_F(LibStrsLog, AFailedWriteGivesFalse) {
    SetPaths("C:\\KRV\\Client", "");
    fs::create_directories(LogDir().parent_path());
    // A plain file occupies the Log folder's path, so the folder cannot be made and the write must
    // report false rather than throw.
    std::ofstream(LogDir()) << "a file where the folder belongs";
    EXPECT_FALSE(WriteAlertLog("libstrs", "x", "D"));
}

TEST_F(LibStrsLog, WithoutARegistryKeyTheLogLiesBesideTheExecutable) {
    ClockOverride clock(At(2024, 3, 5));
    // The process id keeps concurrent test runs from sharing this file, which lands outside the
    // scratch folder.
    const AnsiString name = "libstrs-test-" + std::to_string(ProcessId());
    ASSERT_TRUE(WriteAlertLog(name, "x", "Y"));
    // With the fixture's empty registry, the Log folder sits in the executable's own folder.
    const fs::path file =
        fs::path(ExtractFilePath(ExecutablePath())) / "Log" / ("Alert_" + name + "_2024.log");
    EXPECT_TRUE(fs::exists(file));
    fs::remove(file);
    std::error_code ec;
    fs::remove(file.parent_path(), ec); // only when nothing else is in it
}

} // namespace

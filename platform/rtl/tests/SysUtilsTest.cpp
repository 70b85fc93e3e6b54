/*
 * Table-driven tests for Format, FormatFloat and the small text routines. Each FormatCase pairs a
 * format with TVarRec arguments converted implicitly from strings, chars, bools, integers,
 * doubles, Currency and Variant values, and with the expected text, which stays empty in the
 * tables that must raise. Errors come as EConvertError, with one message for a bad or mismatched
 * specifier and another for a missing argument, each quoting the format.
 */
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Variants.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;

namespace {

struct FormatCase {
    const char* fmt;
    std::vector<TVarRec> args;
    const char* expected;
};

} // namespace

TEST(Format, FormatsEachSpecifier) {
    const AnsiString name = "abc";
    // %s takes chars and bools (True), %u and %x show a negative int as its 32-bit pattern and a
    // long long as 64 bits, and a precision on %d pads digits after the sign, so 5 with %.2d is 05
    // and -5 with %.3d is -005.
    const FormatCase cases[] = {
        {"plain text", {}, "plain text"},
        {"100%%", {}, "100%"},
        {"%s-%s", {name, "x"}, "abc-x"},
        {"%s", {AnsiString("moved")}, "moved"},
        {"%s%s", {'c', true}, "cTrue"},
        {"%d|%d", {42, -7}, "42|-7"},
        {"%d", {std::numeric_limits<long long>::min()}, "-9223372036854775808"},
        {"%d", {18446744073709551615ull}, "18446744073709551615"},
        {"%u", {-1}, "4294967295"},
        {"%x %X", {255, 4096}, "FF 1000"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {-1LL}, "FFFFFFFFFFFFFFFF"},
        {"%.2d|%.3d|%.1d", {5, -5, 123}, "05|-005|123"},
        {"%.4x", {10}, "000A"},
        {"[%5d][%-5d]", {42, 42}, "[   42][42   ]"},
        {"[%5s][%-5s][%2s]", {"ab", "ab", "abcd"}, "[   ab][ab   ][abcd]"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%f|%.0f|%.3f", {1.5, 2.5, -0.0005}, "1.50|3|-0.001"},
        {"%.2f", {2.675}, "2.68"},
        {"%.2f", {1.005}, "1.01"},
        {"%.2f", {-0.001}, "0.00"},
        {"%.2f", {7}, "7.00"},
        {"%.2f|%.4f", {Currency{123456}, Currency{-5}}, "12.35|-0.0005"},
        {"%8.2f|", {3.14159}, "    3.14|"},
        {"%n|%.0n|%n", {1234567.891, -1234567.5, 999.999}, "1,234,567.89|-1,234,568|1,000.00"},
        {"%m", {Currency{12345670000}}, "1,234,567.00"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e|%.2e", {-0.000123456, 0.0}, "-1.23E-004|0.0E+000"},
        {"%g|%g|%g", {0.1, 1e20, 1.5e-7}, "0.1|1E20|1.5E-7"},
        {"%.3g|%g", {1234.5, 123.0}, "1.23E3|123"},
        {"%f|%f",
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()},
         "INF|NAN"},
        {"%*d|%-*d|", {4, 7, 3, 7}, "   7|7  |"},
        {"%.*f|%6.*f", {1, 2.25, 3, 1.0}, "2.3| 1.000"},
        {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
        {"%S %D", {"up", 3}, "up 3"},
        {"%d", {1, 2}, "1"}, // extra arguments are ignored
        {"EDBEngineError Error %.2d: Code: %d, Message: %s",
         {1, 10061, "down"},
         "EDBEngineError Error 01: Code: 10061, Message: down"},
    };
    // Default %f precision is two places; 2.675 and 1.005 round up as written even though neither
    // is exact in binary, 2.5 under %.0f gives 3, and a result that rounds to zero drops its
    // minus. Currency is scaled by 10000, so Currency{123456} is 12.3456. %e keeps 15 significant
    // digits and a three-digit exponent, and after %0:s a plain %s takes index 1.
    for (const FormatCase& c : cases)
        EXPECT_EQ(Format(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(Format, InitializerListAndVectorAgree) {
    AnsiString who = "clerk";
    EXPECT_EQ(Format("%s has %d lines", {who, 3}), "clerk has 3 lines");
    std::vector<TVarRec> args{who, 3};
    EXPECT_EQ(Format("%s has %d lines", args), "clerk has 3 lines");
}

// Each specifier takes only its own kinds: %d rejects text, floats, bools, chars and Currency, %s
// rejects numbers and a star must get an integer. Unknown letters, a lone %, a width with no
// letter and a width of 99999999 all raise.
TEST(Format, MismatchesRaise) {
    const FormatCase cases[] = {
        {"%d", {"12"}, ""},       {"%d", {1.5}, ""},       {"%x", {2.0}, ""},
        {"%d", {true}, ""},       {"%d", {'c'}, ""},       {"%d", {Currency{10000}}, ""},
        {"%f", {"1.5"}, ""},      {"%e", {'x'}, ""},       {"%s", {5}, ""},
        {"%s", {1.5}, ""},        {"%z", {1}, ""},         {"%p", {1}, ""},
        {"100%", {}, ""},         {"%5", {1}, ""},         {"%*d", {"w", 1}, ""},
        {"%.*f", {1.5, 1.5}, ""}, {"%99999999d", {1}, ""},
    };
    for (const FormatCase& c : cases) {
        try {
            Format(c.fmt, c.args);
            ADD_FAILURE() << "no error for " << c.fmt;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      AnsiString("Format '") + c.fmt + "' invalid or incompatible with argument");
        }
    }
}

// A missing argument has its own message; a star uses an argument of its own, so %*d with one
// argument has no value left.
TEST(Format, MissingArgumentsRaise) {
    const FormatCase cases[] = {
        {"%d", {}, ""},   {"%s and %s", {"one"}, ""}, {"%2:s", {"one", "two"}, ""},
        {"%*d", {5}, ""}, {"%.*f", {2}, ""},
    };
    for (const FormatCase& c : cases) {
        try {
            Format(c.fmt, c.args);
            ADD_FAILURE() << "no error for " << c.fmt;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), AnsiString("No argument for format '") + c.fmt + "'");
        }
    }
}

TEST(Format, HostTextIsNeverInterpretedBeyondItsSpecifiers) {
    // A message text from outside with printf-only conversions raises instead of
    // reading memory; its bytes appear verbatim otherwise.
    EXPECT_THROW(Format("%n%n%n%n", {}), EConvertError);
    // Four %s with one argument raise rather than read past the list.
    EXPECT_THROW(Format("%s%s%s%s", {"one"}), EConvertError);
    // Bytes outside ASCII pass through unchanged, in the format and in arguments.
    EXPECT_EQ(Format("\xD6\xD0\xCE\xC4 %s", {"\xB9\xFA"}), "\xD6\xD0\xCE\xC4 \xB9\xFA");
    // The message shows at most 31 characters of the format.
    try {
        // The cut falls after 31 letters, so the message here does not even show the bad %z.
        Format(AnsiString(40, 'a') + "%z", {});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(),
                  "Format '" + AnsiString(31, 'a') + "' invalid or incompatible with argument");
    }
}

TEST(Format, VariantArgumentsKeepTheirOwnKind) {
    const Variant five = 5;
    const Variant text = AnsiString("12");
    // An integer Variant serves %d, %s, %f and %x alike, while a text Variant serves only %s, even
    // when its text is a number.
    EXPECT_EQ(Format("%d|%s|%.1f|%x", {five, five, five, five}), "5|5|5.0|5");
    EXPECT_EQ(Format("%s|%.1s", {text, text}), "12|1");
    EXPECT_EQ(Format("%s|%.3f", {Variant(1.5), Variant(1.5)}), "1.5|1.500");
    // Currency{125000} is 12.5: %s shows the shortest form and %m two places.
    EXPECT_EQ(Format("%s|%m", {Variant(Currency{125000}), Variant(Currency{125000})}),
              "12.5|12.50");
    EXPECT_EQ(Format("[%s][%s][%s]", {Null(), Unassigned(), Variant(true)}), "[][][True]");
    EXPECT_EQ(Format("%s", {Variant(WideString(u"wide"))}), "wide");
    std::vector<TVarRec> kept{Variant(AnsiString("from a temporary"))};
    EXPECT_EQ(Format("%s", kept), "from a temporary");

    // Text, Null, float and array Variants all raise under %d.
    for (const Variant& bad : {text, Null(), Variant(1.5), VarArrayOf({1, 2})})
        EXPECT_THROW(Format("%d", {bad}), EConvertError) << VarToDebugString(bad);
    EXPECT_THROW(Format("%f", {text}), EConvertError);
    EXPECT_THROW(Format("%s", {VarArrayOf({1})}), EConvertError);
}

TEST(FormatFloat, Pictures) {
    struct Case {
        const char* fmt;
        double value;
        const char* expected;
    };
    // 0 always prints a digit and # only a significant one, so 0 under #.## prints nothing, and a
    // comma groups thousands. Sections after ; serve negatives and zero: an empty negative section
    // reuses the first with a minus, and a value that rounds to zero takes the zero rule, so
    // -0.001 prints 0.00 and 0.001 prints Zero. E+ signs every exponent and E- only negative ones,
    // and quoted text prints as it is, even when it holds a ;.
    const Case cases[] = {
        {"", 1234, "1234"},
        {"", 0.5, "0.5"},
        {"0", 1234, "1234"},
        {"0", -1234, "-1234"},
        {"0", 0.5, "1"},
        {"0", -0.5, "-1"},
        {"0", 0, "0"},
        {"0.00", 1234, "1234.00"},
        {"0.00", 0.5, "0.50"},
        {"0.00", 2.675, "2.68"},
        {"0.00", -2.675, "-2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.001, "0.00"},
        {"0.00", -0.0, "0.00"},
        {"#.##", 1234, "1234"},
        {"#.##", -1234, "-1234"},
        {"#.##", 0.5, ".5"},
        {"#.##", 0, ""},
        {"#,##0.00", 1234, "1,234.00"},
        {"#,##0.00", -1234567.891, "-1,234,567.89"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,##0", 999999.5, "1,000,000"},
        {"#,##0.00;(#,##0.00)", 1234, "1,234.00"},
        {"#,##0.00;(#,##0.00)", -1234, "(1,234.00)"},
        {"#,##0.00;(#,##0.00)", -0.001, "0.00"},
        {"#,##0.00;;Zero", 1234, "1,234.00"},
        {"#,##0.00;;Zero", -1234, "-1,234.00"},
        {"#,##0.00;;Zero", 0, "Zero"},
        {"#,##0.00;;Zero", 0.001, "Zero"},
        {"0.000E+00", 1234, "1.234E+03"},
        {"0.000E+00", -1234, "-1.234E+03"},
        {"0.000E+00", 0.5, "5.000E-01"},
        {"0.000E+00", 0, "0.000E+00"},
        {"#.###E-0", 1234, "1.234E3"},
        {"#.###E-0", 0.5, "5E-1"},
        {"#.###E-0", 0, "0E0"},
        {"000", 7, "007"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.25, "1.25"},
        {"0.0#", 1.255, "1.26"},
        {"\"Qty: \"0", 12, "Qty: 12"},
        {"0 'pcs;x'", 3, "3 pcs;x"},
        {"0.00 %", 12.5, "12.50 %"},
        {"0", 1e20, "100000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.fmt, c.value), c.expected) << c.fmt << " / " << c.value;
}

// Trim drops bytes up to space, control characters included, but keeps bytes above 127, and
// UpperCase and LowerCase change only ASCII letters.
TEST(TextRoutines, TrimAndCase) {
    EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim("\xA1\xA1x\xA1"), "\xA1\xA1x\xA1"); // high bytes are not blanks
    EXPECT_EQ(UpperCase("abZ\xE4z1"), "ABZ\xE4Z1");
    EXPECT_EQ(LowerCase("ABz\xC4Z1"), "abz\xC4z1");
    EXPECT_EQ(AnsiUpperCase("mixed Case"), "MIXED CASE");
    EXPECT_TRUE(SameText("Software\\KRV", "SOFTWARE\\krv"));
    EXPECT_FALSE(SameText("ab", "abc"));
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("abcd", "ABC"), 0);
    // CompareStr compares bytes with case, so upper-case A sorts before a.
    EXPECT_LT(CompareStr("ABC", "abc"), 0);
    EXPECT_GT(CompareStr("\xB0", "a"), 0); // bytes compare unsigned
}

TEST(TextRoutines, CopyAndPos) {
    struct CopyCase {
        int index, count;
        const char* expected;
    };
    // Copy counts from 1: an index below 1 starts at the first character, a count past the end
    // stops there, and an index past the end or a count of zero or less gives empty.
    for (const CopyCase& c : std::initializer_list<CopyCase>{{1, 3, "abc"},
                                                             {2, 2, "bc"},
                                                             {0, 2, "ab"},
                                                             {-5, 2, "ab"},
                                                             {4, 100, "def"},
                                                             {6, 1, "f"},
                                                             {7, 1, ""},
                                                             {2, 0, ""},
                                                             {2, -1, ""}})
        EXPECT_EQ(Copy("abcdef", c.index, c.count), c.expected) << c.index << "," << c.count;

    // Pos and PosEx answer 1-based positions and 0 for none, an empty needle included; PosEx
    // searches from its offset, and an offset of 0 or past the end gives 0.
    EXPECT_EQ(Pos("cd", "abcdcd"), 3);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("abcd", "abc"), 0);
    EXPECT_EQ(PosEx("cd", "abcdcd", 4), 5);
    EXPECT_EQ(PosEx("cd", "abcdcd", 3), 3);
    EXPECT_EQ(PosEx("cd", "abcdcd", 0), 0);
    EXPECT_EQ(PosEx("cd", "abcdcd", 7), 0);
}

TEST(TextRoutines, Quoting) {
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
    // Each quote is doubled, so the text cannot end the quoted string early.
    EXPECT_EQ(QuotedStr("x' OR '1'='1"), "'x'' OR ''1''=''1'");
    EXPECT_EQ(QuotedStr("''"), "''''''");
    EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
}

TEST(TextRoutines, StringReplace) {
    // Only the first match is replaced unless rfReplaceAll is given, and matching keeps case
    // unless rfIgnoreCase is given. An empty pattern changes nothing, and replaced text is not
    // searched again, so aaa becomes six a's.
    EXPECT_EQ(StringReplace("a-b-c", "-", "+"), "a+b-c");
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", {rfReplaceAll}), "a+b+c");
    EXPECT_EQ(StringReplace("aXbxc", "x", "_", {rfReplaceAll, rfIgnoreCase}), "a_b_c");
    EXPECT_EQ(StringReplace("aXbxc", "x", "_", {rfReplaceAll}), "aXb_c");
    EXPECT_EQ(StringReplace("abc", "", "z", {rfReplaceAll}), "abc");
    EXPECT_EQ(StringReplace("aaa", "a", "aa", {rfReplaceAll}), "aaaaaa");
    EXPECT_EQ(StringReplace("k=v", "=", "$EQUAL$", {rfReplaceAll}), "k$EQUAL$v");
}

TEST(TextRoutines, SmallConversions) {
    // The digit count is a minimum: an int of -1 still shows all 32 bits and an int64 all 64;
    // BoolToStr gives -1 and 0 unless asked for words.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(std::int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(0, 0), "0");
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    EXPECT_EQ(BoolToStr(true, true), "True");
    EXPECT_EQ(BoolToStr(false, true), "False");
    // A delimiter is added or removed only when needed, so each call leaves an already correct
    // path alone.
    EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/x"), "/opt/x/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/x/"), "/opt/x/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/opt/x/"), "/opt/x");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/opt/x"), "/opt/x");
}

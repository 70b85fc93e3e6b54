/*
 * Tests the conversions between numbers and text. FloatToStr writes at most 15 significant digits
 * without trailing zeros. It switches to an E form with no plus sign or leading zeros when the
 * exponent is 15 or more, or below -4. The Try functions report failure instead of throwing and
 * refuse any leftover text, while StrToFloat, StrToInt and StrToInt64 throw EConvertError quoting
 * the text.
 */
#include "platform/rtl/NumConv.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kv;

TEST(NumConv, FloatToStrTable) {
    struct Case {
        double v;
        const char* text;
    };
    // Rounding to 15 significant digits makes 0.1 + 0.2 print as 0.3, 1/3 as 0.333333333333333,
    // and 1234567890123456 as 1.23456789012346E15. Negative zero prints without its sign, and
    // 0.0001 stays plain while 0.00001 becomes 1E-5.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {100.0, "100"},
        {99.995, "99.995"},
        {0.999999999999999999, "1"},
        {9.9999999999999999e14, "1E15"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::nan(""), "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.v), c.text) << "value " << c.v;
}

// Fifteen digits do not always give back the same double, so the test compares the texts and
// allows a relative difference of 1e-14.
TEST(NumConv, FloatTextRoundTripsFifteenDigits) {
    for (double v : {3.14159265358979, -2.71828182845905e-100, 6.02214076e23, 42.0}) {
        double back = 0;
        ASSERT_TRUE(TryStrToFloat(FloatToStr(v), back)) << FloatToStr(v);
        EXPECT_EQ(FloatToStr(back), FloatToStr(v));
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
    }
}

TEST(NumConv, IntToStr) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    // The minimum 64-bit value is the one whose negation overflows.
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(NumConv, StrToFloatTable) {
    struct Case {
        const char* text;
        bool ok;
        double v;
    };
    // Underflow such as 1e-400 reads as 0, but overflow such as 1e400 fails. Inf, nan, hex and
    // commas are refused, and a sign or an exponent needs digits of its own.
    const Case cases[] = {
        {"1.5", true, 1.5},   {"  -1.5  ", true, -1.5},  {"+2", true, 2},
        {".5", true, 0.5},    {"5.", true, 5},           {"1e3", true, 1000},
        {"1E-2", true, 0.01}, {"-1.5E+7", true, -1.5e7}, {"1e-400", true, 0},
        {"", false, 0},       {"   ", false, 0},         {"1,5", false, 0},
        {"abc", false, 0},    {"1.5x", false, 0},        {"--1", false, 0},
        {"inf", false, 0},    {"nan", false, 0},         {"1e400", false, 0},
        {"0x10", false, 0},   {"1 2", false, 0},         {"e5", false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << "'" << c.text << "'";
        }
    }
}

TEST(NumConv, StrToFloatRaisesWithTheText) {
    try {
        StrToFloat("12a");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'12a' is not a valid floating point value");
    }
}

TEST(NumConv, StrToIntTable) {
    struct Case {
        const char* text;
        bool ok;
        int v;
    };
    // The $ and 0x prefixes read hex as a 32-bit pattern, so $FFFFFFFF gives -1 while $100000000
    // does not fit. Decimal text must lie within the int range, and a sign may come before the $.
    // Leading spaces are allowed but trailing ones are not, and decimals and exponents are
    // refused.
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"  -42", true, -42},
        {"+7", true, 7},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"12 ", false, 0},
        {"1.0", false, 0},
        {"1e3", false, 0},
        {"- 1", false, 0},
        {"$G", false, 0},
    };
    for (const auto& c : cases) {
        int v = -99;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.v) << "'" << c.text << "'";
        }
        // StrToIntDef gives its default exactly where TryStrToInt fails.
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.v : -99) << "'" << c.text << "'";
    }
}

// 4294967296 is 2^32, past the int range but within 64 bits, while one past the 64-bit maximum
// fails.
TEST(NumConv, StrToInt64Range) {
    std::int64_t v = 0;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", v));
    EXPECT_EQ(v, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", v));
    EXPECT_EQ(v, std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(TryStrToInt64("4294967296", v));
    EXPECT_EQ(v, 4294967296LL);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
    EXPECT_FALSE(TryStrToInt64("99999999999999999999", v));
    EXPECT_EQ(StrToInt64Def("x", 5), 5);
}

TEST(NumConv, StrToIntRaisesWithTheText) {
    try {
        StrToInt("4x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'4x' is not a valid integer value");
    }
    // An empty text throws as well.
    EXPECT_THROW(StrToInt64(""), EConvertError);
}

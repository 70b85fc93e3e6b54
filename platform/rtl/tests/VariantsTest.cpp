/*
 * Tests the Variant runtime: the type code each constructor picks, the type predicates,
 * conversions through VarAsType and the VarTo* functions with their error messages, code-page
 * handling of texts, equality, arrays (bounds, typed elements, nesting, redimensioning, copy
 * independence), by-reference variants, late-bound calls through IDispatch, and the debug text
 * form. The table-driven tests state an expected Fails value for each row, and Outcome runs each
 * call and maps the exception it raises onto that value. Recorder is a minimal dispatch object
 * whose "Split" writes into its argument span, so the by-reference tests can show that writes
 * reach the caller's variables. Each test builds its own values, and no state is shared between
 * tests.
 */
#include "platform/rtl/Variants.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

using namespace kv;

namespace {

// The outcomes a table row can expect: no exception, an EVariantError (wrong type, out of range,
// bad index) or an EConvertError (text that does not parse).
enum class Fails { No, Variant, Convert };

// Runs `f` and reports which error kind it raised.
template <typename F> Fails Outcome(F&& f) {
    // Only the two variant error kinds are caught; any other exception leaves Outcome and fails
    // the test rather than being reported as No.
    try {
        f();
        return Fails::No;
    } catch (const EVariantError&) {
        return Fails::Variant;
    } catch (const EConvertError&) {
        return Fails::Convert;
    }
}

// Test dispatch object that accepts only the name "Split" and raises EOleError for any other name;
// it indexes args[0..2] without checking, so callers must pass at least three arguments.
class Recorder : public IDispatch {
public:
    // "Split" writes the two halves of its first argument into the second and third.
    Variant Invoke(const AnsiString& name, DispatchKind, std::span<Variant> args) override {
        if (name != "Split")
            throw EOleError("Unknown name: " + name);
        // The split point is size / 2, so "abcd" gives "ab" and "cd", and an odd length such as
        // "abc" gives "a" and "bc"; the returned Integer is the full length, 4 for "abcd".
        const AnsiString text = VarToStr(args[0]);
        // These are plain assignments into the span; when an element is a VarByRef variant, the
        // assignment is what carries the value back to the caller's variable.
        args[1] = text.substr(0, text.size() / 2);
        args[2] = text.substr(text.size() / 2);
        return Variant(static_cast<int>(text.size()));
    }
};

} // namespace

// Each C++ argument type maps to exactly one type code: both std::int64_t and long long give
// varInt64, narrow literals give varString, char16_t literals give varOleStr, and VarArrayOf gives
// an array of varVariant.
TEST(Variant, TypeCodesOfConstructedValues) {
    auto disp = std::make_shared<Recorder>();
    const std::pair<Variant, TVarType> cases[] = {
        {Variant(), varEmpty},
        {Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(static_cast<std::int8_t>(-1)), varShortInt},
        {Variant(static_cast<std::uint8_t>(200)), varByte},
        {Variant(static_cast<std::int16_t>(-300)), varSmallint},
        {Variant(static_cast<std::uint16_t>(60000)), varWord},
        {Variant(7), varInteger},
        {Variant(7u), varLongWord},
        {Variant(std::int64_t{7}), varInt64},
        {Variant(7LL), varInt64},
        {Variant(0.5f), varSingle},
        {Variant(0.5), varDouble},
        {Variant(Currency{12345}), varCurrency},
        {VarFromDateTime(45322.5), varDate},
        {Variant("abc"), varString},
        {Variant(AnsiString("abc")), varString},
        {Variant(u"abc"), varOleStr},
        {Variant(WideString(u"abc")), varOleStr},
        {Variant(disp), varDispatch},
        {VarArrayOf({1, 2}), varArray | varVariant},
        {VarArrayCreate({0, 3}, varByte), varArray | varByte},
    };
    for (const auto& [v, vt] : cases)
        EXPECT_EQ(v.VarType(), vt) << VarToDebugString(v);
    // std::uint64_t has no matching type code, and its maximum does not fit a signed 64-bit value,
    // so construction raises EVariantError instead of silently wrapping.
    EXPECT_EQ(Outcome([] { Variant v(std::numeric_limits<std::uint64_t>::max()); }),
              Fails::Variant);
}

// Booleans count as numeric but not as integer, dates are not numeric, and an empty text is
// neither Empty nor Null.
TEST(Variant, TypeTests) {
    EXPECT_TRUE(VarIsEmpty(Variant()));
    EXPECT_FALSE(VarIsEmpty(Null()));
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_FALSE(VarIsNull(Variant()));
    EXPECT_TRUE(VarIsEmptyOrNull(Variant()) && VarIsEmptyOrNull(Null()));
    EXPECT_FALSE(VarIsEmptyOrNull(Variant(0)) || VarIsEmptyOrNull(Variant("")));
    EXPECT_TRUE(VarIsStr(Variant("")) && VarIsStr(Variant(u"")));
    EXPECT_FALSE(VarIsStr(Variant(1)));
    EXPECT_TRUE(VarIsNumeric(Variant(1)) && VarIsNumeric(Variant(1.5)) &&
                VarIsNumeric(Variant(Currency{})) && VarIsNumeric(Variant(true)));
    EXPECT_FALSE(VarIsNumeric(Variant("1")) || VarIsNumeric(VarFromDateTime(1)) ||
                 VarIsNumeric(Variant()));
    EXPECT_TRUE(VarIsInteger(Variant(1)) && VarIsInteger(Variant(std::int64_t{1} << 40)) &&
                VarIsInteger(Variant(std::uint8_t{1})));
    EXPECT_FALSE(VarIsInteger(Variant(true)) || VarIsInteger(Variant(1.0)) ||
                 VarIsInteger(Variant("1")) || VarIsInteger(Variant()));
    auto disp = std::make_shared<Recorder>();
    Variant d(disp);
    EXPECT_TRUE(VarIsDispatch(d));
    // VarToDispatch hands back the very shared object stored in the variant, so pointer equality
    // holds.
    EXPECT_EQ(VarToDispatch(d), disp);
    EXPECT_EQ(Outcome([] { VarToDispatch(Variant(1)); }), Fails::Variant);
}

// One row of the conversion table; `expected` is left default-constructed for rows that must fail.
struct ConversionCase {
    Variant in;
    TVarType to;
    Variant expected; // unused when the conversion fails
    Fails fails = Fails::No;
};

// Currency holds ten-thousandths, so Currency{25000} is 2.5 and rounds half to even to 2, and
// Currency{35000} is 3.5 and rounds to 4. True converts to -1. Empty converts to 0, "" or false,
// but Null raises a variant error. Text that does not parse is a conversion error, while a parsed
// value out of range is a variant error. For the currency limit, 922337203685477 * 10000 is
// 9223372036854770000, below the int64 maximum, while 922337203685478 * 10000 exceeds it.
TEST(Variant, ConversionTable) {
    const double nan = std::nan("");
    const ConversionCase cases[] = {
        // to text
        {Variant(5), varString, "5"},
        {Variant(std::int64_t{-9000000000}), varString, "-9000000000"},
        {Variant(1.5), varString, "1.5"},
        {Variant(1e20), varString, "1E20"},
        {Variant(0.5f), varString, "0.5"},
        {Variant(true), varString, "True"},
        {Variant(false), varString, "False"},
        {Variant(), varString, ""},
        {Null(), varString, ""},
        {Variant(Currency{125000}), varString, "12.5"},
        {Variant(Currency{-1}), varString, "-0.0001"},
        {Variant(Currency{std::numeric_limits<std::int64_t>::min()}), varString,
         "-922337203685477.5808"},
        {VarFromDateTime(45322), varString, "2024/01/31"},
        {VarFromDateTime(45322.5), varString, "2024/01/31 12:00:00"},
        {Variant(u"abc"), varString, "abc"},
        {Variant(7), varOleStr, u"7"},
        {Variant(true), varOleStr, u"True"},
        // to integers: texts, rounding half to even, ranges
        {Variant("12"), varInteger, 12},
        {Variant(" -12"), varInteger, -12},
        {Variant("$1F"), varInteger, 31},
        {Variant(u"42"), varInteger, 42},
        {Variant("1.5"), varInteger, 2},
        {Variant("2.5"), varInteger, 2},
        {Variant(3.5), varInteger, 4},
        {Variant(-2.5), varInteger, -2},
        {Variant(Currency{25000}), varInteger, 2},
        {Variant(Currency{35000}), varInteger, 4},
        {Variant(Currency{-35000}), varInteger, -4},
        {Variant(true), varInteger, -1},
        {Variant(), varInteger, 0},
        {Variant("3000000000"), varInt64, std::int64_t{3000000000}},
        {Variant(255), varByte, static_cast<std::uint8_t>(255)},
        {Variant(-1), varShortInt, static_cast<std::int8_t>(-1)},
        {Variant(4294967295.0), varLongWord, 4294967295u},
        {Variant("abc"), varInteger, {}, Fails::Convert},
        {Variant(""), varInteger, {}, Fails::Convert},
        {Variant("1e400"), varInteger, {}, Fails::Convert},
        {Variant("3000000000"), varInteger, {}, Fails::Variant},
        {Variant("1e19"), varInt64, {}, Fails::Variant},
        {Variant(1e10), varInteger, {}, Fails::Variant},
        {Variant(9.3e18), varInt64, {}, Fails::Variant},
        {Variant(nan), varInteger, {}, Fails::Variant},
        {Variant(256), varByte, {}, Fails::Variant},
        {Variant(-1), varByte, {}, Fails::Variant},
        {Variant(-1), varLongWord, {}, Fails::Variant},
        {Variant(40000), varSmallint, {}, Fails::Variant},
        {Null(), varInteger, {}, Fails::Variant},
        // to floating point and currency
        {Variant("1.25"), varDouble, 1.25},
        {Variant(Currency{12345}), varDouble, 1.2345},
        {Variant(true), varDouble, -1.0},
        {Variant(3), varSingle, 3.0f},
        {Variant(1.23456), varCurrency, Currency{12346}},
        {Variant(-1.23456), varCurrency, Currency{-12346}},
        {Variant(std::int64_t{922337203685477}), varCurrency, Currency{9223372036854770000}},
        {Variant("0.5"), varCurrency, Currency{5000}},
        {Variant(1e39), varSingle, {}, Fails::Variant},
        {Variant(1e20), varCurrency, {}, Fails::Variant},
        {Variant(std::int64_t{922337203685478}), varCurrency, {}, Fails::Variant},
        {Variant("x"), varDouble, {}, Fails::Convert},
        {Null(), varDouble, {}, Fails::Variant},
        // to Boolean
        {Variant("True"), varBoolean, true},
        {Variant("false"), varBoolean, false},
        {Variant(u"TRUE"), varBoolean, true},
        {Variant("-1"), varBoolean, true},
        {Variant("0"), varBoolean, false},
        {Variant(0.25), varBoolean, true},
        {Variant(), varBoolean, false},
        {Variant("yes"), varBoolean, {}, Fails::Convert},
        {Null(), varBoolean, {}, Fails::Variant},
        // to dates
        {Variant("2024/01/31"), varDate, VarFromDateTime(45322)},
        {Variant("2024-01-31 12:00"), varDate, VarFromDateTime(45322.5)},
        {Variant("1899/12/29 06:00:00"), varDate, VarFromDateTime(-1.25)},
        {Variant(45322), varDate, VarFromDateTime(45322)},
        {Variant("31/01/2024"), varDate, {}, Fails::Convert},
        {Variant("2024/02/30"), varDate, {}, Fails::Convert},
        {Variant(true), varDate, {}, Fails::Variant},
        // values without a conversion
        {Variant(std::make_shared<Recorder>()), varString, {}, Fails::Variant},
        {VarArrayOf({1}), varInteger, {}, Fails::Variant},
        {VarArrayOf({1}), varString, {}, Fails::Variant},
    };
    for (const auto& c : cases) {
        // `got` is assigned only when the lambda completes, so it stays Empty for failing rows.
        Variant got;
        EXPECT_EQ(Outcome([&] { got = VarAsType(c.in, c.to); }), c.fails)
            << VarToDebugString(c.in) << " to " << VarTypeAsText(c.to);
        if (c.fails == Fails::No) {
            // The type code is checked separately because Variant equality compares numbers across
            // types, so 1 and 1.0 would compare equal even after a conversion to the wrong type.
            EXPECT_EQ(got.VarType(), c.to) << VarToDebugString(c.in);
            EXPECT_EQ(got, c.expected) << VarToDebugString(c.in);
        }
    }
}

// Type errors name both the source and the target type in parentheses, including the array form
// "Array Variant"; a failed text parse quotes the offending text instead.
TEST(Variant, HubsNameTheTypesInTheirMessage) {
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { VarToInt(Null()); }, "Could not convert variant of type (Null) into type (Integer)"},
        {[] { VarToInt(Variant(1e10)); },
         "Could not convert variant of type (Double) into type (Integer)"},
        {[] { VarToStr(VarArrayOf({})); },
         "Could not convert variant of type (Array Variant) into type (String)"},
        {[] { VarToDouble(Variant("1,5")); }, "'1,5' is not a valid floating point value"},
    };
    for (const auto& [call, message] : cases) {
        try {
            call();
            // Reached only when the call returns normally, which means no error was raised for
            // that message.
            ADD_FAILURE() << "no error for " << message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

// KV_T converts the literal into the system code page. The ASSERT stops the test when that page
// produces other bytes, since the three expectations below depend on those exact bytes.
TEST(Variant, AnsiAndWideTextsConvertInTheSystemCodePage) {
    const AnsiString gb = KV_T("中文");
    ASSERT_EQ(gb, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(VarToWideStr(Variant(gb)), u"中文");
    EXPECT_EQ(VarToStr(Variant(u"中文")), gb);
    EXPECT_EQ(Variant(gb), Variant(u"中文"));
}

// VarToStr yields "True" or "False", and VarToBool must accept exactly those texts back.
TEST(Variant, BooleanTextRoundTrips) {
    for (bool b : {true, false})
        EXPECT_EQ(VarToBool(Variant(VarToStr(Variant(b)))), b);
}

// Numbers compare by value across types, but int64 values compare exactly: 9007199254740993 and
// 9007199254740992 would be equal as doubles, yet here they differ. True equals -1, not 1. Text
// comparison is case-sensitive, but narrow and wide texts with the same characters are equal.
// Dispatch values compare by object identity. Arrays must match in bounds as well as elements, so
// a 0-based array never equals a 1-based one.
TEST(Variant, EqualityFollowsTheValue) {
    auto disp = std::make_shared<Recorder>();
    const std::tuple<Variant, Variant, bool> cases[] = {
        {Variant(), Variant(), true},
        {Null(), Null(), true},
        {Variant(), Null(), false},
        {Variant(), Variant(0), false},
        {Variant(), Variant(""), false},
        {Variant(1), Variant(1.0), true},
        {Variant(1), Variant(std::int64_t{1}), true},
        {Variant(static_cast<std::uint8_t>(3)), Variant(3.0f), true},
        {Variant(2), Variant(Currency{20000}), true},
        {Variant(2), Variant(Currency{20001}), false},
        {Variant(Currency{5000}), Variant(0.5), true},
        {Variant(std::int64_t{9007199254740993}), Variant(std::int64_t{9007199254740992}), false},
        {Variant(true), Variant(-1), true},
        {Variant(true), Variant(1), false},
        {Variant(1), Variant("1"), false},
        {Variant("abc"), Variant("abc"), true},
        {Variant("abc"), Variant("ABC"), false},
        {Variant("abc"), Variant(u"abc"), true},
        {Variant(disp), Variant(disp), true},
        {Variant(disp), Variant(std::make_shared<Recorder>()), false},
        {VarArrayOf({1, "a"}), VarArrayOf({1.0, u"a"}), true},
        {VarArrayOf({1, "a"}), VarArrayOf({1, "b"}), false},
        {VarArrayOf({1}), VarArrayCreate({1, 1}), false},
        {VarArrayOf({1}), Variant(1), false},
    };
    // Each pair is compared in both orders so that an asymmetric operator== cannot pass.
    for (const auto& [a, b, equal] : cases) {
        EXPECT_EQ(a == b, equal) << VarToDebugString(a) << " vs " << VarToDebugString(b);
        EXPECT_EQ(b == a, equal) << VarToDebugString(b) << " vs " << VarToDebugString(a);
    }
}

// VarArrayCreate takes low/high pairs, one pair per dimension, and dimensions are numbered from 1
// in the bound queries.
TEST(VariantArray, BoundsOfOneAndTwoDimensions) {
    Variant one = VarArrayCreate({1, 10});
    EXPECT_TRUE(VarIsArray(one));
    EXPECT_EQ(VarArrayDimCount(one), 1);
    EXPECT_EQ(VarArrayLowBound(one, 1), 1);
    EXPECT_EQ(VarArrayHighBound(one, 1), 10);
    EXPECT_TRUE(VarIsEmpty(one[10]));

    Variant two = VarArrayCreate({0, 1, -2, 3});
    EXPECT_EQ(VarArrayDimCount(two), 2);
    EXPECT_EQ(VarArrayLowBound(two, 2), -2);
    EXPECT_EQ(VarArrayHighBound(two, 2), 3);
    for (int i = 0; i <= 1; ++i)
        for (int j = -2; j <= 3; ++j)
            VarArrayPut(two, i * 10 + j, i, j);
    for (int i = 0; i <= 1; ++i)
        for (int j = -2; j <= 3; ++j)
            EXPECT_EQ(VarArrayGet(two, i, j), Variant(i * 10 + j));

    // A high bound of low - 1 makes an empty dimension, so any index into it is out of bounds.
    Variant empty = VarArrayCreate({0, -1});
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    EXPECT_EQ(Outcome([&] { empty.Get(0); }), Fails::Variant);

    Variant list = VarArrayOf({"a", 2, Null()});
    EXPECT_EQ(VarArrayLowBound(list, 1), 0);
    EXPECT_EQ(VarArrayHighBound(list, 1), 2);
    EXPECT_TRUE(VarIsNull(list[2]));
    // A non-array value reports zero dimensions instead of raising.
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
    EXPECT_FALSE(VarIsArray(Variant(1)));
}

// Every index or dimension error below carries the same message, whether the index is too low, too
// high or given with the wrong number of coordinates.
TEST(VariantArray, BadIndexesAndBoundsRaise) {
    Variant one = VarArrayCreate({1, 10});
    Variant two = VarArrayCreate({0, 1, 5, 8});
    const std::function<void()> outOfBounds[] = {
        [&] { one.Get(0); },
        [&] { one.Get(11); },
        [&] { one.Item(11) = 1; },
        [&] { one.Get(1, 1); },
        [&] { two.Get(0); },
        [&] { two.Get(2, 5); },
        [&] { two.Get(0, 4); },
        [&] { two.Item(-1, 5); },
        [&] { two.Get(1, 9); },
        [] {
            VarArrayLowBound(VarArrayCreate({0, 1}), 2);
        },
        [&] { VarArrayHighBound(two, 0); },
    };
    for (const auto& call : outOfBounds) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EVariantError& e) {
            EXPECT_EQ(e.Message(), "Variant or safe array index out of bounds");
        }
    }
    EXPECT_EQ(Outcome([] { Variant(1).Get(0); }), Fails::Variant);
    EXPECT_EQ(Outcome([] { VarArrayLowBound(Variant(), 1); }), Fails::Variant);
    // The creations that must fail are: an odd count of bounds, a high bound below low - 1 (3 < 5
    // - 1), element types Empty and array, 100001 x 100001 elements (about 10^10), and a range
    // from int min to int max, which spans 2^32 elements.
    const std::function<void()> badCreates[] = {
        [] { VarArrayCreate({1}); },
        [] {
            VarArrayCreate({1, 2, 3});
        },
        [] {
            VarArrayCreate({5, 3});
        },
        [] {
            VarArrayCreate({0, 1}, varEmpty);
        },
        [] {
            VarArrayCreate({0, 1}, varArray | varVariant);
        },
        [] {
            VarArrayCreate({0, 100000, 0, 100000});
        },
        [] {
            VarArrayCreate({std::numeric_limits<int>::min(), std::numeric_limits<int>::max()});
        },
    };
    for (const auto& call : badCreates)
        EXPECT_EQ(Outcome(call), Fails::Variant);
}

// Writes into a typed array convert to its element type, so 200 is stored as a Byte. The value 300
// does not fit and raises, and elements added by redimensioning take the element type as well.
TEST(VariantArray, TypedArraysKeepTheirElementType) {
    Variant bytes = VarArrayCreate({0, 2}, varByte);
    EXPECT_EQ(bytes[0].VarType(), varByte);
    VarArrayPut(bytes, 200, 1);
    EXPECT_EQ(bytes[1].VarType(), varByte);
    EXPECT_EQ(VarToInt(bytes[1]), 200);
    EXPECT_EQ(Outcome([&] { VarArrayPut(bytes, 300, 2); }), Fails::Variant);
    VarArrayRedim(bytes, 4);
    EXPECT_EQ(bytes[4].VarType(), varByte);
}

// Item returns a writable element reference at each nesting level, so a chained write changes the
// innermost element in place.
TEST(VariantArray, NestedArrays) {
    Variant rows = VarArrayOf({VarArrayOf({1, "a"}), VarArrayOf({2, VarArrayOf({"deep"})})});
    EXPECT_EQ(rows[1][1][0], Variant("deep"));
    rows.Item(1).Item(1).Item(0) = "changed";
    EXPECT_EQ(rows[1][1][0], Variant("changed"));
    EXPECT_EQ(rows[0][1], Variant("a"));
}

// VarArrayRedim changes only the high bound of the last dimension and keeps the low bounds. With
// low bound 0, -1 empties the array, and new slots start Empty.
TEST(VariantArray, RedimKeepsContents) {
    Variant one = VarArrayOf({1, 2, 3});
    VarArrayRedim(one, 4);
    EXPECT_EQ(one, VarArrayOf({1, 2, 3, Variant(), Variant()}));
    VarArrayRedim(one, 0);
    EXPECT_EQ(one, VarArrayOf({1}));
    VarArrayRedim(one, -1);
    EXPECT_EQ(VarArrayHighBound(one, 1), -1);

    // The last dimension changes; every (i, j) that stays keeps its value.
    Variant two = VarArrayCreate({0, 1, 1, 2});
    for (int i = 0; i <= 1; ++i)
        for (int j = 1; j <= 2; ++j)
            VarArrayPut(two, i * 10 + j, i, j);
    VarArrayRedim(two, 5);
    EXPECT_EQ(VarArrayHighBound(two, 1), 1);
    EXPECT_EQ(VarArrayHighBound(two, 2), 5);
    for (int i = 0; i <= 1; ++i) {
        for (int j = 1; j <= 2; ++j)
            EXPECT_EQ(two.Get(i, j), Variant(i * 10 + j));
        EXPECT_TRUE(VarIsEmpty(two.Get(i, 5)));
    }
    VarArrayRedim(two, 1);
    EXPECT_EQ(two.Get(1, 1), Variant(11));
    // The second dimension's low bound is 1, so 0 (low - 1) is the smallest allowed high bound,
    // and -1 is rejected.
    EXPECT_EQ(Outcome([&] { VarArrayRedim(two, 0); }), Fails::No); // low bound 1: empty
    EXPECT_EQ(Outcome([&] { VarArrayRedim(two, -1); }), Fails::Variant);
    Variant notArray = 1;
    EXPECT_EQ(Outcome([&] { VarArrayRedim(notArray, 3); }), Fails::Variant);

    // Texts, short and long, move with the elements when the array grows.
    const AnsiString longText(100, 'y');
    Variant texts = VarArrayOf({"a", longText, u"w"});
    for (const int high : {3, 40, 1000, 1}) {
        VarArrayRedim(texts, high);
        EXPECT_EQ(texts[0], Variant("a")) << high;
        EXPECT_EQ(texts[1], Variant(longText)) << high;
        if (high >= 2) {
            EXPECT_EQ(texts[2], Variant(u"w")) << high;
        }
    }
}

// Each edit is applied to a copy-constructed and to a copy-assigned variant. The original must
// still equal the separately built snapshot, including its nested arrays, and EXPECT_NE confirms
// the edit really changed the copy.
TEST(VariantArray, ModifyingACopyNeverChangesTheOriginal) {
    const Variant original = VarArrayOf({1, VarArrayOf({"x", "y"}), VarArrayCreate({0, 1, 0, 1})});
    const Variant snapshot = VarArrayOf({1, VarArrayOf({"x", "y"}), VarArrayCreate({0, 1, 0, 1})});
    const std::function<void(Variant&)> edits[] = {
        [](Variant& v) { v.Item(0) = 99; },
        [](Variant& v) { v.Item(1).Item(0) = "changed"; },
        [](Variant& v) { v.Item(2).Item(1, 1) = 5; },
        [](Variant& v) { VarArrayPut(v.Item(2), 5, 0, 0); },
        [](Variant& v) { VarArrayRedim(v, 5); },
        [](Variant& v) { VarArrayRedim(v.Item(1), 0); },
        [](Variant& v) { v = 0; },
    };
    for (const auto& edit : edits) {
        Variant copy = original;
        Variant assigned;
        assigned = original;
        edit(copy);
        edit(assigned);
        EXPECT_EQ(original, snapshot) << VarToDebugString(original);
        EXPECT_NE(copy, original);
    }
    // And the other way round: the copy keeps its value when the original changes.
    Variant source = VarArrayOf({1, 2});
    Variant copy = source;
    source.Item(0) = 5;
    EXPECT_EQ(copy, VarArrayOf({1, 2}));
}

// A reference variant reports varByRef | varVariant. Reads and predicates see the target's current
// value, and plain assignment to the reference writes the target rather than rebinding the
// reference.
TEST(VariantByRef, ReadsAndWritesGoThroughToTheTarget) {
    Variant target = 5;
    Variant ref = VarByRef(target);
    EXPECT_EQ(ref.VarType(), varByRef | varVariant);
    EXPECT_TRUE(VarIsByRef(ref));
    EXPECT_EQ(VarToInt(ref), 5);
    EXPECT_EQ(ref, Variant(5));
    EXPECT_TRUE(VarIsNumeric(ref));

    ref = "text";
    EXPECT_EQ(target, Variant("text"));
    EXPECT_TRUE(VarIsStr(ref));
    VarDeref(ref) = 7;
    EXPECT_EQ(target, Variant(7));
    const Variant other = 8;
    ref = other;
    EXPECT_EQ(target, Variant(8));
    Variant anotherRef = VarByRef(target);
    ref = anotherRef; // same target: stays intact
    EXPECT_EQ(target, Variant(8));

    // A reference to a reference names the final variable; a copy holds the value.
    Variant refOfRef = VarByRef(ref);
    refOfRef = 9;
    EXPECT_EQ(target, Variant(9));
    // Copy-constructing from a reference yields a plain value, so later writes to the copy no
    // longer reach the target.
    Variant copy = ref;
    EXPECT_FALSE(VarIsByRef(copy));
    copy = 10;
    EXPECT_EQ(target, Variant(9));
}

// Indexing, bound queries, element writes and redimensioning all act on the referenced array
// itself, so `list` shows every change.
TEST(VariantByRef, ArrayTargets) {
    Variant list = VarArrayOf({1, 2});
    Variant ref = VarByRef(list);
    EXPECT_EQ(ref[1], Variant(2));
    EXPECT_EQ(VarArrayHighBound(ref, 1), 1);
    ref.Item(1) = 20;
    VarArrayRedim(ref, 2);
    EXPECT_EQ(list, VarArrayOf({1, 20, Variant()}));
}

// The span is built over the std::array, so Recorder's writes to args[1] and args[2] go through
// VarByRef into `left` and `right`, overwriting the old "old".
TEST(VariantByRef, LateBoundCallWritesOutParameters) {
    Variant left, right = "old";
    std::array<Variant, 3> args = {Variant("abcd"), VarByRef(left), VarByRef(right)};
    auto object = std::make_shared<Recorder>();
    Variant result = object->Invoke("Split", DispatchKind::Method, args);
    EXPECT_EQ(result, Variant(4));
    EXPECT_EQ(left, Variant("ab"));
    EXPECT_EQ(right, Variant("cd"));
    // Arguments passed by value receive the result themselves.
    std::array<Variant, 3> byValue = {Variant("xy"), Variant(), Variant()};
    object->Invoke("Split", DispatchKind::Method, byValue);
    EXPECT_EQ(byValue[1], Variant("x"));
}

TEST(Variant, PrintsItself) {
    const std::pair<Variant, const char*> cases[] = {
        {Variant(), "Empty"},
        {Null(), "Null"},
        {Variant(5), "Integer 5"},
        {Variant(1.5), "Double 1.5"},
        {Variant(true), "Boolean True"},
        {Variant(Currency{12345}), "Currency 1.2345"},
        {Variant("a'\x01\xb0"), "String 'a'\\x01\\xB0'"},
        {Variant(u"a\u4e2d"), "OleStr 'a\\u4E2D'"},
        {VarFromDateTime(45322), "Date 45322 (2024/01/31)"},
        {VarArrayOf({1, "x"}), "Array Variant[0..1]{Integer 1, String 'x'}"},
        {VarArrayCreate({0, 1, 1, 2}), "Array Variant[0..1,1..2]{Empty, Empty; Empty, Empty}"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(VarToDebugString(v), text);
    Variant target = 1;
    EXPECT_EQ(VarToDebugString(VarByRef(target)), "ByRef Integer 1");
    // gtest's printer produces the same text as VarToDebugString, so failing assertions on
    // Variants print readable values.
    EXPECT_EQ(::testing::PrintToString(Variant(2)), "Integer 2");
}

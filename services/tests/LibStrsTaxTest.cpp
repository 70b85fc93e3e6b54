/*
 * Checks the tax split routines and the tax ID and invoice number checks. A split takes a variant
 * array of document currency, local currency, rate, tax type, exchange rate, both decimal counts
 * and amount. It returns four elements: untaxed amount and tax, then both in local currency.
 * ArgsOf turns each table row into such an array and ExpectSplit compares the result exactly.
 * Further tests feed texts, shifted bounds, short arrays and elements that do not convert.
 */
#include "services/LibStrs.h"

#include "testing/VariantArrays.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;

using namespace vorx;

namespace {

// Expected result elements 0 to 3 in order: untaxed and tax in the document currency, then the
// same two in the local currency.
struct Split {
    double untaxed, tax, localUntaxed, localTax;
};

struct SplitCase {
    const char* what;
    const char *currency, *taxType;
    double rate, exchangeRate;
    int decimals, localDecimals;
    double amount;
    Split expected;
};

// Document currency against the local currency "NTD".
Variant ArgsOf(const SplitCase& c) {
    // Builds eight elements in the order the split reads them: currency, local currency, rate, tax
    // type, exchange rate, decimals, local decimals, amount; the two further elements other tests
    // pass are left out.
    return VarArrayOf({AnsiString(c.currency), AnsiString("NTD"), c.rate, AnsiString(c.taxType),
                       c.exchangeRate, c.decimals, c.localDecimals, c.amount});
}

void ExpectSplit(const Variant& r, const Split& e) {
    ASSERT_TRUE(VarIsArray(r)) << VarToDebugString(r);
    ASSERT_EQ(VarArrayLowBound(r, 1), 0);
    // A split result must be a zero-based array of exactly four elements; any other shape ends
    // this check before indexing.
    ASSERT_EQ(VarArrayHighBound(r, 1), 3);
    // Exact comparisons: every value must come out rounded to its decimals.
    EXPECT_EQ(VarToDouble(r[0]), e.untaxed);
    EXPECT_EQ(VarToDouble(r[1]), e.tax);
    EXPECT_EQ(VarToDouble(r[2]), e.localUntaxed);
    EXPECT_EQ(VarToDouble(r[3]), e.localTax);
}

TEST(LibStrsTax, SplitAcrossCurrenciesAndTaxTypes) {
    // Type 1 takes the tax out of the amount (105 / 1.05 = 100, tax 5), type 2 adds it on top (100
    // * 0.05 = 5), and other types give no tax. With rate -1 the divisor 1 + rate is 0; the row
    // expects tax 50 / 1 * -1 = -50 and untaxed 50 - (-50) = 100. Local values come from splitting
    // amount times exchange rate again: 32.15 / 1.05 = 30.619 rounds to 30.62, and the local tax
    // is the remainder 1.53, not 0.05 * 32.15.
    const SplitCase cases[] = {
        {"included, local", "NTD", "1", 0.05, 1, 0, 0, 105, {100, 5, 100, 5}},
        {"added, local", "NTD", "2", 0.05, 1, 0, 0, 100, {100, 5, 100, 5}},
        {"none, local: amount rounded", "NTD", "3", 0.05, 1, 0, 0, 100.4, {100, 0, 100, 0}},
        {"added, local: tax tie away from zero", "NTD", "2", 0.05, 1, 0, 0, 10, {10, 1, 10, 1}},
        {"added, negative tie", "NTD", "2", 0.05, 1, 0, 0, -10, {-10, -1, -10, -1}},
        {"rate -1 divides by one", "NTD", "1", -1, 1, 0, 0, 50, {100, -50, 100, -50}},
        {"included, foreign", "USD", "1", 0.05, 30, 2, 0, 105, {100, 5, 3000, 150}},
        {"added, foreign: local tax tie", "USD", "2", 0.05, 30.5, 2, 0, 100, {100, 5, 3050, 153}},
        {"none, foreign", "USD", "", 0.05, 7.5, 2, 0, 12.34, {12.34, 0, 93, 0}},
        {"included, foreign: local untaxed rounded",
         "USD",
         "1",
         0.05,
         32.15,
         2,
         2,
         1,
         {0.95, 0.05, 30.62, 1.53}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to a non-empty text so the check below shows that a successful split clears it.
        AnsiString failure = "stale";
        ExpectSplit(CalcTaxAmounts(ArgsOf(c), failure), c.expected);
        EXPECT_EQ(failure, "");
    }
}

TEST(LibStrsTax, GrossSplitTakesTheTaxOnTheAmountForTypeOneOnly) {
    // Here the tax is rate times the amount even for type 1: 110 * 0.05 = 5.5 rounds away to 6,
    // leaving 104. Locally 105 * 30 = 3150 gives tax 157.5, rounded to 158, and untaxed 2992. Tax
    // types other than 1 give four zeros.
    const SplitCase cases[] = {
        {"included, local: tie", "NTD", "1", 0.05, 1, 0, 0, 110, {104, 6, 104, 6}},
        {"included, foreign", "USD", "1", 0.05, 30, 2, 0, 105, {99.75, 5.25, 2992, 158}},
        {"included, foreign: local untaxed rounded",
         "USD",
         "1",
         0.05,
         32.15,
         2,
         2,
         1,
         {0.95, 0.05, 30.54, 1.61}},
        {"added, local", "NTD", "2", 0.05, 1, 0, 0, 100, {0, 0, 0, 0}},
        {"none, foreign", "USD", "3", 0.05, 30, 2, 0, 100, {0, 0, 0, 0}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSplit(CalcTaxAmountsOnGross(ArgsOf(c)), c.expected);
    }
}

TEST(LibStrsTax, SplitReadsNumbersFromTextsAndAnyBounds) {
    // The document passes rate and exchange rate as their field texts.
    const Variant args =
        VarArrayOf({AnsiString("USD"), AnsiString("NTD"), AnsiString("0.05"), AnsiString("1"),
                    AnsiString("30"), AnsiString("2"), 0, 105, 3, 35});
    ExpectSplit(CalcTaxAmounts(args), {100, 5, 3000, 150});
    // AtTheTop moves the same elements to other indices, so the split must read elements relative
    // to the array's low bound, not from index zero.
    ExpectSplit(CalcTaxAmounts(kvtest::AtTheTop(args)), {100, 5, 3000, 150});
}

TEST(LibStrsTax, DecimalsNotKnownYetLeaveTheSplitUnrounded) {
    // Decimals -1 (a currency without settings) on either side, both split kinds.
    const Variant same = VarArrayOf(
        {AnsiString("RMB"), AnsiString("RMB"), 0.13, AnsiString("1"), 1, -1, -1, 100.005, 0, 0});
    // Decimals -1 skips every rounding, so the exact comparison pins the raw formula amount / (1 +
    // rate) * rate and its order of operations.
    const double tax = 100.005 / (1 + 0.13) * 0.13;
    ExpectSplit(CalcTaxAmounts(same), {100.005 - tax, tax, 100.005 - tax, tax});
    ExpectSplit(CalcTaxAmountsOnGross(same), {100.005 - 100.005 * 0.13, 100.005 * 0.13,
                                              100.005 - 100.005 * 0.13, 100.005 * 0.13});
    const Variant foreign = VarArrayOf(
        {AnsiString("USD"), AnsiString("RMB"), 0.05, AnsiString("2"), 7.1, 2, -1, 10.333, 0, 0});
    // Only the document side is rounded here: 10.333 gives 10.33 and the tax 0.52. The local
    // values are 10.333 * 7.1 and 5% of that, unrounded and taken from the unrounded amount.
    ExpectSplit(CalcTaxAmounts(foreign), {10.33, 0.52, 10.333 * 7.1, 10.333 * 7.1 * 0.05});
}

TEST(LibStrsTax, ShortOrMissingArgumentsGiveZeros) {
    // Seven elements lack the amount; like an empty variant or an array with no elements, this
    // gives four zeros and no failure text.
    const Variant seven =
        VarArrayOf({AnsiString("NTD"), AnsiString("NTD"), 0.05, AnsiString("1"), 1, 0, 0});
    for (const Variant& args : {seven, Variant(), VarArrayCreate({0, -1})}) {
        AnsiString failure;
        ExpectSplit(CalcTaxAmounts(args, failure), {0, 0, 0, 0});
        EXPECT_EQ(failure, "");
        ExpectSplit(CalcTaxAmountsOnGross(args), {0, 0, 0, 0});
    }
}

TEST(LibStrsTax, AnElementThatDoesNotConvertFailsTheWholeSplit) {
    struct Case {
        int element;
        Variant value;
    };
    const Case cases[] = {
        {2, AnsiString("5%")},
        {2, Null()},
        {4, AnsiString("")},
        {5, AnsiString("two")},
        {7, std::numeric_limits<double>::infinity()},
        {7, 1e308}, // overflows once taken at the exchange rate
        {9, AnsiString("0x10")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VarToDebugString(c.value));
        Variant args = VarArrayOf(
            {AnsiString("USD"), AnsiString("NTD"), 0.05, AnsiString("1"), 30, 2, 0, 105, 3, 35});
        args.Item(c.element) = c.value;
        // The unary plus turns each capture-less lambda into a function pointer, so both fit one
        // initializer list.
        for (auto split :
             {+[](const Variant&a, AnsiString&f) { return CalcTaxAmounts(a, f); },
              +[](const Variant&a, AnsiString&f) { return CalcTaxAmountsOnGross(a, f); }}) {
            AnsiString failure;
            const Variant r = split(args, failure);
            // A failure gives an empty variant rather than four zeros, and a non-empty failure
            // text, for both split kinds.
            EXPECT_TRUE(VarIsEmpty(r)) << VarToDebugString(r);
            EXPECT_NE(failure, "");
        }
    }
}

TEST(LibStrsTax, TaxIdNumbers) {
    struct Case {
        const char* s;
        bool valid;
    };
    // Valid IDs are exactly eight decimal digits that pass the checksum; blanks, signs, letters
    // and other lengths are refused.
    const Case cases[] = {
        {"04595257", true},   {"22099131", true},  {"00000000", true},
        {"10458574", true},  // seventh digit 7: the sum plus one is a multiple of ten
        {"04595256", false}, // sum plus one would do, but the seventh digit is not 7
        {"10458570", false},  {"12345678", false}, {"0459525", false},
        {"045952570", false}, {"0459525A", false}, {" 4595257", false},
        {"+4595257", false},  {"-4595257", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckTaxIDNo(c.s), c.valid) << c.s;
}

TEST(LibStrsTax, InvoiceNumbers) {
    struct Case {
        const char* s;
        const char* answer;
    };
    // Y means two upper-case letters then eight digits, N means the right length in a wrong form,
    // and E means a wrong length. Trailing blanks are dropped before the length is taken but
    // leading ones are not, so "  AB123456" is ten characters and answers N.
    const Case cases[] = {
        {"AB12345678", "Y"}, {"ZZ00000000  ", "Y"}, {"ab12345678", "N"}, {"Ab12345678", "N"},
        {"A112345678", "N"}, {"AB1234567A", "N"},   {"AB+1234567", "N"}, {"AB-1234567", "N"},
        {"AB 1234567", "N"}, {"AB$1234567", "N"},   {"AB0x123456", "N"}, {"  AB123456", "N"},
        {"AB1234567", "E"},  {"AB123456789", "E"},  {"", "E"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckInvoiceNo(c.s), c.answer) << '"' << c.s << '"';
}

} // namespace

/*
 * Tests the free functions that turn stored field strings into shown text and back: 8-digit dates,
 * 6-digit year-months, years, month-days, 4-digit times, rates and second counts. Each function
 * takes the date type and separator and needs no fixture. The file also covers edit masks,
 * validity checks, the message codes for a failed year-month, and number formats.
 */
#include "framework/FieldTexts.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

using namespace vorx;

namespace {

// Type 0 gives masks holding only the separators and the mask tail, with no digit places.
TEST(FieldTextsTest, MasksFollowTheDateTypeAndSeparator) {
    struct Case {
        int type;
        const char* sep;
        const char* date;
        const char* ym;
        const char* year;
    };
    const Case cases[] = {
        {1, "/", "9999/99/99;1; ", "9999/99;1; ", "9999;1; "},
        {2, "-", "99-99-9999;1; ", "99-9999;1; ", "9999;1; "},
        {3, ".", "99.99.9999;1; ", "99.9999;1; ", "9999;1; "},
        // ROC years since 2011 have three digits: both ROC types take three.
        {4, "/", "999/99/99;1; ", "999/99;1; ", "999;1; "},
        {5, "/", "999/99/99;1; ", "999/99;1; ", "999;1; "},
        {0, "/", "/99/99;1; ", "/99;1; ", ";1; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(DateEditMask(c.type, c.sep), c.date);
        EXPECT_EQ(YMEditMask(c.type, c.sep), c.ym);
        EXPECT_EQ(YearEditMask(c.type), c.year);
    }
    EXPECT_EQ(MDEditMask("-"), "99-99;1; ");
}

// Type 2 shows month-day-year, type 3 day-month-year, type 4 the ROC year unpadded, and type 5 the
// ROC year padded to three digits; 2024 − 1911 = 113.
TEST(FieldTextsTest, DatesShowAndTypeByTheDateType) {
    struct Case {
        int type;
        const char* sep;
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {1, "/", "20240229", "2024/02/29"}, {2, "-", "20250415", "04-15-2025"},
        {3, ".", "20250415", "15.04.2025"}, {4, "/", "20240305", "113/03/05"},
        {4, "/", "19900503", "79/05/03"},   {5, "/", "19900503", "079/05/03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(Date8Text(c.stored, c.type, c.sep), c.shown);
        // Each shown form must read back to the same stored date.
        EXPECT_EQ(Date8FromText(c.shown, c.type, c.sep), c.stored);
    }
    // What a three-place ROC mask gives back for a two-digit year.
    EXPECT_EQ(Date8FromText(" 79/05/03", 4, "/"), "19900503");
    // A blank after the two digits is accepted, just like a blank before them.
    EXPECT_EQ(Date8FromText("79 /05/03", 4, "/"), "19900503");
    // An impossible stored date such as 29 February 2023 shows as empty text.
    EXPECT_EQ(Date8Text("20230229", 1, "/"), "");
    EXPECT_EQ(Date8Text("", 1, "/"), "");
    // A blank mask reads back as an empty date.
    EXPECT_EQ(Date8FromText("    /  /  ", 1, "/"), "");
    EXPECT_EQ(Date8FromText("", 1, "/"), "");
}

TEST(FieldTextsTest, YearMonthsAndYearsShowAndTypeByTheDateType) {
    struct Case {
        int type;
        const char* stored;
        const char* ym;
        const char* year;
    };
    const Case cases[] = {
        {1, "199005", "1990/05", "1990"}, {2, "199005", "05/1990", "1990"},
        {3, "199005", "05/1990", "1990"}, {4, "199005", "79/05", "79"},
        {5, "199005", "079/05", "079"},   {4, "202403", "113/03", "113"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ym);
        EXPECT_EQ(YMText(c.stored, c.type, "/"), c.ym);
        EXPECT_EQ(YMFromText(c.ym, c.type, "/"), c.stored);
        EXPECT_EQ(YearText(c.stored, c.type), c.year);
        // YearFromText returns the four-digit Gregorian year, which is the first four characters
        // of the stored year-month.
        EXPECT_EQ(YearFromText(c.year, c.type), AnsiString(c.stored).substr(0, 4));
    }
    EXPECT_EQ(YMFromText(" 79/05", 4, "/"), "199005");
    // A year of zero, or a month of zero, reads back as empty.
    EXPECT_EQ(YMFromText("0/05", 1, "/"), "");
    EXPECT_EQ(YMFromText("2012/0", 1, "/"), "");
    EXPECT_EQ(YMText("0", 1, "/"), "");
    EXPECT_EQ(YMText("      ", 1, "/"), "");
    EXPECT_EQ(YMText("199005", 0, "/"), "");
    // A year with a blank in front is zero-padded to four digits.
    EXPECT_EQ(YearFromText(" 990", 1), "0990");
    EXPECT_EQ(YearFromText("abc", 1), "");
    EXPECT_EQ(YearFromText("79", 0), "");
    EXPECT_EQ(YearText("abcd", 1), "");
}

// YMFailure names a message code: 200820 for a bad length or a year up to 1752, and 100002 for a
// month outside 1 to 12. Non-digits throw.
TEST(FieldTextsTest, YearMonthFailuresNameTheirMessage) {
    EXPECT_EQ(YMFailure("202412"), "");
    EXPECT_EQ(YMFailure("2024"), "200820");
    EXPECT_EQ(YMFailure("175212"), "200820");
    EXPECT_EQ(YMFailure("202413"), "100002");
    EXPECT_EQ(YMFailure("202400"), "100002");
    EXPECT_THROW(YMFailure("20AB01"), kv::EConvertError);
}

TEST(FieldTextsTest, MonthDaysTimesAndDays) {
    EXPECT_EQ(MDText("0229", 3, "/"), "29/02");
    EXPECT_EQ(MDText("0229", 1, "/"), "02/29");
    EXPECT_EQ(MDText("", 1, "/"), "");
    // With type 3 the day comes first, and a one-digit month is padded.
    EXPECT_EQ(MDFromText("29/2", 3, "/"), "0229");
    EXPECT_EQ(MDFromText(" 2/29", 1, "/"), "0229");
    // A non-digit month part reads as zero.
    EXPECT_EQ(MDFromText("x/29", 1, "/"), "0029");
    EXPECT_EQ(MDFromText("  /  ", 1, "/"), "");
    // 29 February is valid only for a leap year passed in.
    EXPECT_TRUE(IsValidMD("0229", 2024));
    EXPECT_FALSE(IsValidMD("0229", 2025));
    EXPECT_FALSE(IsValidMD("1301", 2024));

    EXPECT_EQ(TimeText("0930"), "09:30");
    EXPECT_EQ(TimeFromText("9:5"), "0905");
    EXPECT_EQ(TimeFromText("  :  "), "");
    EXPECT_EQ(TimeFromText("ab:30"), "0030");
    for (const char* good : {"0000", "2359"})
        EXPECT_TRUE(IsValidTime4(good)) << good;
    // Hours above 23, minutes above 59, a length other than four, and non-digits are all invalid.
    for (const char* bad : {"2400", "0960", "930", "ab30"})
        EXPECT_FALSE(IsValidTime4(bad)) << bad;

    // TwoDigitsFromText trims and pads, returns empty for blanks, and throws on non-digits.
    EXPECT_EQ(TwoDigitsFromText(" 5 "), "05");
    EXPECT_EQ(TwoDigitsFromText("  "), "");
    EXPECT_THROW(TwoDigitsFromText("x"), kv::EConvertError);
}

TEST(FieldTextsTest, PercentsDurationsAndNumberFormats) {
    EXPECT_EQ(PercentText(0.125), "12.50%");
    EXPECT_EQ(PercentText(0), "0.00%");
    // Blanks and the sign are dropped, and the number is divided by 100.
    EXPECT_DOUBLE_EQ(PercentFromText(" 12.50%"), 0.125);
    EXPECT_DOUBLE_EQ(PercentFromText("17"), 0.17);
    EXPECT_DOUBLE_EQ(PercentFromText("5 .  %"), 0.05);
    EXPECT_DOUBLE_EQ(PercentFromText("   .  %"), 0);
    for (const char* mistyped : {"abc", "1O%", "1O.00%", "12.5O%"})
        EXPECT_THROW(PercentFromText(mistyped), kv::EConvertError) << mistyped;

    EXPECT_EQ(SecondsFromText("1:2:3"), 3723);
    EXPECT_EQ(SecondsFromText("0"), 0);
    EXPECT_EQ(SecondsFromText("0010: 0:01"), 36001);
    // Minutes or seconds of 60 or more, five-digit hours and a negative sign all give an empty
    // result.
    for (const char* refused : {"0000:75:00", "0:0:60", "10000:00:00", "-1:00:00"})
        EXPECT_FALSE(SecondsFromText(refused).has_value()) << refused;

    struct Case {
        int decimals;
        const char* format;
    };
    // Zero decimals gives up to seven optional places, 15 yields eleven fixed places, and a
    // negative count leaves the format as it was.
    const Case cases[] = {
        {0, "#,##0.#######"}, {2, "#,##0.00"}, {15, "#,##0.00000000000"}, {-1, "kept"}};
    for (const Case& c : cases) {
        AnsiString format = "kept";
        NumberDisplayFormat(c.decimals, format);
        EXPECT_EQ(format, c.format) << c.decimals;
    }
}

} // namespace

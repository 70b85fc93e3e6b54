/*
 * Tests the kv date and time helpers, where a TDateTime counts whole days from 1899-12-30 and
 * keeps the time of day in the fraction. They cover encoding and decoding with validation,
 * rounding to the millisecond, negative values, month arithmetic, day of week, pattern formatting
 * and a replaceable clock behind Now, Date and Time.
 */
#include "platform/rtl/DateUtils.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <utility>

using namespace kv;

namespace {

// One calendar date and its expected serial day number.
struct DateCase {
    int year, month, day;
    double serial;
};

TEST(DateUtils, EncodeAndDecodeDates) {
    // 1899-12-30 is day 0, so 1900-01-01 is day 2. 1900-02-28 is day 60 and 1900-03-01 is day 61,
    // which shows that no 29 February is counted for 1900.
    const DateCase cases[] = {
        {1899, 12, 30, 0},       {1899, 12, 29, -1},   {1900, 1, 1, 2},       {1900, 2, 28, 60},
        {1900, 3, 1, 61},        {1970, 1, 1, 25569},  {2000, 2, 29, 36585},  {2000, 12, 31, 36891},
        {2023, 2, 28, 44985},    {2024, 2, 29, 45351}, {2024, 12, 31, 45657}, {1, 1, 1, -693593},
        {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.serial);
        // Decoding with an added or subtracted 0.75 shows that the time part never moves the date.
        int y = 0, m = 0, d = 0;
        // Before 1899-12-30 the time is subtracted from the day.
        DecodeDate(c.serial < 0 ? c.serial - 0.75 : c.serial + 0.75, y, m, d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

// TryEncodeDate returns false and leaves its output at 123. EncodeDate throws EConvertError with a
// fixed message instead.
TEST(DateUtils, InvalidDatesAreRefused) {
    const int bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2024, 4, 31},
                          {2024, 13, 1}, {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},
                          {10000, 1, 1}, {2024, 1, 32}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b[0] << "-" << b[1] << "-" << b[2]);
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], out));
        EXPECT_EQ(out, 123);
        try {
            EncodeDate(b[0], b[1], b[2]);
            // Reached only when EncodeDate did not throw. Any other exception type escapes the
            // catch and fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    TDateTime leap = 0;
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, leap));
    EXPECT_EQ(leap, 36585);
}

// 1900 and 2100 are divisible by 100 but not by 400, so they are not leap years. An invalid month
// gives 0 instead of throwing.
TEST(DateUtils, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2100, 2), 28);
    EXPECT_EQ(DaysInAMonth(2023, 4), 30);
    EXPECT_EQ(DaysInAMonth(2023, 12), 31);
    EXPECT_EQ(DaysInAMonth(2023, 13), 0);
}

TEST(DateUtils, TimesEncodeDecodeAndRoundToTheMillisecond) {
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(EncodeDate(2024, 3, 5) + EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ((std::array{h, n, s, ms}), (std::array{23, 59, 59, 999}));
    // The time is the fraction of a day, so 12:00 is exactly 0.5.
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);

    // Just short of midnight rounds into the next day, on date and time alike.
    const TDateTime almost = EncodeDate(2024, 2, 29) + 0.9999999999;
    // The value is 1e-10 day short of midnight, about 0.00864 ms, and rounds up to 00:00:00.000.
    // The date must round with it to 1 March, or the result would read 29 February at midnight.
    int y = 0, m = 0, d = 0;
    DecodeDate(almost, y, m, d);
    DecodeTime(almost, h, n, s, ms);
    EXPECT_EQ((std::array{y, m, d, h, n, s, ms}), (std::array{2024, 3, 1, 0, 0, 0, 0}));

    // Every component one past its range throws, and so does a negative hour.
    for (const auto& bad :
         {std::array{24, 0, 0, 0}, std::array{0, 60, 0, 0}, std::array{0, 0, 60, 0},
          std::array{0, 0, 0, 1000}, std::array{-1, 0, 0, 0}})
        EXPECT_THROW(EncodeTime(bad[0], bad[1], bad[2], bad[3]), EConvertError);
}

// A negative value splits into a whole day and a positive time: -1.25 is day -1 (1899-12-29) at
// 06:00, not day -2 at 18:00. -0.5 has whole part 0, so it is 1899-12-30 at 12:00.
TEST(DateUtils, NegativeValuesUseTheWholePartAsDayAndTheFractionAsTime) {
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ((std::array{y, m, d, h, n}), (std::array{1899, 12, 29, 6, 0}));
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", -0.5), "1899/12/30 12:00");
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_EQ(TimeOf(-1.25), 0.25);
    // Moving such a value keeps its time of day.
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", IncMonth(-1.25, -1)), "1899/11/29 06:00");
}

// IncMonth moves by whole months and clips the day to the target month's length, so 2024-01-31
// plus 1 gives 2024-02-29. The time of day is kept to within 1e-9.
TEST(DateUtils, IncMonthClipsTheDayAndKeepsTheTime) {
    struct Case {
        std::array<int, 3> from;
        int months;
        std::array<int, 3> to;
    };
    const Case cases[] = {
        {{2024, 1, 31}, 1, {2024, 2, 29}},   {{2023, 1, 31}, 1, {2023, 2, 28}},
        {{2024, 3, 31}, -1, {2024, 2, 29}},  {{2024, 5, 31}, 1, {2024, 6, 30}},
        {{2023, 12, 15}, 1, {2024, 1, 15}},  {{2024, 1, 15}, -13, {2022, 12, 15}},
        {{2024, 2, 29}, 12, {2025, 2, 28}},  {{2024, 8, 31}, 0, {2024, 8, 31}},
        {{2000, 1, 31}, -24, {1998, 1, 31}},
    };
    const TDateTime time = EncodeTime(13, 14, 15, 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from[0] << "-" << c.from[1] << "-" << c.from[2] << " + " << c.months);
        const TDateTime moved =
            IncMonth(EncodeDate(c.from[0], c.from[1], c.from[2]) + time, c.months);
        EXPECT_EQ(DateOf(moved), EncodeDate(c.to[0], c.to[1], c.to[2]));
        EXPECT_NEAR(TimeOf(moved), time, 1e-9);
    }
    // Moving past 9999-12 leaves the supported range and throws EConvertError.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    // Counts at the integer limits leave the calendar without overflowing on the way.
    for (int months : {INT_MAX, INT_MIN, INT_MAX - 1})
        EXPECT_THROW(IncMonth(EncodeDate(2024, 3, 5), months), EConvertError) << months;
}

// The numbering runs from 1 for Sunday to 7 for Saturday, and any time of day is ignored.
TEST(DateUtils, DayOfWeekRunsFromSundayToSaturday) {
    EXPECT_EQ(DayOfWeek(0), 7);                             // 1899-12-30, a Saturday
    EXPECT_EQ(DayOfWeek(-6.5), 1);                          // 1899-12-24, a Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 5, 5) + 0.99), 1); // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 5, 6)), 2);        // Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(2000, 2, 29)), 3);       // Tuesday
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);           // Monday
}

TEST(DateUtils, FormatDateTimePatterns) {
    const TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 45);
    // Specifiers match in either case. Quoted text is copied without its quotes, and an unclosed
    // quote copies the rest of the pattern. A single z gives the milliseconds without padding,
    // while zzz pads them to three digits.
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy/mm/dd hh:nn:ss", "2024/03/05 07:08:09"},
        {"yy-m-d h:n:s", "24-3-5 7:8:9"},
        {"YYYYMMDD", "20240305"},
        {"YYYY/MM/DD hh:nn:ss:zzz", "2024/03/05 07:08:09:045"},
        {"yyyymmddhhnnss", "20240305070809"},
        {"z", "45"},
        {"hh:mm", "07:08"}, // m right after an hour is the minute
        {"h 'h:n' m", "7 h:n 8"},
        {"'yyyy'yyyy", "yyyy2024"},
        {"\"dd\" dd", "dd 05"},
        {"'open", "open"},
        {"yyyy\x81"
         "d",
         "2024\x81"
         "d"},            // a double-byte character is never a specifier
        {"ad c", "a5 c"}, // unknown letters are copied
        {"", ""},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(FormatDateTime(pattern, dt), expected) << pattern;
}

// The time is added only when the fraction is not zero, so one second past midnight already shows
// the full time.
TEST(DateUtils, DateTimeToStrShowsTheTimeOnlyWhenThereIsOne) {
    const TDateTime day = EncodeDate(2024, 3, 5);
    EXPECT_EQ(DateTimeToStr(day), "2024/03/05");
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 1, 0)), "2024/03/05 00:00:01");
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(18, 30, 0, 0)), "2024/03/05 18:30:00");
    EXPECT_EQ(DateToStr(day + EncodeTime(18, 30, 0, 0)), "2024/03/05");
}

// Each ClockOverride replaces the source behind Now, Date and Time, and its destructor puts back
// the previous one, so nested overrides unwind in order. The ticking clock is called on every Now,
// giving 2.0 and then 3.0.
TEST(DateUtils, ClockCanBeReplacedAndRestored) {
    const TDateTime fixed = EncodeDate(2024, 3, 5) + EncodeTime(9, 30, 0, 250);
    {
        ClockOverride clock(fixed);
        EXPECT_EQ(Now(), fixed);
        EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
        EXPECT_NEAR(Time(), EncodeTime(9, 30, 0, 250), 1e-9);
        {
            int calls = 0;
            ClockOverride ticking([&calls] { return 1.0 + ++calls; });
            EXPECT_EQ(Now(), 2.0);
            EXPECT_EQ(Now(), 3.0);
        }
        EXPECT_EQ(Now(), fixed);
    }
    int year = 0, month = 0, day = 0;
    DecodeDate(Now(), year, month, day);
    EXPECT_GE(year, 2020);

    // SetClock hands back what it replaced.
    auto before = SetClock([] { return 7.0; });
    // An empty result shows the real clock was in use. Passing that empty function back brings the
    // real clock back, which is why Now is no longer 7.0.
    EXPECT_FALSE(before);
    auto mine = SetClock(std::move(before));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine(), 7.0);
    EXPECT_NE(Now(), 7.0);
}

} // namespace

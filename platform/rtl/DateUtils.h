#pragma once
// Dates and times as day counts (TDateTime), their parts, their text forms and
// the clock. A TDateTime's whole part counts days from 1899-12-30 and its
// fraction is the time of day. Before 1899-12-30 the value is negative: the
// whole part (towards zero) still names the day, and the fraction's absolute
// value is the time, so -1.25 is 1899-12-29 06:00.
#include "platform/rtl/Types.h"

#include <functional>

namespace kv {

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = HoursPerDay * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr int MSecsPerDay = SecsPerDay * 1000;

// --- Calendar -------------------------------------------------------------------------------

bool IsLeapYear(int year);
// Days of a month (1..12) in a year; 0 for a month out of range.
int DaysInAMonth(int year, int month);

// The day (time 00:00) of a year 1..9999, month 1..12 and day in that month.
// EConvertError "Invalid argument to date encode" for anything else.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);

// A time of day: hour 0..23, minute 0..59, second 0..59, millisecond 0..999.
// EConvertError "Invalid argument to time encode" for anything else.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
// Parts of the time of day, rounded to the millisecond.
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);

// The same time of day n months later (or earlier when n < 0); the day is clipped
// to the length of the target month (Jan 31 + 1 month = Feb 28 or 29).
TDateTime IncMonth(TDateTime dt, int months = 1);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime dt);
// The day without its time, and the time without its day.
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

// --- Text -----------------------------------------------------------------------------------

// Formats by a pattern of (case-insensitive) specifiers:
//   yyyy yy   year in four / two digits
//   mm m      month with / without a leading zero (minutes right after an hour specifier)
//   dd d      day with / without a leading zero
//   hh h      hour (24-hour clock) with / without a leading zero
//   nn n      minute with / without a leading zero
//   ss s      second with / without a leading zero
//   zzz z     millisecond in three digits / without leading zeros
// Text in single or double quotes is copied without its quotes; every other
// character ('/', ':', '-', blanks, ...) is copied as it stands. No locale applies.
// Double-byte characters of the system code page are copied whole.
AnsiString FormatDateTime(const AnsiString& pattern, TDateTime dt);
// "yyyy/mm/dd" when dt has no time part, else "yyyy/mm/dd hh:nn:ss".
AnsiString DateTimeToStr(TDateTime dt);
// "yyyy/mm/dd".
AnsiString DateToStr(TDateTime dt);

// --- Clock ----------------------------------------------------------------------------------

// Reads the current local date and time with milliseconds.
using ClockSource = std::function<TDateTime()>;

// The current date and time, the date alone and the time alone, from the clock source.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Replaces the clock source; an empty function restores the local wall clock.
// Returns the source that was in place (empty when it was the wall clock).
ClockSource SetClock(ClockSource source);

// Puts a clock source in place for its lifetime and restores the previous one.
class ClockOverride {
public:
    explicit ClockOverride(ClockSource source);
    // A clock that stands still at a fixed moment.
    explicit ClockOverride(TDateTime fixed);
    ~ClockOverride();
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    ClockSource previous_;
};

} // namespace kv

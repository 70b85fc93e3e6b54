/*
 * Converts between TDateTime day counts and calendar dates, times of day and text, and supplies
 * the current moment. Reading a value goes through SplitDateTime, which yields a serial day and a
 * millisecond of that day; Decode then turns the day into a calendar date with CivilFromDays and
 * the milliseconds into clock parts. Encoding runs the other way through DaysFromCivil.
 * FormatDateTime hands a decoded Parts to DateTimeFormatter, which walks the pattern once. Now
 * reads a replaceable clock source kept under a mutex, and ClockOverride swaps a source in and
 * puts the previous one back.
 */
#include "platform/rtl/DateUtils.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <utility>

namespace kv {

namespace {

// Serial day numbers of 0001-01-01 and 9999-12-31.
constexpr std::int64_t MinDay = -693593;
// MinDay and MaxDay bound the serial days SplitDateTime accepts, which keeps decoded years within
// 1..9999.
constexpr std::int64_t MaxDay = 2958465;
// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t EpochOffset = -25569;

struct Civil {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March so that the leap day falls last; January and February belong to
    // the year before.
    y -= m <= 2 ? 1 : 0;
    // Floors the division for negative years, so year -1 falls in era -1 and not era 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // The day of the March-based year: March 1 is 0 and January 1 is (153*10+2)/5 = 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Shifts the count so that 1970-01-01 is 0. For that date: y=1969, era=4, yoe=369, doy=306,
    // doe=135080, and 4*146097+135080 = 719468, which gives 0.
    return era * 146097 + doe - 719468;
}

Civil CivilFromDays(std::int64_t z) {
    // Inverse of DaysFromCivil: moves the count to 0000-03-01 and splits it into 400-year eras of
    // 146097 days.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days of the 4-, 100- and 400-year cycles, leaving the year of the era in
    // 0..399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March, 0..11; it is turned back into 1..12 below.
    const std::int64_t mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February of a March-based year belong to the following calendar year.
    c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
    return c;
}

// A date-time split into its serial day and the millisecond of that day.
struct Split {
    std::int64_t day = 0;
    std::int64_t msec = 0;
    bool valid = false;
};

// Values that are not finite or are far outside the range give an invalid Split with day 0 and
// msec 0.
Split SplitDateTime(TDateTime dt) {
    Split s;
    if (!std::isfinite(dt) || dt < double(MinDay - 1) || dt > double(MaxDay + 1))
        return s;
    // Truncation towards zero names the day and the absolute fraction is the time. For -1.25: day
    // -1, msec = 0.25*86400000 = 21600000, which is 06:00.
    const double whole = std::trunc(dt);
    s.day = static_cast<std::int64_t>(whole);
    s.msec = std::llround(std::fabs(dt - whole) * MSecsPerDay);
    // Rounding can reach a full day (0.9999999999 gives 86400000). That amount carries into the
    // next calendar day, which is day+1 for negative days as well.
    if (s.msec >= MSecsPerDay) {
        s.msec -= MSecsPerDay;
        ++s.day;
    }
    // The test above allows a margin of one day; this is the exact range check, made after the
    // carry.
    s.valid = s.day >= MinDay && s.day <= MaxDay;
    return s;
}

// A day and a time of day put together by the sign rule of negative values.
TDateTime Compose(TDateTime date, TDateTime time) {
    // For day -1 and time 0.25 this gives -1.25, keeping the rule that the absolute value of the
    // fraction is the time.
    return date < 0 ? date - time : date + time;
}

struct Parts {
    Civil date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// An invalid value decodes to all zeros, including year, month and day 0.
Parts Decode(TDateTime dt) {
    Parts p;
    const Split s = SplitDateTime(dt);
    if (!s.valid)
        return p;
    // EpochOffset turns a serial day into days from 1970-01-01: serial 25569 gives 0.
    p.date = CivilFromDays(s.day + EpochOffset);
    p.hour = static_cast<int>(s.msec / 3600000);
    p.minute = static_cast<int>(s.msec / 60000 % 60);
    p.second = static_cast<int>(s.msec / 1000 % 60);
    p.msec = static_cast<int>(s.msec % 1000);
    return p;
}

} // namespace

// --- Calendar -------------------------------------------------------------------------------

bool IsLeapYear(int year) {
    // 1900 is not a leap year and 2000 is.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // A month out of range makes DaysInAMonth return 0, so every day fails the test and no
    // separate month check is needed.
    if (year < 1 || year > 9999 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    // Subtracting EpochOffset turns days from 1970 into a serial day: 1970-01-01 gives 25569.
    out = static_cast<TDateTime>(DaysFromCivil(year, month, day) - EpochOffset);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    const Parts p = Decode(dt);
    year = p.date.year;
    month = p.date.month;
    day = p.date.day;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour >= HoursPerDay || minute < 0 || minute >= 60 || second < 0 ||
        second >= 60 || msec < 0 || msec >= 1000)
        return false;
    const std::int64_t total = ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    // A fraction of a day: 06:00 gives 21600000/86400000 = 0.25.
    out = static_cast<TDateTime>(total) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime result = 0;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
    const Parts p = Decode(dt);
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    msec = p.msec;
}

// The date is handled as a count of months. For 2024-01-31 + 1: index = 2024*12 + 0 + 1, so year
// 2024 and month 2, and the day is clipped to 29.
TDateTime IncMonth(TDateTime dt, int months) {
    const Parts p = Decode(dt);
    // Wide, so that a count of months near the integer limits cannot overflow.
    const std::int64_t index = std::int64_t{p.date.year} * 12 + (p.date.month - 1) + months;
    const std::int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
    const int month = static_cast<int>(index - year * 12 + 1);
    if (year < 1 || year > 9999)
        throw EConvertError("Invalid argument to date encode");
    const int y = static_cast<int>(year);
    // The time of day goes back on through Compose, so dates before 1899-12-30 keep the sign rule.
    return Compose(EncodeDate(y, month, std::min(p.date.day, DaysInAMonth(y, month))), TimeOf(dt));
}

int DayOfWeek(TDateTime dt) {
    const std::int64_t day = SplitDateTime(dt).day;
    // Day 0 (1899-12-30) was a Saturday.
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime dt) {
    // Truncation towards zero matches the sign rule: -1.25 gives -1.
    return std::trunc(dt);
}

TDateTime TimeOf(TDateTime dt) {
    // The absolute fraction: -1.25 gives 0.25.
    return std::fabs(dt - std::trunc(dt));
}

// --- Text -----------------------------------------------------------------------------------

namespace {

// Digits are gathered least significant first and padded with zeros up to width, then written out
// in reverse after any minus sign. Value 7 with width 2 gives "07". Width is a minimum, so longer
// numbers are not cut.
void AppendNumber(AnsiString& out, int value, int width) {
    char buffer[16];
    int n = 0;
    unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
    do {
        buffer[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width)
        buffer[n++] = '0';
    if (value < 0)
        out.push_back('-');
    while (n > 0)
        out.push_back(buffer[--n]);
}

// ASCII only; no locale applies.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsAsciiLetter(char c) {
    return Upper(c) >= 'A' && Upper(c) <= 'Z';
}

// Holds references to the pattern and the parts, so it must not outlive them; FormatDateTime uses
// it as a temporary and calls Run once.
class DateTimeFormatter {
public:
    DateTimeFormatter(const AnsiString& pattern, const Parts& parts)
        : pattern_(pattern), parts_(parts) {}

    AnsiString Run() {
        out_.reserve(pattern_.size() + 8);
        while (pos_ < pattern_.size())
            Step();
        return std::move(out_);
    }

private:
    // Counts the characters from pos_ that equal the letter regardless of case: "YyYy" gives 4.
    std::size_t RunLength(char upper) const {
        std::size_t n = 0;
        while (pos_ + n < pattern_.size() && Upper(pattern_[pos_ + n]) == upper)
            ++n;
        return n;
    }

    void Step() {
        const char c = pattern_[pos_];
        if (c == '\'' || c == '"') {
            Quoted(c);
            return;
        }
        // The second byte of a double-byte character may look like a letter.
        if (const std::size_t width = CharLengthAt(pattern_, pos_); width > 1) {
            // Multi-byte characters are copied whole before the letter test, so their bytes are
            // never read as specifiers.
            out_.append(pattern_, pos_, width);
            pos_ += width;
            return;
        }
        if (!IsAsciiLetter(c)) {
            out_.push_back(c);
            ++pos_;
            return;
        }
        char token = Upper(c);
        // An 'M' after an hour specifier means minutes. Only letters update lastLetter_, so
        // "hh:mm" gives minutes while "hh:ss mm" gives the month.
        if (token == 'M' && lastLetter_ == 'H')
            token = 'N';
        lastLetter_ = token;
        Specifier(token, c);
    }

    void Quoted(char quote) {
        // A quote with no partner copies the rest of the pattern. A pair of quotes with nothing
        // between them adds nothing.
        const std::size_t end = pattern_.find(quote, pos_ + 1);
        const std::size_t stop = end == AnsiString::npos ? pattern_.size() : end;
        out_.append(pattern_, pos_ + 1, stop - pos_ - 1);
        pos_ = end == AnsiString::npos ? stop : stop + 1;
    }

    void Specifier(char token, char original) {
        // The run is measured on the letter as written, so an 'm' remapped to 'N' still counts
        // 'm's. The run decides how many characters are consumed.
        const std::size_t run = RunLength(Upper(original));
        switch (token) {
        case 'Y':
            // A run of 1 or 2 gives the year modulo 100 in two digits ("y" for 2024 gives "24");
            // longer runs give four digits and consume the whole run.
            Number(run <= 2 ? parts_.date.year % 100 : parts_.date.year, run <= 2 ? 2 : 4, run);
            break;
        case 'M':
            // Month and day consume at most two letters. "mmm" for March gives "03" and then "3",
            // which makes "033".
            Number(parts_.date.month, run >= 2 ? 2 : 1, std::min<std::size_t>(run, 2));
            break;
        case 'D':
            Number(parts_.date.day, run >= 2 ? 2 : 1, std::min<std::size_t>(run, 2));
            break;
        case 'H':
            // Hour, minute and second consume the whole run, so "hhhh" prints one two-digit hour.
            Number(parts_.hour, run >= 2 ? 2 : 1, run);
            break;
        case 'N':
            Number(parts_.minute, run >= 2 ? 2 : 1, run);
            break;
        case 'S':
            Number(parts_.second, run >= 2 ? 2 : 1, run);
            break;
        case 'Z':
            // Any run of two or more prints three digits, so "zz" and "zzz" agree.
            Number(parts_.msec, run >= 2 ? 3 : 1, run);
            break;
        default:
            // Other letters are copied one at a time, but they have already set lastLetter_: in
            // "hxm" the 'm' is the month.
            out_.push_back(original);
            ++pos_;
            break;
        }
    }

    void Number(int value, int width, std::size_t consumed) {
        AppendNumber(out_, value, width);
        pos_ += consumed;
    }

    const AnsiString& pattern_;
    const Parts& parts_;
    AnsiString out_;
    std::size_t pos_ = 0;
    // Starts at 0, so an 'm' before any hour is the month.
    char lastLetter_ = 0;
};

} // namespace

// An invalid value formats its zero parts: "yyyy/mm/dd" gives "0000/00/00".
AnsiString FormatDateTime(const AnsiString& pattern, TDateTime dt) {
    const Parts parts = Decode(dt);
    return DateTimeFormatter(pattern, parts).Run();
}

AnsiString DateTimeToStr(TDateTime dt) {
    const Split s = SplitDateTime(dt);
    // The choice rests on the rounded milliseconds, so 00:00:00.500 takes the long form and prints
    // "00:00:00".
    return FormatDateTime(s.msec == 0 ? "yyyy/mm/dd" : "yyyy/mm/dd hh:nn:ss", dt);
}

AnsiString DateToStr(TDateTime dt) {
    return FormatDateTime("yyyy/mm/dd", dt);
}

// --- Clock ----------------------------------------------------------------------------------

namespace {

// Local time from the real-time clock. The nanoseconds are truncated to milliseconds, and tm_year
// and tm_mon are shifted to 1-based values.
TDateTime WallClock() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    const TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // A leap second reads as the last second of its minute.
    const int second = std::min(local.tm_sec, 59);
    const auto msec = static_cast<int>(ts.tv_nsec / 1000000);
    // Dates of the running clock are after 1899-12-30, so plain addition agrees with Compose.
    return date + EncodeTime(local.tm_hour, local.tm_min, second, msec);
}

struct ClockState {
    std::mutex mutex;
    ClockSource source;
};

ClockState& Clock() {
    // A function-local static, so it is built on first use and that build is thread-safe.
    static ClockState state;
    return state;
}

// Returns a copy taken under the lock, so Now calls the source with the lock released. A source
// that calls SetClock does not deadlock, and a source replaced meanwhile stays alive in the copy.
ClockSource CurrentSource() {
    ClockState& state = Clock();
    std::lock_guard lock(state.mutex);
    return state.source;
}

} // namespace

TDateTime Now() {
    const ClockSource source = CurrentSource();
    // An empty function tests false and falls back to the wall clock.
    return source ? source() : WallClock();
}

TDateTime Date() {
    // Date and Time each read Now once.
    return DateOf(Now());
}

TDateTime Time() {
    return TimeOf(Now());
}

ClockSource SetClock(ClockSource source) {
    ClockState& state = Clock();
    std::lock_guard lock(state.mutex);
    // Hands back the replaced source so that a caller can restore it.
    return std::exchange(state.source, std::move(source));
}

// Keeps the replaced source. Nested overrides restore correctly when they are destroyed in reverse
// order of creation.
ClockOverride::ClockOverride(ClockSource source) : previous_(SetClock(std::move(source))) {}

ClockOverride::ClockOverride(TDateTime fixed)
    : ClockOverride(ClockSource([fixed] { return fixed; })) {}

ClockOverride::~ClockOverride() {
    SetClock(std::move(previous_));
}

} // namespace kv

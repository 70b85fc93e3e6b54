/*
 * Converts field values between their stored forms and the texts a user sees and types, and builds
 * the edit masks and number pictures for those fields. Each date routine takes the user's DateType
 * and separator. Types 1 to 3 show four-digit Western years and types 4 and 5 show the year less
 * 1911. Types 2 and 3 put the year last, and type 3 also puts the day before the month. Typed
 * texts are split at the separator and trimmed part by part, so blanks a mask leaves do not count.
 * The parts are then read as numbers and zero-padded.
 */
#include "framework/FieldTexts.h"

#include "framework/KnlRadical.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "services/LibStrs.h"
#include "services/MsgCodes.h"

#include <algorithm>

namespace vorx {

using namespace kv;

namespace {

// The suffix every mask built here ends with, the same one the header's fixed masks carry.
constexpr const char* MaskTail = ";1; ";
// Western year minus this is the ROC year: 2024 shows as 113.
constexpr int RocOffset = 1911;
constexpr int MaxDisplayDecimals = 11;

bool IsWesternType(int dateType) {
    return dateType >= 1 && dateType <= 3;
}

bool IsRocType(int dateType) {
    return dateType == 4 || dateType == 5;
}

// A trimmed part read as a number, 0 when it is none.
int PartNumber(const AnsiString& text, const AnsiString& sep, int n) {
    return StrToIntDef(Trim(GetToken(text, sep, n)), 0);
}

// The year of a display year part: ROC types add 1911.
AnsiString ShownYear(int year, int dateType) {
    // Type 4 shows the year less 1911 unpadded and type 5 pads it to three digits, so 2005 gives
    // "94" and "094". Any other type gives '', which callers treat as no text.
    switch (dateType) {
    case 1:
    case 2:
    case 3:
        return ZeroPad(4, year);
    case 4:
        return IntToStr(year - RocOffset);
    case 5:
        return ZeroPad(3, year - RocOffset);
    default:
        return {};
    }
}

} // namespace

AnsiString YearMaskPart(int DateType) {
    if (IsWesternType(DateType))
        return "9999";
    if (IsRocType(DateType))
        return "999";
    return {};
}

// Types 2 and 3 put the year last: with "/" type 2 gives "99/99/9999;1; " and type 4 gives
// "999/99/99;1; ". Type 0 has no year part, so its mask starts with the separator.
AnsiString DateEditMask(int DateType, const AnsiString& Sep) {
    const AnsiString y = YearMaskPart(DateType);
    if (DateType == 2 || DateType == 3)
        return "99" + Sep + "99" + Sep + y + MaskTail;
    return y + Sep + "99" + Sep + "99" + MaskTail;
}

AnsiString YMEditMask(int DateType, const AnsiString& Sep) {
    const AnsiString y = YearMaskPart(DateType);
    if (DateType == 2 || DateType == 3)
        return "99" + Sep + y + MaskTail;
    return y + Sep + "99" + MaskTail;
}

AnsiString MDEditMask(const AnsiString& Sep) {
    return "99" + Sep + "99" + MaskTail;
}

AnsiString YearEditMask(int DateType) {
    return YearMaskPart(DateType) + MaskTail;
}

// Only type 4 is padded, because type 5 years are already zero-padded to three places. The year
// part runs up to the first separator, or covers the whole text when there is none: "94/05/01" has
// width 2 and becomes " 94/05/01".
AnsiString RocEditText(const AnsiString& Shown, int DateType, const AnsiString& Sep) {
    if (DateType != 4 || Shown.empty())
        return Shown;
    const auto end = Sep.empty() ? AnsiString::npos : Shown.find(Sep);
    const std::size_t yearWidth = end == AnsiString::npos ? Shown.size() : end;
    return yearWidth >= 3 ? Shown : AnsiString(3 - yearWidth, ' ') + Shown;
}

AnsiString TrimParts(const AnsiString& Text, const AnsiString& Sep) {
    if (Sep.empty())
        return Trim(Text);
    AnsiString rest = Text;
    AnsiString out;
    bool first = true;
    while (true) {
        AnsiString part;
        // This is checked before FetchToken consumes rest, so a text ending in Sep still yields an
        // empty final part. "1 / " gives "1/", and a blank mask " / " gives "/", which callers
        // compare against Sep.
        const bool last = rest.find(Sep) == AnsiString::npos;
        FetchToken(rest, Sep, part);
        out += (first ? "" : Sep) + Trim(part);
        first = false;
        if (last)
            break;
    }
    return out;
}

// ---- Times, days and months -----------------------------------------------------------------

AnsiString TimeText(const AnsiString& Stored) {
    if (Stored.size() < 2)
        return Stored;
    return Stored.substr(0, 2) + ":" + Stored.substr(2);
}

AnsiString TimeFromText(const AnsiString& Text) {
    const AnsiString parts = TrimParts(Text, ":");
    if (parts.empty() || parts == ":")
        return {};
    // Each part is read on its own, and a part that is no number counts as 0: "9:5" gives "0905".
    return ZeroPad(2, PartNumber(Text, ":", 1)) + ZeroPad(2, PartNumber(Text, ":", 2));
}

bool IsValidTime4(const AnsiString& Stored) {
    if (Stored.size() != 4)
        return false;
    int hours = 0;
    int minutes = 0;
    return TryStrToInt(Stored.substr(0, 2), hours) && TryStrToInt(Stored.substr(2, 2), minutes) &&
           hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59;
}

AnsiString TwoDigitsFromText(const AnsiString& Text) {
    const AnsiString t = Trim(Text);
    return t.empty() ? AnsiString() : ZeroPad(2, StrToInt(t));
}

// ---- Dates ---------------------------------------------------------------------------------

AnsiString Date8Text(const AnsiString& Stored, int DateType, const AnsiString& Sep) {
    const TDateTime date = Str8ToDate(Trim(Stored));
    return date <= 0 ? AnsiString() : DateToStrByType(DateType, Sep, date);
}

AnsiString Date8FromText(const AnsiString& Text, int DateType, const AnsiString& Sep) {
    // DateStrToStr8 gets the text with each part trimmed, and its result "0" is taken to mean no
    // date.
    const AnsiString s = DateStrToStr8(TrimParts(Text, Sep), DateType, Sep);
    return s == "0" ? AnsiString() : s;
}

AnsiString MDText(const AnsiString& Stored, int DateType, const AnsiString& Sep) {
    if (Trim(Stored).empty())
        return {};
    // Stored "0315" shows "15/03" for type 3 and "03/15" otherwise; a value of two characters or
    // fewer leaves the day empty.
    const AnsiString month = Stored.substr(0, 2);
    const AnsiString day = Stored.size() > 2 ? Stored.substr(2, 2) : AnsiString();
    return DateType == 3 ? day + Sep + month : month + Sep + day;
}

AnsiString MDFromText(const AnsiString& Text, int DateType, const AnsiString& Sep) {
    const AnsiString parts = TrimParts(Text, Sep);
    if (parts.empty() || parts == Sep)
        return {};
    const int first = PartNumber(Text, Sep, 1);
    const int second = PartNumber(Text, Sep, 2);
    // Type 3 texts put the day first: "15/3" gives month 3 and day 15, stored as "0315".
    const int month = DateType == 3 ? second : first;
    const int day = DateType == 3 ? first : second;
    return ZeroPad(2, month) + ZeroPad(2, day);
}

bool IsValidMD(const AnsiString& Stored, int Year) {
    return Stored.size() == 4 && Str8ToDate(ZeroPad(4, Year) + Stored) > 0;
}

// ---- Year-months and years -----------------------------------------------------------------

AnsiString YMText(const AnsiString& Stored, int DateType, const AnsiString& Sep) {
    if (Trim(Stored).empty())
        return {};
    const AnsiString y4 = Stored.substr(0, 4);
    const AnsiString m = Stored.size() > 4 ? Stored.substr(4, 2) : AnsiString();
    // These are lexical compares. They refuse an empty part, or one starting with a character
    // below '0' such as a blank, before the year is read.
    if (!(y4 > "0") || !(m > "0"))
        return {};
    int year = 0;
    if (!TryStrToInt(y4, year))
        return {};
    const AnsiString y = ShownYear(year, DateType);
    if (y.empty())
        return {};
    return DateType == 2 || DateType == 3 ? m + Sep + y : y + Sep + m;
}

AnsiString YMFromText(const AnsiString& Text, int DateType, const AnsiString& Sep) {
    AnsiString result;
    YMTextToYYYYMM(Text, DateType, Sep, result);
    return result;
}

// Only the first six characters count. "202413" gives MsgInvalidMonth, while "175212" and the
// short "20240" give MsgInvalidYearMonth.
AnsiString YMFailure(const AnsiString& Stored) {
    if (Stored.size() < 6)
        return MsgInvalidYearMonth;
    const int year = StrToInt(Stored.substr(0, 4));
    if (year < 1753 || year > 9999)
        return MsgInvalidYearMonth;
    const int month = StrToInt(Stored.substr(4, 2));
    return month < 1 || month > 12 ? AnsiString(MsgInvalidMonth) : AnsiString();
}

AnsiString YearText(const AnsiString& Stored, int DateType) {
    const AnsiString y4 = Stored.substr(0, std::min<std::size_t>(4, Stored.size()));
    int year = 0;
    if (!(y4 > "0") || !TryStrToInt(y4, year))
        return {};
    return ShownYear(year, DateType);
}

AnsiString YearFromText(const AnsiString& Text, int DateType) {
    int year = 0;
    if (!TryStrToInt(Trim(Text), year))
        return {};
    // A typed year is only padded, never widened to a century: "24" stores "0024" for Western
    // types, while ROC "113" stores "2024".
    if (IsWesternType(DateType))
        return ZeroPad(4, year);
    if (IsRocType(DateType))
        return ZeroPad(4, year + RocOffset);
    return {};
}

// ---- Percents and durations ----------------------------------------------------------------

AnsiString PercentText(double Value) {
    return Format("%3.2f%%", {Value * 100});
}

double PercentFromText(const AnsiString& Text) {
    const auto dot = Text.find('.');
    const auto wholeEnd = std::min(dot, Text.find('%'));
    const AnsiString whole = Trim(Text.substr(0, wholeEnd));
    AnsiString fraction;
    if (dot != AnsiString::npos) {
        // The fraction runs from the dot to the next '%' after it. " 12.5 %" gives "12" and "5",
        // which read as 12.5 and are returned as 0.125.
        const auto percent = Text.find('%', dot);
        fraction = Trim(Text.substr(dot + 1, percent == AnsiString::npos ? AnsiString::npos
                                                                         : percent - dot - 1));
    }
    if (whole.empty() && fraction.empty())
        return 0;
    double value = 0;
    if (!TryStrToFloat(whole + "." + fraction, value))
        throw EConvertError("'" + Trim(Text) + "' is not a valid floating point value");
    return value / 100;
}

std::optional<std::int64_t> SecondsFromText(const AnsiString& Text) {
    if (Trim(Text) == "0")
        return 0;
    const int hours = PartNumber(Text, ":", 1);
    const int minutes = PartNumber(Text, ":", 2);
    const int seconds = PartNumber(Text, ":", 3);
    // The parts are padded to "hhhh:nn:ss". The length check refuses hours that need more than
    // four digits, and the other checks refuse negative parts and minutes or seconds above 59.
    const AnsiString text =
        ZeroPad(4, hours) + ":" + ZeroPad(2, minutes) + ":" + ZeroPad(2, seconds);
    if (text.size() != 10 || hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 ||
        seconds > 59)
        return std::nullopt;
    const Variant sum = AddTimeTexts(text, "0000:00:00", 1);
    return static_cast<std::int64_t>(VarToInt(sum[0]));
}

void NumberDisplayFormat(int Decimals, AnsiString& Format) {
    if (Decimals < 0)
        return;
    // Zero decimals shows up to seven optional ones, while a positive count fixes them: 2 gives
    // "#,##0.00".
    if (Decimals == 0) {
        Format = "#,##0.#######";
        return;
    }
    Format = "#,##0." +
             AnsiString(static_cast<std::size_t>(std::min(Decimals, MaxDisplayDecimals)), '0');
}

} // namespace vorx

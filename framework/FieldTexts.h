#pragma once
// The texts behind the field display and entry handlers of the data modules:
// edit masks, stored values shown by the user's date type and separator, typed
// texts read back into the stored forms, and the number format pictures. Stored
// forms: dates "yyyymmdd", year-months "yyyymm", month-days "mmdd", years "yyyy",
// times "hhnn", days and months two digits, durations whole seconds, percents
// fractions.
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <optional>

namespace vorx {

using kv::AnsiString;

inline constexpr const char* TimeEditMask = "99:99;1; ";
inline constexpr const char* DayEditMask = "99;1; ";
inline constexpr const char* PercentEditMask = "###.##%;1; ";
inline constexpr const char* SecondEditMask = "9999:99:99;1; ";
inline constexpr const char* NumberEditFormat = "##0.#######";

// The year part of a mask: four digits for the Western types, three optional
// digits for the ROC types (a ROC year since 2011 has three), none for type 0.
AnsiString YearMaskPart(int DateType);
AnsiString DateEditMask(int DateType, const AnsiString& Sep);
AnsiString YMEditMask(int DateType, const AnsiString& Sep);
AnsiString MDEditMask(const AnsiString& Sep);
AnsiString YearEditMask(int DateType);

// The edit text of a shown ROC date, year-month or year of type 4: its leading
// year part padded with blanks to the mask's three places.
AnsiString RocEditText(const AnsiString& Shown, int DateType, const AnsiString& Sep);

// `Text` split at `Sep` with each part trimmed, joined again.
AnsiString TrimParts(const AnsiString& Text, const AnsiString& Sep);

// "hh:nn" of a stored "hhnn"; the stored form of a typed time ('' for the empty
// mask); whether a stored time names hours 0 to 23 and minutes 0 to 59.
AnsiString TimeText(const AnsiString& Stored);
AnsiString TimeFromText(const AnsiString& Text);
bool IsValidTime4(const AnsiString& Stored);

// A typed day or month as two digits ('' for a blank text).
AnsiString TwoDigitsFromText(const AnsiString& Text);

// The shown text of a stored "yyyymmdd" ('' when it is no date); the stored form
// of a typed date ('' for the empty mask or a text that is no date).
AnsiString Date8Text(const AnsiString& Stored, int DateType, const AnsiString& Sep);
AnsiString Date8FromText(const AnsiString& Text, int DateType, const AnsiString& Sep);

// Month-days: type 3 shows day before month, every other type month before day.
AnsiString MDText(const AnsiString& Stored, int DateType, const AnsiString& Sep);
AnsiString MDFromText(const AnsiString& Text, int DateType, const AnsiString& Sep);
// Whether the year `Year` followed by the stored "mmdd" is a date.
bool IsValidMD(const AnsiString& Stored, int Year);

AnsiString YMText(const AnsiString& Stored, int DateType, const AnsiString& Sep);
AnsiString YMFromText(const AnsiString& Text, int DateType, const AnsiString& Sep);
// The message code a stored year-month fails with ('' when it passes):
// MsgInvalidYearMonth for a short value or a year outside 1753 to 9999,
// MsgInvalidMonth for a bad month.
// A value whose digits do not read raises the conversion error.
AnsiString YMFailure(const AnsiString& Stored);

AnsiString YearText(const AnsiString& Stored, int DateType);
AnsiString YearFromText(const AnsiString& Text, int DateType);

// "12.50%" of 0.125; the fraction of a typed percent: 0 for a blank one, the
// conversion error (EConvertError) for one that does not read.
AnsiString PercentText(double Value);
double PercentFromText(const AnsiString& Text);

// The seconds of a typed "hhhh:nn:ss" duration; none when the text is refused.
std::optional<std::int64_t> SecondsFromText(const AnsiString& Text);

// "#,##0.#######" for 0 decimals, "#,##0." and n zeros (at most 11) for n > 0;
// Format unchanged for a negative count.
void NumberDisplayFormat(int Decimals, AnsiString& Format);

} // namespace vorx

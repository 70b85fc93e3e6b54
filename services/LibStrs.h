#pragma once
// The utility library: texts, tokens, numbers and variants; dates and times in the stored
// forms ("yyyymmdd", 17-digit time stamps) and the display forms of the company's date type,
// including the ROC calendar (year - 1911); the alert log and the platform folder.
//
// Texts are code-page bytes of the system code page. Separators are only found at character
// starts, and pads never split a double-byte character. Routines raise nothing unless stated.
#include "platform/rtl/Types.h"
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vorx {

// --- Texts and tokens ---------------------------------------------------------------------

// `s` preceded (PadLeft) or followed (PadRight) by pad characters up to `args[0]` bytes;
// unchanged when it is that long already. `args[1]`, when present, is the code of the pad
// character: a byte, or a double-byte character (lead byte << 8 | trail byte), in which case an
// odd last byte is filled with a blank. Blank when absent or not a character.
kv::AnsiString PadLeft(std::string_view s, std::initializer_list<int> args);
kv::AnsiString PadRight(std::string_view s, std::initializer_list<int> args);
// The decimal `value` with leading zeros to at least `width` digits; "-" comes before them.
kv::AnsiString ZeroPad(int width, std::int64_t value);

// The n-th field (from 1) of `s` split at `sep`; '' for n < 1 or past the last field. A trailing
// separator ends with an empty field. An empty `sep` is never found (`s` is one field).
kv::AnsiString GetToken(std::string_view s, std::string_view sep, int n);
// 0 for an empty `s`, else the occurrences of `sep` (overlapping ones too) plus one.
int TokenCount(std::string_view s, std::string_view sep);
// token := the text before the first `sep`, s := the text after it; without `sep`
// token := s and s := ''.
void FetchToken(kv::AnsiString& s, std::string_view sep, kv::AnsiString& token);
// The names of a comma list, trimmed, empty ones left out.
std::vector<kv::AnsiString> CommaNames(const kv::AnsiString& list);

// `s` with every `oldText` replaced by `newText` (case-sensitive), then trimmed when `doTrim`.
// Nothing is replaced when `oldText` is empty or equals `newText` without regard to case. When
// `newText` is shorter than `oldText`, occurrences that a replacement creates are replaced too;
// otherwise one pass from left to right that never searches the text it inserted.
kv::AnsiString ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText,
                          bool doTrim);
// The bare field name of a sort item: upper case, without " ASC", " DESC" and blanks.
kv::AnsiString StripSortOrder(std::string_view s);
// The Chinese caption (GB) of a message-dialog button by its name ("Yes", "OK", "NoToAll",
// ...); any other name comes back unchanged.
kv::AnsiString ChineseButtonCaption(std::string_view name);

// --- Values -------------------------------------------------------------------------------

kv::Variant IIF(bool cond, const kv::Variant& trueValue, const kv::Variant& falseValue);
using kv::VarIsEmptyOrNull;
// True only for "127.0.0.1".
bool IsLocalHost(std::string_view s);

// `value` rounded to `digits` decimals (0 to 18; fewer count as 0), half away from zero on its
// 15-digit decimal form. A zero result is +0. EConvertError for infinities and NaN.
double RoundFloat(int digits, double value);
// -1, 0 or 1; values 15-digit equal or closer than 1e-10 compare equal. EConvertError for
// infinities and NaN.
int CompareFloat(double x, double y);

// Conversions in `codePage`; a code page the system does not know falls back to the system's.
kv::AnsiString WideToAnsi(std::u16string_view w, int codePage);
kv::WideString AnsiToWide(std::string_view s, int codePage);
// `result` := a copy of `v` whose wide texts (VarWideToAnsi) or texts of either kind
// (VarAnsiToWide) are converted: a single text, the elements of a one-dimensional array with
// nested arrays converted by the same rule, the cells of a two-dimensional array. A failure is
// written to the "libstrs" alert log and leaves the unconverted copy.
void VarWideToAnsi(const kv::Variant& v, int codePage, kv::Variant& result);
void VarAnsiToWide(const kv::Variant& v, int codePage, kv::Variant& result);

// --- Amounts and taxes ---------------------------------------------------------------------

// The tax split of an amount (TaxCalcArgs, a variant array of at least eight elements):
// [document currency, local currency, tax rate (0.05 for 5 %), tax type, exchange rate,
//  amount decimals, local-amount decimals, amount, quantity, unit price]. Tax type "1" holds
// the tax inside the amount, "2" adds it on top, any other carries none; quantity and price
// count only when all ten are given, and an amount equal to their rounded product takes that
// product. Numbers may come as texts.
// The result (TaxCalcResult) is [untaxed, tax, local untaxed, local tax], each rounded to the
// decimals of its currency (decimals below 0 are not known yet: unrounded); four zeros for an empty
// or short array. When an element does not convert (a text that is no number, Null, a non-finite
// value) the result is empty (unassigned) and `failure` says why: the caller keeps the values it
// had.
kv::Variant CalcTaxAmounts(const kv::Variant& args, kv::AnsiString& failure);
kv::Variant CalcTaxAmounts(const kv::Variant& args);
// The split for invoices whose tax is taken on the gross amount: tax type "1" gives
// tax = amount x rate and untaxed = amount - tax; every other type gives four zeros.
kv::Variant CalcTaxAmountsOnGross(const kv::Variant& args, kv::AnsiString& failure);
kv::Variant CalcTaxAmountsOnGross(const kv::Variant& args);

// True for an eight-digit business tax number whose weighted digit sum (weights 1 2 1 2 1 2 4
// 1, each product counted by its two digits) is a multiple of ten; when the seventh digit is
// 7, one more than the sum may be instead.
bool CheckTaxIDNo(std::string_view s);
// The form of an invoice number, trailing blanks aside: "E" unless it has ten characters, "Y"
// for two capitals A to Z followed by exactly eight ASCII digits, else "N".
kv::AnsiString CheckInvoiceNo(std::string_view s);

// --- Dates and times ----------------------------------------------------------------------

// The date format kind of the company (system setting SYS001). The ROC kinds write the year
// minus 1911 with at least two or three digits.
enum TDateType {
    dt_NoneCare = 0,
    dt_YYYYMMDD = 1,
    dt_MMDDYYYY = 2,
    dt_DDMMYYYY = 3,
    dt_YYMMDD = 4,
    dt_YYYMMDD = 5,
};

// The display text of `date` by date type with the first character of `sep` between the parts
// (none when `sep` is empty); '' for a date of 0 or another type. DateTimeToStrByType appends
// " hh:nn:ss:zzz".
kv::AnsiString DateToStrByType(int dateType, std::string_view sep, kv::TDateTime date);
kv::AnsiString DateTimeToStrByType(int dateType, std::string_view sep, kv::TDateTime dateTime);
// The date of a display text of that type; 0 when invalid. Parts are split at `sep`, or, when
// `sep` is empty, read at the positions of the type (month and day two digits each, a ROC year
// of two or three digits). A day past the month's end runs into the next month.
kv::TDateTime StrToDateByType(std::string_view s, int dateType, std::string_view sep);
// The "yyyymmdd" text of a display text of that type (positions as StrToDateByType; type 0
// reads as type 1); "0" when a part is missing or not positive. The date is not checked.
kv::AnsiString DateStrToStr8(std::string_view s, int dateType, std::string_view sep);
// The date of a "yyyymmdd" text; 0 unless it has 8 characters naming a date.
kv::TDateTime Str8ToDate(std::string_view s);
// True for '' and for a text of at least eight characters whose first eight name a date, with
// the whole text between "17530101" and "99991231".
bool IsValidDate8(std::string_view s);
// `date` ("yyyymmdd" text or date value) moved by `n` days ("D"), months ("M") or years ("Y",
// any case) as "yyyymmdd"; a day the target month lacks becomes its last day. '' for an
// invalid date, another part or a result outside the years 1 to 9999.
kv::AnsiString IncDate8(const kv::Variant& date, std::string_view part, int n);
// The date and time of a "yyyymmddhhnnsszzz" text; the time alone when the date parts are 0;
// 0 when invalid.
kv::TDateTime Str17ToDateTime(std::string_view s);
// "hhhh:nn:ss" with at least four hour digits, "-" before a negative time.
kv::AnsiString SecondsToTimeText(std::int64_t seconds);
// [total seconds, time text] of a + sign * b for time texts "h:nn:ss" (at least eight
// characters) and a sign of 1 or -1; [0, "000:00:00"] for anything else.
kv::Variant AddTimeTexts(std::string_view a, std::string_view b, int sign);

// --- Alert log and platform folder --------------------------------------------------------

// Appends "[yyyy/mm/dd hh:nn:ss:zzz] text" to the alert log "Alert_<name>_<stamp>[.log]" in the
// folder "Log" under the platform folder (else the executable's folder), creating the folder.
// The stamp is the date by `period`: "M" yyyymm, "Y" yyyy, else yyyymmdd; ".log" is added when
// the name has no '.'. Path separators, ':' and control characters in the name become '_', so
// the file always lies in the log folder. False when the line could not be written.
bool WriteAlertLog(const kv::AnsiString& logName, const kv::AnsiString& text,
                   const kv::AnsiString& period);
// The configured platform folder (registry "Software\KRV\Calvero" of the local machine, value
// ClientPath, else ServerPath) as written there; '' when neither is set.
void GetPlatformPath(kv::AnsiString& path);

} // namespace vorx

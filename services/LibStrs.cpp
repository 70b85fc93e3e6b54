/*
 * Helpers for byte strings in the system code page, numbers, Variant texts, dates, tax splits and
 * an alert log. Text searches go through FindSep, which matches only at character starts, so a
 * trail byte of a double-byte character is never taken for a separator; GetToken, TokenCount,
 * FetchToken and both replacements build on it. Date texts are split into three parts, ordered by
 * date type and checked against the calendar. Tax splits read a Variant array into TaxInputs and
 * round through RoundFloat. Failed Variant conversions are written to the alert log, whose folder
 * comes from GetPlatformPath.
 */
#include "services/LibStrs.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace kv;

namespace vorx {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// --- Characters ---------------------------------------------------------------------------

// True when `index` is a character start of `s` in the system code page.
bool IsCharStart(std::string_view s, std::size_t index) {
    // Only the byte before `index` is inspected: the position is a start unless that byte is a
    // lead byte. Position 0 and any position at or past the end always count as starts.
    return index == 0 || index >= s.size() || !IsLeadByteAt(s, index - 1);
}

// The first occurrence of `sep` at or after `from` (a character start) that begins and ends
// at character starts, so a trail byte never matches; npos when there is none or `sep` is
// empty.
std::size_t FindSep(std::string_view s, std::string_view sep, std::size_t from) {
    // charStart walks whole characters up to each hit. When it jumps past the hit, the hit lay
    // inside a character and the search resumes from charStart. When a hit starts well but ends
    // inside a character, one character is skipped and the search goes on.
    if (sep.empty())
        return npos;
    std::size_t charStart = from;
    for (std::size_t hit = s.find(sep, from); hit != npos; hit = s.find(sep, charStart)) {
        while (charStart < hit)
            charStart += CharLengthAt(s, charStart);
        if (charStart == hit) {
            if (IsCharStart(s, hit + sep.size()))
                return hit;
            charStart += CharLengthAt(s, charStart);
        }
    }
    return npos;
}

// Upper-cases the ASCII letters that are characters of their own (not trail bytes).
AnsiString UpperCaseChars(std::string_view s) {
    // Only one-byte characters change, so a trail byte in the range 'a' to 'z' stays as it is.
    AnsiString r(s);
    for (std::size_t i = 0; i < r.size();) {
        const std::size_t n = CharLengthAt(r, i);
        if (n == 1 && r[i] >= 'a' && r[i] <= 'z')
            r[i] = static_cast<char>(r[i] - 'a' + 'A');
        i += n;
    }
    return r;
}

// The bytes of a pad character code: a byte, or a double-byte character of the system code
// page; a blank for anything else.
AnsiString PadCharOf(std::initializer_list<int> args) {
    // args[0] is the length and args[1] the pad character code. Example: 0x2A pads with "*". A
    // two-byte code is used only when its high byte is a lead byte; a missing or rejected code
    // pads with blanks.
    if (args.size() < 2)
        return " ";
    const int code = args.begin()[1];
    if (code >= 0 && code <= 0xFF)
        return AnsiString(1, static_cast<char>(code));
    if (code > 0xFF && code <= 0xFFFF) {
        const AnsiString pair{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        if (IsLeadByteAt(pair, 0))
            return pair;
    }
    return " ";
}

// Pad bytes that fill `count` bytes with whole characters (a blank fills an odd last byte).
AnsiString PadFill(std::size_t count, const AnsiString& padChar) {
    // Example: count 5 with a two-byte pad character PP gives "PPPP ", because a third pair would
    // exceed 5.
    AnsiString fill;
    fill.reserve(count);
    while (fill.size() + padChar.size() <= count)
        fill += padChar;
    fill.append(count - fill.size(), ' ');
    return fill;
}

std::size_t PadLength(std::initializer_list<int> args) {
    // A missing or negative length counts as 0, so nothing is padded.
    return args.size() == 0 ? 0 : static_cast<std::size_t>(std::max(0, args.begin()[0]));
}

// --- Replacing ----------------------------------------------------------------------------

// Leftmost occurrence first, searching again after each replacement (only from where the
// replacement can have made a new occurrence). Ends because `newText` is shorter.
AnsiString ReplaceRepeatedly(std::string_view s, std::string_view oldText,
                             std::string_view newText) {
    // After each replacement the search restarts oldText.size()-1 bytes before the hit, moved back
    // to a character start, so an occurrence formed across the replacement is found. Example:
    // "aaab" with "ab" to "b" gives "aab", then "ab", then "b".
    AnsiString r(s);
    std::size_t from = 0;
    for (std::size_t hit = FindSep(r, oldText, 0); hit != npos; hit = FindSep(r, oldText, from)) {
        r.replace(hit, oldText.size(), newText);
        from = hit >= oldText.size() ? hit - oldText.size() + 1 : 0;
        while (!IsCharStart(r, from))
            --from;
    }
    return r;
}

// One pass from left to right; the inserted text is never searched.
AnsiString ReplaceOnePass(std::string_view s, std::string_view oldText, std::string_view newText) {
    // Example: "aXa" with "a" to "aa" gives "aaXaa". The source is searched, not the result, so a
    // longer replacement cannot loop.
    AnsiString r;
    r.reserve(s.size());
    std::size_t start = 0;
    for (std::size_t hit = FindSep(s, oldText, 0); hit != npos; hit = FindSep(s, oldText, start)) {
        r.append(s.substr(start, hit - start));
        r.append(newText);
        start = hit + oldText.size();
    }
    r.append(s.substr(start));
    return r;
}

// --- Numbers ------------------------------------------------------------------------------

// Infinities and NaN have no decimal form.
void CheckFinite(double v) {
    if (!std::isfinite(v))
        throw EConvertError(Format("'%s' is not a valid floating point value", {FloatToStr(v)}));
}

// The value as its 15-digit text reads back.
double Normalized(double v) {
    CheckFinite(v);
    // Example: 0.1+0.2 reads back as 0.3, so CompareFloat treats it as equal to 0.3.
    return StrToFloat(FloatToStr(v));
}

// --- Variant texts ------------------------------------------------------------------------

struct TextConversion {
    // Decides which non-array values are converted.
    bool (*converts)(const Variant& cell);
    Variant (*convert)(const Variant& cell, int codePage);
    // An array whose element type is this, or varVariant, is copied as it is; any other text array
    // is rebuilt untyped first, so it can hold cells of the new type.
    TVarType resultType;
};

bool IsWideText(const Variant& v) {
    return VarType(v) == varOleStr;
}
// The wide-to-ANSI conversion takes only wide cells; the ANSI-to-wide one takes both text types.
bool IsAnyText(const Variant& v) {
    return VarType(v) == varOleStr || VarType(v) == varString;
}

Variant ToAnsi(const Variant& cell, int codePage) {
    if (VarType(cell) == varOleStr)
        return Variant(WideToAnsi(detail::VariantAccess::WStr(cell), codePage));
    return Variant(WideToAnsi(VarToWideStr(cell), codePage));
}

Variant ToWide(const Variant& cell, int codePage) {
    if (VarType(cell) == varString)
        return Variant(AnsiToWide(detail::VariantAccess::Str(cell), codePage));
    return Variant(AnsiToWide(VarToStr(cell), codePage));
}

constexpr TextConversion WideToAnsiCells{IsWideText, ToAnsi, varString};
constexpr TextConversion AnsiToWideCells{IsAnyText, ToWide, varOleStr};

// An untyped array with the bounds and elements of `a`.
Variant AsVariantArray(const Variant& a) {
    // Example: a varOleStr array converted to ANSI is copied element by element into a varVariant
    // array, because a typed wide array could not hold varString cells.
    const int lo1 = VarArrayLowBound(a, 1), hi1 = VarArrayHighBound(a, 1);
    if (VarArrayDimCount(a) == 1) {
        Variant r = VarArrayCreate({lo1, hi1});
        for (std::int64_t i = lo1; i <= hi1; ++i)
            r.Item(static_cast<int>(i)) = a.Get(static_cast<int>(i));
        return r;
    }
    const int lo2 = VarArrayLowBound(a, 2), hi2 = VarArrayHighBound(a, 2);
    Variant r = VarArrayCreate({lo1, hi1, lo2, hi2});
    for (std::int64_t i = lo1; i <= hi1; ++i)
        for (std::int64_t j = lo2; j <= hi2; ++j)
            r.Item(static_cast<int>(i), static_cast<int>(j)) =
                a.Get(static_cast<int>(i), static_cast<int>(j));
    return r;
}

// Arrays of other dimension counts, and typed arrays of non-text elements, come back unchanged.
// Cells are read from `a` and written to `r`. Arrays nested in a one-dimensional array are
// converted recursively; arrays nested in a two-dimensional one are left as they are.
Variant ConvertArray(const Variant& a, const TextConversion& c, int codePage) {
    const int dims = VarArrayDimCount(a);
    if (dims != 1 && dims != 2)
        return a;
    const TVarType elemType = VarType(a) & varTypeMask;
    if (elemType != varVariant && elemType != varOleStr && elemType != varString)
        return a; // a typed array of numbers holds no texts
    Variant r = elemType == varVariant || elemType == c.resultType ? a : AsVariantArray(a);
    const int lo1 = VarArrayLowBound(a, 1), hi1 = VarArrayHighBound(a, 1);
    if (dims == 1) {
        for (std::int64_t k = lo1; k <= hi1; ++k) {
            const int i = static_cast<int>(k);
            const Variant& cell = a.Get(i);
            if (VarIsArray(cell))
                r.Item(i) = ConvertArray(cell, c, codePage);
            else if (c.converts(cell))
                r.Item(i) = c.convert(cell, codePage);
        }
        return r;
    }
    const int lo2 = VarArrayLowBound(a, 2), hi2 = VarArrayHighBound(a, 2);
    for (std::int64_t k = lo1; k <= hi1; ++k)
        for (std::int64_t l = lo2; l <= hi2; ++l) {
            const int i = static_cast<int>(k), j = static_cast<int>(l);
            const Variant& cell = a.Get(i, j);
            if (!VarIsArray(cell) && c.converts(cell))
                r.Item(i, j) = c.convert(cell, codePage);
        }
    return r;
}

void ConvertVariantTexts(const Variant& v, int codePage, Variant& result, const TextConversion& c,
                         const char* logTag) {
    // A by-reference Variant is followed first. `copy` is replaced only after a conversion
    // returns, so on an exception result gets the unconverted value and the error goes to the
    // alert log with logTag before it.
    const Variant& value = VarDeref(v);
    Variant copy = value;
    try {
        if (VarIsArray(value))
            copy = ConvertArray(value, c, codePage);
        else if (IsAnyText(value))
            copy = c.convert(value, codePage);
    } catch (const std::exception& e) {
        WriteAlertLog("libstrs", AnsiString(logTag) + e.what(), "D");
    }
    result = std::move(copy);
}

// --- Dates --------------------------------------------------------------------------------

// A whole number of a date part; -1 when the text is not one.
int PartValue(std::string_view text) {
    // A negative number comes through as itself, and callers reject any part at or below 0.
    int v = 0;
    return TryStrToInt(Trim(text), v) ? v : -1;
}

struct DateParts {
    int p1 = -1, p2 = -1, p3 = -1;
};

// Three parts split at `sep`.
DateParts SplitParts(std::string_view s, std::string_view sep) {
    // Each FetchToken takes up to the next separator. A missing part yields an empty token and so
    // -1; text after a third separator is dropped. Example: "2024/03/05" with "/" gives 2024, 3,
    // 5.
    AnsiString rest(s), token;
    DateParts d;
    FetchToken(rest, sep, token);
    d.p1 = PartValue(token);
    FetchToken(rest, sep, token);
    d.p2 = PartValue(token);
    FetchToken(rest, sep, token);
    d.p3 = PartValue(token);
    return d;
}

// Three parts at the positions of the date type: month and day take two characters each, the
// year four, or, for a ROC year, whatever comes before the last four characters.
DateParts FixedParts(std::string_view s, int dateType) {
    // `at` gives -1 only when pos lies past the end; a shorter tail is read as it is. Example: ROC
    // text "1130305" has 7 characters, so year "113", month "03" and day "05". A ROC text of four
    // characters or fewer leaves every part at -1.
    DateParts d;
    auto at = [s](std::size_t pos, std::size_t len) {
        return pos <= s.size() ? PartValue(s.substr(pos, len)) : -1;
    };
    switch (dateType) {
    case dt_MMDDYYYY:
    case dt_DDMMYYYY:
        d.p1 = at(0, 2);
        d.p2 = at(2, 2);
        d.p3 = at(4, 4);
        break;
    case dt_YYMMDD:
    case dt_YYYMMDD:
        if (s.size() > 4) {
            const std::size_t year = s.size() - 4;
            d.p1 = at(0, year);
            d.p2 = at(year, 2);
            d.p3 = at(year + 2, 2);
        }
        break;
    default:
        d.p1 = at(0, 4);
        d.p2 = at(4, 2);
        d.p3 = at(6, 2);
        break;
    }
    return d;
}

DateParts ReadParts(std::string_view s, int dateType, std::string_view sep) {
    // Without a separator the text is trimmed first, because the parts sit at fixed positions.
    return sep.empty() ? FixedParts(Trim(s), dateType) : SplitParts(s, sep);
}

// The day numbers of 0001-01-01 and 9999-12-31, the range every date here stays in.
constexpr double FirstDay = -693593;
constexpr double LastDay = 2958465;

// Year, month and day of display parts by date type. The year is wide: a ROC year
// typed as a huge number must not overflow when 1911 is added.
void OrderParts(const DateParts& d, int dateType, std::int64_t& y, int& m, int& day) {
    // Example: ROC year 113 gives 113 + 1911 = 2024.
    switch (dateType) {
    case dt_MMDDYYYY:
        y = d.p3, m = d.p1, day = d.p2;
        break;
    case dt_DDMMYYYY:
        y = d.p3, m = d.p2, day = d.p1;
        break;
    case dt_YYMMDD:
    case dt_YYYMMDD:
        y = std::int64_t{d.p1} + 1911, m = d.p2, day = d.p3;
        break;
    default:
        y = d.p1, m = d.p2, day = d.p3;
        break;
    }
}

bool IsCalendarYear(std::int64_t y) {
    return y >= 1 && y <= 9999;
}

// A date part of a stored text at a fixed 0-based position: its digits as a number, 0 when it
// has anything else.
int FixedValue(std::string_view s, std::size_t pos, std::size_t len) {
    // The substring may be shorter at the end. Example: "2024AB05" at 4 with length 2 gives 0, and
    // so does an empty slice.
    if (pos >= s.size())
        return 0;
    const std::string_view digits = s.substr(pos, len);
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

AnsiString DateText(int dateType, std::string_view sep, TDateTime date, bool withTime) {
    // A zero date and an unknown date type both give ''. Only the first character of sep is used,
    // whether one or two bytes. Example: 2024-03-05 as dt_YYYMMDD with "/" gives "113/03/05". The
    // time part adds milliseconds after a fourth colon.
    if (date == 0 || dateType < dt_YYYYMMDD || dateType > dt_YYYMMDD)
        return {};
    int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0, ms = 0;
    DecodeDate(date, y, m, d);
    if (m == 0)
        return {}; // outside the calendar
    const AnsiString s(sep.substr(0, CharLengthAt(sep, 0)));
    AnsiString r;
    switch (dateType) {
    case dt_YYYYMMDD:
        r = Format("%.4d%s%.2d%s%.2d", {y, s, m, s, d});
        break;
    case dt_MMDDYYYY:
        r = Format("%.2d%s%.2d%s%.4d", {m, s, d, s, y});
        break;
    case dt_DDMMYYYY:
        r = Format("%.2d%s%.2d%s%.4d", {d, s, m, s, y});
        break;
    case dt_YYMMDD:
        r = Format("%.2d%s%.2d%s%.2d", {y - 1911, s, m, s, d});
        break;
    default:
        r = Format("%.3d%s%.2d%s%.2d", {y - 1911, s, m, s, d});
        break;
    }
    if (withTime) {
        DecodeTime(date, h, n, sec, ms);
        r += Format(" %.2d:%.2d:%.2d:%.3d", {h, n, sec, ms});
    }
    return r;
}

// A date as "yyyymmdd"; '' outside the years 1 to 9999.
AnsiString Date8Text(int y, int m, int d) {
    TDateTime check = 0;
    // TryEncodeDate only validates here; the encoded value is not used.
    if (!TryEncodeDate(y, m, d, check))
        return {};
    return ZeroPad(4, y) + ZeroPad(2, m) + ZeroPad(2, d);
}

// --- Alert log ----------------------------------------------------------------------------

// The log name as one file name: path separators, ':' and control characters become '_'.
AnsiString SafeLogName(std::string_view name) {
    // Trail bytes are skipped whole, so only one-byte characters are replaced.
    AnsiString r(name);
    for (std::size_t i = 0; i < r.size();) {
        const std::size_t n = CharLengthAt(r, i);
        const unsigned char c = static_cast<unsigned char>(r[i]);
        if (n == 1 && (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F))
            r[i] = '_';
        i += n;
    }
    return r;
}

// "M" gives one file a month and "Y" one a year; any other period, including '', gives one a day.
AnsiString DateStamp(const AnsiString& period, TDateTime now) {
    if (period == "M")
        return FormatDateTime("yyyymm", now);
    if (period == "Y")
        return FormatDateTime("yyyy", now);
    return FormatDateTime("yyyymmdd", now);
}

// The log folder of this machine, as a path of this file system.
AnsiString LogFolder() {
    // The registry path comes first, then the executable's folder; the log goes into "Log" under
    // it.
    AnsiString base;
    GetPlatformPath(base);
    if (base.empty())
        base = ExtractFilePath(ExecutablePath());
    if (base.empty())
        throw EInOutError("No folder for the alert log");
    return ResolvePath(IncludeTrailingPathDelimiter(base) + "Log");
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool AppendLine(const AnsiString& fileName, const AnsiString& line) {
    // Append mode in binary keeps the "\r\n" as written. The fclose result is checked as well,
    // because a buffered write can fail only there; release keeps the deleter from closing the
    // file a second time.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "ab"));
    if (!file)
        return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    return std::fclose(file.release()) == 0 && written;
}

} // namespace

// --- Texts and tokens ---------------------------------------------------------------------

AnsiString PadLeft(std::string_view s, std::initializer_list<int> args) {
    // A text as long as or longer than the length comes back whole, never cut. Example: "7" with
    // {3, '0'} gives "007".
    const std::size_t len = PadLength(args);
    if (s.size() >= len)
        return AnsiString(s);
    return PadFill(len - s.size(), PadCharOf(args)).append(s);
}

AnsiString PadRight(std::string_view s, std::initializer_list<int> args) {
    const std::size_t len = PadLength(args);
    AnsiString r(s);
    if (r.size() < len)
        r += PadFill(len - r.size(), PadCharOf(args));
    return r;
}

AnsiString ZeroPad(int width, std::int64_t value) {
    // The magnitude is taken in unsigned arithmetic, so the lowest int64 value does not overflow.
    // The sign goes before the padding: width 4 and -7 give "-0007".
    const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                              : static_cast<std::uint64_t>(value);
    AnsiString digits = std::to_string(magnitude);
    if (width > 0 && digits.size() < static_cast<std::size_t>(width))
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// Tokens count from 1, and the last one runs to the end. Example: "a=b=c" with "=" and 2 gives
// "b". An n past the count gives ''. An empty sep never matches, so n 1 gives the whole text and
// any other n gives ''.
AnsiString GetToken(std::string_view s, std::string_view sep, int n) {
    if (n < 1)
        return {};
    std::size_t start = 0;
    for (int i = 1;; ++i) {
        const std::size_t hit = FindSep(s, sep, start);
        if (i == n)
            return AnsiString(s.substr(start, hit == npos ? npos : hit - start));
        if (hit == npos)
            return {};
        start = hit + sep.size();
    }
}

// Empty tokens count: "a,,b" with "," gives 3. Each new search starts one character after the
// previous hit's start.
int TokenCount(std::string_view s, std::string_view sep) {
    if (s.empty())
        return 0;
    int count = 1;
    for (std::size_t hit = FindSep(s, sep, 0); hit != npos;
         hit = FindSep(s, sep, hit + CharLengthAt(s, hit)))
        ++count;
    return count;
}

// The token is built in a local before s changes, so this still works when token and s are the
// same object. With no separator the whole rest becomes the token and s ends empty.
void FetchToken(AnsiString& s, std::string_view sep, AnsiString& token) {
    const std::size_t hit = FindSep(s, sep, 0);
    if (hit == npos) {
        AnsiString all = std::move(s);
        s.clear();
        token = std::move(all);
        return;
    }
    AnsiString before = s.substr(0, hit);
    s.erase(0, hit + sep.size());
    token = std::move(before);
}

// Names are trimmed and blank ones dropped: " a, ,b" gives "a" and "b".
std::vector<AnsiString> CommaNames(const AnsiString& list) {
    std::vector<AnsiString> names;
    AnsiString rest = list;
    while (!rest.empty()) {
        AnsiString name;
        FetchToken(rest, ",", name);
        if (!Trim(name).empty())
            names.push_back(Trim(name));
    }
    return names;
}

AnsiString ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText,
                      bool doTrim) {
    AnsiString r;
    // An empty oldText leaves s unchanged, and so does a newText equal to oldText ignoring case. A
    // shorter newText is replaced repeatedly, so "a    b" with "  " to " " collapses to "a b";
    // otherwise one pass is made.
    if (oldText.empty() || SameText(oldText, newText))
        r.assign(s);
    else if (newText.size() < oldText.size())
        r = ReplaceRepeatedly(s, oldText, newText);
    else
        r = ReplaceOnePass(s, oldText, newText);
    return doTrim ? Trim(r) : r;
}

AnsiString StripSortOrder(std::string_view s) {
    // Example: "name asc, id desc" becomes "NAME,ID". Each step upper-cases again before the next
    // removal, and every blank is removed at the end.
    AnsiString r = ReplaceAll(UpperCaseChars(s), " ASC", "", true);
    r = ReplaceAll(UpperCaseChars(r), " DESC", "", true);
    return Trim(ReplaceAll(r, " ", "", true));
}

// --- Values -------------------------------------------------------------------------------

AnsiString ChineseButtonCaption(std::string_view name) {
    struct Entry {
        std::string_view name;
        const AnsiString& caption;
    };
    const Entry table[] = {
        {"Yes", KV_T("是(&Y)")},        {"No", KV_T("否(&N)")},      {"OK", KV_T("确定")},
        {"Cancel", KV_T("取消")},       {"Abort", KV_T("中断(&A)")}, {"Retry", KV_T("重试(&R)")},
        {"Ignore", KV_T("忽略(&I)")},   {"All", KV_T("全部(&A)")},   {"NoToAll", KV_T("全否(&o)")},
        {"YesToAll", KV_T("全是(&A)")}, {"Help", KV_T("帮助(&H)")},
    };
    // Names match exactly and case-sensitively; an unknown name is returned as given.
    for (const Entry& e : table)
        if (e.name == name)
            return e.caption;
    return AnsiString(name);
}

Variant IIF(bool cond, const Variant& trueValue, const Variant& falseValue) {
    // Both values are evaluated by the caller before the choice.
    return cond ? trueValue : falseValue;
}

bool IsLocalHost(std::string_view s) {
    // Only this literal text matches; any other form of the local address gives false.
    return s == "127.0.0.1";
}

double RoundFloat(int digits, double value) {
    CheckFinite(value);
    // The decimals are clamped to 0..18 and rounding goes through the formatted text. Example: 2
    // decimals of -0.001 give "-0.00", and the negative zero is returned as 0.
    const int decimals = std::clamp(digits, 0, 18);
    const double r = StrToFloat(Format("%.*f", {decimals, value}));
    return r == 0 ? 0.0 : r;
}

int CompareFloat(double x, double y) {
    const double a = Normalized(x), b = Normalized(y);
    // Both values are normalized first, then any difference below 1e-10 counts as equal.
    if (std::fabs(a - b) < 1e-10)
        return 0;
    return a < b ? -1 : 1;
}

AnsiString WideToAnsi(std::u16string_view w, int codePage) {
    try {
        // When conversion in the requested code page raises EConvertError, it is repeated with
        // code page 0.
        return WideCharToMultiByte(codePage, w);
    } catch (const EConvertError&) {
        return WideCharToMultiByte(0, w);
    }
}

WideString AnsiToWide(std::string_view s, int codePage) {
    try {
        return MultiByteToWideChar(codePage, s);
    } catch (const EConvertError&) {
        return MultiByteToWideChar(0, s);
    }
}

void VarWideToAnsi(const Variant& v, int codePage, Variant& result) {
    // result is always assigned; a conversion failure is logged with this tag.
    ConvertVariantTexts(v, codePage, result, WideToAnsiCells, "LINE[2735] ");
}

void VarAnsiToWide(const Variant& v, int codePage, Variant& result) {
    ConvertVariantTexts(v, codePage, result, AnsiToWideCells, "LINE[115] ");
}

// --- Amounts and taxes ---------------------------------------------------------------------

namespace {

// The elements of a tax split, read and converted.
struct TaxInputs {
    // Filled in the element order of the input array: currency, local currency, rate, tax type,
    // exchange rate, decimals, local decimals, amount, then quantity and price.
    AnsiString currency, localCurrency, taxType;
    double rate = 0, exchangeRate = 0, amount = 0, quantity = 0, price = 0;
    int decimals = 0, localDecimals = 0;
};

struct TaxSplit {
    double untaxed = 0, tax = 0, localUntaxed = 0, localTax = 0;
};

// An array of 8 or 9 elements leaves quantity and price at 0.
constexpr std::int64_t kTaxArgsNeeded = 8;
constexpr std::int64_t kTaxArgsWithPrice = 10;

// The elements of a one-dimensional array; 0 for anything else.
std::int64_t ElementCount(const Variant& a) {
    if (!VarIsArray(a) || VarArrayDimCount(a) != 1)
        return 0;
    // Computed in int64 so that high minus low plus 1 cannot overflow int.
    return std::int64_t{VarArrayHighBound(a, 1)} - VarArrayLowBound(a, 1) + 1;
}

// Element `k` counted from the low bound, converted by `convert`; a value that does not
// convert raises EConvertError naming the element.
template <typename Convert> auto TaxElement(const Variant& a, int k, Convert convert) {
    try {
        // k counts from the array's low bound, so element 0 is the first whatever that bound is.
        return convert(VarArrayGet(a, VarArrayLowBound(a, 1) + k));
    } catch (const Exception& e) {
        throw EConvertError(Format("Tax split element %d: %s", {k, e.Message()}));
    }
}

double TaxNumber(const Variant& a, int k) {
    const double v = TaxElement(a, k, [](const Variant& e) { return VarToDouble(e); });
    if (!std::isfinite(v))
        throw EConvertError(Format("Tax split element %d is not a finite number", {k}));
    return v;
}

int TaxDecimals(const Variant& a, int k) {
    return TaxElement(a, k, [](const Variant& e) { return VarToInt(e); });
}

AnsiString TaxText(const Variant& a, int k) {
    return TaxElement(a, k, [](const Variant& e) { return VarToStr(e); });
}

TaxInputs ReadTaxInputs(const Variant& a, std::int64_t count) {
    TaxInputs in;
    in.currency = TaxText(a, 0);
    in.localCurrency = TaxText(a, 1);
    in.rate = TaxNumber(a, 2);
    in.taxType = TaxText(a, 3);
    in.exchangeRate = TaxNumber(a, 4);
    in.decimals = TaxDecimals(a, 5);
    in.localDecimals = TaxDecimals(a, 6);
    in.amount = TaxNumber(a, 7);
    if (count >= kTaxArgsWithPrice) {
        in.quantity = TaxNumber(a, 8);
        in.price = TaxNumber(a, 9);
    }
    return in;
}

// Rounded to the decimals of its currency; decimals below 0 (not known yet) leave the
// value unrounded.
double SplitRound(int decimals, double value) {
    // Rounding already rejects a non-finite value; this branch checks the unrounded value itself.
    if (decimals >= 0)
        return RoundFloat(decimals, value);
    if (!std::isfinite(value))
        throw EConvertError("The tax split gives a value that is not a finite number");
    return value;
}

double Divisor(double rate) {
    // A rate of -1 would make the divisor 0, so 1 is used instead.
    return CompareFloat(1 + rate, 0) == 0 ? 1 : 1 + rate;
}

// The amount, or the rounded product of quantity and price when the amount equals it.
double MatchedAmount(const TaxInputs& in) {
    // Example: quantity 3, price 3.333 and 2 decimals give 10.00; an amount of 10 then becomes
    // that product. With quantity and price left at 0 the product is 0, so the amount is replaced
    // only when it is 0.
    const double product = SplitRound(in.decimals, in.quantity * in.price);
    return CompareFloat(in.amount, product) == 0 ? product : in.amount;
}

bool TaxIncluded(const TaxInputs& in) {
    return in.taxType == "1";
}
bool TaxAdded(const TaxInputs& in) {
    return in.taxType == "2";
}

// Untaxed amount and tax in the document currency by tax type.
void SplitDocumentAmount(const TaxInputs& in, double amount, TaxSplit& r) {
    const int d = in.decimals;
    // Tax type "1" divides the tax out: 105 at rate 0.05 with 0 decimals gives tax 5 and untaxed
    // 100. Type "2" adds the tax: 100 gives tax 5 and untaxed 100. Any other type has no tax.
    if (TaxIncluded(in)) {
        r.tax = SplitRound(d, amount / Divisor(in.rate) * in.rate);
        r.untaxed = SplitRound(d, amount - r.tax);
    } else if (TaxAdded(in)) {
        r.tax = SplitRound(d, amount * in.rate);
        r.untaxed = SplitRound(d, amount);
    } else {
        r.tax = 0;
        r.untaxed = SplitRound(d, amount);
    }
}

bool SameCurrency(const TaxInputs& in) {
    return in.currency == in.localCurrency;
}

// The amount in local currency, before any adjustment to quantity times price.
double LocalAmount(const TaxInputs& in, double amount) {
    return SplitRound(in.localDecimals, amount * in.exchangeRate);
}

TaxSplit SplitNet(const TaxInputs& in) {
    TaxSplit r;
    // In one currency the local values copy the document values.
    if (SameCurrency(in)) {
        SplitDocumentAmount(in, MatchedAmount(in), r);
        r.localUntaxed = r.untaxed;
        r.localTax = r.tax;
        return r;
    }
    const int ld = in.localDecimals;
    // local0 comes from the amount as given, before matching, and stays the local untaxed value
    // for tax added and for no tax. Example: tax added, amount 100, exchange rate 30, rate 0.05, 0
    // local decimals gives local untaxed 3000 and local tax 150.
    const double local0 = LocalAmount(in, in.amount);
    const double amount = TaxIncluded(in) || TaxAdded(in) ? MatchedAmount(in) : in.amount;
    const double local = LocalAmount(in, amount);
    SplitDocumentAmount(in, amount, r);
    r.localUntaxed = local0;
    if (TaxIncluded(in)) {
        r.localTax = SplitRound(ld, local / Divisor(in.rate) * in.rate);
        r.localUntaxed = SplitRound(ld, local0 - r.localTax);
    } else if (TaxAdded(in)) {
        r.localTax = SplitRound(ld, local * in.rate);
    }
    return r;
}

TaxSplit SplitGross(const TaxInputs& in) {
    TaxSplit r;
    // Only tax type "1" is split; any other type gives four zeros.
    if (!TaxIncluded(in))
        return r;
    const int d = in.decimals, ld = in.localDecimals;
    const double local0 = LocalAmount(in, in.amount);
    const double amount = MatchedAmount(in);
    // The rate applies to the gross amount itself here: 100 at 0.05 gives tax 5 and untaxed 95.
    r.tax = SplitRound(d, amount * in.rate);
    r.untaxed = SplitRound(d, amount - r.tax);
    if (SameCurrency(in)) {
        r.localUntaxed = r.untaxed;
        r.localTax = r.tax;
        return r;
    }
    r.localTax = SplitRound(ld, LocalAmount(in, amount) * in.rate);
    r.localUntaxed = SplitRound(ld, local0 - r.localTax);
    return r;
}

Variant TaxResult(const TaxSplit& r) {
    // The order is untaxed, tax, local untaxed, local tax.
    return VarArrayOf({r.untaxed, r.tax, r.localUntaxed, r.localTax});
}

Variant RunTaxSplit(const Variant& args, AnsiString& failure, TaxSplit (*split)(const TaxInputs&)) {
    // failure is cleared first, so it is empty for a short array and for a success. Fewer than 8
    // elements, or no one-dimensional array, gives four zeros. A conversion error gives an empty
    // Variant with the message in failure.
    failure.clear();
    const Variant& a = VarDeref(args);
    const std::int64_t count = ElementCount(a);
    if (count < kTaxArgsNeeded)
        return TaxResult({});
    try {
        return TaxResult(split(ReadTaxInputs(a, count)));
    } catch (const Exception& e) {
        failure = e.Message();
        return Variant();
    }
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

} // namespace

Variant CalcTaxAmounts(const Variant& args, AnsiString& failure) {
    return RunTaxSplit(args, failure, SplitNet);
}

Variant CalcTaxAmounts(const Variant& args) {
    AnsiString failure;
    return CalcTaxAmounts(args, failure);
}

Variant CalcTaxAmountsOnGross(const Variant& args, AnsiString& failure) {
    return RunTaxSplit(args, failure, SplitGross);
}

Variant CalcTaxAmountsOnGross(const Variant& args) {
    AnsiString failure;
    return CalcTaxAmountsOnGross(args, failure);
}

bool CheckTaxIDNo(std::string_view s) {
    // Anything but exactly 8 ASCII digits is rejected. The digits of each weighted product are
    // added: 7 times 4 is 28, which adds 2 + 8 = 10.
    if (s.size() != 8 || !std::all_of(s.begin(), s.end(), IsAsciiDigit))
        return false;
    constexpr int weights[8] = {1, 2, 1, 2, 1, 2, 4, 1};
    int sum = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const int product = (s[i] - '0') * weights[i];
        sum += product / 10 + product % 10;
    }
    // Example: "12345675" sums to 39. It passes only because its seventh digit is 7 and 39 + 1 is
    // divisible by 10.
    return sum % 10 == 0 || (s[6] == '7' && (sum + 1) % 10 == 0);
}

AnsiString CheckInvoiceNo(std::string_view s) {
    // Trailing blanks are dropped first. "E" means the length is not 10, "Y" two capitals followed
    // by eight digits as in "AB12345678", and "N" anything else of length 10.
    const AnsiString t = TrimRight(s);
    if (t.size() != 10)
        return "E";
    const bool letters = IsCapital(t[0]) && IsCapital(t[1]);
    const bool digits = std::all_of(t.begin() + 2, t.end(), IsAsciiDigit);
    return letters && digits ? "Y" : "N";
}

// --- Dates and times ----------------------------------------------------------------------

AnsiString DateToStrByType(int dateType, std::string_view sep, TDateTime date) {
    return DateText(dateType, sep, date, false);
}

AnsiString DateTimeToStrByType(int dateType, std::string_view sep, TDateTime dateTime) {
    return DateText(dateType, sep, dateTime, true);
}

TDateTime StrToDateByType(std::string_view s, int dateType, std::string_view sep) {
    if (Trim(s).empty() || dateType < dt_YYYYMMDD || dateType > dt_YYYMMDD)
        return 0;
    const DateParts d = ReadParts(s, dateType, sep);
    // A part that is missing, not a number, or at or below 0 gives 0.
    if (d.p1 <= 0 || d.p2 <= 0 || d.p3 <= 0)
        return 0;
    std::int64_t y = 0;
    int m = 0, day = 0;
    OrderParts(d, dateType, y, m, day);
    TDateTime first = 0;
    // Only the year and the first of the month are validated. The day is then added as a count, so
    // a day past the month's end rolls over: 2024/02/30 gives 2024-03-01. Only the upper bound
    // LastDay is checked.
    if (!IsCalendarYear(y) || !TryEncodeDate(static_cast<int>(y), m, 1, first))
        return 0;
    const TDateTime date = first + (day - 1);
    return date > LastDay ? 0 : date;
}

AnsiString DateStrToStr8(std::string_view s, int dateType, std::string_view sep) {
    if (Trim(s).empty())
        return "0";
    const DateParts d = ReadParts(s, dateType, sep);
    if (d.p1 <= 0 || d.p2 <= 0 || d.p3 <= 0)
        return "0";
    std::int64_t y = 0;
    int m = 0, day = 0;
    // Month and day are not checked against the calendar here: 2024 with month 13 and day 99 gives
    // "20241399". The date type is not range-checked either; an unknown type is ordered like year,
    // month, day.
    OrderParts(d, dateType, y, m, day);
    if (!IsCalendarYear(y))
        return "0";
    return ZeroPad(4, y) + ZeroPad(2, m) + ZeroPad(2, day);
}

TDateTime Str8ToDate(std::string_view s) {
    // A part with a non-digit reads as 0, which TryEncodeDate rejects.
    if (s.size() != 8)
        return 0;
    TDateTime r = 0;
    if (!TryEncodeDate(FixedValue(s, 0, 4), FixedValue(s, 4, 2), FixedValue(s, 6, 2), r))
        return 0;
    return r;
}

bool IsValidDate8(std::string_view s) {
    // Empty text counts as valid. Otherwise the first 8 characters must form a real date, and the
    // text must fall between "17530101" and "99991231" in text order.
    if (s.empty())
        return true;
    TDateTime r = 0;
    if (s.size() < 8 ||
        !TryEncodeDate(FixedValue(s, 0, 4), FixedValue(s, 4, 2), FixedValue(s, 6, 2), r))
        return false;
    return s >= "17530101" && s <= "99991231";
}

AnsiString IncDate8(const Variant& date, std::string_view part, int n) {
    const Variant& value = VarDeref(date);
    TDateTime dt = 0;
    // Only yyyymmdd text and date Variants are read; any other type, or text that does not decode,
    // gives ''.
    if (VarType(value) == varString)
        dt = Str8ToDate(detail::VariantAccess::Str(value));
    else if (VarType(value) == varOleStr)
        dt = Str8ToDate(VarToStr(value));
    else if (VarType(value) == varDate)
        dt = VarToDateTime(value);
    if (dt == 0)
        return {};
    int y = 0, m = 0, d = 0;
    DecodeDate(dt, y, m, d);
    if (m == 0)
        return {};
    // The part letter is matched ignoring case; a letter other than D, M or Y gives ''.
    const AnsiString which = UpperCase(part);
    if (which == "D") {
        const double day = std::trunc(dt) + n;
        if (day < FirstDay || day > LastDay)
            return {};
        DecodeDate(day, y, m, d);
        return Date8Text(y, m, d);
    }
    std::int64_t year = y;
    std::int64_t month = m;
    if (which == "M") {
        // Example: January 2024 with n -1 gives total 24288, so month 0, which wraps to December
        // 2023. January 31 with n 1 gives February 2024, and the day is cut to 29.
        const std::int64_t total = year * 12 + month + n;
        year = total / 12;
        month = total % 12;
        if (month <= 0) {
            month += 12;
            --year;
        }
    } else if (which == "Y") {
        year += n;
    } else {
        return {};
    }
    if (year < 1 || year > 9999)
        return {};
    const int ny = static_cast<int>(year), nm = static_cast<int>(month);
    return Date8Text(ny, nm, std::min(d, DaysInAMonth(ny, nm)));
}

TDateTime Str17ToDateTime(std::string_view s) {
    // The text is read as yyyymmddhhnnsszzz. The time must be valid; when year, month or day is 0
    // only the time is returned.
    const int y = FixedValue(s, 0, 4), m = FixedValue(s, 4, 2), d = FixedValue(s, 6, 2);
    TDateTime time = 0;
    if (!TryEncodeTime(FixedValue(s, 8, 2), FixedValue(s, 10, 2), FixedValue(s, 12, 2),
                       FixedValue(s, 14, 3), time))
        return 0;
    if (y == 0 || m == 0 || d == 0)
        return time;
    TDateTime day = 0;
    if (!TryEncodeDate(y, m, d, day))
        return 0;
    // For a day before day 0 the time is subtracted, because a date-time's fraction counts away
    // from zero there.
    return day < 0 ? day - time : day + time;
}

AnsiString SecondsToTimeText(std::int64_t seconds) {
    if (seconds == 0)
        return "0000:00:00";
    // The magnitude is taken unsigned so the lowest int64 value does not overflow. Hours take at
    // least four digits: 3725 gives "0001:02:05".
    const std::uint64_t total = seconds < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(seconds)
                                            : static_cast<std::uint64_t>(seconds);
    return Format("%s%.4d:%.2d:%.2d",
                  {seconds < 0 ? "-" : "", total / 3600, total / 60 % 60, total % 60});
}

namespace {

// Hours, minutes and seconds of a time text as seconds; false when the text is not one.
bool TimeTextSeconds(std::string_view text, std::int64_t& seconds) {
    const AnsiString trimmed = Trim(text);
    // The trimmed text needs at least 8 characters and exactly three parts: "01:02:03" gives 3723.
    if (trimmed.size() < 8 || TokenCount(trimmed, ":") != 3)
        return false;
    // The characters are checked from the start of the text as given, over the trimmed length.
    const std::string_view head = text.substr(0, trimmed.size());
    if (head.find_first_not_of("0123456789:") != npos)
        return false;
    // Each part is capped at 10^12, so hours times 3600 plus the rest stays within int64.
    constexpr std::int64_t limit = 1'000'000'000'000; // keeps the sums far from overflowing
    std::int64_t parts[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!TryStrToInt64(Trim(GetToken(text, ":", i + 1)), parts[i]) || parts[i] > limit)
            return false;
    seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    return true;
}

} // namespace

Variant AddTimeTexts(std::string_view a, std::string_view b, int sign) {
    std::int64_t sa = 0, sb = 0;
    if (!TimeTextSeconds(a, sa) || !TimeTextSeconds(b, sb) || (sign != 1 && sign != -1))
        return VarArrayOf({std::int64_t{0}, AnsiString("000:00:00")});
    const std::int64_t total = sa + sign * sb;
    // Example: "01:00:00" and "00:30:00" with sign -1 give 1800 and "0000:30:00".
    return VarArrayOf({total, SecondsToTimeText(total)});
}

// --- Alert log and platform folder --------------------------------------------------------

bool WriteAlertLog(const AnsiString& logName, const AnsiString& text, const AnsiString& period) {
    // Every failure, including a thrown exception, returns false instead of raising. ".log" is
    // added only when logName holds no dot. Each line starts with the bracketed time to the
    // millisecond.
    try {
        const TDateTime now = Now();
        const AnsiString folder = LogFolder();
        if (!ForceDirectories(folder))
            return false;
        // The name is a program text in the code page; the file system's names are UTF-8.
        AnsiString name =
            "Alert_" + AnsiToUtf8(SafeLogName(logName)) + "_" + DateStamp(period, now);
        if (logName.find('.') == npos)
            name += ".log";
        const AnsiString line =
            "[" + FormatDateTime("yyyy/mm/dd hh:nn:ss:zzz", now) + "] " + text + "\r\n";
        return AppendLine(ResolvePath(IncludeTrailingPathDelimiter(folder) + name), line);
    } catch (const std::exception&) {
        return false;
    }
}

void GetPlatformPath(AnsiString& path) {
    // path is cleared first, so every failure leaves it ''.
    path.clear();
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly("Software\\KRV\\Calvero"))
            return;
        // ClientPath is preferred; ServerPath is read only when ClientPath is empty.
        path = reg.ReadString("ClientPath");
        if (path.empty())
            path = reg.ReadString("ServerPath");
    } catch (const Exception&) {
        path.clear();
    }
}

} // namespace vorx

/*
 * Converts between numbers and text without locale. Integers parse through TryParseInt, which
 * skips leading blanks and a sign, reads the magnitude with ParseMagnitude and applies the sign in
 * the unsigned type. Floats go through std::from_chars and std::to_chars. The Str* functions raise
 * EConvertError where their Try* counterparts return false, and the *Def ones return the default.
 * Out-of-range floating text is sorted by Underflows into zero (accepted) or overflow (refused),
 * and FloatToStr rebuilds to_chars' scientific output into fixed or exponent notation.
 */
#include "platform/rtl/NumConv.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace kv {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view SkipLeadingBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view TrimBlanks(std::string_view s) {
    s = SkipLeadingBlanks(s);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Parses an unsigned magnitude (decimal, or hex after "$"/"0x") that must fit in `limit`.
bool ParseMagnitude(std::string_view s, std::uint64_t limitDec, std::uint64_t limitHex,
                    std::uint64_t& out, bool& hex) {
    int base = 10;
    hex = false;
    if (!s.empty() && s[0] == '$') {
        s.remove_prefix(1);
        base = 16;
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty())
        return false;
    std::uint64_t v = 0;
    // With an unsigned target, from_chars accepts no sign here, so a second sign such as "--5" or
    // "-$-1" fails; digits beyond the uint64 range give an error code too.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    hex = base == 16;
    if (v > (hex ? limitHex : limitDec))
        return false;
    out = v;
    return true;
}

// Signed integer; hex magnitudes may use every bit (two's complement).
template <typename T> bool TryParseInt(const AnsiString& text, T& out) {
    using U = std::make_unsigned_t<T>;
    std::string_view s = SkipLeadingBlanks(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const std::uint64_t maxPos = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    std::uint64_t mag = 0;
    bool hex = false;
    // A decimal magnitude may reach maxPos + 1 so that the negative minimum parses, e.g.
    // "-2147483648" for int; a hex magnitude may fill every bit of U.
    if (!ParseMagnitude(s, maxPos + 1, std::numeric_limits<U>::max(), mag, hex))
        return false;
    // Only a negative decimal may use maxPos + 1, so "2147483648" fails for int.
    if (!hex && !negative && mag > maxPos)
        return false;
    U bits = static_cast<U>(mag);
    // Negation is modulo 2^bits: "-$1" gives 0xFFFFFFFF, which is -1 as an int, and "-2147483648"
    // gives 0x80000000.
    if (negative)
        bits = static_cast<U>(U{0} - bits);
    out = static_cast<T>(bits);
    return true;
}

// For a well-formed number text out of double's range: is it too small (rather than too large)?
bool Underflows(std::string_view s) {
    long exp10 = 0;
    const std::size_t ePos = s.find_first_of("eE");
    if (ePos != std::string_view::npos) {
        std::string_view e = s.substr(ePos + 1);
        if (!e.empty() && e[0] == '+')
            e.remove_prefix(1);
        if (std::from_chars(e.data(), e.data() + e.size(), exp10).ec != std::errc())
            exp10 = e[0] == '-' ? -100000 : 100000;
        s = s.substr(0, ePos);
    }
    // Decimal exponent of the first significant digit.
    const std::size_t point = std::min(s.find('.'), s.size());
    const std::size_t first = s.find_first_not_of("0.");
    // A mantissa of zeros only counts as too small.
    if (first == std::string_view::npos)
        return true;
    // Example "0.00012": point is 1 and first is 5, so lead is -4 (1.2e-4); "123.4" gives a lead
    // of 2.
    const long lead =
        first < point ? static_cast<long>(point - first - 1) : -static_cast<long>(first - point);
    return lead + exp10 < 0;
}

[[noreturn]] void RaiseNotInteger(const AnsiString& s) {
    throw EConvertError("'" + s + "' is not a valid integer value");
}

} // namespace

AnsiString IntToStr(std::int64_t v) {
    // 24 bytes hold the 20 characters of INT64_MIN.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return AnsiString(buf, r.ptr);
}

AnsiString FloatToStr(double v) {
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    if (v == 0)
        return "0";
    // d.dddddddddddddde+XX: 15 significant digits, correctly rounded.
    char sci[40];
    // Precision 14 counts the digits after the point, giving 15 significant digits, e.g.
    // "1.50000000000000e-07".
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, 14);
    std::string_view t(sci, static_cast<std::size_t>(r.ptr - sci));
    const bool negative = t[0] == '-';
    if (negative)
        t.remove_prefix(1);
    const std::size_t ePos = t.find('e');
    int exp10 = 0;
    // Skips the exponent's sign only when it is '+', so "-07" parses as -7.
    std::from_chars(t.data() + ePos + (t[ePos + 1] == '+' ? 2 : 1), t.data() + t.size(), exp10);
    char digits[16];
    int n = 0;
    for (std::size_t i = 0; i < ePos; ++i)
        if (t[i] != '.')
            digits[n++] = t[i];
    // Trailing zeros are dropped, but at least one digit is left: "150000000000000" becomes "15".
    while (n > 1 && digits[n - 1] == '0')
        --n;

    AnsiString out;
    out.reserve(24);
    if (negative)
        out += '-';
    // Scientific notation outside [-4, 15): 1e20 gives "1E20" and 1.5e-7 gives "1.5E-7".
    if (exp10 >= 15 || exp10 < -4) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(n - 1));
        }
        out += 'E';
        out += IntToStr(exp10);
    } else if (exp10 < 0) {
        // Example 0.001: exponent -3, so "0." is followed by two zeros, then "1".
        out += "0.";
        out.append(static_cast<std::size_t>(-exp10 - 1), '0');
        out.append(digits, static_cast<std::size_t>(n));
    } else {
        // Example 1234.5: exponent 3 gives the four integer digits "1234", then ".5"; 1e14 pads
        // "1" with fourteen zeros.
        const int intDigits = exp10 + 1;
        for (int i = 0; i < intDigits; ++i)
            out += i < n ? digits[i] : '0';
        if (n > intDigits) {
            out += '.';
            out.append(digits + intDigits, static_cast<std::size_t>(n - intDigits));
        }
    }
    return out;
}

bool TryStrToFloat(const AnsiString& text, double& out) {
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Only digits or a decimal point may start the number (no "inf", "nan", second sign).
    if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.'))
        return false;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Trailing characters fail the parse; blanks were already trimmed.
    if (end != s.data() + s.size())
        return false;
    // On result_out_of_range, from_chars leaves v alone; Underflows decides whether the text was
    // tiny, and a tiny value becomes 0.
    if (ec == std::errc::result_out_of_range) {
        if (!Underflows(s))
            return false; // overflow: no value
        v = 0;
    } else if (ec != std::errc()) {
        return false;
    }
    // The sign is applied after parsing, so "-0" and a negative underflow give -0.0.
    out = negative ? -v : v;
    return true;
}

double StrToFloat(const AnsiString& s) {
    double v = 0;
    if (!TryStrToFloat(s, v))
        throw EConvertError("'" + s + "' is not a valid floating point value");
    return v;
}

bool TryStrToInt(const AnsiString& s, int& out) {
    return TryParseInt(s, out);
}
bool TryStrToInt64(const AnsiString& s, std::int64_t& out) {
    return TryParseInt(s, out);
}

int StrToInt(const AnsiString& s) {
    int v = 0;
    if (!TryStrToInt(s, v))
        RaiseNotInteger(s);
    return v;
}

std::int64_t StrToInt64(const AnsiString& s) {
    std::int64_t v = 0;
    if (!TryStrToInt64(s, v))
        RaiseNotInteger(s);
    return v;
}

int StrToIntDef(const AnsiString& s, int def) {
    int v = 0;
    // Any failure, including an out-of-range value, yields def; nothing is raised.
    return TryStrToInt(s, v) ? v : def;
}

std::int64_t StrToInt64Def(const AnsiString& s, std::int64_t def) {
    std::int64_t v = 0;
    return TryStrToInt64(s, v) ? v : def;
}

} // namespace kv

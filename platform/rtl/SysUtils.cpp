/*
 * Provides text and number formatting helpers. Numbers for Format and FormatFloat pass through a
 * Decimal, a digit string with a power of ten. A Decimal is built from a double via printf with 15
 * significant digits, or from an integer or currency magnitude. KeepDigits rounds it half away
 * from zero, and it is then written in fixed, general, scientific or picture form. Formatter walks
 * a format string, parses each "%[index:][-][width][.precision]type" specifier and consumes
 * TVarRec arguments in order. FormatFloat splits a picture into up to three ';' sections
 * (positive, negative, zero), parses one of them into a Picture and fills its slots. The remaining
 * helpers cover ASCII-only case changes, trimming, comparing, 1-based searching and quoting.
 */
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Variants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kv {

namespace {

// ---------------------------------------------------------------------------------
// Decimal form of a number: the value is 0.<digits> x 10^exponent.

struct Decimal {
    std::string digits; // no leading or trailing zeros; empty for zero
    // The value is 0.<digits> x 10^exponent: 123.45 is "12345" with exponent 3, and 0.005 is "5"
    // with exponent -2.
    int exponent = 0;
    bool negative = false;

    bool IsZero() const { return digits.empty(); }
};

// Each leading zero removed lowers the exponent by one, so the value stays the same: "0012" with
// exponent 3 (1.2) becomes "12" with exponent 1. An all-zero string becomes zero with exponent 0.
void Normalize(Decimal& d) {
    std::size_t lead = d.digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    d.digits.erase(0, lead);
    d.exponent -= static_cast<int>(lead);
    // Cannot be npos, because the check above found a non-zero digit.
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// A finite double as its 15 significant digits, correctly rounded.
Decimal FromDouble(double v) {
    Decimal d;
    // signbit also marks -0.0; writers print no '-' for a zero, so this sign never shows for one.
    d.negative = std::signbit(v);
    char buf[40];
    // %.14e prints one digit, the point and 14 more digits, 15 significant in all, with printf
    // doing the rounding. Both callers check NonFiniteText first, so "inf" and "nan" never reach
    // this call.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v)); // d.dddddddddddddde+XX
    d.digits.push_back(buf[0]);
    const char* p = buf + 2;
    while (*p >= '0' && *p <= '9')
        d.digits.push_back(*p++);
    // printf's exponent is for the d.ddd form; adding 1 gives the 0.ddd form: 1.5e+02 becomes "15"
    // with exponent 3.
    d.exponent = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
    Normalize(d);
    return d;
}

// scaleDigits is the count of implied decimal places: a magnitude of 12345 with scale 4 (Currency)
// gives "12345" with exponent 1, which is 1.2345.
Decimal FromMagnitude(std::uint64_t magnitude, bool negative, int scaleDigits) {
    Decimal d;
    d.negative = negative;
    d.digits = std::to_string(magnitude);
    d.exponent = static_cast<int>(d.digits.size()) - scaleDigits;
    Normalize(d);
    return d;
}

// The negation is done in unsigned arithmetic, so the smallest int64 gives 2^63 without overflow.
std::uint64_t Magnitude(std::int64_t v) {
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Keeps the first `keep` digits, rounding half away from zero on the rest.
void KeepDigits(Decimal& d, int keep) {
    // A negative keep means the cut lies left of the first digit, so the value becomes zero.
    // Example: 0.0006 to 2 decimals has exponent -3 and keep -1.
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    if (static_cast<std::size_t>(keep) >= d.digits.size())
        return;
    // Only the first dropped digit decides: 0.004 to 2 decimals keeps 0 digits and drops to zero,
    // while 0.006 rounds up to 0.01.
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        // The carry turns trailing 9s into 0s. When every kept digit was 9, a '1' is put in front
        // and the exponent grows: 0.9996 kept to 3 digits gives "1000", which normalizes to "1"
        // with exponent 1.
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9')
            d.digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    Normalize(d);
}

// exponent + decimals is the number of digits left of the cut: 123.456 (exponent 3) to 2 decimals
// keeps 5 digits.
void RoundToDecimals(Decimal& d, int decimals) {
    KeepDigits(d, d.exponent + decimals);
}

// Positions before the first digit or past the last read as '0', so trailing zeros need no
// storage.
char DigitAt(const Decimal& d, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < d.digits.size()
               ? d.digits[static_cast<std::size_t>(index)]
               : '0';
}

// Integer digits of a rounded decimal ("" for a value below 1).
std::string IntegerDigits(const Decimal& d) {
    // Gives exponent many digits, padded with '0': "5" with exponent 3 gives "500"; an exponent of
    // zero or less gives "".
    std::string s;
    for (int i = 0; i < d.exponent; ++i)
        s.push_back(DigitAt(d, i));
    return s;
}

// Example: 123.4 with 3 decimals gives "400".
std::string FractionDigits(const Decimal& d, int decimals) {
    std::string s;
    for (int i = 0; i < decimals; ++i)
        s.push_back(DigitAt(d, d.exponent + i));
    return s;
}

// A comma goes before each digit whose count of remaining digits is a multiple of 3: "1234567"
// gives "1,234,567". The comma is fixed and does not depend on the locale.
void AppendGrouped(AnsiString& out, std::string_view digits) {
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
}

// Zeros pad the digits, after the sign, up to minDigits: exponent 5 with a plus sign and 3 digits
// gives "+005".
void AppendExponent(AnsiString& out, int exponent, bool plusSign, int minDigits) {
    if (exponent < 0)
        out.push_back('-');
    else if (plusSign)
        out.push_back('+');
    std::string e = std::to_string(std::abs(exponent));
    if (static_cast<int>(e.size()) < minDigits)
        out.append(static_cast<std::size_t>(minDigits) - e.size(), '0');
    out += e;
}

// Upper-case hex digits, zero-padded to at least `digits`.
AnsiString HexDigits(std::uint64_t v, int digits) {
    // At most 16 nibbles for 64 bits, so buf is large enough; padding beyond 16 digits is appended
    // outside buf.
    char buf[16];
    int n = 0;
    do {
        buf[n++] = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v != 0);
    AnsiString r;
    if (digits > n)
        r.append(static_cast<std::size_t>(digits - n), '0');
    while (n > 0)
        r.push_back(buf[--n]);
    return r;
}

// NaN and infinities print as these words, whatever the format.
std::optional<AnsiString> NonFiniteText(double v) {
    if (std::isnan(v))
        return AnsiString("NAN");
    if (std::isinf(v))
        return AnsiString(v < 0 ? "-INF" : "INF");
    return std::nullopt;
}

// Widths, precisions and '*' counts above this raise EConvertError.
constexpr int kMaxWidth = 1 << 16;
constexpr int kMaxDecimals = 18;
constexpr int kMaxDigits = 19; // a Currency has up to 19 significant digits

// Shortest text with `precision` significant digits; fixed while the value has at
// most `precision` integer digits and is at least 0.0001.
void AppendGeneral(AnsiString& out, Decimal d, int precision) {
    // Example: 1234567 with precision 3 keeps "123" with exponent 7, and is written "1.23E6".
    precision = std::clamp(precision, 1, kMaxDigits);
    KeepDigits(d, precision);
    if (d.negative && !d.IsZero())
        out.push_back('-');
    if (d.IsZero()) {
        out.push_back('0');
        return;
    }
    const int n = static_cast<int>(d.digits.size());
    // Scientific form is used when there are more integer digits than precision, or when the value
    // is below 0.0001, because 0.0001 has exponent -3 and 0.00001 has -4 and prints as "1E-5".
    if (d.exponent > precision || d.exponent < -3) {
        out.push_back(d.digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(d.digits, 1);
        }
        out.push_back('E');
        // exponent - 1 converts to the d.ddd form used after 'E'.
        AppendExponent(out, d.exponent - 1, false, 0);
        return;
    }
    // Below 1 there are no integer digits, so "0" is written: 0.5 gives "0.5".
    std::string whole = IntegerDigits(d);
    out += whole.empty() ? "0" : whole;
    // Leading fraction zeros come from DigitAt: 0.0123 ("123", exponent -1) gives 4 fraction
    // digits, "0123".
    if (n > d.exponent) {
        out.push_back('.');
        out += FractionDigits(d, n - d.exponent);
    }
}

// ---------------------------------------------------------------------------------
// Format

class Formatter {
public:
    // Keeps a pointer to the arguments, so they must live until Run returns.
    Formatter(std::string_view fmt, const TVarRec* args, std::size_t count)
        : fmt_(fmt), args_(args), count_(count) {}

    // Literal text between '%' signs is copied as it stands; Specifier handles each specifier and
    // returns the index just past it.
    AnsiString Run() {
        out_.reserve(fmt_.size() + 16 * count_);
        std::size_t i = 0;
        while (i < fmt_.size()) {
            std::size_t pct = fmt_.find('%', i);
            if (pct == std::string_view::npos) {
                out_.append(fmt_.substr(i));
                break;
            }
            out_.append(fmt_.substr(i, pct - i));
            i = Specifier(pct + 1);
        }
        return std::move(out_);
    }

private:
    // A precision of -1 means none was given.
    struct Spec {
        bool left = false;
        int width = 0;
        int precision = -1;
        char type = 0;
    };

    // The message quotes at most the first 31 characters of the format.
    [[noreturn]] void Invalid() const {
        throw EConvertError("Format '" + AnsiString(fmt_.substr(0, 31)) +
                            "' invalid or incompatible with argument");
    }
    [[noreturn]] void NoArgument() const {
        throw EConvertError("No argument for format '" + AnsiString(fmt_.substr(0, 31)) + "'");
    }

    // next_ runs on across specifiers and can be reset by an "n:" index.
    const TVarRec& NextArg() {
        if (next_ >= count_)
            NoArgument();
        return args_[next_++];
    }

    // Digits or '*' at i; nothing when neither is there.
    std::optional<int> Count(std::size_t& i) {
        // '*' takes its count from the next argument, which must be an integer. Negative counts
        // become -1, which later means width 0 or no precision.
        if (i < fmt_.size() && fmt_[i] == '*') {
            ++i;
            const TVarRec& a = NextArg();
            if (a.kind() != TVarRec::Kind::Int32 && a.kind() != TVarRec::Kind::Int64)
                Invalid();
            std::int64_t v = a.AsInt64();
            if (v > kMaxWidth)
                Invalid();
            return static_cast<int>(std::max<std::int64_t>(v, -1));
        }
        if (i >= fmt_.size() || fmt_[i] < '0' || fmt_[i] > '9')
            return std::nullopt;
        int v = 0;
        while (i < fmt_.size() && fmt_[i] >= '0' && fmt_[i] <= '9') {
            v = v * 10 + (fmt_[i++] - '0');
            if (v > kMaxWidth)
                Invalid();
        }
        return v;
    }

    // Parses and writes one specifier starting after its '%'; returns the next index.
    std::size_t Specifier(std::size_t i) {
        if (i >= fmt_.size())
            Invalid();
        if (fmt_[i] == '%') {
            out_.push_back('%');
            return i + 1;
        }
        Spec spec;
        std::optional<int> first = Count(i);
        // A count followed by ':' is an argument index. "%1:s" uses args[1], and the specifiers
        // after it go on from args[2]. The index is checked only when NextArg uses it.
        if (first && i < fmt_.size() && fmt_[i] == ':') {
            if (*first < 0)
                Invalid();
            next_ = static_cast<std::size_t>(*first);
            ++i;
            first.reset();
        }
        // '-' is only read when no count came first, as in "%-5d".
        if (!first) {
            if (i < fmt_.size() && fmt_[i] == '-') {
                spec.left = true;
                ++i;
            }
            first = Count(i);
        }
        spec.width = std::max(first.value_or(0), 0);
        if (i < fmt_.size() && fmt_[i] == '.') {
            ++i;
            // A '.' with no digits gives precision 0.
            spec.precision = Count(i).value_or(0);
        }
        if (i >= fmt_.size())
            Invalid();
        char t = fmt_[i];
        // Type letters are accepted in either case.
        spec.type = (t >= 'A' && t <= 'Z') ? static_cast<char>(t - 'A' + 'a') : t;
        // The value comes after any '*' arguments, so "%*.*f" takes the width, the precision and
        // then the number.
        Write(spec, NextArgFor(spec));
        return i + 1;
    }

    // An unknown type raises before any argument is used.
    const TVarRec& NextArgFor(const Spec& spec) {
        switch (spec.type) {
        case 'd':
        case 'u':
        case 'x':
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm':
        case 's':
            return NextArg();
        default:
            Invalid();
        }
    }

    void Write(const Spec& spec, const TVarRec& arg) {
        std::size_t start = out_.size();
        switch (spec.type) {
        case 'd':
            WriteDecimal(spec, arg);
            break;
        case 'u':
            WriteUnsigned(spec, arg);
            break;
        case 'x':
            WriteHex(spec, arg);
            break;
        case 's':
            WriteText(spec, arg);
            break;
        default:
            WriteFloat(spec, arg);
            break;
        }
        Pad(start, spec);
    }

    // Spaces are measured against the text just written. Without '-' they go in front: "%5d" of 42
    // gives "   42".
    void Pad(std::size_t start, const Spec& spec) {
        std::size_t len = out_.size() - start;
        if (len >= static_cast<std::size_t>(spec.width))
            return;
        std::size_t fill = static_cast<std::size_t>(spec.width) - len;
        if (spec.left)
            out_.append(fill, ' ');
        else
            out_.insert(start, fill, ' ');
    }

    // For integers, the precision is a minimum number of digits, zero-filled after the sign:
    // "%.4d" of -7 gives "-0007".
    void AppendPaddedDigits(std::string_view digits, int precision) {
        if (precision > static_cast<int>(digits.size()))
            out_.append(static_cast<std::size_t>(precision) - digits.size(), '0');
        out_.append(digits);
    }

    // Only signed kinds can be negative; Magnitude copes with the smallest int64.
    void WriteDecimal(const Spec& spec, const TVarRec& arg) {
        std::uint64_t mag = 0;
        bool negative = false;
        switch (arg.kind()) {
        case TVarRec::Kind::Int32:
        case TVarRec::Kind::Int64:
            negative = arg.AsInt64() < 0;
            mag = Magnitude(arg.AsInt64());
            break;
        case TVarRec::Kind::UInt64:
            mag = arg.AsUInt64();
            break;
        default:
            Invalid();
        }
        if (negative)
            out_.push_back('-');
        AppendPaddedDigits(std::to_string(mag), spec.precision);
    }

    // The argument's bits as an unsigned number: 32 bits for an int, else 64.
    std::uint64_t UnsignedBits(const TVarRec& arg) const {
        switch (arg.kind()) {
        case TVarRec::Kind::Int32:
            // Int32 keeps only its 32 bits: -1 gives 4294967295 under %u and FFFFFFFF under %x.
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(arg.AsInt64()));
        case TVarRec::Kind::Int64:
            return static_cast<std::uint64_t>(arg.AsInt64());
        case TVarRec::Kind::UInt64:
            return arg.AsUInt64();
        default:
            Invalid();
        }
    }

    void WriteUnsigned(const Spec& spec, const TVarRec& arg) {
        AppendPaddedDigits(std::to_string(UnsignedBits(arg)), spec.precision);
    }

    void WriteHex(const Spec& spec, const TVarRec& arg) {
        // For %x the precision is a minimum number of upper-case digits.
        out_ += HexDigits(UnsignedBits(arg), spec.precision);
    }

    // A Char is viewed through the local c, which lives until the text is appended. The precision
    // cuts the text: "%.3s" of "abcdef" gives "abc".
    void WriteText(const Spec& spec, const TVarRec& arg) {
        std::string_view text;
        char c = 0;
        switch (arg.kind()) {
        case TVarRec::Kind::Text:
            text = arg.AsText();
            break;
        case TVarRec::Kind::Char:
            c = arg.AsChar();
            text = std::string_view(&c, 1);
            break;
        case TVarRec::Kind::Bool:
            text = arg.AsBool() ? "True" : "False";
            break;
        default:
            // Numbers are accepted under %s only when they came from a Variant; a None kind always
            // raises.
            if (!arg.FromVariant() || arg.kind() == TVarRec::Kind::None)
                Invalid();
            WriteVariantNumber(spec, arg);
            return;
        }
        if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
            text = text.substr(0, static_cast<std::size_t>(spec.precision));
        out_.append(text);
    }

    // A variant's number under %s, as VarToStr writes it.
    void WriteVariantNumber(const Spec& spec, const TVarRec& arg) {
        // The precision here cuts the formatted number text, just as it cuts strings.
        AnsiString text;
        switch (arg.kind()) {
        case TVarRec::Kind::Float:
            text = FloatToStr(arg.AsDouble());
            break;
        case TVarRec::Kind::Currency:
            // Currency has 4 implied decimals and up to 19 significant digits: 12345 gives
            // "1.2345", and 10000 gives "1".
            AppendGeneral(text, FromMagnitude(Magnitude(arg.AsInt64()), arg.AsInt64() < 0, 4),
                          kMaxDigits);
            break;
        default:
            text = IntToStr(arg.AsInt64());
            break;
        }
        if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
            text.resize(static_cast<std::size_t>(spec.precision));
        out_ += text;
    }

    void WriteFloat(const Spec& spec, const TVarRec& arg) {
        Decimal d;
        switch (arg.kind()) {
        case TVarRec::Kind::Float:
            // NaN and infinities ignore the precision; the width still pads them.
            if (auto special = NonFiniteText(arg.AsDouble())) {
                out_ += *special;
                return;
            }
            d = FromDouble(arg.AsDouble());
            break;
        case TVarRec::Kind::Currency:
            d = FromMagnitude(Magnitude(arg.AsInt64()), arg.AsInt64() < 0, 4);
            break;
        case TVarRec::Kind::Int32:
        case TVarRec::Kind::Int64:
            d = FromMagnitude(Magnitude(arg.AsInt64()), arg.AsInt64() < 0, 0);
            break;
        case TVarRec::Kind::UInt64:
            d = FromMagnitude(arg.AsUInt64(), false, 0);
            break;
        default:
            Invalid();
        }
        switch (spec.type) {
        case 'e':
            // %e and %g use 15 digits when no precision is given.
            WriteScientific(d, spec.precision < 0 ? 15 : spec.precision);
            break;
        case 'g':
            AppendGeneral(out_, d, spec.precision < 0 ? 15 : spec.precision);
            break;
        default:
            // The default is 2 decimals. %n and %m group thousands and %f does not: %n of
            // 1234567.891 gives "1,234,567.89".
            WriteFixed(d, spec.precision < 0 ? 2 : std::min(spec.precision, kMaxDecimals),
                       spec.type != 'f');
            break;
        }
    }

    // A value that rounded to zero prints without '-': -0.001 under %.2f gives "0.00".
    void WriteSign(const Decimal& d) {
        if (d.negative && !d.IsZero())
            out_.push_back('-');
    }

    void WriteFixed(Decimal d, int decimals, bool grouped) {
        RoundToDecimals(d, decimals);
        WriteSign(d);
        std::string whole = IntegerDigits(d);
        if (whole.empty())
            whole = "0";
        if (grouped)
            AppendGrouped(out_, whole);
        else
            out_ += whole;
        if (decimals > 0) {
            out_.push_back('.');
            out_ += FractionDigits(d, decimals);
        }
    }

    // The precision counts all significant digits (1 to 18), and the exponent has a sign and at
    // least 3 digits: 1234.5 under %.3e gives "1.23E+003", and zero gives exponent "+000".
    void WriteScientific(Decimal d, int precision) {
        precision = std::clamp(precision, 1, kMaxDecimals);
        KeepDigits(d, precision);
        WriteSign(d);
        out_.push_back(DigitAt(d, 0));
        if (precision > 1) {
            out_.push_back('.');
            for (int i = 1; i < precision; ++i)
                out_.push_back(DigitAt(d, i));
        }
        out_.push_back('E');
        AppendExponent(out_, d.IsZero() ? 0 : d.exponent - 1, true, 3);
    }

    std::string_view fmt_;
    const TVarRec* args_;
    std::size_t count_;
    std::size_t next_ = 0;
    AnsiString out_;
};

// ---------------------------------------------------------------------------------
// FormatFloat

struct Picture {
    // Each digit token is one slot filled by Emit. A literal's text is a view into the picture, so
    // the picture string must outlive the Picture.
    enum class Token { Literal, IntDigit, Point, FracDigit, Exponent };
    struct Item {
        Token token;
        std::string_view text; // literal text
    };
    std::vector<Item> items;
    // intPlaces counts the '0' and '#' before the point. minInt counts the digits from the first
    // '0' to the point, which are always shown. minFrac is the position of the last '0' after the
    // point.
    int intPlaces = 0;
    int minInt = 0;
    int fracPlaces = 0;
    int minFrac = 0;
    bool thousands = false;
    bool scientific = false;
    bool expPlus = false;
    char expChar = 'E';
    // The number of '0's right after E+ or E-, at most 4.
    int expDigits = 0;
};

Picture ParsePicture(std::string_view s) {
    Picture p;
    bool afterPoint = false;
    int firstIntZero = -1;
    std::size_t i = 0;
    auto literal = [&](std::size_t from, std::size_t len) {
        if (len > 0)
            p.items.push_back({Picture::Token::Literal, s.substr(from, len)});
    };
    while (i < s.size()) {
        char c = s[i];
        // Quoted text is literal; an unclosed quote runs to the end of the picture.
        if (c == '"' || c == '\'') {
            std::size_t close = s.find(c, i + 1);
            if (close == std::string_view::npos)
                close = s.size();
            literal(i + 1, close - i - 1);
            i = std::min(close + 1, s.size());
        } else if ((c == '0' || c == '#') && !p.scientific) {
            if (afterPoint) {
                ++p.fracPlaces;
                if (c == '0')
                    p.minFrac = p.fracPlaces;
                p.items.push_back({Picture::Token::FracDigit, {}});
            } else {
                if (c == '0' && firstIntZero < 0)
                    firstIntZero = p.intPlaces;
                ++p.intPlaces;
                p.items.push_back({Picture::Token::IntDigit, {}});
            }
            ++i;
        } else if (c == '.' && !afterPoint && !p.scientific) {
            afterPoint = true;
            p.items.push_back({Picture::Token::Point, {}});
            ++i;
        } else if (c == ',' && !p.scientific) {
            if (!afterPoint)
                p.thousands = true;
            ++i;
        } else if ((c == 'E' || c == 'e') && !p.scientific && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
            p.scientific = true;
            p.expChar = c;
            // With 'E-' the sign is shown only for negative exponents.
            p.expPlus = s[i + 1] == '+';
            i += 2;
            while (i < s.size() && s[i] == '0') {
                ++p.expDigits;
                ++i;
            }
            p.expDigits = std::min(p.expDigits, 4);
            p.items.push_back({Picture::Token::Exponent, {}});
        } else {
            literal(i, 1);
            ++i;
        }
    }
    // Example: "#,#00.0#" gives intPlaces 4, minInt 2, fracPlaces 2 and minFrac 1.
    p.minInt = firstIntZero < 0 ? 0 : p.intPlaces - firstIntZero;
    return p;
}

// Splits at ';' outside quotes; at most three sections.
std::vector<std::string_view> PictureSections(std::string_view fmt) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    // Splitting stops after two separators; a quoted ';' does not split. The third section is then
    // cut at its own next ';', so anything after it is ignored.
    for (std::size_t i = 0; i < fmt.size() && sections.size() < 2; ++i) {
        char c = fmt[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(fmt.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string_view last = fmt.substr(start);
    if (sections.size() == 2)
        last = last.substr(0, last.find(';'));
    sections.push_back(last);
    return sections;
}

struct Rendered {
    std::string whole; // integer digits, possibly empty
    std::string fraction;
    int exponent = 0;
};

// d is rounded in place, so the caller sees whether the value rounded to zero. Scientific example:
// 1234.5 with "0.00E+00" keeps "123" with exponent 4, which gives whole "1", fraction "23" and
// exponent 3.
Rendered RenderDigits(Decimal& d, const Picture& p) {
    Rendered r;
    if (p.scientific) {
        const int intDigits = std::max(p.intPlaces, 1);
        KeepDigits(d, intDigits + p.fracPlaces);
        for (int i = 0; i < intDigits; ++i)
            r.whole.push_back(DigitAt(d, i));
        for (int i = 0; i < p.fracPlaces; ++i)
            r.fraction.push_back(DigitAt(d, intDigits + i));
        r.exponent = d.IsZero() ? 0 : d.exponent - intDigits;
    } else {
        RoundToDecimals(d, p.fracPlaces);
        r.whole = IntegerDigits(d);
        r.fraction = FractionDigits(d, p.fracPlaces);
        if (static_cast<int>(r.whole.size()) < p.minInt)
            r.whole.insert(0, static_cast<std::size_t>(p.minInt) - r.whole.size(), '0');
    }
    // Fraction zeros beyond minFrac are dropped: 1.5 with "0.00#" renders "500", which is trimmed
    // to "50", giving "1.50".
    while (static_cast<int>(r.fraction.size()) > p.minFrac && r.fraction.back() == '0')
        r.fraction.pop_back();
    return r;
}

// A comma follows digit k when the count of digits after it is a non-zero multiple of 3.
void AppendWholeDigit(AnsiString& out, const Rendered& r, std::size_t k, bool thousands) {
    out.push_back(r.whole[k]);
    std::size_t rest = r.whole.size() - 1 - k;
    if (thousands && rest > 0 && rest % 3 == 0)
        out.push_back(',');
}

// Example: whole "12345" with "#0" has shift 3, so the first slot writes "1234" and the second
// "5". Whole "7" with "##0" has shift -2, so only the last slot writes.
void Emit(AnsiString& out, const Picture& p, const Rendered& r) {
    const int wholeLen = static_cast<int>(r.whole.size());
    const int shift = wholeLen - p.intPlaces; // digits beyond the places go to the first one
    const bool thousands = p.thousands && !p.scientific;
    int intSlot = 0;
    int fracSlot = 0;
    for (const Picture::Item& item : p.items) {
        switch (item.token) {
        case Picture::Token::Literal:
            out.append(item.text);
            break;
        case Picture::Token::IntDigit: {
            int from = intSlot == 0 ? 0 : intSlot + shift;
            int to = intSlot + shift; // inclusive
            for (int k = std::max(from, 0); k <= to; ++k)
                AppendWholeDigit(out, r, static_cast<std::size_t>(k), thousands);
            ++intSlot;
            break;
        }
        // With no integer placeholders, the integer digits are written at the point. The point
        // itself is left out when no fraction digits remain.
        case Picture::Token::Point:
            if (p.intPlaces == 0)
                for (std::size_t k = 0; k < r.whole.size(); ++k)
                    AppendWholeDigit(out, r, k, thousands);
            if (!r.fraction.empty())
                out.push_back('.');
            break;
        case Picture::Token::FracDigit:
            if (fracSlot < static_cast<int>(r.fraction.size()))
                out.push_back(r.fraction[static_cast<std::size_t>(fracSlot)]);
            ++fracSlot;
            break;
        case Picture::Token::Exponent:
            out.push_back(p.expChar);
            AppendExponent(out, r.exponent, p.expPlus, p.expDigits);
            break;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------

TVarRec::TVarRec(const Variant& v0) : fromVariant_(true) {
    // VarDeref follows a by-reference variant. Integer types up to Integer become Int32, while
    // LongWord and Int64 become Int64. Booleans are reduced to 1 or 0. Empty, null, strings and
    // dates are turned into owned text by VarToStr. Any other type becomes None, which every
    // specifier refuses.
    const Variant& v = VarDeref(v0);
    switch (v.VarType()) {
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
        kind_ = Kind::Int32;
        i_ = detail::VariantAccess::Bits(v);
        break;
    case varLongWord:
    case varInt64:
        kind_ = Kind::Int64;
        i_ = detail::VariantAccess::Bits(v);
        break;
    case varSingle:
    case varDouble:
        kind_ = Kind::Float;
        d_ = detail::VariantAccess::Real(v);
        break;
    case varCurrency:
        kind_ = Kind::Currency;
        i_ = detail::VariantAccess::Bits(v);
        break;
    case varBoolean:
        kind_ = Kind::Bool;
        i_ = detail::VariantAccess::Bits(v) != 0 ? 1 : 0;
        break;
    case varEmpty:
    case varNull:
    case varString:
    case varOleStr:
    case varDate:
        kind_ = Kind::Text;
        owned_ = VarToStr(v);
        owns_ = true;
        break;
    default:
        kind_ = Kind::None;
        break;
    }
}

// ---------------------------------------------------------------------------------

AnsiString Format(const AnsiString& fmt, std::initializer_list<TVarRec> args) {
    // The initializer list lives until the end of the full expression, which covers all of Run.
    return Formatter(fmt, args.begin(), args.size()).Run();
}

AnsiString Format(const AnsiString& fmt, const std::vector<TVarRec>& args) {
    return Formatter(fmt, args.data(), args.size()).Run();
}

AnsiString FormatFloat(const AnsiString& fmt, double value) {
    if (auto special = NonFiniteText(value))
        return *special;
    // An empty picture falls back to FloatToStr.
    if (fmt.empty())
        return FloatToStr(value);
    const std::vector<std::string_view> sections = PictureSections(fmt);
    const Decimal original = FromDouble(value);
    // The negative section is used only when it exists and is not empty; it then supplies its own
    // sign, so no '-' is added below.
    const bool useNegative =
        original.negative && !original.IsZero() && sections.size() > 1 && !sections[1].empty();
    std::string_view section = useNegative ? sections[1] : sections[0];
    Picture p = ParsePicture(section);
    Decimal d = original;
    Rendered r = RenderDigits(d, p);
    // A value that rounds to zero uses the zero section when there is one. Otherwise, when the
    // negative section was chosen, the positive section is used with zero: -0.001 with
    // "0.00;(0.00)" gives "0.00".
    if (d.IsZero()) {
        if (sections.size() > 2 && !sections[2].empty()) {
            p = ParsePicture(sections[2]);
            d = Decimal{};
            r = RenderDigits(d, p);
        } else if (useNegative) {
            p = ParsePicture(sections[0]);
            d = Decimal{};
            r = RenderDigits(d, p);
        }
    }
    AnsiString out;
    if (d.negative && !d.IsZero() && !useNegative)
        out.push_back('-');
    Emit(out, p, r);
    return out;
}

// ---------------------------------------------------------------------------------

AnsiString Trim(std::string_view s) {
    return TrimRight(TrimLeft(s));
}

// Every byte up to and including ' ' is removed, control characters too; bytes above 127 stay
// because of the unsigned cast.
AnsiString TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    return AnsiString(s.substr(i));
}

AnsiString TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ')
        --n;
    return AnsiString(s.substr(0, n));
}

namespace {
// Only ASCII letters change case, so the results do not depend on the locale.
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

AnsiString UpperCase(std::string_view s) {
    AnsiString r(s);
    std::transform(r.begin(), r.end(), r.begin(), UpperAscii);
    return r;
}

AnsiString LowerCase(std::string_view s) {
    AnsiString r(s);
    std::transform(r.begin(), r.end(), r.begin(), LowerAscii);
    return r;
}

AnsiString AnsiUpperCase(std::string_view s) {
    return UpperCase(s);
}

// Compares byte by byte after upper-casing and returns the first difference; when one string is a
// prefix of the other, the shorter sorts first: "abc" against "ABD" gives -1.
int CompareText(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(UpperAscii(a[i]));
        int cb = static_cast<unsigned char>(UpperAscii(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int CompareStr(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(a[i]);
        int cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return ca - cb;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// Different lengths answer false without comparing any characters.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// index is 1-based, and values below 1 count as 1; count is clipped at the end: Copy("hello", 2,
// 3) gives "ell".
AnsiString Copy(std::string_view s, int index, int count) {
    if (count <= 0)
        return {};
    std::size_t from = index < 1 ? 0 : static_cast<std::size_t>(index) - 1;
    if (from >= s.size())
        return {};
    return AnsiString(s.substr(from, static_cast<std::size_t>(count)));
}

int Pos(std::string_view sub, std::string_view s) {
    return PosEx(sub, s, 1);
}

// Returns a 1-based position, or 0 when sub is empty, when offset is outside 1 to size, or when
// sub is not found.
int PosEx(std::string_view sub, std::string_view s, int offset) {
    if (sub.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size())
        return 0;
    std::size_t at = s.find(sub, static_cast<std::size_t>(offset) - 1);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

AnsiString QuotedStr(std::string_view s) {
    return AnsiQuotedStr(s, '\'');
}

// Quote characters inside are doubled: it's becomes 'it''s'.
AnsiString AnsiQuotedStr(std::string_view s, char quote) {
    AnsiString r;
    r.reserve(s.size() + 2);
    r.push_back(quote);
    for (char c : s) {
        if (c == quote)
            r.push_back(quote);
        r.push_back(c);
    }
    r.push_back(quote);
    return r;
}

AnsiString StringReplace(std::string_view s, std::string_view oldPattern,
                         std::string_view newPattern, TReplaceFlags flags) {
    if (oldPattern.empty())
        return AnsiString(s);
    const bool ignoreCase = flags.Contains(rfIgnoreCase);
    AnsiString upperText, upperPattern;
    std::string_view text = s, pattern = oldPattern;
    // With rfIgnoreCase, the search runs in upper-cased copies while text is copied from s. The
    // offsets agree because ASCII upper-casing keeps the length. Without rfReplaceAll only the
    // first match is replaced.
    if (ignoreCase) {
        upperText = UpperCase(s);
        upperPattern = UpperCase(oldPattern);
        text = upperText;
        pattern = upperPattern;
    }
    AnsiString r;
    r.reserve(s.size());
    std::size_t from = 0;
    while (true) {
        std::size_t at = text.find(pattern, from);
        if (at == std::string_view::npos)
            break;
        r.append(s.substr(from, at - from));
        r.append(newPattern);
        from = at + pattern.size();
        if (!flags.Contains(rfReplaceAll))
            break;
    }
    r.append(s.substr(from));
    return r;
}

// An int is formatted as its 32-bit pattern, so -1 gives "FFFFFFFF"; the padding is capped at 32
// digits.
AnsiString IntToHex(int value, int digits) {
    return HexDigits(static_cast<std::uint32_t>(value), std::min(digits, 32));
}

AnsiString IntToHex(std::int64_t value, int digits) {
    return HexDigits(static_cast<std::uint64_t>(value), std::min(digits, 32));
}

// Without the word forms, true is "-1" and false is "0".
AnsiString BoolToStr(bool value, bool useBoolStrs) {
    if (useBoolStrs)
        return value ? "True" : "False";
    return value ? "-1" : "0";
}

// The delimiter is '/'; an empty path becomes "/".
AnsiString IncludeTrailingPathDelimiter(std::string_view path) {
    AnsiString r(path);
    if (r.empty() || r.back() != '/')
        r.push_back('/');
    return r;
}

AnsiString ExcludeTrailingPathDelimiter(std::string_view path) {
    AnsiString r(path);
    if (!r.empty() && r.back() == '/')
        r.pop_back();
    return r;
}

} // namespace kv

#pragma once
// Text routines with the toolkit's semantics: argument-checked Format, FormatFloat,
// trimming, case, 1-based Copy/Pos, quoting and replacing. Texts are code-page bytes;
// case rules touch ASCII letters only.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace kv {

class Variant;

// One argument of Format: a small tagged value. Texts given as const char* or as an
// lvalue AnsiString are referenced, not copied, so the argument must outlive the call
// (as it does inside a Format(...) expression); an rvalue AnsiString is moved in.
class TVarRec {
public:
    // None: a value no specifier accepts (a variant array or dispatch reference).
    enum class Kind { Int32, Int64, UInt64, Float, Currency, Bool, Char, Text, None };

    TVarRec(int v) : kind_(Kind::Int32), i_(v) {}
    TVarRec(unsigned v) : kind_(Kind::Int64), i_(v) {}
    TVarRec(long v) : kind_(Kind::Int64), i_(v) {}
    TVarRec(unsigned long v) : kind_(Kind::UInt64), u_(v) {}
    TVarRec(long long v) : kind_(Kind::Int64), i_(v) {}
    TVarRec(unsigned long long v) : kind_(Kind::UInt64), u_(v) {}
    TVarRec(double v) : kind_(Kind::Float), d_(v) {}
    TVarRec(Currency v) : kind_(Kind::Currency), i_(v.scaled) {}
    TVarRec(bool v) : kind_(Kind::Bool), i_(v ? 1 : 0) {}
    TVarRec(char v) : kind_(Kind::Char), i_(static_cast<unsigned char>(v)) {}
    TVarRec(const char* v)
        : kind_(Kind::Text), view_(v ? std::string_view(v) : std::string_view()) {}
    // No silent pointer-to-Boolean conversions.
    TVarRec(const void*) = delete;
    TVarRec(const AnsiString& v) : kind_(Kind::Text), view_(v) {}
    TVarRec(AnsiString&& v) : kind_(Kind::Text), owned_(std::move(v)), owns_(true) {}
    // The variant's own type decides: integers, floats, currency and Booleans keep
    // their kind, texts (ANSI or wide), dates, Empty and Null become text (copied;
    // Empty and Null as ''). %s also takes a variant's number, as VarToStr writes it.
    TVarRec(const Variant& v);

    Kind kind() const { return kind_; }
    std::int64_t AsInt64() const { return i_; }
    std::uint64_t AsUInt64() const { return u_; }
    double AsDouble() const { return d_; }
    bool AsBool() const { return i_ != 0; }
    char AsChar() const { return static_cast<char>(i_); }
    std::string_view AsText() const { return owns_ ? std::string_view(owned_) : view_; }
    bool FromVariant() const { return fromVariant_; }

private:
    Kind kind_ = Kind::Int32;
    union {
        std::int64_t i_ = 0;
        std::uint64_t u_;
        double d_;
    };
    std::string_view view_;
    AnsiString owned_;
    bool owns_ = false;
    bool fromVariant_ = false;
};

// Formats `fmt` with `args`. Specifiers: %[index:][-][width][.precision]type with
// type d u x X e f g n m s and %%; width and precision may be '*' (taken from the
// arguments). %d %u %x take integers (%x and %X both write upper-case digits);
// %e %f %g %n %m take integers, floats and currency (%f %n %m default to 2 decimals,
// %e %g to 15 significant digits); %s takes texts, characters and Booleans
// ("True"/"False"); %.Nd pads with zeros, %.Ns cuts to N bytes. A missing argument,
// an argument of the wrong kind, an unknown specifier or a width or precision above
// 65536 raises EConvertError. Never hands the format text to the C library.
AnsiString Format(const AnsiString& fmt, std::initializer_list<TVarRec> args);
AnsiString Format(const AnsiString& fmt, const std::vector<TVarRec>& args);

// Formats `value` with a picture: up to three sections "positive;negative;zero" of
// '0' and '#' digit places, ',' (thousands), '.' (decimal point), "E+00"/"E-00"
// (scientific) and literal text in quotes. Rounds half away from zero on the
// 15-digit decimal form of the value. An empty picture gives FloatToStr's text.
AnsiString FormatFloat(const AnsiString& fmt, double value);

// Removes characters <= ' ' at both ends / the start / the end.
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);

// ASCII letters only; bytes >= 0x80 are left alone. AnsiUpperCase follows the same
// rule for now.
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);
AnsiString AnsiUpperCase(std::string_view s);

// Comparisons: <0, 0 or >0. CompareText ignores ASCII case, CompareStr does not.
int CompareText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// 1-based substring: an index below 1 counts as 1, a count past the end is clipped,
// a count below 1 gives ''.
AnsiString Copy(std::string_view s, int index, int count);
// 1-based position of `sub` in `s`, 0 when absent or when `sub` is empty.
int Pos(std::string_view sub, std::string_view s);
// As Pos, searching from the 1-based `offset`; 0 for an offset outside `s`.
int PosEx(std::string_view sub, std::string_view s, int offset = 1);

// 'text' with inner quotes doubled: the only way a text goes into an SQL literal.
AnsiString QuotedStr(std::string_view s);
AnsiString AnsiQuotedStr(std::string_view s, char quote);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
class TReplaceFlags {
public:
    constexpr TReplaceFlags() = default;
    constexpr TReplaceFlags(std::initializer_list<TReplaceFlag> flags) {
        for (TReplaceFlag f : flags)
            bits_ |= f;
    }
    constexpr bool Contains(TReplaceFlag f) const { return (bits_ & f) != 0; }

private:
    unsigned bits_ = 0;
};
// Replaces the first (or every, with rfReplaceAll) `oldPattern`; an empty pattern
// leaves `s` unchanged.
AnsiString StringReplace(std::string_view s, std::string_view oldPattern,
                         std::string_view newPattern, TReplaceFlags flags = {});

// Upper-case hex of at least `digits` digits; a negative int shows its 32 bits.
AnsiString IntToHex(int value, int digits);
AnsiString IntToHex(std::int64_t value, int digits);
// "-1"/"0", or "True"/"False" with useBoolStrs.
AnsiString BoolToStr(bool value, bool useBoolStrs = false);

AnsiString IncludeTrailingPathDelimiter(std::string_view path);
AnsiString ExcludeTrailingPathDelimiter(std::string_view path);

} // namespace kv

#include "platform/rtl/Variants.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumConv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string_view>
#include <utility>

namespace kv {

using detail::VariantAccess;

namespace {

// The exact type code VarByRef produces; AppendDebug, VarIsByRef and move assignment compare vt_
// against this whole value.
constexpr TVarType kByRefVariant = varByRef | varVariant;

// --- Kinds: the conversion rules depend on these, not on every type code ---

enum class Kind { Empty, Null, Int, Real, Date, Cy, Bool, Str, WStr, Disp, Array, Other };

// The array flag is tested before the switch because an array's code combines the flag with its
// element type. A by-reference code matches no case and becomes Other, so callers dereference
// first.
Kind KindOf(TVarType vt) {
    if (vt & varArray)
        return Kind::Array;
    switch (vt) {
    case varEmpty:
        return Kind::Empty;
    case varNull:
        return Kind::Null;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return Kind::Int;
    case varSingle:
    case varDouble:
        return Kind::Real;
    case varDate:
        return Kind::Date;
    case varCurrency:
        return Kind::Cy;
    case varBoolean:
        return Kind::Bool;
    case varString:
        return Kind::Str;
    case varOleStr:
        return Kind::WStr;
    case varDispatch:
        return Kind::Disp;
    default:
        return Kind::Other;
    }
}

// Expects a base code with no flags; VarTypeAsText masks it first. VarAsType also uses the name as
// the target in its messages.
const char* BaseTypeName(TVarType vt) {
    switch (vt) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varSmallint:
        return "Smallint";
    case varInteger:
        return "Integer";
    case varSingle:
        return "Single";
    case varDouble:
        return "Double";
    case varCurrency:
        return "Currency";
    case varDate:
        return "Date";
    case varOleStr:
        return "OleStr";
    case varDispatch:
        return "Dispatch";
    case varBoolean:
        return "Boolean";
    case varVariant:
        return "Variant";
    case varShortInt:
        return "ShortInt";
    case varByte:
        return "Byte";
    case varWord:
        return "Word";
    case varLongWord:
        return "LongWord";
    case varInt64:
        return "Int64";
    case varString:
        return "String";
    default:
        return "Unknown";
    }
}

// The source is named in full, for example "Could not convert variant of type (String) into type
// (Integer)".
[[noreturn]] void CannotConvert(TVarType from, const char* to) {
    throw EVariantError("Could not convert variant of type (" + VarTypeAsText(from) +
                        ") into type (" + to + ")");
}

[[noreturn]] void IndexOutOfBounds() {
    throw EVariantError("Variant or safe array index out of bounds");
}

[[noreturn]] void NotAnArray() {
    throw EVariantError("Variant is not an array");
}

[[noreturn]] void CannotCreateArray() {
    throw EVariantError("Error creating variant or safe array");
}

// --- ANSI <-> wide text (code page conversion point) ---

WideString WideFromAnsi(std::string_view s) {
    // Every ANSI and wide conversion in this file goes through these two helpers, with code page
    // 0.
    return MultiByteToWideChar(0, s);
}

AnsiString AnsiFromWide(std::u16string_view w) {
    return WideCharToMultiByte(0, w);
}

// --- Dates as text (the one fixed form of DateTimeToStr) ---

AnsiString DateText(TDateTime d) {
    // Both VarToStr of a Date and the debug form get their date text here.
    return DateTimeToStr(d);
}

// Consumes between digitsMin and digitsMax leading digits and leaves s untouched on failure. With
// limits 1 and 2, "123" gives 12 and leaves "3", which the caller's next ReadChar then rejects.
bool ReadNumber(std::string_view& s, int digitsMin, int digitsMax, int& out) {
    int n = 0, v = 0;
    while (n < digitsMax && n < static_cast<int>(s.size()) && s[n] >= '0' && s[n] <= '9')
        v = v * 10 + (s[n++] - '0');
    if (n < digitsMin)
        return false;
    s.remove_prefix(static_cast<std::size_t>(n));
    out = v;
    return true;
}

bool ReadChar(std::string_view& s, char c) {
    if (s.empty() || s[0] != c)
        return false;
    s.remove_prefix(1);
    return true;
}

// "yyyy/mm/dd" or "yyyy-mm-dd", optionally followed by " hh:nn[:ss]".
bool TryTextToDateTime(std::string_view s, TDateTime& out) {
    // Only spaces are trimmed, and only at the two ends.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0;
    // The year must be exactly four digits and must be followed by more text.
    if (!ReadNumber(s, 4, 4, y) || s.empty())
        return false;
    // The first separator sets the style, and the second one must match it, so "2024/01-05" fails.
    const char sep = s[0];
    if ((sep != '/' && sep != '-') || !ReadChar(s, sep) || !ReadNumber(s, 1, 2, m) ||
        !ReadChar(s, sep) || !ReadNumber(s, 1, 2, d))
        return false;
    // The time is optional. When present it needs one space and hh:nn; an optional :ss must end
    // the text.
    if (!s.empty()) {
        if (!ReadChar(s, ' ') || !ReadNumber(s, 1, 2, hh) || !ReadChar(s, ':') ||
            !ReadNumber(s, 1, 2, nn))
            return false;
        if (!s.empty() && (!ReadChar(s, ':') || !ReadNumber(s, 1, 2, ss) || !s.empty()))
            return false;
    }
    // Ranges of month, day, hour and so on are checked only by TryEncodeDate and TryEncodeTime.
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(hh, nn, ss, 0, time))
        return false;
    // Before day zero the time is subtracted, so the fraction's magnitude still gives the time of
    // day: date -1 with time 0.5 becomes -1.5.
    out = date < 0 ? date - time : date + time;
    return true;
}

// --- Number helpers ---

constexpr double kTwo63 = 9223372036854775808.0;

// For example 2.5 becomes 2 and 3.5 becomes 4. The upper test is strict because 2^63 does not fit
// in int64, while -2^63 does. NaN fails both comparisons and returns false.
bool RoundToInt64(double d, std::int64_t& out) {
    const double r = std::nearbyint(d); // to nearest, ties to even
    if (!(r >= -kTwo63 && r < kTwo63))
        return false;
    out = static_cast<std::int64_t>(r);
    return true;
}

// Rounds scaled / Scale to the nearest whole number, with ties going to the even one. C++ division
// truncates, so q and r share the sign of scaled and the adjustment moves away from zero. A value
// of 2.5 units gives q 2, which is even and stays 2; 3.5 units gives 4.
std::int64_t CurrencyToInt64(std::int64_t scaled) {
    std::int64_t q = scaled / Currency::Scale;
    const std::int64_t r = scaled % Currency::Scale;
    const std::int64_t half = Currency::Scale / 2;
    const std::int64_t ar = r < 0 ? -r : r;
    if (ar > half || (ar == half && (q & 1) != 0))
        q += r < 0 ? -1 : 1;
    return q;
}

// Fails for NaN, for infinity and for products outside int64.
bool DoubleToCurrency(double d, Currency& out) {
    std::int64_t scaled = 0;
    if (!RoundToInt64(d * Currency::Scale, scaled))
        return false;
    out.scaled = scaled;
    return true;
}

// The magnitude is taken as unsigned, so the most negative int64 negates without overflow. Exactly
// four fraction digits are written and trailing zeros are dropped: frac 500 gives "0500", trimmed
// to ".05". A nonzero frac ensures the trim stops at a nonzero digit.
AnsiString CurrencyText(std::int64_t scaled) {
    const bool negative = scaled < 0;
    const std::uint64_t mag =
        negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    AnsiString s = negative ? "-" : "";
    s += std::to_string(mag / Currency::Scale);
    std::uint64_t frac = mag % Currency::Scale;
    if (frac != 0) {
        char digits[5] = {};
        for (int i = 3; i >= 0; --i, frac /= 10)
            digits[i] = static_cast<char>('0' + frac % 10);
        int n = 4;
        while (digits[n - 1] == '0')
            --n;
        s += '.';
        s.append(digits, static_cast<std::size_t>(n));
    }
    return s;
}

// Compares byte by byte after std::tolower in the current C locale.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// --- Texts into numbers ---

std::int64_t TextToInt64(const AnsiString& s, TVarType from, const char* to) {
    // The integer parse goes first so that long integer texts keep every digit. Otherwise the text
    // is read as a float and rounded with ties to even, so "2.5" gives 2. A value outside int64
    // raises.
    std::int64_t v = 0;
    if (TryStrToInt64(s, v))
        return v;
    if (!RoundToInt64(StrToFloat(s), v))
        CannotConvert(from, to);
    return v;
}

// Accepts "True" or "False" in any case, or any number, where nonzero is true: "-1" is true and
// "0.0" is false. Anything else raises EConvertError.
bool TextToBool(const AnsiString& s) {
    if (EqualsNoCase(s, "True"))
        return true;
    if (EqualsNoCase(s, "False"))
        return false;
    double d = 0;
    if (!TryStrToFloat(s, d))
        throw EConvertError("'" + s + "' is not a valid boolean value");
    return d != 0;
}

TDateTime TextToDateTime(const AnsiString& s) {
    TDateTime d = 0;
    if (!TryTextToDateTime(s, d))
        throw EConvertError("'" + s + "' is not a valid date and time");
    return d;
}

// --- The hubs, with the target's name for messages ---

std::int64_t ToInt64(const Variant& v0, const char* to) {
    // Dereferences first, so a by-reference variant converts its referred value. A true Boolean
    // gives -1. Null, Dispatch, arrays and Other all raise.
    const Variant& v = VariantAccess::Deref(v0);
    std::int64_t out = 0;
    switch (KindOf(v.VarType())) {
    case Kind::Empty:
        return 0;
    case Kind::Int:
        return VariantAccess::Bits(v);
    case Kind::Bool:
        return VariantAccess::Bits(v) ? -1 : 0;
    case Kind::Cy:
        return CurrencyToInt64(VariantAccess::Bits(v));
    case Kind::Real:
    case Kind::Date:
        if (!RoundToInt64(VariantAccess::Real(v), out))
            CannotConvert(v.VarType(), to);
        return out;
    case Kind::Str:
        return TextToInt64(VariantAccess::Str(v), v.VarType(), to);
    case Kind::WStr:
        return TextToInt64(AnsiFromWide(VariantAccess::WStr(v)), v.VarType(), to);
    default:
        CannotConvert(v.VarType(), to);
    }
}

// On a range failure the dereferenced source type is reported: an Integer 300 converted to Byte
// raises "(Integer) into type (Byte)".
std::int64_t ToIntRange(const Variant& v, std::int64_t lo, std::int64_t hi, const char* to) {
    const std::int64_t i = ToInt64(v, to);
    if (i < lo || i > hi)
        CannotConvert(VariantAccess::Deref(v).VarType(), to);
    return i;
}

// Currency is divided by Scale, and a Date gives its serial number unchanged. Null, Dispatch and
// arrays raise.
double ToDouble(const Variant& v0, const char* to) {
    const Variant& v = VariantAccess::Deref(v0);
    switch (KindOf(v.VarType())) {
    case Kind::Empty:
        return 0;
    case Kind::Int:
        return static_cast<double>(VariantAccess::Bits(v));
    case Kind::Bool:
        return VariantAccess::Bits(v) ? -1 : 0;
    case Kind::Cy:
        return static_cast<double>(VariantAccess::Bits(v)) / Currency::Scale;
    case Kind::Real:
    case Kind::Date:
        return VariantAccess::Real(v);
    case Kind::Str:
        return StrToFloat(VariantAccess::Str(v));
    case Kind::WStr:
        return StrToFloat(AnsiFromWide(VariantAccess::WStr(v)));
    default:
        CannotConvert(v.VarType(), to);
    }
}

// Empty and Null both give empty text, and Booleans give "True" or "False".
AnsiString ToText(const Variant& v0, const char* to) {
    const Variant& v = VariantAccess::Deref(v0);
    switch (KindOf(v.VarType())) {
    case Kind::Empty:
    case Kind::Null:
        return AnsiString();
    case Kind::Int:
        return IntToStr(VariantAccess::Bits(v));
    case Kind::Bool:
        return VariantAccess::Bits(v) ? "True" : "False";
    case Kind::Cy:
        return CurrencyText(VariantAccess::Bits(v));
    case Kind::Real:
        return FloatToStr(VariantAccess::Real(v));
    case Kind::Date:
        return DateText(VariantAccess::Real(v));
    case Kind::Str:
        return VariantAccess::Str(v);
    case Kind::WStr:
        return AnsiFromWide(VariantAccess::WStr(v));
    default:
        CannotConvert(v.VarType(), to);
    }
}

// Element types of arrays.
bool IsElementType(TVarType vt) {
    const Kind k = KindOf(vt);
    return vt == varVariant ||
           (k != Kind::Array && k != Kind::Other && k != Kind::Empty && k != Kind::Null);
}

struct IntRange {
    TVarType vt;
    std::int64_t lo, hi;
};

// VarAsType checks this table before its switch, so each type listed here converts through
// ToIntRange with these bounds.
constexpr IntRange kIntRanges[] = {
    {varShortInt, -128, 127},
    {varByte, 0, 255},
    {varSmallint, -32768, 32767},
    {varWord, 0, 65535},
    {varInteger, std::numeric_limits<std::int32_t>::min(),
     std::numeric_limits<std::int32_t>::max()},
    {varLongWord, 0, std::numeric_limits<std::uint32_t>::max()},
    {varInt64, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
};

// Stores the bits without checks, so callers pass values already in range for vt.
Variant MakeScalar(TVarType vt, std::int64_t bits) {
    Variant r;
    VariantAccess::SetScalar(r, vt, bits);
    return r;
}

Variant MakeReal(TVarType vt, double d) {
    Variant r;
    VariantAccess::SetReal(r, vt, d);
    return r;
}

// The element value a fresh typed array holds.
Variant EmptyElement(TVarType elemType) {
    // Other types convert Empty through VarAsType, giving 0, False or empty text. Dispatch is
    // built directly because VarToDispatch would raise for Empty.
    if (elemType == varVariant)
        return Variant();
    if (elemType == varDispatch)
        return Variant(DispatchPtr());
    return VarAsType(Variant(), elemType);
}

// A wrong dimension count counts as out of bounds. The subtraction is done in int64, so a low
// bound near INT_MIN cannot overflow. With low 1 and count 3, index 3 gives slot 2 and index 4
// raises.
std::size_t ElementIndex(const VarArrayData& a, int i) {
    if (a.dimCount != 1)
        IndexOutOfBounds();
    const std::int64_t k = std::int64_t{i} - a.low[0];
    if (k < 0 || k >= a.count[0])
        IndexOutOfBounds();
    return static_cast<std::size_t>(k);
}

// Storage runs with the first index fastest: for bounds [0..2, 0..1], element (1,1) is at slot 1 +
// 1*3 = 4.
std::size_t ElementIndex(const VarArrayData& a, int i, int j) {
    if (a.dimCount != 2)
        IndexOutOfBounds();
    const std::int64_t ki = std::int64_t{i} - a.low[0];
    const std::int64_t kj = std::int64_t{j} - a.low[1];
    if (ki < 0 || ki >= a.count[0] || kj < 0 || kj >= a.count[1])
        IndexOutOfBounds();
    return static_cast<std::size_t>(ki + kj * a.count[0]);
}

// --- Printing ---

void AppendQuoted(std::string& out, std::string_view s) {
    // Printable ASCII other than the backslash is copied as is. Every other byte becomes \xHH, so
    // a line feed prints as \x0A and a backslash as \x5C.
    static const char hex[] = "0123456789ABCDEF";
    out += '\'';
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out += '\'';
}

void AppendQuoted(std::string& out, std::u16string_view w) {
    static const char hex[] = "0123456789ABCDEF";
    out += '\'';
    for (char16_t c : w) {
        if (c >= 0x20 && c < 0x7F && c != u'\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 15];
        }
    }
    out += '\'';
}

// The limit applies to each array separately, nested arrays included.
constexpr std::size_t kMaxPrintedElements = 64;

void AppendDebug(std::string& out, const Variant& v0);

// The header lists each dimension's bounds, with high = low + count - 1 computed in int64, so an
// empty array prints as "[0..-1]{}". Slot r + c*rows follows the first-index-fastest storage. A
// 2-D array starts each new row with "; ". After 64 elements the text ends with ", ...}".
void AppendArray(std::string& out, const VarArrayData& a) {
    out += '[';
    for (int d = 0; d < a.dimCount; ++d) {
        if (d)
            out += ',';
        out += IntToStr(a.low[d]) + ".." + IntToStr(std::int64_t{a.low[d]} + a.count[d] - 1);
    }
    out += "]{";
    // Row by row: the first index is the row, rows separated by ';'.
    const int rows = a.count[0], cols = a.dimCount == 2 ? a.count[1] : 1;
    std::size_t printed = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (printed == kMaxPrintedElements) {
                out += ", ...}";
                return;
            }
            if (printed)
                out += (c == 0 && a.dimCount == 2) ? "; " : ", ";
            AppendDebug(out, a.items[static_cast<std::size_t>(r) +
                                     static_cast<std::size_t>(c) * static_cast<std::size_t>(rows)]);
            ++printed;
        }
    }
    out += '}';
}

// Gives text such as "Integer 5", "String 'ab'" or "Array Integer[0..1]{Integer 1, Integer 2}".
// Only the exact by-reference code gets the "ByRef " prefix; the rest describes the referred
// value.
void AppendDebug(std::string& out, const Variant& v0) {
    if (v0.VarType() == kByRefVariant)
        out += "ByRef ";
    const Variant& v = VarDeref(v0);
    const TVarType vt = v.VarType();
    out += VarTypeAsText(vt);
    switch (KindOf(vt)) {
    case Kind::Empty:
    case Kind::Null:
    case Kind::Other:
        return;
    case Kind::Int:
    case Kind::Bool:
    case Kind::Cy:
    case Kind::Real:
        out += ' ';
        out += ToText(v, "String");
        return;
    case Kind::Date:
        out += ' ' + FloatToStr(VariantAccess::Real(v)) + " (" + DateText(VariantAccess::Real(v)) +
               ')';
        return;
    case Kind::Str:
        out += ' ';
        AppendQuoted(out, VariantAccess::Str(v));
        return;
    case Kind::WStr:
        out += ' ';
        AppendQuoted(out, VariantAccess::WStr(v));
        return;
    case Kind::Disp:
        out += VariantAccess::Disp(v) ? " (object)" : " nil";
        return;
    case Kind::Array:
        AppendArray(out, VariantAccess::Array(v));
        return;
    }
}

} // namespace

// --- Variant: life cycle ---

Variant::Variant(const char* v) : s_(v ? v : ""), vt_(varString) {}

// A null pointer gives an empty text, as the char constructor above does.
Variant::Variant(const char16_t* v) : w_(v ? v : u""), vt_(varOleStr) {}

// Raises for values above the largest Int64.
void Variant::CheckUnsigned64(std::uint64_t v) {
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw EVariantError("Could not convert variant of type (UInt64) into type (Int64)");
}

// Ends only the member that vt_ names and leaves vt_ and the bits unchanged, so the caller must
// set a new member next, as StealFrom does. Scalars and by-reference variants own nothing here.
// The array test comes first because array codes carry the flag.
void Variant::Destroy() noexcept {
    if (vt_ & varArray) {
        arr_.~ArrayPtr();
        return;
    }
    switch (vt_) {
    case varString:
        s_.~AnsiString();
        break;
    case varOleStr:
        w_.~WideString();
        break;
    case varDispatch:
        disp_.~DispatchPtr();
        break;
    default:
        break;
    }
}

// Expects *this to hold no live member. An array copy shares the same data block, which
// MutableArray later splits off. Every other code copies the raw bytes of i_.
void Variant::CopyFrom(const Variant& src) {
    if (src.vt_ & varArray) {
        new (&arr_) ArrayPtr(src.arr_);
    } else {
        switch (src.vt_) {
        case varString:
            new (&s_) AnsiString(src.s_);
            break;
        case varOleStr:
            new (&w_) WideString(src.w_);
            break;
        case varDispatch:
            new (&disp_) DispatchPtr(src.disp_);
            break;
        default:
            std::memcpy(static_cast<void*>(&i_), &src.i_, sizeof i_);
            break;
        }
    }
    vt_ = src.vt_;
}

// Like CopyFrom but moves, then destroys src's member and leaves src Empty with zero bits, so src
// stays valid to use and destroy.
void Variant::StealFrom(Variant& src) noexcept {
    if (src.vt_ & varArray) {
        new (&arr_) ArrayPtr(std::move(src.arr_));
    } else {
        switch (src.vt_) {
        case varString:
            new (&s_) AnsiString(std::move(src.s_));
            break;
        case varOleStr:
            new (&w_) WideString(std::move(src.w_));
            break;
        case varDispatch:
            new (&disp_) DispatchPtr(std::move(src.disp_));
            break;
        default:
            std::memcpy(static_cast<void*>(&i_), &src.i_, sizeof i_);
            break;
        }
    }
    vt_ = src.vt_;
    src.Destroy();
    src.i_ = 0;
    src.vt_ = varEmpty;
}

// The source is first copied into a temporary, so self-assignment, or assigning a value held
// inside the target (such as one of its own array elements), still works after the target is
// destroyed. A failed copy leaves the target unchanged. Writing to Ref() sends the value through a
// by-reference variant to its variable.
Variant& Variant::operator=(const Variant& other) {
    if (IsPlain() && other.IsPlain()) {
        CopyBits(other);
        return *this;
    }
    Variant value(other);
    Variant& target = Ref();
    target.Destroy();
    target.StealFrom(value);
    return *this;
}

// Moving into a temporary before Destroy keeps the value alive when other lives inside *this, for
// example as one of its array elements.
Variant& Variant::operator=(Variant&& other) {
    if (this == &other)
        return *this;
    if (vt_ == kByRefVariant) {
        // Write through: the value (never the reference) goes to the referred variable.
        Variant value =
            other.vt_ == kByRefVariant ? Variant(*other.ref_) : Variant(std::move(other));
        ref_->Destroy();
        ref_->StealFrom(value);
    } else {
        Variant value(std::move(other));
        Destroy();
        StealFrom(value);
    }
    return *this;
}

// --- Array elements ---

namespace {
using ItemAllocator = std::allocator<Variant>;

Variant* AllocateItems(std::size_t n) {
    // A size of zero allocates nothing, and FreeItems skips the null pointer.
    return n == 0 ? nullptr : ItemAllocator().allocate(n);
}

void FreeItems(Variant* items, std::size_t capacity) noexcept {
    if (items)
        ItemAllocator().deallocate(items, capacity);
}

// The elements a block's copy is built from: on failure, those built so far are
// destroyed and the block is freed.
struct ItemBlock {
    Variant* items;
    std::size_t capacity;
    explicit ItemBlock(std::size_t n) : items(AllocateItems(n)), capacity(n) {}
    ~ItemBlock() { FreeItems(items, capacity); }
    ItemBlock(const ItemBlock&) = delete;
    ItemBlock& operator=(const ItemBlock&) = delete;
    // After Take, the destructor frees nothing. Elements built before a failed copy are destroyed
    // by std::uninitialized_copy itself.
    Variant* Take() noexcept { return std::exchange(items, nullptr); }
};
} // namespace

// Allocates exactly size_ slots. If an element copy throws, the memory is freed and other is
// unchanged.
VarArrayItems::VarArrayItems(const VarArrayItems& other) {
    ItemBlock block(other.size_);
    std::uninitialized_copy(other.begin(), other.end(), block.items);
    items_ = block.Take();
    size_ = capacity_ = other.size_;
    // A copy of a plain value is that value, bit for bit.
    plain_ = other.plain_;
}

// The moved-from object is left empty with plain_ true, so releasing it destroys nothing.
VarArrayItems::VarArrayItems(VarArrayItems&& other) noexcept
    : items_(std::exchange(other.items_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), plain_(std::exchange(other.plain_, true)) {}

// The parameter is taken by value, so after the swaps the old contents leave with other.
VarArrayItems& VarArrayItems::operator=(VarArrayItems other) noexcept {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(plain_, other.plain_);
    return *this;
}

// Element destructors are skipped while plain_ holds. Pointers and sizes are not reset, so callers
// must overwrite them.
void VarArrayItems::Release() noexcept {
    if (!plain_)
        std::destroy(items_, items_ + size_);
    FreeItems(items_, capacity_);
}

// Builds the new contents separately, so a failed copy leaves *this as it was.
void VarArrayItems::assign(std::size_t n, const Variant& value) {
    VarArrayItems fresh;
    fresh.resize(n, value);
    *this = std::move(fresh);
}

// Copies before calling Release, so a throwing copy keeps the old items, and a range inside the
// current items is read before they are freed.
void VarArrayItems::assign(const Variant* first, const Variant* last) {
    const auto n = static_cast<std::size_t>(last - first);
    ItemBlock block(n);
    std::uninitialized_copy(first, last, block.items);
    Release();
    items_ = block.Take();
    size_ = capacity_ = n;
    plain_ = std::all_of(items_, items_ + n, [](const Variant& v) { return v.IsPlain(); });
}

// Shrinking keeps the capacity and plain_. When growing, capacity at least doubles, and only the
// last new element is tested because every new element is a copy of value.
void VarArrayItems::resize(std::size_t n, const Variant& value) {
    if (n <= size_) {
        if (!plain_)
            std::destroy(items_ + n, items_ + size_);
        size_ = n;
        return;
    }
    if (n > capacity_)
        Reallocate(std::max(n, 2 * capacity_));
    std::uninitialized_fill(items_ + size_, items_ + n, value);
    size_ = n;
    plain_ = plain_ && items_[n - 1].IsPlain();
}

void VarArrayItems::reserve(std::size_t n) {
    if (n > capacity_)
        Reallocate(n);
}

void VarArrayItems::push_back(Variant&& value) {
    // Capacity grows 1, 2, 4, 8, and so on.
    if (size_ == capacity_)
        Reallocate(std::max<std::size_t>(1, 2 * capacity_));
    plain_ = plain_ && value.IsPlain();
    new (items_ + size_) Variant(std::move(value));
    ++size_;
}

// capacity must be at least size_. The old slots are freed without running destructors.
void VarArrayItems::Reallocate(std::size_t capacity) {
    Variant* moved = AllocateItems(capacity);
    // Moving leaves each variant Empty, which owns nothing to destroy.
    std::uninitialized_move(items_, items_ + size_, moved);
    FreeItems(items_, capacity_);
    items_ = moved;
    capacity_ = capacity;
}

bool operator==(const VarArrayItems& a, const VarArrayItems& b) {
    // Sizes must match, then each pair is compared with Variant equality.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// --- Arrays ---

const VarArrayData& Variant::ConstArray() const {
    const Variant& v = Ref();
    if (!(v.vt_ & varArray))
        NotAnArray();
    return *v.arr_;
}

VarArrayData& Variant::MutableArray() {
    Variant& v = Ref();
    if (!(v.vt_ & varArray))
        NotAnArray();
    // Copy-on-write: while another variant shares the block, this one gets its own copy first, so
    // the write does not show through the other copies.
    if (v.arr_.use_count() > 1)
        v.arr_ = std::make_shared<VarArrayData>(*v.arr_);
    return *v.arr_;
}

const Variant& Variant::Get(int i) const {
    const VarArrayData& a = ConstArray();
    return a.items[ElementIndex(a, i)];
}

const Variant& Variant::Get(int i, int j) const {
    const VarArrayData& a = ConstArray();
    return a.items[ElementIndex(a, i, j)];
}

Variant& Variant::Item(int i) {
    // Check the index before unsharing: a bad index must not copy the array.
    const std::size_t k = ElementIndex(ConstArray(), i);
    return MutableArray().items[k];
}

Variant& Variant::Item(int i, int j) {
    // Checks the index before unsharing, in the same order as the one-index Item.
    const std::size_t k = ElementIndex(ConstArray(), i, j);
    return MutableArray().items[k];
}

bool VarIsArray(const Variant& v) {
    return (VarDeref(v).VarType() & varArray) != 0;
}

int VarArrayDimCount(const Variant& v) {
    // Gives 0 for anything that is not an array, after dereferencing.
    return VarIsArray(v) ? VariantAccess::Array(VarDeref(v)).dimCount : 0;
}

namespace {
const VarArrayData& ArrayOf(const Variant& v) {
    if (!VarIsArray(v))
        NotAnArray();
    return VariantAccess::Array(VarDeref(v));
}

// Dimensions are numbered from 1 and come back as an index from 0.
int CheckedDim(const VarArrayData& a, int dim) {
    if (dim < 1 || dim > a.dimCount)
        IndexOutOfBounds();
    return dim - 1;
}
} // namespace

int VarArrayLowBound(const Variant& v, int dim) {
    const VarArrayData& a = ArrayOf(v);
    return a.low[CheckedDim(a, dim)];
}

int VarArrayHighBound(const Variant& v, int dim) {
    const VarArrayData& a = ArrayOf(v);
    const int d = CheckedDim(a, dim);
    // Summed in int64, so a large low bound plus count does not overflow before the cast.
    return static_cast<int>(std::int64_t{a.low[d]} + a.count[d] - 1);
}

// Makes one dimension with count equal to the number of items. The low bound and element type keep
// VarArrayData's defaults.
Variant VarArrayOf(std::initializer_list<Variant> items) {
    auto data = std::make_shared<VarArrayData>();
    data->count[0] = static_cast<int>(items.size());
    data->items.assign(items.begin(), items.end());
    Variant r;
    VariantAccess::SetArray(r, std::move(data));
    return r;
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elemType) {
    // bounds holds pairs: two values make one dimension, four make two. Bounds {1,3,0,1} give
    // counts 3 and 2, so six elements. hi = lo - 1 gives an empty dimension, while anything lower
    // raises. Each count is at most INT_MAX, so the int64 product cannot overflow before the total
    // check.
    if ((bounds.size() != 2 && bounds.size() != 4) || !IsElementType(elemType))
        CannotCreateArray();
    auto data = std::make_shared<VarArrayData>();
    data->elemType = elemType;
    data->dimCount = static_cast<int>(bounds.size() / 2);
    std::int64_t total = 1;
    for (int d = 0; d < data->dimCount; ++d) {
        const int lo = bounds.begin()[2 * d], hi = bounds.begin()[2 * d + 1];
        const std::int64_t n = std::int64_t{hi} - lo + 1;
        if (n < 0 || n > std::numeric_limits<int>::max())
            CannotCreateArray();
        data->low[d] = lo;
        data->count[d] = static_cast<int>(n);
        total *= n;
    }
    if (total > std::numeric_limits<int>::max())
        CannotCreateArray();
    data->items.assign(static_cast<std::size_t>(total), EmptyElement(elemType));
    Variant r;
    VariantAccess::SetArray(r, std::move(data));
    return r;
}

// Only the last dimension's high bound changes, and its low bound stays. Because the first index
// runs fastest, resizing the last dimension adds or drops whole trailing runs of elements without
// moving the others: [0..2,0..1] redimmed to 2 holds 9 elements. Checks run before MutableArray,
// so a failure copies nothing.
void VarArrayRedim(Variant& a, int highBound) {
    const VarArrayData& current = ArrayOf(a);
    const int last = current.dimCount - 1;
    const std::int64_t n = std::int64_t{highBound} - current.low[last] + 1;
    const std::int64_t other = last == 1 ? current.count[0] : 1;
    if (n < 0 || n * other > std::numeric_limits<int>::max())
        CannotCreateArray();
    VarArrayData& data = a.MutableArray();
    data.items.resize(static_cast<std::size_t>(n * other), EmptyElement(data.elemType));
    data.count[last] = static_cast<int>(n);
}

const Variant& VarArrayGet(const Variant& a, int i) {
    return a.Get(i);
}
const Variant& VarArrayGet(const Variant& a, int i, int j) {
    return a.Get(i, j);
}

// The value is converted to the element type, which raises if that is not possible. Variant arrays
// store it unchanged.
void VarArrayPut(Variant& a, const Variant& value, int i) {
    const TVarType elemType = ArrayOf(a).elemType;
    a.Item(i) = elemType == varVariant ? value : VarAsType(value, elemType);
}

void VarArrayPut(Variant& a, const Variant& value, int i, int j) {
    const TVarType elemType = ArrayOf(a).elemType;
    a.Item(i, j) = elemType == varVariant ? value : VarAsType(value, elemType);
}

// --- Values and type tests ---

Variant Null() {
    return MakeScalar(varNull, 0);
}

Variant VarFromDateTime(TDateTime d) {
    return MakeReal(varDate, d);
}

// For example varArray | varInteger gives "Array Integer", and the by-reference code gives "ByRef
// Variant".
AnsiString VarTypeAsText(TVarType vt) {
    AnsiString prefix;
    if (vt & varByRef)
        prefix += "ByRef ";
    if (vt & varArray)
        prefix += "Array ";
    return prefix + BaseTypeName(vt & varTypeMask);
}

bool VarIsStr(const Variant& v) {
    const Kind k = KindOf(VarDeref(v).VarType());
    return k == Kind::Str || k == Kind::WStr;
}

// Boolean and Currency count as numeric, and Date does not.
bool VarIsNumeric(const Variant& v) {
    const Kind k = KindOf(VarDeref(v).VarType());
    return k == Kind::Int || k == Kind::Bool || k == Kind::Real || k == Kind::Cy;
}

bool VarIsInteger(const Variant& v) {
    return KindOf(VarDeref(v).VarType()) == Kind::Int;
}

bool VarIsDispatch(const Variant& v) {
    return VarDeref(v).VarType() == varDispatch;
}

// Nothing converts into a Dispatch; every other type, Empty included, raises.
DispatchPtr VarToDispatch(const Variant& v0) {
    const Variant& v = VarDeref(v0);
    if (v.VarType() != varDispatch)
        CannotConvert(v.VarType(), "Dispatch");
    return VariantAccess::Disp(v);
}

// --- By reference ---

Variant VarByRef(Variant& target) {
    // Points at target.Ref(), so a reference to a reference goes straight to the final variable.
    // The result keeps a raw pointer, so target must outlive it.
    Variant r;
    r.ref_ = &target.Ref();
    r.vt_ = kByRefVariant;
    return r;
}

bool VarIsByRef(const Variant& v) {
    return v.VarType() == kByRefVariant;
}

// --- Public hubs ---

std::int64_t VarToInt64(const Variant& v) {
    return ToInt64(v, "Int64");
}

int VarToInt(const Variant& v) {
    // Values outside int raise instead of being cut short.
    return static_cast<int>(
        ToIntRange(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "Integer"));
}

double VarToDouble(const Variant& v) {
    return ToDouble(v, "Double");
}

// Integers scale exactly, and a value beyond ±(INT64_MAX / Scale) raises. Every other type goes
// through a double that is rounded to the nearest scaled unit, so a true Boolean becomes -1 and
// texts are parsed.
Currency VarToCurrency(const Variant& v0) {
    const Variant& v = VarDeref(v0);
    switch (KindOf(v.VarType())) {
    case Kind::Cy:
        return Currency{VariantAccess::Bits(v)};
    case Kind::Int: {
        const std::int64_t i = VariantAccess::Bits(v);
        constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / Currency::Scale;
        if (i > limit || i < -limit)
            CannotConvert(v.VarType(), "Currency");
        return Currency{i * Currency::Scale};
    }
    default: {
        Currency c;
        if (!DoubleToCurrency(ToDouble(v, "Currency"), c))
            CannotConvert(v.VarType(), "Currency");
        return c;
    }
    }
}

AnsiString VarToStr(const Variant& v) {
    return ToText(v, "String");
}

WideString VarToWideStr(const Variant& v0) {
    const Variant& v = VarDeref(v0);
    // A wide text is returned as it is, with no trip through ANSI.
    if (v.VarType() == varOleStr)
        return VariantAccess::WStr(v);
    return WideFromAnsi(ToText(v, "OleStr"));
}

bool VarToBool(const Variant& v0) {
    const Variant& v = VarDeref(v0);
    // Null, Dispatch and arrays raise. Texts follow TextToBool, so "false" and "0" give false.
    switch (KindOf(v.VarType())) {
    case Kind::Empty:
        return false;
    case Kind::Int:
    case Kind::Bool:
    case Kind::Cy:
        return VariantAccess::Bits(v) != 0;
    case Kind::Real:
    case Kind::Date:
        return VariantAccess::Real(v) != 0;
    case Kind::Str:
    case Kind::WStr:
        return TextToBool(ToText(v, "Boolean"));
    default:
        CannotConvert(v.VarType(), "Boolean");
    }
}

TDateTime VarToDateTime(const Variant& v0) {
    const Variant& v = VarDeref(v0);
    switch (KindOf(v.VarType())) {
    case Kind::Str:
    case Kind::WStr:
        return TextToDateTime(ToText(v, "Date"));
    case Kind::Bool:
        CannotConvert(v.VarType(), "Date");
    default:
        return ToDouble(v, "Date");
    }
}

Variant VarAsType(const Variant& v, TVarType vt) {
    // Integer targets are handled by the table first: a Double 255.4 becomes Byte 255, and 300.0
    // raises. varVariant returns v as it is, a by-reference variant included. For Single, finite
    // values beyond the float range raise, while infinities and NaN pass.
    for (const IntRange& r : kIntRanges)
        if (r.vt == vt)
            return MakeScalar(vt, ToIntRange(v, r.lo, r.hi, BaseTypeName(vt)));
    switch (vt) {
    case varEmpty:
        return Variant();
    case varNull:
        return Null();
    case varVariant:
        return v;
    case varSingle: {
        const double d = ToDouble(v, "Single");
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            CannotConvert(VarDeref(v).VarType(), "Single");
        return Variant(static_cast<float>(d));
    }
    case varDouble:
        return Variant(VarToDouble(v));
    case varCurrency:
        return Variant(VarToCurrency(v));
    case varDate:
        return VarFromDateTime(VarToDateTime(v));
    case varBoolean:
        return Variant(VarToBool(v));
    case varString:
        return Variant(VarToStr(v));
    case varOleStr:
        return Variant(VarToWideStr(v));
    case varDispatch:
        return Variant(VarToDispatch(v));
    default:
        CannotConvert(VarDeref(v).VarType(), VarTypeAsText(vt).c_str());
    }
}

// --- Comparison ---

namespace {

// Values of different families are never equal.
enum class Family { Empty, Null, Number, Text, Disp, Array, Other };

Family FamilyOf(Kind k) {
    switch (k) {
    case Kind::Empty:
        return Family::Empty;
    case Kind::Null:
        return Family::Null;
    case Kind::Int:
    case Kind::Bool:
    case Kind::Cy:
    case Kind::Real:
    case Kind::Date:
        return Family::Number;
    case Kind::Str:
    case Kind::WStr:
        return Family::Text;
    case Kind::Disp:
        return Family::Disp;
    case Kind::Array:
        return Family::Array;
    default:
        return Family::Other;
    }
}

bool IsWhole(Kind k) {
    return k == Kind::Int || k == Kind::Bool;
}

// Whole numbers and currency compare exactly; anything with a float part as doubles.
bool NumbersEqual(const Variant& a, Kind ka, const Variant& b, Kind kb) {
    if (IsWhole(ka) && IsWhole(kb))
        return ToInt64(a, "Int64") == ToInt64(b, "Int64");
    if (ka == Kind::Cy && kb == Kind::Cy)
        return VariantAccess::Bits(a) == VariantAccess::Bits(b);
    if ((ka == Kind::Cy && IsWhole(kb)) || (kb == Kind::Cy && IsWhole(ka))) {
        const std::int64_t scaled = VariantAccess::Bits(ka == Kind::Cy ? a : b);
        const std::int64_t whole = ToInt64(ka == Kind::Cy ? b : a, "Int64");
        return scaled % Currency::Scale == 0 && scaled / Currency::Scale == whole;
    }
    return ToDouble(a, "Double") == ToDouble(b, "Double");
}

// Mixed ANSI and wide texts are compared as wide text after converting the ANSI side, and case
// always matters.
bool TextsEqual(const Variant& a, const Variant& b) {
    if (a.VarType() == varString && b.VarType() == varString)
        return VariantAccess::Str(a) == VariantAccess::Str(b);
    if (a.VarType() == varOleStr && b.VarType() == varOleStr)
        return VariantAccess::WStr(a) == VariantAccess::WStr(b);
    return VarToWideStr(a) == VarToWideStr(b);
}

// Compares shape and elements only, not the element type. The same shared block is equal without a
// scan.
bool ArraysEqual(const VarArrayData& a, const VarArrayData& b) {
    if (&a == &b)
        return true;
    if (a.dimCount != b.dimCount)
        return false;
    for (int d = 0; d < a.dimCount; ++d)
        if (a.low[d] != b.low[d] || a.count[d] != b.count[d])
            return false;
    return a.items == b.items;
}

} // namespace

bool operator==(const Variant& a0, const Variant& b0) {
    // Both sides are dereferenced. Integer 0 and String "0" are in different families and so
    // unequal, Empty equals Empty, Null equals Null, and Other never equals anything, even itself.
    const Variant& a = a0.Ref();
    const Variant& b = b0.Ref();
    const Kind ka = KindOf(a.VarType()), kb = KindOf(b.VarType());
    const Family f = FamilyOf(ka);
    if (f != FamilyOf(kb))
        return false;
    switch (f) {
    case Family::Empty:
    case Family::Null:
        return true;
    case Family::Number:
        return NumbersEqual(a, ka, b, kb);
    case Family::Text:
        return TextsEqual(a, b);
    case Family::Disp:
        return VariantAccess::Disp(a) == VariantAccess::Disp(b);
    case Family::Array:
        return ArraysEqual(VariantAccess::Array(a), VariantAccess::Array(b));
    default:
        return false;
    }
}

// --- Printing ---

AnsiString VarToDebugString(const Variant& v) {
    std::string out;
    AppendDebug(out, v);
    return out;
}

// os must not be null; the debug text is written to it.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << VarToDebugString(v);
}

} // namespace kv

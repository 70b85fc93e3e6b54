#pragma once
// The automation variant: one value of the automation types with their
// conversion rules. Empty and Null are distinct; arrays have one or two
// dimensions with their own bounds and hold variants (possibly arrays again);
// a by-reference variant stands for a caller's variable during a late-bound call.
//
// Copies are values: copying an array shares its storage until either side
// writes (a reference returned by Item() is valid until the array is copied,
// resized or destroyed).
//
// Conversions go through a few hubs (VarToInt64, VarToDouble, VarToCurrency,
// VarToStr, VarToWideStr, VarToBool, VarToDateTime). A value that has no such
// conversion or does not fit raises EVariantError "Could not convert variant of
// type (X) into type (Y)"; a text that is no number raises EConvertError.
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Types.h"

#include <concepts>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace kv {

using TVarType = std::uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100; // ANSI text in the code page
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

struct VarArrayData;
class Variant;

namespace detail {
struct VariantAccess;

template <typename T>
concept VarIntegral = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                      !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                      !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

template <typename T> constexpr TVarType IntVarType() {
    if constexpr (std::is_signed_v<T>)
        return sizeof(T) == 1   ? varShortInt
               : sizeof(T) == 2 ? varSmallint
               : sizeof(T) == 4 ? varInteger
                                : varInt64;
    else
        return sizeof(T) == 1   ? varByte
               : sizeof(T) == 2 ? varWord
               : sizeof(T) == 4 ? varLongWord
                                : varInt64;
}
} // namespace detail

class Variant {
public:
    Variant() noexcept : i_(0), vt_(varEmpty) {}
    Variant(bool v) noexcept : i_(v ? 1 : 0), vt_(varBoolean) {}
    // Integers take the automation type of their width: int -> varInteger,
    // std::int64_t -> varInt64, std::uint8_t -> varByte, ... An unsigned 64-bit
    // value above the Int64 range raises EVariantError.
    template <detail::VarIntegral T> Variant(T v) : i_(static_cast<std::int64_t>(v)) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8)
            CheckUnsigned64(v);
        vt_ = detail::IntVarType<T>();
    }
    Variant(float v) noexcept : d_(v), vt_(varSingle) {}
    Variant(double v) noexcept : d_(v), vt_(varDouble) {}
    Variant(Currency v) noexcept : i_(v.scaled), vt_(varCurrency) {}
    Variant(const char* v);
    Variant(AnsiString v) noexcept : s_(std::move(v)), vt_(varString) {}
    Variant(const char16_t* v);
    Variant(WideString v) noexcept : w_(std::move(v)), vt_(varOleStr) {}
    template <typename T>
    requires std::convertible_to<std::shared_ptr<T>, DispatchPtr> Variant(std::shared_ptr<T> v)
    noexcept : disp_(std::move(v)), vt_(varDispatch) {}
    // No silent pointer-to-Boolean conversions.
    Variant(const void*) = delete;

    // A copy of a by-reference variant holds the referred value; a move keeps the reference.
    Variant(const Variant& other) {
        if (other.IsPlain()) {
            CopyBits(other);
        } else {
            CopyFrom(other.Ref());
        }
    }
    Variant(Variant&& other) noexcept {
        if (other.IsPlain()) {
            CopyBits(other);
            other.i_ = 0;
            other.vt_ = varEmpty;
        } else {
            StealFrom(other);
        }
    }
    // Assigning to a by-reference variant writes the value to the referred variable.
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other);
    ~Variant() {
        if (OwnsStorage())
            Destroy();
    }

    // The type code; a by-reference variant reports varByRef | varVariant.
    TVarType VarType() const noexcept { return vt_; }

    // --- Array elements (1 or 2 indices, within each dimension's bounds) ---
    // Raise EVariantError "Variant or safe array index out of bounds" for a bad
    // index or index count, "Variant is not an array" for a non-array.
    const Variant& Get(int i) const;
    const Variant& Get(int i, int j) const;
    const Variant& operator[](int i) const { return Get(i); }
    // Writable element (unshares the array first).
    Variant& Item(int i);
    Variant& Item(int i, int j);

    friend bool operator==(const Variant& a, const Variant& b);

private:
    friend Variant VarByRef(Variant& target);
    friend Variant& VarDeref(Variant& v);
    friend const Variant& VarDeref(const Variant& v);
    friend void VarArrayRedim(Variant& a, int highBound);
    friend struct detail::VariantAccess;
    friend class VarArrayItems;

    using ArrayPtr = std::shared_ptr<VarArrayData>;

    static void CheckUnsigned64(std::uint64_t v);
    // The values without storage, the commonest, are told by the first comparison.
    static_assert(varDispatch == varOleStr + 1);
    bool OwnsStorage() const noexcept {
        return vt_ >= varOleStr &&
               (vt_ <= varDispatch || vt_ == varString || (vt_ & varArray) != 0);
    }
    // A value held in the 8 bytes alone (no storage, no reference): copied bit for bit.
    bool IsPlain() const noexcept { return !OwnsStorage() && vt_ != (varByRef | varVariant); }
    void CopyBits(const Variant& other) noexcept {
        std::memcpy(static_cast<void*>(&i_), &other.i_, sizeof i_);
        vt_ = other.vt_;
    }
    void Destroy() noexcept;
    // Both fill an uninitialised *this.
    void CopyFrom(const Variant& src);     // the value, read through a reference
    void StealFrom(Variant& src) noexcept; // the representation; src becomes Empty
    const Variant& Ref() const noexcept { return vt_ == (varByRef | varVariant) ? *ref_ : *this; }
    Variant& Ref() noexcept { return vt_ == (varByRef | varVariant) ? *ref_ : *this; }
    VarArrayData& MutableArray();
    const VarArrayData& ConstArray() const;

    union {
        std::int64_t i_; // integer types, Boolean (0/1), Currency (scaled), Empty and Null (0)
        double d_;       // Single, Double, Date
        AnsiString s_;
        WideString w_;
        DispatchPtr disp_;
        ArrayPtr arr_;
        Variant* ref_;
    };
    TVarType vt_;
};

// The elements of an array in one block, kept as a vector keeps them. The block
// also knows whether every element is a plain value (held in its eight bytes: no
// storage, no reference), as the decoder builds them; such a block is freed
// without visiting each element. Writable access to an element forgets that.
class VarArrayItems {
public:
    VarArrayItems() noexcept = default;
    VarArrayItems(const VarArrayItems& other);
    VarArrayItems(VarArrayItems&& other) noexcept;
    VarArrayItems& operator=(VarArrayItems other) noexcept;
    ~VarArrayItems() { Release(); }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const Variant* data() const noexcept { return items_; }
    const Variant* begin() const noexcept { return items_; }
    const Variant* end() const noexcept { return items_ + size_; }
    const Variant& front() const noexcept { return items_[0]; }
    const Variant& back() const noexcept { return items_[size_ - 1]; }
    const Variant& operator[](std::size_t k) const noexcept { return items_[k]; }
    Variant& operator[](std::size_t k) noexcept {
        plain_ = false;
        return items_[k];
    }

    // The elements replaced by n copies of value, or by copies of [first, last).
    void assign(std::size_t n, const Variant& value);
    void assign(const Variant* first, const Variant* last);
    // The first n elements kept, copies of value added up to n.
    void resize(std::size_t n, const Variant& value);
    void reserve(std::size_t n);
    // value moved to a new element at the end.
    void push_back(Variant&& value);

    // Whether every element is known to be a plain value.
    bool AllPlain() const noexcept { return plain_; }
    // For building plain values in place (after reserve): where the next element
    // goes; AddedPlain counts in the n plain values the caller built from there.
    Variant* PlainRoom() noexcept { return items_ + size_; }
    void AddedPlain(std::size_t n) noexcept { size_ += n; }

    friend bool operator==(const VarArrayItems& a, const VarArrayItems& b);

private:
    void Reallocate(std::size_t capacity);
    void Release() noexcept;

    Variant* items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool plain_ = true;
};

// The array storage: elements in column-major order (the first index runs
// fastest), so a change of the last dimension keeps every element's place.
struct VarArrayData {
    TVarType elemType = varVariant;
    int dimCount = 1;
    int low[2] = {0, 0};
    int count[2] = {0, 1};
    VarArrayItems items;
};

namespace detail {
// Raw access for the conversion and encoding code of the runtime; each reader
// assumes the matching type (no reference, checked by the caller).
struct VariantAccess {
    // Integer types, Boolean (0/1) and Currency (scaled) keep their value here.
    static std::int64_t Bits(const Variant& v) { return v.i_; }
    static double Real(const Variant& v) { return v.d_; }
    // The eight bytes of a value without storage (integers, Boolean, Currency, reals).
    static std::uint64_t RawBits(const Variant& v) {
        std::uint64_t bits;
        std::memcpy(&bits, static_cast<const void*>(&v.i_), sizeof bits);
        return bits;
    }
    static const AnsiString& Str(const Variant& v) { return v.s_; }
    static const WideString& WStr(const Variant& v) { return v.w_; }
    static const DispatchPtr& Disp(const Variant& v) { return v.disp_; }
    static const VarArrayData& Array(const Variant& v) { return *v.arr_; }
    static const Variant& Deref(const Variant& v) { return v.Ref(); }
    // Fill a variant that is Empty (no reference) with a value of type `vt`, taken as given.
    static void SetScalar(Variant& empty, TVarType vt, std::int64_t bits) {
        empty.i_ = bits;
        empty.vt_ = vt;
    }
    // Fill an Empty variant with a value without storage given as its eight bytes.
    static void SetRaw(Variant& empty, TVarType vt, std::uint64_t bits) {
        std::memcpy(static_cast<void*>(&empty.i_), &bits, sizeof bits);
        empty.vt_ = vt;
    }
    // Build, in raw storage, a value without storage given as its eight bytes.
    static void PlaceRaw(Variant* at, TVarType vt, std::uint64_t bits) {
        SetRaw(*new (at) Variant(), vt, bits);
    }
    static void SetReal(Variant& empty, TVarType vt, double value) {
        empty.d_ = value;
        empty.vt_ = vt;
    }
    static void SetStr(Variant& empty, const char* bytes, std::size_t n) {
        new (&empty.s_) AnsiString(bytes, n);
        empty.vt_ = varString;
    }
    static void SetEmptyStr(Variant& empty) {
        new (&empty.s_) AnsiString();
        empty.vt_ = varString;
    }
    static WideString& SetWStr(Variant& empty, std::size_t n) {
        new (&empty.w_) WideString(n, u'\0');
        empty.vt_ = varOleStr;
        return empty.w_;
    }
    static void SetArray(Variant& empty, std::shared_ptr<VarArrayData> data) {
        const TVarType vt = varArray | data->elemType;
        new (&empty.arr_) std::shared_ptr<VarArrayData>(std::move(data));
        empty.vt_ = vt;
    }
};
} // namespace detail

inline Variant Unassigned() {
    return Variant();
}
Variant Null();
Variant VarFromDateTime(TDateTime d);

// --- Type tests ---
inline TVarType VarType(const Variant& v) {
    return v.VarType();
}
// "Integer", "String", "Array Variant", "ByRef Variant", ...
AnsiString VarTypeAsText(TVarType vt);
inline bool VarIsEmpty(const Variant& v);
inline bool VarIsNull(const Variant& v);
inline bool VarIsEmptyOrNull(const Variant& v);
bool VarIsStr(const Variant& v);
// Integers, Boolean, Single, Double and Currency (not Date).
bool VarIsNumeric(const Variant& v);
// Integers of any width (not Boolean).
bool VarIsInteger(const Variant& v);
bool VarIsDispatch(const Variant& v);
// The dispatch reference; EVariantError when v holds none.
DispatchPtr VarToDispatch(const Variant& v);

// --- By reference ---
// A variant that refers to `target` (not owning it) for an out parameter. Moves keep
// the reference, copies take the value: build argument lists with std::array or
// push_back/emplace_back, not with an initializer list (which copies).
Variant VarByRef(Variant& target);
bool VarIsByRef(const Variant& v);
// The referred variable of a by-reference variant, else v itself.
inline Variant& VarDeref(Variant& v) {
    return v.Ref();
}
inline const Variant& VarDeref(const Variant& v) {
    return v.Ref();
}
inline bool VarIsEmpty(const Variant& v) {
    return VarDeref(v).VarType() == varEmpty;
}
inline bool VarIsNull(const Variant& v) {
    return VarDeref(v).VarType() == varNull;
}
inline bool VarIsEmptyOrNull(const Variant& v) {
    return VarDeref(v).VarType() <= varNull;
}

// --- Conversion hubs ---
std::int64_t VarToInt64(const Variant& v); // floats round half to even
int VarToInt(const Variant& v);
double VarToDouble(const Variant& v);
Currency VarToCurrency(const Variant& v);
// Numbers as FloatToStr/IntToStr, Booleans "True"/"False", dates as DateTimeToStr,
// Empty and Null as ''.
AnsiString VarToStr(const Variant& v);
WideString VarToWideStr(const Variant& v);
// Texts "True"/"False" (any case) or a number; numbers are true when not zero.
bool VarToBool(const Variant& v);
TDateTime VarToDateTime(const Variant& v);
// v converted to a simple type (varEmpty .. varString) through the hubs.
Variant VarAsType(const Variant& v, TVarType vt);

// --- Arrays ---
bool VarIsArray(const Variant& v);
int VarArrayDimCount(const Variant& v);           // 0 for a non-array
int VarArrayLowBound(const Variant& v, int dim);  // dim counts from 1
int VarArrayHighBound(const Variant& v, int dim); // dim counts from 1
// A 0-based one-dimensional array of the given values.
Variant VarArrayOf(std::initializer_list<Variant> items);
// Bounds {lo, hi} or {lo1, hi1, lo2, hi2}; elements are the element type's empty
// value (Empty for varVariant). A high bound of lo - 1 makes an empty dimension.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elemType = varVariant);
// New high bound of the last dimension; elements that stay keep their values.
void VarArrayRedim(Variant& a, int highBound);
const Variant& VarArrayGet(const Variant& a, int i);
const Variant& VarArrayGet(const Variant& a, int i, int j);
// Stores value (converted to the element type of a typed array).
void VarArrayPut(Variant& a, const Variant& value, int i);
void VarArrayPut(Variant& a, const Variant& value, int i, int j);

// --- Printing (test failures, logs) ---
// "Integer 5", "String 'abc'", "Null", "Array[0..1]{Integer 1, OleStr 'x'}", ...
AnsiString VarToDebugString(const Variant& v);
void PrintTo(const Variant& v, std::ostream* os);

} // namespace kv

#pragma once
// Field types, update kinds and field flags shared by the data packet, the
// provider protocol and the client datasets.
//
// The numeric values of TFieldType, TUpdateStatus, TUpdateKind and the flag bits
// travel in data packets: never renumber them, only append.
#include <cstdint>
#include <type_traits>

namespace kv {

// The kind of value a field holds and how it travels in a packet (see
// DataPacket.h for the variant type of each kind's values).
enum class TFieldType : std::uint8_t {
    ftUnknown = 0,
    ftString,     // code-page text; Size is the maximum length in bytes
    ftSmallint,   // 16-bit integer
    ftInteger,    // 32-bit integer
    ftWord,       // 16-bit unsigned integer
    ftBoolean,    //
    ftFloat,      // double
    ftCurrency,   // money, kept as Currency
    ftBCD,        // fixed-point decimal, kept as Currency; Size is the scale, Precision the digits
    ftDate,       // date only
    ftTime,       // time of day only
    ftDateTime,   // date and time
    ftBytes,      // fixed-length bytes; Size is the length
    ftVarBytes,   // bytes up to Size
    ftAutoInc,    // 32-bit integer numbered by the server
    ftBlob,       // bytes of any length
    ftMemo,       // code-page text of any length
    ftFixedChar,  // code-page text padded to Size bytes
    ftWideString, // UTF-16 text; Size is the maximum length in characters
    ftLargeint,   // 64-bit integer
    ftDataSet,    // nested rows; the field's descriptor lists the nested fields
};

// The last valid TFieldType value (for range checks of decoded values).
inline constexpr TFieldType ftLastFieldType = TFieldType::ftDataSet;

// The state of a row against the rows the provider served.
enum class TUpdateStatus : std::uint8_t { usUnmodified = 0, usModified, usInserted, usDeleted };

// The change the resolver makes for one row of a delta.
enum class TUpdateKind : std::uint8_t { ukModify = 0, ukInsert, ukDelete };

// What the client does with a row the resolver refused.
enum class TReconcileAction : std::uint8_t {
    raSkip = 0,
    raAbort,
    raMerge,
    raCorrect,
    raCancel,
    raRefresh
};

// A small set of flags over an enumeration whose values are single bits.
template <typename E> class TFlagSet {
public:
    using Bits = std::underlying_type_t<E>;

    constexpr TFlagSet() noexcept = default;
    constexpr TFlagSet(E flag) noexcept : bits_(static_cast<Bits>(flag)) {}
    static constexpr TFlagSet FromBits(Bits bits) noexcept {
        TFlagSet s;
        s.bits_ = bits;
        return s;
    }

    constexpr bool Contains(E flag) const noexcept {
        return (bits_ & static_cast<Bits>(flag)) != 0;
    }
    constexpr TFlagSet& Include(E flag) noexcept {
        bits_ = static_cast<Bits>(bits_ | static_cast<Bits>(flag));
        return *this;
    }
    constexpr TFlagSet& Exclude(E flag) noexcept {
        bits_ = static_cast<Bits>(bits_ & ~static_cast<Bits>(flag));
        return *this;
    }
    constexpr bool Empty() const noexcept { return bits_ == 0; }
    constexpr Bits ToBits() const noexcept { return bits_; }

    friend constexpr TFlagSet operator|(TFlagSet a, TFlagSet b) noexcept {
        return FromBits(static_cast<Bits>(a.bits_ | b.bits_));
    }
    friend constexpr bool operator==(TFlagSet a, TFlagSet b) noexcept = default;

private:
    Bits bits_ = 0;
};

// How a field behaves in the client dataset.
enum class TFieldAttribute : std::uint8_t {
    faHiddenCol = 0x01, // not shown
    faReadonly = 0x02,  // not editable
    faRequired = 0x04,  // may not be left empty
    faLink = 0x08,      // links a nested dataset to its master
    faFixed = 0x10,     // fixed-length value (ftFixedChar, ftBytes)
};
using TFieldAttributes = TFlagSet<TFieldAttribute>;

inline constexpr TFieldAttributes operator|(TFieldAttribute a, TFieldAttribute b) noexcept {
    return TFieldAttributes(a) | TFieldAttributes(b);
}

// How the resolver uses a field when it writes a delta back.
enum class TProviderFlag : std::uint8_t {
    pfInUpdate = 0x01, // written by inserts and modifies
    pfInWhere = 0x02,  // compared when locating the row to modify or delete
    pfInKey = 0x04,    // part of the row's key
    pfHidden = 0x08,   // travels to the client but is not shown
};
using TProviderFlags = TFlagSet<TProviderFlag>;

inline constexpr TProviderFlags operator|(TProviderFlag a, TProviderFlag b) noexcept {
    return TProviderFlags(a) | TProviderFlags(b);
}

// "ftString", "ftDataSet", ... ("ftUnknown" for a value out of range).
const char* FieldTypeName(TFieldType type) noexcept;

} // namespace kv

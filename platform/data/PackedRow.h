#pragma once
// The compact form in which a client dataset keeps the rows it fetched: one
// tag byte per value and the smallest payload that gives the same variant back.
//
//   0 Empty, 1 Null, 2 False, 3 True                      -
//   4 Integer, 7 Int64, 10 Currency (scaled)              zigzag variable-length integer
//   5 Double holding a whole number of the Integer range  zigzag variable-length integer
//   6 Double, 9 Date                                      the IEEE value, 8 bytes
//   0x80 + n  String of n < 128 bytes                     the bytes
//   8 String                                              length (variable-length), the bytes
//   11 any other value                                    length, its VariantCodec encoding
//
// Rows are written once into a TPackedRows arena (never moved or freed before it)
// and read back one value at a time or whole; the reader trusts the bytes, which
// only ever come from the writers here (Add from variants, TPackedRowBuilder from
// values a decoder has checked).
#include "platform/rtl/Variants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

namespace packed {

enum Tag : std::uint8_t {
    tagEmpty = 0,
    tagNull = 1,
    tagFalse = 2,
    tagTrue = 3,
    tagInteger = 4,
    tagWholeDouble = 5,
    tagDouble = 6,
    tagInt64 = 7,
    tagString = 8,
    tagDate = 9,
    tagCurrency = 10,
    tagOther = 11,
    tagShortString = 0x80, // + length
};

inline constexpr std::size_t kShortString = 0x80;
// The most bytes a variable-length 64-bit integer takes.
inline constexpr std::size_t kMaxVarint = 10;

inline std::uint64_t ZigZag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

inline char* PutVarint(char* p, std::uint64_t u) {
    while (u >= 0x80) {
        *p++ = static_cast<char>((u & 0x7F) | 0x80);
        u >>= 7;
    }
    *p++ = static_cast<char>(u);
    return p;
}

// A double that a zigzag integer gives back exactly (not -0, not NaN).
inline bool IsWholeDouble(double d) {
    return d >= std::numeric_limits<std::int32_t>::min() &&
           d <= std::numeric_limits<std::int32_t>::max() && d == std::trunc(d) &&
           !(d == 0 && std::signbit(d));
}

} // namespace packed

class TPackedRows {
public:
    TPackedRows() = default;
    TPackedRows(const TPackedRows&) = delete;
    TPackedRows& operator=(const TPackedRows&) = delete;

    // The packed form of `values`, kept until the arena goes. EVariantError for a
    // value that cannot be packed (a dispatch reference).
    std::string_view Add(const std::vector<Variant>& values);
    // A row already in the packed form (a TPackedRowBuilder's), copied in.
    std::string_view Add(std::string_view packedRow);
    // Bytes the arena holds.
    std::size_t Capacity() const { return capacity_; }

private:
    char* Room(std::size_t size);

    std::vector<std::unique_ptr<char[]>> chunks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t capacity_ = 0;
};

// One packed row written value by value, by a decoder that has checked each value:
// the same bytes Add gives for the same variants. Clear, the values in column
// order, then TPackedRows::Add(Bytes()).
class TPackedRowBuilder {
public:
    void Clear() { size_ = 0; }
    std::string_view Bytes() const { return std::string_view(buf_.data(), size_); }

    void Empty() { Tag(packed::tagEmpty); }
    void Null() { Tag(packed::tagNull); }
    void Boolean(bool b) { Tag(b ? packed::tagTrue : packed::tagFalse); }
    void Integer(std::int32_t v) { Whole(packed::tagInteger, v); }
    void Int64(std::int64_t v) { Whole(packed::tagInt64, v); }
    void Currency(std::int64_t scaled) { Whole(packed::tagCurrency, scaled); }
    void Double(double d) {
        if (packed::IsWholeDouble(d))
            Whole(packed::tagWholeDouble, static_cast<std::int64_t>(d));
        else
            Real(packed::tagDouble, d);
    }
    void Date(double d) { Real(packed::tagDate, d); }
    void String(const char* s, std::size_t n) {
        char* p = Room(1 + packed::kMaxVarint + n);
        if (n < packed::kShortString) {
            *p++ = static_cast<char>(packed::tagShortString + n);
        } else {
            *p = static_cast<char>(packed::tagString);
            p = packed::PutVarint(p + 1, n);
        }
        std::memcpy(p, s, n);
        size_ = static_cast<std::size_t>(p + n - buf_.data());
    }
    // A value of any other type, as its VariantCodec encoding.
    void Other(std::string_view encoded) {
        char* p = Room(1 + packed::kMaxVarint + encoded.size());
        *p = static_cast<char>(packed::tagOther);
        p = packed::PutVarint(p + 1, encoded.size());
        std::memcpy(p, encoded.data(), encoded.size());
        size_ = static_cast<std::size_t>(p + encoded.size() - buf_.data());
    }

private:
    char* Room(std::size_t n) {
        if (buf_.size() - size_ < n)
            buf_.resize(std::max(2 * buf_.size(), size_ + n));
        return buf_.data() + size_;
    }
    void Tag(packed::Tag tag) {
        *Room(1) = static_cast<char>(tag);
        ++size_;
    }
    void Whole(packed::Tag tag, std::int64_t v) {
        char* p = Room(1 + packed::kMaxVarint);
        *p = static_cast<char>(tag);
        size_ = static_cast<std::size_t>(packed::PutVarint(p + 1, packed::ZigZag(v)) - buf_.data());
    }
    void Real(packed::Tag tag, double d) {
        char* p = Room(9);
        *p = static_cast<char>(tag);
        std::memcpy(p + 1, &d, sizeof d);
        size_ += 9;
    }

    std::string buf_;
    std::size_t size_ = 0;
};

// Value `index` of a packed row.
Variant UnpackValue(std::string_view packed, std::size_t index);
// Every value of a packed row, appended to `out`.
void UnpackValues(std::string_view packed, std::vector<Variant>& out);
// Where each value of a packed row starts (for reading many of its values).
void PackedOffsets(std::string_view packed, std::vector<std::uint32_t>& out);
// The value that starts at `offset` (one of PackedOffsets).
Variant UnpackValueAt(std::string_view packed, std::uint32_t offset);

} // namespace kv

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
//   12 Integer, 13 Int64, 14 Currency (scaled)            the value, 4 or 8 bytes
//
// A writer may give a number in its fixed-width form (6, 9, 12-14) rather than
// the smallest: rows copied from a packet's column block are, to keep that copy
// plain.
//
// Rows are written once into a TPackedRows arena (never moved or freed before it)
// and read back one value at a time or whole; the reader trusts the bytes, which
// only ever come from the writers here (Add from variants, TPackedRowBuilder from
// values a decoder has checked).
#include "platform/rtl/Variants.h"

#include <bit>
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
    tagFixedInteger = 12,
    tagFixedInt64 = 13,
    tagFixedCurrency = 14,
    tagShortString = 0x80, // + length
};

inline constexpr std::size_t kShortString = 0x80;
// The most bytes a variable-length 64-bit integer takes.
inline constexpr std::size_t kMaxVarint = 10;

inline std::uint64_t ZigZag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

inline std::int64_t UnZigZag(std::uint64_t u) {
    return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
}

// Reads a variable-length integer at `p` and steps past it.
inline std::uint64_t GetVarint(const char*& p) {
    std::uint64_t u = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<std::uint8_t>(*p++);
        u |= std::uint64_t{b & 0x7Fu} << shift;
        if (b < 0x80)
            return u;
    }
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

// A variable-length integer below 2^35, laid out in the low bytes of a word
// (little-endian); returns how many of its bytes it takes. No branches: the
// lengths of a column's values vary from row to row.
inline std::size_t VarintWord(std::uint64_t u, std::uint64_t& word) {
    const std::size_t len =
        1 + std::size_t{u >= (std::uint64_t{1} << 7)} + std::size_t{u >= (std::uint64_t{1} << 14)} +
        std::size_t{u >= (std::uint64_t{1} << 21)} + std::size_t{u >= (std::uint64_t{1} << 28)};
    const std::uint64_t bytes = (u & 0x7F) | ((u << 1) & 0x7F00) | ((u << 2) & 0x7F0000) |
                                ((u << 3) & 0x7F000000) | ((u << 4) & 0x7F00000000);
    const std::uint64_t more = 0x8080808080 & ((std::uint64_t{1} << (8 * (len - 1))) - 1);
    word = bytes | more;
    return len;
}

// Whether `d` is a whole double of the Integer range as IsWholeDouble says, with
// that integer in `whole`; without branches on the value.
inline bool WholeDouble(double d, std::int32_t& whole) {
    // Both bounds are tested (`&` on their int values, not `&&`) so that no branch depends
    // on the value.
    const bool inRange = static_cast<int>(d >= std::numeric_limits<std::int32_t>::min()) &
                         static_cast<int>(d <= std::numeric_limits<std::int32_t>::max());
    whole = static_cast<std::int32_t>(inRange ? d : 0.0);
    return (d == static_cast<double>(whole)) & !((whole == 0) & std::signbit(d));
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
    // A row written in place by a decoder that has checked its values: room for at
    // most `most` bytes (and packed::kSlack more may be written), then Commit with
    // where the row ended. Nothing else may be added in between.
    char* RowRoom(std::size_t most);
    // Makes room for `bytes` more in one piece, for a writer that knows how many
    // rows it is about to add and how large they are.
    void Reserve(std::size_t bytes);
    std::string_view Commit(const char* start, const char* end);
    // Bytes the arena holds.
    std::size_t Capacity() const { return capacity_; }

private:
    char* Room(std::size_t size);
    void NewChunk(std::size_t size);
    std::string_view AddInTwoPasses(const std::vector<Variant>& values);

    std::vector<std::unique_ptr<char[]>> chunks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t capacity_ = 0;
    // The most bytes of texts a row added from variants held so far.
    std::size_t textBytes_ = 0;
};

// Writing packed values: each Put writes one value at `p` and returns where the
// next goes. A number, Boolean, Empty or Null takes at most kMaxPlain bytes; every
// Put may write up to eight bytes past its value.
namespace packed {

inline constexpr std::size_t kMaxPlain = 1 + kMaxVarint;
inline constexpr std::size_t kSlack = 8;

inline char* PutTag(char* p, Tag tag) {
    *p = static_cast<char>(tag);
    return p + 1;
}
inline char* PutWhole(char* p, Tag tag, std::int64_t v) {
    *p = static_cast<char>(tag);
    return PutVarint(p + 1, ZigZag(v));
}
inline char* PutInteger(char* p, std::int32_t v) {
    std::uint64_t word;
    const std::size_t len = VarintWord(ZigZag(v), word);
    *p = static_cast<char>(tagInteger);
    std::memcpy(p + 1, &word, sizeof word);
    return p + 1 + len;
}
inline char* PutReal(char* p, Tag tag, double d) {
    *p = static_cast<char>(tag);
    std::memcpy(p + 1, &d, sizeof d);
    return p + 9;
}
// A whole double as its integer, any other as its eight bytes.
inline char* PutDouble(char* p, double d) {
    std::int32_t whole;
    const bool isWhole = WholeDouble(d, whole);
    std::uint64_t word;
    const std::size_t len = VarintWord(ZigZag(whole), word);
    const std::uint64_t payload = isWhole ? word : std::bit_cast<std::uint64_t>(d);
    *p = static_cast<char>(isWhole ? tagWholeDouble : tagDouble);
    std::memcpy(p + 1, &payload, sizeof payload);
    return p + 1 + (isWhole ? len : 8);
}
// A text, or (tagOther) the VariantCodec encoding of a value of another type: at
// most kMaxPlain bytes and its own.
inline char* PutBytes(char* p, Tag tag, std::string_view bytes) {
    if (tag == tagString && bytes.size() < kShortString) {
        *p++ = static_cast<char>(tagShortString + bytes.size());
    } else {
        *p = static_cast<char>(tag);
        p = PutVarint(p + 1, bytes.size());
    }
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    return p + bytes.size();
}

} // namespace packed

// One packed row written value by value, by a decoder that has checked each value;
// it reads back as the same variants Add would have packed. Clear, then for every
// few values Room for the most bytes they take, the Puts, Done where they ended;
// then TPackedRows::Add(Bytes()).
class TPackedRowBuilder {
public:
    void Clear() { size_ = 0; }
    std::string_view Bytes() const { return std::string_view(buf_.data(), size_); }

    // Where the next `n` bytes go (and packed::kSlack more may be written).
    char* Room(std::size_t n) {
        if (buf_.size() - size_ < n + packed::kSlack)
            Grow(n + packed::kSlack);
        return buf_.data() + size_;
    }
    // The bytes up to `p` are written.
    void Done(const char* p) { size_ = static_cast<std::size_t>(p - buf_.data()); }

private:
    void Grow(std::size_t n);

    std::string buf_;
    std::size_t size_ = 0;
};

// Where the value of a packed row that starts at `p` ends.
const char* SkipPackedValue(const char* p);
// Value `index` of a packed row.
Variant UnpackValue(std::string_view packed, std::size_t index);
// Every value of a packed row, appended to `out`.
void UnpackValues(std::string_view packed, std::vector<Variant>& out);
// Where each value of a packed row starts (for reading many of its values).
void PackedOffsets(std::string_view packed, std::vector<std::uint32_t>& out);
// The value that starts at `offset` (one of PackedOffsets).
Variant UnpackValueAt(std::string_view packed, std::uint32_t offset);
// When a packed row holds exactly n values, each a number of a fixed width (not a
// Single), a Date, Boolean or Null:
// their variant types and payloads (the eight bytes a variant keeps), and true;
// else false.
bool UnpackPlainValues(std::string_view packed, std::size_t n, TVarType* types,
                       std::uint64_t* bits);

} // namespace kv

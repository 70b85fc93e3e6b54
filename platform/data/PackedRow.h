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
// only ever come from the writer.
#include "platform/rtl/Variants.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kv {

class TPackedRows {
public:
    TPackedRows() = default;
    TPackedRows(const TPackedRows&) = delete;
    TPackedRows& operator=(const TPackedRows&) = delete;

    // The packed form of `values`, kept until the arena goes. EVariantError for a
    // value that cannot be packed (a dispatch reference).
    std::string_view Add(const std::vector<Variant>& values);
    // Bytes the arena holds.
    std::size_t Capacity() const { return capacity_; }

private:
    char* Room(std::size_t size);

    std::vector<std::unique_ptr<char[]>> chunks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t capacity_ = 0;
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

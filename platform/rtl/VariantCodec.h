#pragma once
// A compact binary form of variants, for the socket connection and data packets.
//
// Little-endian, fixed widths. A value is a tag byte followed by its payload:
//   0 Empty, 1 Null                        -
//   2 Smallint i16, 3 Integer i32, 16 ShortInt i8, 17 Byte u8, 18 Word u16,
//   19 LongWord u32, 20 Int64 i64          the integer
//   4 Single f32, 5 Double f64, 7 Date f64 the IEEE value
//   6 Currency i64                         the scaled value
//   11 Boolean u8                          0 or 1
//   0x40 String                            u32 byte count, the bytes
//   8 OleStr                               u32 unit count, the UTF-16 units
//   0x80 Array                             u16 element type, u8 dimension count (1 or 2),
//                                          i32 low and i32 high bound per dimension, then
//                                          every element as a value, first index fastest
// Arrays nest up to 64 levels. A by-reference variant is written as its value.
#include "platform/rtl/Variants.h"

#include <string>
#include <string_view>

namespace kv {

// The encoding of v. EVariantError for a dispatch reference (it cannot travel),
// for arrays nested deeper than 64 levels and for texts over 4 GB.
std::string EncodeVariant(const Variant& v);
// Appends the encoding of v to out (out keeps its contents when this raises).
void EncodeVariant(const Variant& v, std::string& out);

// The variant of an encoding that fills `data` exactly. Truncated or malformed
// input (unknown tag, counts beyond the data, bad bounds, too deep, bytes left
// over) raises EVariantError; memory use stays proportional to the input size:
// a value that would take more than DecodedBytesPerByte bytes per input byte
// (plus DecodedBytesSlack), as an array of many Nulls would, one byte each in
// and a variant each decoded, raises EVariantError too.
inline constexpr std::size_t DecodedBytesPerByte = 32;
inline constexpr std::size_t DecodedBytesSlack = 16 * 1024;
Variant DecodeVariant(std::string_view data);

} // namespace kv

#pragma once
// The column block: the rows of one level of a data packet written column by
// column, for levels whose columns each hold values of one fixed-width type (or
// Null). The byte form carries it, in a packet of format PacketFormatColumns, as a
// String in the place of the level's rows array (see DataPacket.h):
//
//   block     = u32 rowCount, kind_0 .. kind_n-1, tile ...   (n: the level's fields)
//   kind      u8, the variant type of column i's values: Smallint, Integer,
//             Double, Currency, Date, Boolean, ShortInt, Byte, Word, LongWord
//             or Int64
//   tile      the next kTileRows rows (the last tile: those left), column by
//             column: u64 null bits (bit j set when the tile's row j is Null),
//             then the column's payloads of the kind's width, little-endian, as
//             the variant codec writes them (0 for a Null; a Boolean is 0 or 1)
//
// A tile is small enough to stay in the cache while its rows are read or
// written, which both sides do row by row. The size of a block follows from its
// row count and kinds; it is checked once, whole.
//
// A block's rows are rows as a provider serves them: unmodified, without id,
// originals, error or nested rows. Its columns together are at least
// kMinBlockRowWidth bytes wide, so the rows a block gives stay in proportion to
// its size. The encoder writes a block for kMinBlockRows rows and more, of
// columns wide enough that a row read as variants (DecodedRowSize) takes at most
// DecodedBytesPerByte bytes for each byte of its columns' payloads: a decoder
// charges that much per row against its budget (VariantCodec.h), and narrower
// rows travel as row arrays.
#include "platform/data/DataPacket.h"
#include "platform/data/PackedRow.h"
#include "platform/rtl/ByteSink.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace kv::packetcolumns {

inline constexpr std::size_t kMinBlockRows = 8;
inline constexpr std::size_t kMinBlockRowWidth = 8;
inline constexpr std::size_t kTileRows = 64;

// The payload width of a type a column may hold, as the variant codec writes it:
// 1, 2, 4 or 8 bytes; 0 for Empty, Null and the types of no fixed width (Single
// included, which a packet keeps as a double).
constexpr std::size_t KindWidth(TVarType kind) {
    switch (kind) {
    case varShortInt:
    case varByte:
    case varBoolean:
        return 1;
    case varSmallint:
    case varWord:
        return 2;
    case varInteger:
    case varLongWord:
        return 4;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
        return 8;
    default:
        return 0;
    }
}

// The bytes a row of `columns` values takes read as variants: the packet row and
// its values.
constexpr std::size_t DecodedRowSize(std::size_t columns) {
    return sizeof(TPacketRow) + columns * sizeof(Variant);
}

// --- Writing ---
// The rows come as packet rows, or as rows read packed (each row's packed values,
// as a packet's PackedPlainRows holds them).

// The kind of each column when rows of n values suit a block, else none.
std::vector<TVarType> BlockKinds(const TPacketRows& rows, std::size_t n);
std::vector<TVarType> BlockKinds(const std::vector<std::string_view>& rows, std::size_t n);
// The bytes of the block of `rows` rows of these kinds.
std::size_t BlockSize(const std::vector<TVarType>& kinds, std::size_t rows);
// Writes the block, BlockSize bytes, to `sink`, a tile at a time; false when a
// row turns out not to suit it (what was written is then of no use).
bool WriteBlock(TByteSink& sink, const TPacketRows& rows, const std::vector<TVarType>& kinds);
bool WriteBlock(TByteSink& sink, const std::vector<std::string_view>& rows,
                const std::vector<TVarType>& kinds);

// --- Reading ---

// A block checked whole on construction (EDatabaseError "Malformed data packet:
// ..." for a damaged one), then read into rows, which raises no more.
class TColumnBlock {
public:
    TColumnBlock(std::string_view bytes, std::size_t columns);

    std::size_t Rows() const { return rows_; }
    // Fills Rows() rows with their values as variants.
    void ToVariants(TPacketRows& rows) const;
    // Fills Rows() rows with their values packed into `arena`.
    void ToPacked(TPackedRows& arena, TPacketRows& rows) const;
    // Appends Rows() rows' values packed into `arena`, one view per row, to `rows`.
    void ToPacked(TPackedRows& arena, std::vector<std::string_view>& rows) const;

private:
    template <class Visit> void EachTile(Visit&& visit) const;
    void CheckBooleans() const;
    // The bytes of the block's rows packed, read from the null bits alone.
    std::size_t PackedSize() const;
    const char* BlockEnd() const { return end_; }

    std::size_t rows_ = 0;
    std::vector<TVarType> kinds_;
    const char* tiles_ = nullptr;
    const char* end_ = nullptr;
};

} // namespace kv::packetcolumns

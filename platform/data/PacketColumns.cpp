#include "platform/data/PacketColumns.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VariantCodec.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kv::packetcolumns {

using detail::VariantAccess;

namespace {

static_assert(std::endian::native == std::endian::little, "little-endian hosts only");

[[noreturn]] void Malformed(const std::string& why) {
    throw EDatabaseError("Malformed data packet: " + why);
}

constexpr bool IsSigned(TVarType kind) {
    return kind == varShortInt || kind == varSmallint || kind == varInteger;
}

// Where each column of a tile starts (at its null bits), and the tile's size. Every
// tile of a block but the last has kTileRows rows, so the layout is worked out
// again only when the count changes.
class TileLayout {
public:
    explicit TileLayout(const std::vector<TVarType>& kinds)
        : kinds_(kinds), offsets_(kinds.size()) {}

    // Lays out a tile of `count` rows; returns its size.
    std::size_t For(std::size_t count) {
        if (count != count_) {
            count_ = count;
            size_ = 0;
            for (std::size_t c = 0; c < kinds_.size(); ++c) {
                offsets_[c] = size_;
                size_ += 8 + count * KindWidth(kinds_[c]);
            }
        }
        return size_;
    }
    const std::vector<std::size_t>& Offsets() const { return offsets_; }

private:
    const std::vector<TVarType>& kinds_;
    std::vector<std::size_t> offsets_;
    std::size_t count_ = 0;
    std::size_t size_ = 0;
};

// Asks for the cache lines of `size` bytes from `p` ahead of reading them.
void PrefetchRange(const void* p, std::size_t size) {
    const auto first = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{63};
    const auto end = reinterpret_cast<std::uintptr_t>(p) + size;
    for (std::uintptr_t line = first; line < end; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// A row as a provider serves it, with one value per column.
bool Suits(const TPacketRow& row, std::size_t n) {
    return row.Status == TUpdateStatus::usUnmodified && row.RowId == 0 &&
           (row.IsPacked || row.Values.size() == n) && row.OldValues.empty() &&
           row.Changed.empty() && !row.Error && row.Nested.empty();
}

// The rows a block is written from, row by row: their values as variants, or
// packed; a row that does not suit a block gives neither.
struct PacketRowSource {
    const TPacketRows& rows;

    std::size_t size() const { return rows.size(); }
    const Variant* Variants(std::size_t i, std::size_t n) const {
        const TPacketRow& row = rows[i];
        return !row.IsPacked && Suits(row, n) ? row.Values.data() : nullptr;
    }
    bool Packed(std::size_t i, std::size_t n, std::string_view& packedRow) const {
        const TPacketRow& row = rows[i];
        if (!row.IsPacked || !Suits(row, n))
            return false;
        packedRow = row.Packed;
        return true;
    }
    // Asks for row i's packed values (when it has them) ahead of reading them.
    void Prefetch(std::size_t i) const {
        if (i < rows.size() && rows[i].IsPacked)
            PrefetchRange(rows[i].Packed.data(), rows[i].Packed.size());
    }
};

struct PackedRowSource {
    const std::vector<std::string_view>& rows;

    std::size_t size() const { return rows.size(); }
    const Variant* Variants(std::size_t, std::size_t) const { return nullptr; }
    bool Packed(std::size_t i, std::size_t, std::string_view& packedRow) const {
        packedRow = rows[i];
        return true;
    }
    void Prefetch(std::size_t i) const {
        if (i < rows.size())
            PrefetchRange(rows[i].data(), rows[i].size());
    }
};

// The types and payloads of a row's n values, read from its variants or its packed
// form; false when it does not suit a block.
template <class Source>
bool RowCells(const Source& source, std::size_t i, std::size_t n, TVarType* types,
              std::uint64_t* bits) {
    if (const Variant* v = source.Variants(i, n)) {
        for (std::size_t c = 0; c < n; ++c) {
            types[c] = v[c].VarType();
            bits[c] = VariantAccess::RawBits(v[c]);
        }
        return true;
    }
    std::string_view packedRow;
    return source.Packed(i, n, packedRow) && UnpackPlainValues(packedRow, n, types, bits);
}

// The kind of a column is the type of its first value that is not Null: Byte for
// a column of Nulls only.
template <class Source> std::vector<TVarType> KindsOf(const Source& source, std::size_t n) {
    if (n == 0 || source.size() < kMinBlockRows)
        return {};
    std::vector<TVarType> kinds(n, varNull);
    std::vector<TVarType> types(n);
    std::vector<std::uint64_t> bits(n);
    std::size_t undecided = n;
    for (std::size_t r = 0; r < source.size() && undecided > 0; ++r) {
        if (!RowCells(source, r, n, types.data(), bits.data()))
            return {};
        for (std::size_t c = 0; c < n; ++c)
            if (kinds[c] == varNull && types[c] != varNull) {
                kinds[c] = types[c];
                --undecided;
            }
    }
    std::size_t width = 0;
    for (TVarType& kind : kinds) {
        if (kind == varNull)
            kind = varByte;
        if (KindWidth(kind) == 0)
            return {};
        width += KindWidth(kind);
    }
    if (width < kMinBlockRowWidth || DecodedRowSize(n) > DecodedBytesPerByte * width)
        return {};
    return kinds;
}

} // namespace

std::vector<TVarType> BlockKinds(const TPacketRows& rows, std::size_t n) {
    return KindsOf(PacketRowSource{rows}, n);
}

std::vector<TVarType> BlockKinds(const std::vector<std::string_view>& rows, std::size_t n) {
    return KindsOf(PackedRowSource{rows}, n);
}

std::size_t BlockSize(const std::vector<TVarType>& kinds, std::size_t rows) {
    std::size_t width = 0;
    for (TVarType kind : kinds)
        width += KindWidth(kind);
    const std::size_t tiles = (rows + kTileRows - 1) / kTileRows;
    return 4 + kinds.size() + tiles * 8 * kinds.size() + rows * width;
}

namespace {

// How the values of a column of a kind go into packed rows: numbers and dates as
// their tag and payload (the fixed-width forms), Booleans as a tag, the other
// kinds in their codec form (tagOther, its length, the type, the payload).
struct PackedColumn {
    enum Mode : std::uint8_t { Fixed, Boolean, Other };
    Mode mode = Other;
    packed::Tag tag = packed::tagOther;

    // The packed bytes of a value of the column that is not Null.
    std::size_t Size(std::size_t width) const {
        return mode == Fixed ? 1 + width : mode == Boolean ? 1 : 3 + width;
    }
    // Where the payload starts in those bytes.
    std::size_t PayloadAt() const { return mode == Fixed ? 1 : mode == Boolean ? 0 : 3; }
};

PackedColumn PackedColumnOf(TVarType kind) {
    using namespace packed;
    switch (kind) {
    case varInteger:
        return {PackedColumn::Fixed, tagFixedInteger};
    case varDouble:
        return {PackedColumn::Fixed, tagDouble};
    case varDate:
        return {PackedColumn::Fixed, tagDate};
    case varInt64:
        return {PackedColumn::Fixed, tagFixedInt64};
    case varCurrency:
        return {PackedColumn::Fixed, tagFixedCurrency};
    case varBoolean:
        return {PackedColumn::Boolean, tagFalse};
    default:
        return {};
    }
}

// Calls f with the payload width as a constant: 1, 2, 4 or 8.
template <class F> void WithWidth(std::size_t width, F&& f) {
    switch (width) {
    case 1:
        return f(std::integral_constant<std::size_t, 1>{});
    case 2:
        return f(std::integral_constant<std::size_t, 2>{});
    case 4:
        return f(std::integral_constant<std::size_t, 4>{});
    default:
        return f(std::integral_constant<std::size_t, 8>{});
    }
}

// Where a tile's columns go while its rows are written row by row.
struct TileColumns {
    std::vector<char*> values;        // the first value of each column
    std::vector<std::size_t> widths;  // each column's payload width
    std::vector<std::uint64_t> nulls; // each column's null bits so far
};

// Row j's values into the tile's columns: false when one is neither of its
// column's kind nor Null. `cell(c)` gives column c's type and payload. Each value
// is stored as eight bytes at its place, row j's of its column: what runs over is
// overwritten by the column's next value, the next column's null bits (stored
// when the tile is done) or lies in the eight bytes the sink keeps beyond the tile.
template <class Cell>
bool PutRow(TileColumns& t, const std::vector<TVarType>& kinds, std::size_t j, Cell&& cell) {
    bool ok = true;
    char* const* values = t.values.data();
    const std::size_t* widths = t.widths.data();
    std::uint64_t* nulls = t.nulls.data();
    const TVarType* kind = kinds.data();
    for (std::size_t c = 0, n = kinds.size(); c < n; ++c) {
        const auto [type, bits] = cell(c);
        const bool isNull = type == varNull;
        ok &= (type == kind[c]) | isNull;
        const std::uint64_t payload = isNull ? 0 : bits;
        std::memcpy(values[c] + j * widths[c], &payload, sizeof payload);
        nulls[c] |= std::uint64_t{isNull} << j;
    }
    return ok;
}

// The same for a row of variants that holds no Null, as most rows do: false when
// a value is not of its column's kind (Null included), after storing the row's
// payloads as they are (PutRow then writes the row again).
bool PutRowOfKinds(TileColumns& t, const std::vector<TVarType>& kinds, std::size_t j,
                   const Variant* v) {
    unsigned odd = 0;
    char* const* values = t.values.data();
    const std::size_t* widths = t.widths.data();
    const TVarType* kind = kinds.data();
    for (std::size_t c = 0, n = kinds.size(); c < n; ++c) {
        odd |= static_cast<unsigned>(v[c].VarType() ^ kind[c]);
        const std::uint64_t bits = VariantAccess::RawBits(v[c]);
        std::memcpy(values[c] + j * widths[c], &bits, sizeof bits);
    }
    return odd == 0;
}

// Writes one tile of a block: `count` rows from `r0`, column c's null bits at
// `tile + offsets[c]` and its values after them. Rows that all hold their values
// packed in the fixed-width forms are copied column by column; any other tile
// value by value, row by row (variants are read in the order they lie in memory).
template <class Source> class TileWriter {
public:
    TileWriter(const Source& source, const std::vector<TVarType>& kinds)
        : source_(source), kinds_(kinds),
          n_(kinds.size()), t_{std::vector<char*>(n_), std::vector<std::size_t>(n_),
                               std::vector<std::uint64_t>(n_)},
          types_(n_), bits_(n_), packedAt_(n_), how_(n_) {
        std::size_t at = 0;
        for (std::size_t c = 0; c < n_; ++c) {
            t_.widths[c] = KindWidth(kinds[c]);
            how_[c] = PackedColumnOf(kinds[c]);
            packedAt_[c] = at;
            at += how_[c].Size(t_.widths[c]);
        }
        packedWidth_ = at;
    }

    bool Write(char* tile, const std::vector<std::size_t>& offsets, std::size_t r0,
               std::size_t count) {
        if (GatherFixedPacked(r0, count)) {
            PrefetchPacked(r0 + count);
            if (FromPacked(tile, offsets, count))
                return true;
        }
        return RowByRow(tile, offsets, r0, count);
    }

private:
    // Rows packed, each as long as its values in the fixed-width forms would be.
    bool GatherFixedPacked(std::size_t r0, std::size_t count) {
        for (std::size_t j = 0; j < count; ++j) {
            std::string_view row;
            if (!source_.Packed(r0 + j, n_, row) || row.size() != packedWidth_)
                return false;
            packed_[j] = row.data();
        }
        return true;
    }

    // The packed rows of the tile from `r0` on, fetched ahead: they are read value by
    // value across the rows, an order the processor does not foresee.
    void PrefetchPacked(std::size_t r0) const {
        for (std::size_t r = r0; r < r0 + kTileRows; ++r)
            source_.Prefetch(r);
    }

    // Every value's tag (and for the codec forms its length and type) is checked
    // where the fixed-width forms put it: when all are as expected, the row is
    // laid out as they say, value after value. Nulls make a row shorter and so
    // never come this way.
    bool FromPacked(char* tile, const std::vector<std::size_t>& offsets, std::size_t count) {
        bool ok = true;
        for (std::size_t c = 0; c < n_; ++c) {
            char* const values = tile + offsets[c] + 8;
            WithWidth(t_.widths[c],
                      [&](auto width) { ok &= PackedColumnValues<width()>(values, c, count); });
            std::memset(tile + offsets[c], 0, 8);
        }
        return ok;
    }
    template <std::size_t W>
    bool PackedColumnValues(char* out, std::size_t c, std::size_t count) const {
        const std::size_t at = packedAt_[c];
        const PackedColumn how = how_[c];
        bool ok = true;
        if (how.mode == PackedColumn::Boolean) {
            for (std::size_t j = 0; j < count; ++j) {
                const auto tag = static_cast<std::uint8_t>(packed_[j][at]);
                ok &= (tag == packed::tagFalse) | (tag == packed::tagTrue);
                out[j] = static_cast<char>(tag == packed::tagTrue);
            }
            return ok;
        }
        const std::size_t payloadAt = at + how.PayloadAt();
        if (how.mode == PackedColumn::Fixed) {
            const auto tag = static_cast<char>(how.tag);
            char otherTags = 0;
            for (std::size_t j = 0; j < count; ++j) {
                const char* p = packed_[j];
                otherTags |= static_cast<char>(p[at] ^ tag);
                std::memcpy(out + j * W, p + payloadAt, W);
            }
            return otherTags == 0;
        }
        // tagOther, the length of the codec form, the type.
        const char head[3] = {static_cast<char>(packed::tagOther), static_cast<char>(1 + W),
                              static_cast<char>(kinds_[c])};
        for (std::size_t j = 0; j < count; ++j) {
            const char* p = packed_[j];
            ok &= std::memcmp(p + at, head, 3) == 0;
            std::memcpy(out + j * W, p + payloadAt, W);
        }
        return ok;
    }

    bool RowByRow(char* tile, const std::vector<std::size_t>& offsets, std::size_t r0,
                  std::size_t count) {
        for (std::size_t c = 0; c < n_; ++c) {
            t_.values[c] = tile + offsets[c] + 8;
            t_.nulls[c] = 0;
        }
        bool ok = true;
        for (std::size_t j = 0; j < count; ++j) {
            if (const Variant* v = source_.Variants(r0 + j, n_)) {
                if (PutRowOfKinds(t_, kinds_, j, v))
                    continue;
                ok &= PutRow(t_, kinds_, j, [v](std::size_t c) {
                    return std::pair{v[c].VarType(), VariantAccess::RawBits(v[c])};
                });
                continue;
            }
            if (!RowCells(source_, r0 + j, n_, types_.data(), bits_.data()))
                return false;
            ok &= PutRow(t_, kinds_, j, [this](std::size_t c) {
                return std::pair{types_[c], bits_[c]};
            });
        }
        for (std::size_t c = 0; c < n_; ++c)
            std::memcpy(tile + offsets[c], &t_.nulls[c], 8);
        return ok;
    }

    const Source& source_;
    const std::vector<TVarType>& kinds_;
    const std::size_t n_;
    TileColumns t_;
    std::vector<TVarType> types_;
    std::vector<std::uint64_t> bits_;
    std::vector<std::size_t> packedAt_; // where each value starts in a fixed-width packed row
    std::vector<PackedColumn> how_;
    std::size_t packedWidth_ = 0;
    const char* packed_[kTileRows] = {};
};

// Tile by tile, each in room asked for as it comes.
template <class Source>
bool WriteTiles(TByteSink& sink, const Source& source, const std::vector<TVarType>& kinds) {
    const std::size_t n = kinds.size();
    char* out = sink.Room(4 + n);
    const auto rowCount = static_cast<std::uint32_t>(source.size());
    std::memcpy(out, &rowCount, sizeof rowCount);
    for (std::size_t c = 0; c < n; ++c)
        out[4 + c] = static_cast<char>(kinds[c]);
    sink.Done(out + 4 + n);
    TileLayout layout(kinds);
    TileWriter<Source> writer(source, kinds);
    for (std::size_t r0 = 0; r0 < source.size(); r0 += kTileRows) {
        const std::size_t count = std::min(kTileRows, source.size() - r0);
        const std::size_t size = layout.For(count);
        char* tile = sink.Room(size);
        if (!writer.Write(tile, layout.Offsets(), r0, count))
            return false;
        sink.Done(tile + size);
    }
    return true;
}

} // namespace

bool WriteBlock(TByteSink& sink, const TPacketRows& rows, const std::vector<TVarType>& kinds) {
    return WriteTiles(sink, PacketRowSource{rows}, kinds);
}

bool WriteBlock(TByteSink& sink, const std::vector<std::string_view>& rows,
                const std::vector<TVarType>& kinds) {
    return WriteTiles(sink, PackedRowSource{rows}, kinds);
}

// --- Reading ---

TColumnBlock::TColumnBlock(std::string_view bytes, std::size_t columns) {
    if (bytes.size() < 4 || columns > bytes.size() - 4)
        Malformed("truncated");
    std::uint32_t rowCount;
    std::memcpy(&rowCount, bytes.data(), sizeof rowCount);
    rows_ = rowCount;
    kinds_.resize(columns);
    std::size_t width = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        kinds_[c] = static_cast<unsigned char>(bytes[4 + c]);
        if (KindWidth(kinds_[c]) == 0)
            Malformed("unknown column kind");
        width += KindWidth(kinds_[c]);
    }
    if (width < kMinBlockRowWidth)
        Malformed("a column block of rows narrower than " + std::to_string(kMinBlockRowWidth) +
                  " bytes");
    // The tiles take the rest, exactly.
    const std::size_t left = bytes.size() - 4 - columns;
    const std::size_t tiles = (rows_ + kTileRows - 1) / kTileRows;
    if (rows_ > left / width || (tiles != 0 && 8 * columns > (left - rows_ * width) / tiles))
        Malformed("truncated");
    if (left != rows_ * width + tiles * 8 * columns)
        Malformed("bytes after the column block");
    tiles_ = bytes.data() + 4 + columns;
    end_ = bytes.data() + bytes.size();
    CheckBooleans();
}

namespace {

// The payload of a value of the given width and kind, as the eight bytes a
// variant of that kind keeps.
std::uint64_t Payload(const char* at, std::size_t width, bool isSigned) {
    switch (width) {
    case 1: {
        const auto b = static_cast<std::uint8_t>(*at);
        return isSigned ? static_cast<std::uint64_t>(std::int64_t{static_cast<std::int8_t>(b)}) : b;
    }
    case 2: {
        std::uint16_t u;
        std::memcpy(&u, at, 2);
        return isSigned ? static_cast<std::uint64_t>(std::int64_t{static_cast<std::int16_t>(u)})
                        : u;
    }
    case 4: {
        std::uint32_t u;
        std::memcpy(&u, at, 4);
        return isSigned ? static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(u)})
                        : u;
    }
    default: {
        std::uint64_t u;
        std::memcpy(&u, at, 8);
        return u;
    }
    }
}

} // namespace

// Calls visit(first row, rows, values of each column, null bits of each column) for
// every tile.
template <class Visit> void TColumnBlock::EachTile(Visit&& visit) const {
    const std::size_t n = kinds_.size();
    TileLayout layout(kinds_);
    const std::vector<std::size_t>& offsets = layout.Offsets();
    std::vector<const char*> values(n);
    std::vector<std::uint64_t> nulls(n);
    const char* tile = tiles_;
    const char* const end = BlockEnd();
    for (std::size_t r0 = 0; r0 < rows_; r0 += kTileRows) {
        const std::size_t count = std::min(kTileRows, rows_ - r0);
        const std::size_t size = layout.For(count);
        // The tile is read across all its columns at once, which the processor does
        // not foresee: the next one is fetched ahead.
        const char* const next = tile + size;
        for (std::size_t at = 0; at < size && at < static_cast<std::size_t>(end - next); at += 64)
            __builtin_prefetch(next + at);
        for (std::size_t c = 0; c < n; ++c) {
            std::memcpy(&nulls[c], tile + offsets[c], 8);
            values[c] = tile + offsets[c] + 8;
        }
        visit(r0, count, values.data(), nulls.data());
        tile += size;
    }
}

namespace {

// The null bits of a tile of `count` rows that belong to its rows.
std::uint64_t InTile(std::uint64_t nulls, std::size_t count) {
    return count == kTileRows ? nulls : nulls & ((std::uint64_t{1} << count) - 1);
}

} // namespace

std::size_t TColumnBlock::PackedSize() const {
    // Every value as it packs when not Null, less what each Null saves.
    std::vector<std::size_t> saved(kinds_.size());
    std::size_t fullRow = 0;
    for (std::size_t c = 0; c < kinds_.size(); ++c) {
        const std::size_t size = PackedColumnOf(kinds_[c]).Size(KindWidth(kinds_[c]));
        fullRow += size;
        saved[c] = size - 1;
    }
    std::size_t size = rows_ * fullRow;
    TileLayout layout(kinds_);
    const std::vector<std::size_t>& offsets = layout.Offsets();
    const char* tile = tiles_;
    for (std::size_t r0 = 0; r0 < rows_; r0 += kTileRows) {
        const std::size_t count = std::min(kTileRows, rows_ - r0);
        const std::size_t tileSize = layout.For(count);
        for (std::size_t c = 0; c < kinds_.size(); ++c) {
            std::uint64_t nulls;
            std::memcpy(&nulls, tile + offsets[c], sizeof nulls);
            if (const std::uint64_t inTile = InTile(nulls, count); inTile != 0)
                size -= static_cast<std::size_t>(std::popcount(inTile)) * saved[c];
        }
        tile += tileSize;
    }
    return size;
}

void TColumnBlock::CheckBooleans() const {
    if (std::find(kinds_.begin(), kinds_.end(), varBoolean) == kinds_.end())
        return;
    EachTile([&](std::size_t, std::size_t count, const char* const* values, const std::uint64_t*) {
        for (std::size_t c = 0; c < kinds_.size(); ++c)
            if (kinds_[c] == varBoolean && std::any_of(values[c], values[c] + count, [](char b) {
                    return static_cast<unsigned char>(b) > 1;
                }))
                Malformed("bad Boolean");
    });
}

void TColumnBlock::ToVariants(TPacketRows& rows) const {
    const std::size_t n = kinds_.size();
    std::vector<std::size_t> widths(n);
    for (std::size_t c = 0; c < n; ++c)
        widths[c] = KindWidth(kinds_[c]);
    EachTile([&](std::size_t r0, std::size_t count, const char* const* values,
                 const std::uint64_t* nulls) {
        for (std::size_t j = 0; j < count; ++j) {
            std::vector<Variant>& out = rows[r0 + j].Values;
            out.resize(n);
            for (std::size_t c = 0; c < n; ++c) {
                if ((nulls[c] >> j) & 1)
                    VariantAccess::SetRaw(out[c], varNull, 0);
                else
                    VariantAccess::SetRaw(
                        out[c], kinds_[c],
                        Payload(values[c] + j * widths[c], widths[c], IsSigned(kinds_[c])));
            }
        }
    });
}

namespace {

// Where a tile's rows go while a column is written into them. Rows of a tile
// with Nulls differ in size: each row's place is kept and moved past every value
// written. Rows of a tile without Nulls are all as wide as the level's values
// packed: row j starts j strides after the first, and a column's values lie one
// stride apart.
struct RowPlaces {
    char** at;
    std::uint64_t nulls; // the column's null bits in the tile

    char* Row(std::size_t j) const { return at[j]; }
    static bool Spare() { return false; }
    bool IsNull(std::size_t j) const { return (nulls >> j) & 1; }
    void Wrote(std::size_t j, char* end) { at[j] = end; }
};
struct RowStride {
    char* first; // the column's value in the first row
    std::size_t stride;
    // Whether the eight bytes from a value's start lie in its row (the values of
    // the columns written after it take what follows).
    bool spare;

    char* Row(std::size_t j) const { return first + j * stride; }
    bool Spare() const { return spare; }
    static bool IsNull(std::size_t) { return false; }
    static void Wrote(std::size_t, char*) {}
};

// One column of a tile into the tile's packed rows: put(out, payload) writes a
// value that is not Null of `size` bytes.
template <std::size_t W, class Places, class Put>
void PackValues(std::size_t size, const char* values, std::size_t count, Places places, Put put) {
    for (std::size_t j = 0; j < count; ++j) {
        char* out = places.Row(j);
        if (places.IsNull(j)) {
            *out = static_cast<char>(packed::tagNull);
            places.Wrote(j, out + 1);
            continue;
        }
        put(out, values + j * W);
        places.Wrote(j, out + size);
    }
}

template <std::size_t W, class Places>
void PackColumn(const PackedColumn how, TVarType kind, const char* values, std::size_t count,
                Places places) {
    const std::size_t size = how.Size(W);
    switch (how.mode) {
    case PackedColumn::Boolean:
        return PackValues<W>(size, values, count, places, [](char* out, const char* payload) {
            *out = static_cast<char>(*payload != 0 ? packed::tagTrue : packed::tagFalse);
        });
    case PackedColumn::Fixed: {
        const auto tag = static_cast<char>(how.tag);
        if constexpr (W < 8)
            if (places.Spare())
                // The tag and payload as one eight-byte store.
                return PackValues<W>(
                    size, values, count, places,
                    [tag = std::uint64_t{how.tag}](char* out, const char* payload) {
                        std::uint64_t word = 0;
                        std::memcpy(&word, payload, W);
                        word = (word << 8) | tag;
                        std::memcpy(out, &word, sizeof word);
                    });
        return PackValues<W>(size, values, count, places, [tag](char* out, const char* payload) {
            out[0] = tag;
            std::memcpy(out + 1, payload, W);
        });
    }
    default: {
        const auto type = static_cast<char>(kind);
        return PackValues<W>(size, values, count, places, [type](char* out, const char* payload) {
            out[0] = static_cast<char>(packed::tagOther);
            out[1] = static_cast<char>(1 + W);
            out[2] = type;
            std::memcpy(out + 3, payload, W);
        });
    }
    }
}

// The arena's bytes from `from` on, for `size` bytes, asked for ahead of writing
// them: the rows go to memory that is seldom in the cache, and the columns are
// written across the rows, an order the processor does not foresee.
void PrefetchForWriting(const char* from, std::size_t size) {
    for (std::size_t at = 0; at < size; at += 64)
        __builtin_prefetch(from + at, 1);
}

} // namespace

// Tile by tile: the size of each row from the null bits, the rows' places in the
// arena, then the values column by column into them. While a tile is written, the
// arena's bytes for the next one (about as large) are fetched.
void TColumnBlock::ToPacked(TPackedRows& arena, std::vector<std::string_view>& rows) const {
    const std::size_t n = kinds_.size();
    std::vector<std::size_t> widths(n);
    std::vector<PackedColumn> how(n);
    std::vector<std::size_t> columnAt(n); // where each value starts in a row without Nulls
    std::size_t fullRow = 0;
    for (std::size_t c = 0; c < n; ++c) {
        widths[c] = KindWidth(kinds_[c]);
        how[c] = PackedColumnOf(kinds_[c]);
        columnAt[c] = fullRow;
        fullRow += how[c].Size(widths[c]);
    }
    arena.Reserve(PackedSize() + packed::kSlack);
    rows.reserve(rows.size() + rows_);
    EachTile(
        [&](std::size_t, std::size_t count, const char* const* values, const std::uint64_t* nulls) {
            std::size_t sizes[kTileRows];
            std::fill_n(sizes, count, fullRow);
            bool hasNulls = false;
            for (std::size_t c = 0; c < n; ++c)
                for (std::uint64_t bits = InTile(nulls[c], count); bits != 0; bits &= bits - 1) {
                    sizes[std::countr_zero(bits)] -= how[c].Size(widths[c]) - 1;
                    hasNulls = true;
                }
            std::size_t total = 0;
            for (std::size_t j = 0; j < count; ++j)
                total += sizes[j];
            char* const start = arena.RowRoom(total);
            PrefetchForWriting(start + total, total);
            char* at[kTileRows];
            char* next = start;
            for (std::size_t j = 0; j < count; ++j) {
                at[j] = next;
                rows.emplace_back(next, sizes[j]);
                next += sizes[j];
            }
            for (std::size_t c = 0; c < n; ++c)
                WithWidth(widths[c], [&](auto width) {
                    if (hasNulls)
                        PackColumn<width()>(how[c], kinds_[c], values[c], count,
                                            RowPlaces{at, InTile(nulls[c], count)});
                    else
                        PackColumn<width()>(
                            how[c], kinds_[c], values[c], count,
                            RowStride{start + columnAt[c], fullRow, columnAt[c] + 8 <= fullRow});
                });
            arena.Commit(start, next);
        });
}

void TColumnBlock::ToPacked(TPackedRows& arena, TPacketRows& rows) const {
    std::vector<std::string_view> packedRows;
    ToPacked(arena, packedRows);
    for (std::size_t r = 0; r < packedRows.size(); ++r) {
        rows[r].Packed = packedRows[r];
        rows[r].IsPacked = true;
    }
}

} // namespace kv::packetcolumns

#include "platform/data/PacketColumns.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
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

// Where each column of a tile of `count` rows starts (at its null bits); returns
// the tile's size.
std::size_t TileLayout(const std::vector<TVarType>& kinds, std::size_t count,
                       std::vector<std::size_t>& offsets) {
    offsets.resize(kinds.size());
    std::size_t at = 0;
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        offsets[c] = at;
        at += 8 + count * KindWidth(kinds[c]);
    }
    return at;
}

// A row as a provider serves it, with one value per column.
bool Suits(const TPacketRow& row, std::size_t n) {
    return row.Status == TUpdateStatus::usUnmodified && row.RowId == 0 &&
           (row.IsPacked || row.Values.size() == n) && row.OldValues.empty() &&
           row.Changed.empty() && !row.Error && row.Nested.empty();
}

// The types and payloads of a row's n values, read from its variants or its packed
// form; false when it does not suit a block.
bool RowCells(const TPacketRow& row, std::size_t n, TVarType* types, std::uint64_t* bits) {
    if (!Suits(row, n))
        return false;
    if (row.IsPacked)
        return UnpackPlainValues(row.Packed, n, types, bits);
    const Variant* v = row.Values.data();
    for (std::size_t c = 0; c < n; ++c) {
        types[c] = v[c].VarType();
        bits[c] = VariantAccess::RawBits(v[c]);
    }
    return true;
}

} // namespace

// The kind of a column is the type of its first value that is not Null: Byte for
// a column of Nulls only.
std::vector<TVarType> BlockKinds(const TPacketRows& rows, std::size_t n) {
    if (n == 0 || rows.size() < kMinBlockRows)
        return {};
    std::vector<TVarType> kinds(n, varNull);
    std::vector<TVarType> types(n);
    std::vector<std::uint64_t> bits(n);
    std::size_t undecided = n;
    for (std::size_t r = 0; r < rows.size() && undecided > 0; ++r) {
        if (!RowCells(rows[r], n, types.data(), bits.data()))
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
    if (width < kMinBlockRowWidth)
        return {};
    return kinds;
}

std::size_t BlockSize(const std::vector<TVarType>& kinds, std::size_t rows) {
    std::size_t width = 0;
    for (TVarType kind : kinds)
        width += KindWidth(kind);
    const std::size_t tiles = (rows + kTileRows - 1) / kTileRows;
    return 4 + kinds.size() + tiles * 8 * kinds.size() + rows * width;
}

namespace {

// Where a tile's columns go while its rows are written row by row.
struct TileColumns {
    std::vector<char*> values;        // the next value of each column
    std::vector<std::size_t> widths;  // each column's payload width
    std::vector<std::uint64_t> nulls; // each column's null bits so far
};

// One row's values into the tile's columns: false when one is neither of its
// column's kind nor Null. `cell(c)` gives column c's type and payload. Each value
// is stored as eight bytes and its column moved by its width: what runs over is
// overwritten by the column's next value, the next column's null bits (stored
// when the tile is done) or lies in the eight bytes beyond the block.
template <class Cell>
bool PutRow(TileColumns& t, const std::vector<TVarType>& kinds, std::size_t j, Cell&& cell) {
    bool ok = true;
    char** values = t.values.data();
    const std::size_t* widths = t.widths.data();
    std::uint64_t* nulls = t.nulls.data();
    const TVarType* kind = kinds.data();
    for (std::size_t c = 0, n = kinds.size(); c < n; ++c) {
        const auto [type, bits] = cell(c);
        const bool isNull = type == varNull;
        ok &= (type == kind[c]) | isNull;
        const std::uint64_t payload = isNull ? 0 : bits;
        std::memcpy(values[c], &payload, sizeof payload);
        values[c] += widths[c];
        nulls[c] |= std::uint64_t{isNull} << j;
    }
    return ok;
}

} // namespace

// Tile by tile, row by row.
bool WriteBlock(char* out, const TPacketRows& rows, const std::vector<TVarType>& kinds) {
    const std::size_t n = kinds.size();
    const auto rowCount = static_cast<std::uint32_t>(rows.size());
    std::memcpy(out, &rowCount, sizeof rowCount);
    TileColumns t{std::vector<char*>(n), std::vector<std::size_t>(n),
                  std::vector<std::uint64_t>(n)};
    for (std::size_t c = 0; c < n; ++c) {
        out[4 + c] = static_cast<char>(kinds[c]);
        t.widths[c] = KindWidth(kinds[c]);
    }
    char* tile = out + 4 + n;
    std::vector<std::size_t> offsets;
    std::vector<TVarType> types(n);
    std::vector<std::uint64_t> bits(n);
    for (std::size_t r0 = 0; r0 < rows.size(); r0 += kTileRows) {
        const std::size_t count = std::min(kTileRows, rows.size() - r0);
        const std::size_t size = TileLayout(kinds, count, offsets);
        for (std::size_t c = 0; c < n; ++c) {
            t.values[c] = tile + offsets[c] + 8;
            t.nulls[c] = 0;
        }
        bool ok = true;
        for (std::size_t j = 0; j < count; ++j) {
            const TPacketRow& row = rows[r0 + j];
            if (!row.IsPacked && Suits(row, n)) {
                const Variant* v = row.Values.data();
                ok &= PutRow(t, kinds, j, [v](std::size_t c) {
                    return std::pair{v[c].VarType(), VariantAccess::RawBits(v[c])};
                });
            } else if (RowCells(row, n, types.data(), bits.data())) {
                ok &= PutRow(t, kinds, j, [&](std::size_t c) {
                    return std::pair{types[c], bits[c]};
                });
            } else {
                return false;
            }
        }
        if (!ok)
            return false;
        for (std::size_t c = 0; c < n; ++c)
            std::memcpy(tile + offsets[c], &t.nulls[c], 8);
        tile += size;
    }
    return true;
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

// A value of a kind without a packed tag of its own: its codec form (the type,
// then the payload) after tagOther and its length.
char* PutOther(char* out, TVarType kind, const char* payload, std::size_t width) {
    out[0] = static_cast<char>(packed::tagOther);
    out[1] = static_cast<char>(1 + width);
    out[2] = static_cast<char>(kind);
    std::memcpy(out + 3, payload, width);
    return out + 3 + width;
}

// How the values of a column go into packed rows: numbers and dates as their tag
// and payload (the fixed-width forms), Booleans as a tag, the other kinds in their
// codec form.
struct PackedColumn {
    enum Mode : std::uint8_t { Fixed, Boolean, Other };
    Mode mode = Other;
    packed::Tag tag = packed::tagOther;

    // The packed bytes of a value of the column that is not Null.
    std::size_t Size(std::size_t width) const {
        return mode == Fixed ? 1 + width : mode == Boolean ? 1 : 3 + width;
    }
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

} // namespace

// Calls visit(first row, rows, values of each column, null bits of each column) for
// every tile.
template <class Visit> void TColumnBlock::EachTile(Visit&& visit) const {
    const std::size_t n = kinds_.size();
    std::vector<std::size_t> offsets;
    std::vector<const char*> values(n);
    std::vector<std::uint64_t> nulls(n);
    const char* tile = tiles_;
    const char* const end = BlockEnd();
    for (std::size_t r0 = 0; r0 < rows_; r0 += kTileRows) {
        const std::size_t count = std::min(kTileRows, rows_ - r0);
        const std::size_t size = TileLayout(kinds_, count, offsets);
        // The tile is read row by row, across all its columns at once, which the
        // processor does not foresee: the next one is fetched ahead.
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

std::size_t TColumnBlock::PackedSize() const {
    std::size_t size = 0;
    EachTile([&](std::size_t, std::size_t count, const char* const*, const std::uint64_t* nulls) {
        const std::uint64_t inTile =
            count == kTileRows ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        for (std::size_t c = 0; c < kinds_.size(); ++c) {
            const auto nullCount = static_cast<std::size_t>(std::popcount(nulls[c] & inTile));
            size += nullCount +
                    (count - nullCount) * PackedColumnOf(kinds_[c]).Size(KindWidth(kinds_[c]));
        }
    });
    return size;
}

void TColumnBlock::CheckBooleans() const {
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

void TColumnBlock::ToPacked(TPackedRows& arena, TPacketRows& rows) const {
    const std::size_t n = kinds_.size();
    std::vector<std::size_t> widths(n);
    std::vector<PackedColumn> how(n);
    for (std::size_t c = 0; c < n; ++c) {
        widths[c] = KindWidth(kinds_[c]);
        how[c] = PackedColumnOf(kinds_[c]);
    }
    const std::size_t most = n * packed::kMaxPlain;
    arena.Reserve(PackedSize() + most + packed::kSlack);
    EachTile([&](std::size_t r0, std::size_t count, const char* const* values,
                 const std::uint64_t* nulls) {
        for (std::size_t j = 0; j < count; ++j) {
            char* const start = arena.RowRoom(most);
            char* out = start;
            for (std::size_t c = 0; c < n; ++c) {
                const char* payload = values[c] + j * widths[c];
                if ((nulls[c] >> j) & 1) {
                    out = packed::PutTag(out, packed::tagNull);
                } else if (how[c].mode == PackedColumn::Fixed) {
                    // Eight bytes stored for four are within the row's slack.
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, payload, widths[c] == 8 ? 8 : 4);
                    out[0] = static_cast<char>(how[c].tag);
                    std::memcpy(out + 1, &bits, sizeof bits);
                    out += 1 + widths[c];
                } else if (how[c].mode == PackedColumn::Boolean) {
                    out = packed::PutTag(out, *payload != 0 ? packed::tagTrue : packed::tagFalse);
                } else {
                    out = PutOther(out, kinds_[c], payload, widths[c]);
                }
            }
            TPacketRow& row = rows[r0 + j];
            row.Packed = arena.Commit(start, out);
            row.IsPacked = true;
        }
    });
}

} // namespace kv::packetcolumns

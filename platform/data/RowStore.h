#pragma once
// The row store of the client dataset: its levels of columns, its rows (by id and in
// lists, nested rows under their master row), the change log with the undo history
// behind it, and the rows' way into and out of packets. Private to the platform's data
// units (DBClient.cpp) and their tests: the product reaches rows only through
// TClientDataSet, and DBClient.h names these types by forward declaration alone.
#include "platform/data/DBClient.h"
#include "platform/data/PackedRow.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

namespace detail {

// The columns of one level of rows (the top, or an ftDataSet column's rows).
struct TLevel {
    TFieldDescs fields;
    std::vector<int> dataSetColumns;               // columns of type ftDataSet, in order
    std::vector<std::unique_ptr<TLevel>> children; // one per dataSetColumns entry
    std::vector<AnsiString> extraNames;            // internal-calc values kept per row

    explicit TLevel(TFieldDescs descs) : fields(std::move(descs)) {
        for (int i = 0; i < static_cast<int>(fields.size()); ++i)
            if (fields[static_cast<std::size_t>(i)].DataType == ftDataSet) {
                dataSetColumns.push_back(i);
                children.push_back(
                    std::make_unique<TLevel>(fields[static_cast<std::size_t>(i)].Fields));
            }
    }
    int NestedIndex(int column) const {
        auto it = std::find(dataSetColumns.begin(), dataSetColumns.end(), column);
        return it == dataSetColumns.end() ? -1 : static_cast<int>(it - dataSetColumns.begin());
    }
    int ExtraSlot(const AnsiString& name) {
        for (std::size_t i = 0; i < extraNames.size(); ++i)
            if (SameText(extraNames[i], name))
                return static_cast<int>(i);
        extraNames.push_back(name);
        return static_cast<int>(extraNames.size()) - 1;
    }
};

struct TRowList;

// One row. Rows fetched from a provider keep their values packed (PackedRow.h)
// until they change; from then on, as new rows from the start, they hold them as
// variants.
struct TRow {
    std::int64_t id = 0;
    TRowList* owner = nullptr;                     // the list holding it (null: not linked)
    std::string_view packed;                       // the values as fetched, while not held
    std::vector<Variant> values;                   // the values, once held
    std::vector<Variant> extra;                    // internal-calc values
    std::vector<std::unique_ptr<TRowList>> nested; // per dataset column, made on demand
    bool held = false;
    bool deleted = false;
    // The values are lent to the delta of an apply under way (see TApplyDelta).
    bool lent = false;
};

// A new version for a row list. Versions are unique in the process, so one names one
// state of one list: a list that changed, or another list, never shows an earlier one.
std::uint64_t NextListVersion();

struct TRowList {
    const TLevel* level = nullptr;
    std::vector<TRow*> rows; // natural order, deleted rows included
    std::uint64_t version = NextListVersion();
};

// The state of a row before a change, to undo it. The values of a row that was
// not linked yet (a new row) are not kept: undoing its insert only unlinks it.
struct TUndoStep {
    TRow* row = nullptr;
    TRowList* list = nullptr;
    bool linked = false;
    std::size_t position = 0;
    bool deleted = false;
    bool held = false;
    std::string_view packed;
    std::vector<Variant> values;
    std::vector<Variant> extra;
    std::optional<TChangeEntry> entry;
};

// Rows by id, in blocks that never move: the first holds 16 rows, each next one
// as many as all before it.
class TRowsById {
public:
    TRow& Add() {
        const auto [block, slot] = Place(count_);
        if (block == blocks_.size())
            blocks_.push_back(std::make_unique<TRow[]>(BlockSize(block)));
        TRow& row = blocks_[block][slot];
        row.id = static_cast<std::int64_t>(++count_);
        return row;
    }
    TRow* Find(std::int64_t id) const {
        if (id <= 0 || static_cast<std::uint64_t>(id) > count_)
            return nullptr;
        const auto [block, slot] = Place(static_cast<std::uint64_t>(id - 1));
        return &blocks_[block][slot];
    }

private:
    static constexpr std::uint64_t kFirst = 16;
    static std::size_t BlockSize(std::size_t block) {
        return block == 0 ? kFirst : static_cast<std::size_t>(kFirst << (block - 1));
    }
    // Block b > 0 starts at row kFirst << (b - 1).
    static std::pair<std::size_t, std::size_t> Place(std::uint64_t index) {
        if (index < kFirst)
            return {0, static_cast<std::size_t>(index)};
        const int block = std::bit_width(index / kFirst);
        return {static_cast<std::size_t>(block),
                static_cast<std::size_t>(index - (kFirst << (block - 1)))};
    }

    std::vector<std::unique_ptr<TRow[]>> blocks_;
    std::uint64_t count_ = 0;
};

struct TRowStore {
    std::unique_ptr<TLevel> level;
    TRowList top;
    TRowsById rows;
    TPackedRows packedRows;
    // The arenas of packets whose packed rows the store took over as they were.
    std::vector<std::shared_ptr<const TPackedRows>> takenRows;
    TChangeLog log;
    std::vector<TUndoStep> history;
    bool logChanges = true;
    bool providerEOF = true;
    // The delta of the last apply whose answer did not arrive, with its apply id:
    // sending the same changes again sends the same id.
    std::optional<TDataPacket> unanswered;
    // Where the values of the packed row read last start, once it is read twice.
    mutable const TRow* lastRead = nullptr;
    mutable const TRow* offsetsOf = nullptr;
    mutable std::vector<std::uint32_t> offsets;

    explicit TRowStore(TFieldDescs descs) : level(std::make_unique<TLevel>(std::move(descs))) {
        top.level = level.get();
    }

    // A new row; its values come from the edit buffer when it is posted.
    TRow* NewRow() {
        TRow& row = rows.Add();
        row.held = true;
        return &row;
    }
    TRow* Find(std::int64_t id) const { return rows.Find(id); }
    static const TLevel& LevelOf(const TRow& row) { return *row.owner->level; }

    // --- Values ---
    // Column i of a row (Null past its columns).
    Variant Value(const TRow& row, std::size_t i) const {
        if (row.held)
            return i < row.values.size() ? row.values[i] : Null();
        if (&row != lastRead) {
            lastRead = &row;
            return UnpackValue(row.packed, i);
        }
        if (offsetsOf != &row) {
            PackedOffsets(row.packed, offsets);
            offsetsOf = &row;
        }
        return i < offsets.size() ? UnpackValueAt(row.packed, offsets[i]) : Null();
    }
    std::vector<Variant> Values(const TRow& row) const {
        if (row.held)
            return row.values;
        std::vector<Variant> out;
        UnpackValues(row.packed, out);
        return out;
    }
    // The row's values as variants it holds from now on.
    std::vector<Variant>& Hold(TRow& row) {
        if (!row.held) {
            row.values = Values(row);
            row.held = true;
        }
        return row.values;
    }
    bool SameValues(const TRow& row, const std::vector<Variant>& values) const {
        if (row.held)
            return row.values == values;
        return Values(row) == values;
    }
    // Keeps the values of a fetched row packed (held when they cannot be packed).
    void SetFetched(TRow& row, const std::vector<Variant>& values);

    TRowList& Nested(TRow& row, const TLevel& lvl, int k);

    // Where `row` stands in `list`, looked for from `near` on (where the caller saw it:
    // the view shows the rows of an unordered list in their order, less the deleted),
    // then before it; the size of the list when it is not there.
    static std::size_t PositionOf(const TRowList& list, const TRow* row, std::size_t near);

    // --- Changes, each undoable ---
    // `near`: where the caller saw the row (see PositionOf).
    void Snapshot(TRow* row, std::size_t near);
    static void Link(TRowList& list, TRow* row, std::size_t position);
    static void Unlink(TRow* row);
    void InsertRow(TRowList& list, TRow* row, std::size_t position);
    void ModifyRow(TRow* row, std::vector<Variant> values, std::size_t near);
    static void MarkChanged(TChangeEntry& entry, const std::vector<Variant>& values);
    // Deletes a row and, first, its nested rows.
    void DeleteRow(TRow* row, std::size_t near);
    void Undo(std::size_t to);

    // --- Changes taken back or taken as applied (not undoable) ---
    // Undoes the logged change of `row` and of its nested rows.
    void Revert(TRow* row);
    void RestoreOriginal(TRow* row, const std::vector<Variant>& original);
    // Takes the change of `row` as applied.
    void Merge(TRow* row);
    // Drops deleted rows from every list (after the log was emptied).
    void Purge(TRowList& list);
    void Touch(TRowList& list);

    // --- Packets ---
    // The rows of a packet whose rows follow `descs` (its fields, or the selection's).
    void LoadPacket(TRowList& list, const TDataPacket& packet, const TFieldDescs& descs,
                    bool withStatus);
    // Rows given by their packed values alone, as a provider serves them.
    void LoadPackedRows(TRowList& list, const std::vector<std::string_view>& packedPlain,
                        const TFieldDescs& descs);
    // Rows read packed against fields of the level's shape are taken over as they
    // are (their packet's arena is kept); other rows are packed into the store as
    // they are (one value per column, Empty in the dataset columns) or, when they do
    // not have that shape, so shaped.
    void LoadRows(TRowList& list, const TPacketRows& packetRows, const TFieldDescs& descs,
                  bool withStatus);
    void SetFetchedShaped(TRow& row, const TLevel& lvl, const std::vector<Variant>& values);
    // Whether rows read against `descs` have the level's shape: as many values, and
    // Empty (the value a decoder gives a dataset column) in its dataset columns.
    static bool SameShape(const TLevel& lvl, const TFieldDescs& descs);
    static bool HasShape(const TLevel& lvl, const std::vector<Variant>& values);
    // Rows of `list` for a packet: every row (all) or only changed ones and the
    // masters of changed nested rows (delta).
    // With `lend`, the values of held rows move into the packet instead of being
    // copied, and the rows are marked lent until GiveBack.
    void SaveRows(const TRowList& list, TPacketRows& out, bool all, bool lend = false);
    // Whether a row's values hold Empty in the level's dataset columns, as a
    // packet row carries them (so that lending them changes nothing).
    static bool EmptyInDataSetColumns(const TLevel& lvl, const std::vector<Variant>& values);
    // The values lent to the packet rows `lentRows` go back to their rows: copied (the
    // packet keeps them) or moved.
    void GiveBack(TPacketRows& lentRows, bool copy);
};

} // namespace detail

} // namespace kv

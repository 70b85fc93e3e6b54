/*
 * Holds the rows of a client dataset in memory and keeps the change log and undo history that go
 * with them, for a top dataset, the datasets nested in its dataset columns, and its clones. All of
 * these share one TRowStore: rows fetched from a provider stay packed until something changes
 * them, and every change first takes an undo step and then writes a log entry keyed by row id.
 * Each dataset keeps a view of the visible rows of its current list. It rebuilds that view when
 * the list's version moves, and sorts it on the active order. ApplyUpdates lends the changed rows'
 * values to a delta and sends the delta through a provider link. A Reconciler then passes refused
 * rows to handlers and takes the applied rows, with the server's stored values, into the store.
 */
#include "platform/data/DBClient.h"

#include "platform/classes/Updating.h"
#include "platform/data/PackedRow.h"
#include "platform/data/Provider.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <memory>
#include <random>
#include <set>

namespace kv {

// ---- Row storage ----------------------------------------------------------------

namespace detail {

// The columns of one level of rows (the top, or an ftDataSet column's rows).
struct TLevel {
    // The column descriptions of this level; dataset columns carry their own rows' descriptions in
    // Fields.
    TFieldDescs fields;
    std::vector<int> dataSetColumns;               // columns of type ftDataSet, in order
    std::vector<std::unique_ptr<TLevel>> children; // one per dataSetColumns entry
    std::vector<AnsiString> extraNames;            // internal-calc values kept per row

    // Builds a child level for each ftDataSet column, recursing into that column's Fields, so
    // children[k] always belongs to the column dataSetColumns[k].
    explicit TLevel(TFieldDescs descs) : fields(std::move(descs)) {
        for (int i = 0; i < static_cast<int>(fields.size()); ++i)
            if (fields[static_cast<std::size_t>(i)].DataType == ftDataSet) {
                dataSetColumns.push_back(i);
                children.push_back(
                    std::make_unique<TLevel>(fields[static_cast<std::size_t>(i)].Fields));
            }
    }
    // Maps a column number to its index among the dataset columns, which is also the index into
    // children and into TRow::nested. For example, with columns [id, items(ftDataSet), name,
    // notes(ftDataSet)], dataSetColumns is {1, 3}, so NestedIndex(3) is 1 and NestedIndex(2) is
    // -1.
    int NestedIndex(int column) const {
        auto it = std::find(dataSetColumns.begin(), dataSetColumns.end(), column);
        return it == dataSetColumns.end() ? -1 : static_cast<int>(it - dataSetColumns.begin());
    }
    // Finds a name case-insensitively, or appends it. Slots are never removed, so a slot handed
    // out once keeps its number while the level lives.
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
    // Assigned by TRowsById::Add, starting at 1. The log, bookmarks and packets name rows by this
    // id.
    std::int64_t id = 0;
    TRowList* owner = nullptr;                     // the list holding it (null: not linked)
    // Points into the store's own arena or into a packet arena kept in takenRows, so it stays
    // readable while the store lives.
    std::string_view packed;                       // the values as fetched, while not held
    std::vector<Variant> values;                   // the values, once held
    std::vector<Variant> extra;                    // internal-calc values
    // Index k belongs to the level's dataSetColumns[k]. Nested grows this vector only when a
    // nested list is first asked for.
    std::vector<std::unique_ptr<TRowList>> nested; // per dataset column, made on demand
    // When true, values is what counts and packed is ignored; Hold and ModifyRow set it, and it
    // never goes back to false except through SetFetched or Undo.
    bool held = false;
    // A deleted row stays in its list, so that undo and the delta can still reach it, until Merge,
    // Revert or Purge takes it out.
    bool deleted = false;
    // The values are lent to the delta of an apply under way (see TApplyDelta).
    bool lent = false;
};

// A new version for a row list. Versions are unique in the process, so one names one
// state of one list: a list that changed, or another list, never shows an earlier one.
std::uint64_t NextListVersion() {
    // Versions start at 1, so 0 never names a list state; views use a version of 0 to mean
    // "rebuild me".
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The rows of one level under one parent: the store's top list, or one nested list of a master
// row.
struct TRowList {
    // The level whose columns these rows follow; set by the store when it makes the list.
    const TLevel* level = nullptr;
    std::vector<TRow*> rows; // natural order, deleted rows included
    // Each list gets a fresh version when it is made and again on every link, unlink or row
    // change, so a view that compares versions notices any change.
    std::uint64_t version = NextListVersion();
};

// The state of a row before a change, to undo it. The values of a row that was
// not linked yet (a new row) are not kept: undoing its insert only unlinks it.
struct TUndoStep {
    // The row the step restores; rows never move (TRowsById), so this pointer stays valid.
    TRow* row = nullptr;
    // The list the row was in, used to link it again when an undo must put it back.
    TRowList* list = nullptr;
    // False for a row not yet inserted; undoing such a step only unlinks the row.
    bool linked = false;
    // The row's index in its list when the step was taken; Link clamps it if the list has since
    // shrunk.
    std::size_t position = 0;
    bool deleted = false;
    bool held = false;
    // Kept together with held, because undo restores a packed row by pointing it back at these
    // bytes.
    std::string_view packed;
    std::vector<Variant> values;
    std::vector<Variant> extra;
    // The row's log entry before the change. When it is empty, undo erases the row's entry.
    std::optional<TChangeEntry> entry;
};

// Rows by id, in blocks that never move: the first holds 16 rows, each next one
// as many as all before it.
class TRowsById {
public:
    // Takes the next index (count_) and adds a block when that index opens one. Because blocks
    // never move, every TRow* handed out stays valid. For example, the 17th row has index 16, so
    // Place gives block 1, slot 0; there is one block so far, so a block of 16 is added. The row
    // gets id 17.
    TRow& Add() {
        const auto [block, slot] = Place(count_);
        if (block == blocks_.size())
            blocks_.push_back(std::make_unique<TRow[]>(BlockSize(block)));
        TRow& row = blocks_[block][slot];
        row.id = static_cast<std::int64_t>(++count_);
        return row;
    }
    // Valid ids are 1 to count_; anything else, 0 and negative ids included, gives nullptr.
    TRow* Find(std::int64_t id) const {
        if (id <= 0 || static_cast<std::uint64_t>(id) > count_)
            return nullptr;
        const auto [block, slot] = Place(static_cast<std::uint64_t>(id - 1));
        return &blocks_[block][slot];
    }

private:
    static constexpr std::uint64_t kFirst = 16;
    // The block sizes run 16, 16, 32, 64 and so on: after block b there is room for 16 << b rows
    // in all.
    static std::size_t BlockSize(std::size_t block) {
        return block == 0 ? kFirst : static_cast<std::size_t>(kFirst << (block - 1));
    }
    // Block b > 0 starts at row kFirst << (b - 1).
    static std::pair<std::size_t, std::size_t> Place(std::uint64_t index) {
        // Indexes 0 to 15 lie in the first block.
        if (index < kFirst)
            return {0, static_cast<std::size_t>(index)};
        // index / 16 has its highest bit in the position of the block number. For example, index
        // 40 gives 40/16 = 2, and bit_width(2) = 2, so block 2 starts at 16 << 1 = 32 and the row
        // sits in slot 8. Index 16 gives block 1, slot 0.
        const int block = std::bit_width(index / kFirst);
        return {static_cast<std::size_t>(block),
                static_cast<std::size_t>(index - (kFirst << (block - 1)))};
    }

    // Block i holds BlockSize(i) rows, all constructed up front.
    std::vector<std::unique_ptr<TRow[]>> blocks_;
    // The number of rows handed out; it is also the highest id in use.
    std::uint64_t count_ = 0;
};

// One dataset tree: the root level, the top list, every row by id, the packed values, the change
// log and the undo history. The top dataset, its nested datasets and its clones hold it through a
// shared_ptr.
struct TRowStore {
    std::unique_ptr<TLevel> level;
    TRowList top;
    TRowsById rows;
    // The arena that SetFetched packs values into; rows that hold no variants point into it.
    TPackedRows packedRows;
    // The arenas of packets whose packed rows the store took over as they were.
    std::vector<std::shared_ptr<const TPackedRows>> takenRows;
    // At most one entry per row id. It gives the row's status against the provider and, for
    // modified or deleted rows, the values first fetched.
    TChangeLog log;
    // Undo steps in the order they were taken. A save point is a size of this vector, and Undo(n)
    // goes back to it.
    std::vector<TUndoStep> history;
    // When false, changes still take undo steps but leave the log alone, so they never reach a
    // delta.
    bool logChanges = true;
    // Starts true, so a store built from a packet or by CreateDataSet never asks a provider;
    // OpenFromProvider and FetchMore set it from each answer.
    bool providerEOF = true;
    // The delta of the last apply whose answer did not arrive, with its apply id:
    // sending the same changes again sends the same id.
    std::optional<TDataPacket> unanswered;
    // Where the values of the packed row read last start, once it is read twice.
    mutable const TRow* lastRead = nullptr;
    // The first read of a row unpacks the one column asked for. A second read of the same row
    // builds the column offsets once, into offsets, and later reads jump straight to them.
    mutable const TRow* offsetsOf = nullptr;
    mutable std::vector<std::uint32_t> offsets;

    // The top list reads its rows against the root level.
    explicit TRowStore(TFieldDescs descs) : level(std::make_unique<TLevel>(std::move(descs))) {
        top.level = level.get();
    }

    // A new row; its values come from the edit buffer when it is posted.
    TRow* NewRow() {
        // The row gets an id at once but no owner. Only InsertRow links it, so a cancelled insert
        // leaves it unreachable from any list.
        TRow& row = rows.Add();
        row.held = true;
        return &row;
    }
    // The same lookup as TRowsById::Find: nullptr for an id that was never handed out.
    TRow* Find(std::int64_t id) const { return rows.Find(id); }
    // Requires a linked row: an unlinked row has no owner to read the level from.
    static const TLevel& LevelOf(const TRow& row) { return *row.owner->level; }

    // --- Values ---
    // Column i of a row (Null past its columns).
    Variant Value(const TRow& row, std::size_t i) const {
        // A held row reads its vector. For a packed row, a first read unpacks column i on its own,
        // and repeated reads of the same row use its offset table. For example, SortView reading 3
        // keys of row R unpacks key 1 directly, builds R's offsets on key 2, and reuses them for
        // key 3.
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
        // Columns past the packed row's values read as Null, like columns past a held row's
        // values.
        return i < offsets.size() ? UnpackValueAt(row.packed, offsets[i]) : Null();
    }
    // Returns a copy in both cases; changing it does not change the row.
    std::vector<Variant> Values(const TRow& row) const {
        if (row.held)
            return row.values;
        std::vector<Variant> out;
        UnpackValues(row.packed, out);
        return out;
    }
    // The row's values as variants it holds from now on.
    std::vector<Variant>& Hold(TRow& row) {
        // Unpacks once, then keeps the row held, so the returned reference can be written in place
        // and later reads see the change.
        if (!row.held) {
            row.values = Values(row);
            row.held = true;
        }
        return row.values;
    }
    // Compares the whole vector, so vectors of different length are never the same.
    bool SameValues(const TRow& row, const std::vector<Variant>& values) const {
        if (row.held)
            return row.values == values;
        return Values(row) == values;
    }
    // Keeps the values of a fetched row packed (held when they cannot be packed).
    void SetFetched(TRow& row, const std::vector<Variant>& values) {
        // When packing raises EVariantError, the row keeps the values as variants instead and
        // stays readable either way.
        try {
            row.packed = packedRows.Add(values);
            row.held = false;
        } catch (const EVariantError&) {
            row.values = values;
            row.held = true;
        }
    }

    // Makes the nested list for dataset column k the first time it is asked for and gives it the
    // child level; later calls return the same list. The vector is first grown to one slot per
    // dataset column, so that k is in range.
    TRowList& Nested(TRow& row, const TLevel& lvl, int k) {
        if (row.nested.size() < lvl.dataSetColumns.size())
            row.nested.resize(lvl.dataSetColumns.size());
        auto& list = row.nested[static_cast<std::size_t>(k)];
        if (!list) {
            list = std::make_unique<TRowList>();
            list->level = lvl.children[static_cast<std::size_t>(k)].get();
        }
        return *list;
    }

    // Where `row` stands in `list`, looked for from `near` on (where the caller saw it:
    // the view shows the rows of an unordered list in their order, less the deleted),
    // then before it; the size of the list when it is not there.
    static std::size_t PositionOf(const TRowList& list, const TRow* row, std::size_t near) {
        // Looks first from `near` to the end, then from the start up to `near`. For example, with
        // rows [A,B,C,D], looking for C from near 3 finds nothing in [3,4) and then finds C at 2.
        // The result is rows.size() when the row is not there.
        const auto& rows = list.rows;
        const auto from = rows.begin() + static_cast<std::ptrdiff_t>(std::min(near, rows.size()));
        auto it = std::find(from, rows.end(), row);
        if (it == rows.end()) {
            it = std::find(rows.begin(), from, row);
            // Not found in the first part either: report the row as absent.
            if (it == from)
                it = rows.end();
        }
        return static_cast<std::size_t>(it - rows.begin());
    }

    // --- Changes, each undoable ---
    // `near`: where the caller saw the row (see PositionOf).
    void Snapshot(TRow* row, std::size_t near) {
        // Records what the row looks like before a change. For a row not yet linked, only the fact
        // that it was unlinked, its deleted flag and its log entry are kept.
        TUndoStep step;
        step.row = row;
        step.list = row->owner;
        step.linked = row->owner != nullptr;
        step.deleted = row->deleted;
        if (step.linked) {
            step.position = PositionOf(*row->owner, row, near);
            step.held = row->held;
            step.packed = row->packed;
            // A packed row is restored from its packed view alone, so values are copied only when
            // the row is held.
            if (row->held)
                step.values = row->values;
            step.extra = row->extra;
        }
        if (const TChangeEntry* e = log.Find(row->id))
            step.entry = *e;
        history.push_back(std::move(step));
    }
    // Clamps the position, so a step whose list has since shrunk puts the row at the end.
    static void Link(TRowList& list, TRow* row, std::size_t position) {
        position = std::min(position, list.rows.size());
        list.rows.insert(list.rows.begin() + static_cast<std::ptrdiff_t>(position), row);
        row->owner = &list;
        list.version = NextListVersion();
    }
    // Does nothing for an unlinked row. It only bumps the version when there was a list to leave.
    static void Unlink(TRow* row) {
        TRowList* list = row->owner;
        if (!list)
            return;
        auto it = std::find(list->rows.begin(), list->rows.end(), row);
        if (it != list->rows.end())
            list->rows.erase(it);
        row->owner = nullptr;
        list->version = NextListVersion();
    }
    // The snapshot is taken while the row is still unlinked, so undoing it only unlinks the row.
    // The entry carries no originals, because the provider has never seen the row.
    void InsertRow(TRowList& list, TRow* row, std::size_t position) {
        Snapshot(row, position);
        Link(list, row, position);
        if (logChanges)
            log.Set(row->id, TChangeEntry{usInserted, {}, {}});
    }
    // Each change takes an undo step. The first logged change of a row saves its current values as
    // Original and marks the columns that differ. Later changes to a modified row keep that
    // Original and only add marks. An inserted row keeps its usInserted entry unchanged, and a
    // deleted row's entry is also left as it is.
    void ModifyRow(TRow* row, std::vector<Variant> values, std::size_t near) {
        Snapshot(row, near);
        if (logChanges) {
            const TChangeEntry* e = log.Find(row->id);
            if (!e) {
                TChangeEntry entry{usModified, Values(*row),
                                   std::vector<bool>(values.size(), false)};
                MarkChanged(entry, values);
                log.Set(row->id, std::move(entry));
            } else if (e->Status == usModified) {
                TChangeEntry entry = *e;
                MarkChanged(entry, values);
                log.Set(row->id, std::move(entry));
            }
        }
        // The row is held from now on; its packed view stays in place only for undo.
        row->values = std::move(values);
        row->held = true;
        if (row->owner)
            row->owner->version = NextListVersion();
    }
    // Marks columns whose new value differs from Original and never clears a mark. For example,
    // with Original [1,"a"], values [1,"b"] give Changed [false,true]; editing back to [1,"a"]
    // still leaves [false,true].
    static void MarkChanged(TChangeEntry& entry, const std::vector<Variant>& values) {
        entry.Changed.resize(values.size(), false);
        for (std::size_t i = 0; i < values.size() && i < entry.Original.size(); ++i)
            if (!(values[i] == entry.Original[i]))
                entry.Changed[i] = true;
    }
    // Deletes a row and, first, its nested rows.
    void DeleteRow(TRow* row, std::size_t near) {
        // Nested rows are deleted first, so their undo steps sit below the master's. Each child's
        // index in the copied list is passed as its `near`.
        for (auto& list : row->nested)
            if (list) {
                const std::vector<TRow*> children = list->rows;
                for (std::size_t i = 0; i < children.size(); ++i)
                    if (!children[i]->deleted)
                        DeleteRow(children[i], i);
            }
        Snapshot(row, near);
        row->deleted = true;
        // Deleting an inserted row drops its entry, since the provider never had the row. A
        // modified row becomes deleted with the originals of its first change. A row with no entry
        // becomes deleted with its current values as originals.
        if (logChanges) {
            const TChangeEntry* e = log.Find(row->id);
            if (e && e->Status == usInserted)
                log.Erase(row->id);
            else if (e)
                log.Set(row->id, TChangeEntry{usDeleted, e->Original, {}});
            else
                log.Set(row->id, TChangeEntry{usDeleted, Values(*row), {}});
        }
        if (row->owner)
            row->owner->version = NextListVersion();
    }
    // Pops steps until history has `to` entries, newest first, so each row ends up as it was
    // before the oldest popped step.
    void Undo(std::size_t to) {
        while (history.size() > to) {
            TUndoStep step = std::move(history.back());
            history.pop_back();
            TRow* row = step.row;
            // The step was taken before the row was inserted, so the row leaves its list again.
            if (!step.linked && row->owner)
                Unlink(row);
            // The row was in a list at the time of the step but is out now: it goes back at its
            // recorded position.
            if (step.linked && !row->owner)
                Link(*step.list, row, step.position);
            row->deleted = step.deleted;
            // Only a snapshot of a linked row carries values; an unlinked one restores link state,
            // the deleted flag and the log entry only.
            if (step.linked) {
                row->held = step.held;
                row->packed = step.packed;
                row->values = std::move(step.values);
                row->extra = std::move(step.extra);
            }
            // Puts back the row's entry as it was, or removes it if the row had none.
            if (step.entry)
                log.Set(row->id, std::move(*step.entry));
            else
                log.Erase(row->id);
            if (row->owner)
                row->owner->version = NextListVersion();
        }
    }

    // --- Changes taken back or taken as applied (not undoable) ---
    // Undoes the logged change of `row` and of its nested rows.
    void Revert(TRow* row) {
        // Reverts nested rows first, going over a copy of each list, because reverting an inserted
        // child unlinks it from the list being walked. None of this takes undo steps.
        for (auto& list : row->nested)
            if (list)
                for (TRow* child : std::vector<TRow*>(list->rows))
                    Revert(child);
        const TChangeEntry* e = log.Find(row->id);
        if (!e)
            return;
        switch (e->Status) {
        // Back to the values first fetched.
        case usModified:
            RestoreOriginal(row, e->Original);
            break;
        // The row leaves its list; it is also marked deleted, so nothing that still holds it shows
        // it.
        case usInserted:
            Unlink(row);
            row->deleted = true;
            break;
        // Undeleted, and its values set back to the originals recorded when it was deleted.
        case usDeleted:
            row->deleted = false;
            RestoreOriginal(row, e->Original);
            break;
        default:
            break;
        }
        log.Erase(row->id);
        if (row->owner)
            row->owner->version = NextListVersion();
    }
    void RestoreOriginal(TRow* row, const std::vector<Variant>& original) {
        // Holds the row first, so a packed row can be written column by column.
        std::vector<Variant>& values = Hold(*row);
        // Copies only as far as the shorter vector. A column where both original and current are
        // Empty is left as it is; every other column gets its original.
        for (std::size_t i = 0; i < values.size() && i < original.size(); ++i)
            if (!(VarIsEmpty(original[i]) && VarIsEmpty(values[i])))
                values[i] = original[i];
    }
    // Takes the change of `row` as applied.
    void Merge(TRow* row) {
        // Drops the row's entry so the change counts as applied. A deleted row then leaves its
        // list for good, while staying findable by id.
        const TChangeEntry* e = log.Find(row->id);
        if (!e)
            return;
        bool wasDeleted = e->Status == usDeleted;
        log.Erase(row->id);
        if (wasDeleted)
            Unlink(row);
    }
    // Drops deleted rows from every list (after the log was emptied).
    void Purge(TRowList& list) {
        // Unlinks every deleted row that has no log entry, which after the log is cleared means
        // every deleted row. It recurses into the nested lists of the rows it keeps, and gives the
        // list a new version only when a row left.
        std::vector<TRow*> kept;
        kept.reserve(list.rows.size());
        for (TRow* row : list.rows) {
            if (row->deleted && !log.Find(row->id)) {
                row->owner = nullptr;
                continue;
            }
            for (auto& nested : row->nested)
                if (nested)
                    Purge(*nested);
            kept.push_back(row);
        }
        if (kept.size() != list.rows.size()) {
            list.rows = std::move(kept);
            list.version = NextListVersion();
        }
    }
    void Touch(TRowList& list) {
        // Gives this list and every nested list below it a new version, so every view over any of
        // them rebuilds on its next sync.
        list.version = NextListVersion();
        for (TRow* row : list.rows)
            for (auto& nested : row->nested)
                if (nested)
                    Touch(*nested);
    }

    // --- Packets ---
    // The rows of a packet whose rows follow `descs` (its fields, or the selection's).
    void LoadPacket(TRowList& list, const TDataPacket& packet, const TFieldDescs& descs,
                    bool withStatus) {
        // The packet's arena is kept while the store lives, because rows loaded with the same
        // shape point into it.
        if (packet.PackedRows)
            takenRows.push_back(packet.PackedRows);
        // Rows served packed come first, then the packet's rows; both are appended after rows
        // already in the list.
        LoadPackedRows(list, packet.PackedPlainRows, descs);
        LoadRows(list, packet.Rows, descs, withStatus);
    }
    // Rows given by their packed values alone, as a provider serves them.
    void LoadPackedRows(TRowList& list, const std::vector<std::string_view>& packedPlain,
                        const TFieldDescs& descs) {
        // When the shapes match, each row keeps a view of its bytes; otherwise it is unpacked and
        // reshaped into the store's own arena.
        if (packedPlain.empty())
            return;
        const TLevel& lvl = *list.level;
        const bool sameShape = SameShape(lvl, descs);
        // Reserves only for an empty list, so later packets do not reserve more than they add.
        if (list.rows.empty())
            list.rows.reserve(packedPlain.size());
        std::vector<Variant> values;
        for (std::string_view packed : packedPlain) {
            TRow& row = rows.Add();
            if (sameShape) {
                row.packed = packed;
            } else {
                values.clear();
                UnpackValues(packed, values);
                SetFetchedShaped(row, lvl, values);
            }
            list.rows.push_back(&row);
            row.owner = &list;
        }
        list.version = NextListVersion();
    }
    // Rows read packed against fields of the level's shape are taken over as they
    // are (their packet's arena is kept); other rows are packed into the store as
    // they are (one value per column, Empty in the dataset columns) or, when they do
    // not have that shape, so shaped.
    void LoadRows(TRowList& list, const TPacketRows& packetRows, const TFieldDescs& descs,
                  bool withStatus) {
        // Rows of a shape like the level's keep their packed bytes. Other rows are reshaped and
        // packed into the store. Nested rows go into the row's nested lists, and with `withStatus`
        // each row's status becomes a log entry. `none` stands in for descs of a nested column
        // that `descs` lacks.
        static const TFieldDescs none;
        const TLevel& lvl = *list.level;
        const bool sameShape = SameShape(lvl, descs);
        if (list.rows.empty())
            list.rows.reserve(packetRows.size());
        for (const TPacketRow& pr : packetRows) {
            TRow& row = rows.Add();
            if (pr.IsPacked && sameShape)
                row.packed = pr.Packed;
            else if (pr.IsPacked)
                SetFetchedShaped(row, lvl, pr.AllValues());
            else
                SetFetchedShaped(row, lvl, pr.Values);
            list.rows.push_back(&row);
            row.owner = &list;
            for (const TNestedRows& nested : pr.Nested) {
                int k = lvl.NestedIndex(nested.Field);
                const auto f = static_cast<std::size_t>(nested.Field);
                // Nested rows of a column that is not a dataset column of this level are not
                // loaded.
                if (k >= 0)
                    LoadRows(Nested(row, lvl, k), nested.Rows,
                             f < descs.size() ? descs[f].Fields : none, withStatus);
            }
            // Only packets loaded through SetDataPacket carry statuses; provider packets are
            // loaded as unmodified.
            if (withStatus && pr.Status != usUnmodified) {
                TChangeEntry entry{pr.Status, {}, {}};
                if (pr.Status == usModified) {
                    entry.Original = pr.OldValues;
                    // A decoded row leaves out its last Empty originals.
                    if (entry.Original.size() < lvl.fields.size())
                        entry.Original.resize(lvl.fields.size());
                    entry.Changed = pr.Changed;
                } else if (pr.Status == usDeleted) {
                    entry.Original = Values(row);
                    row.deleted = true;
                }
                log.Set(row.id, std::move(entry));
            }
        }
        list.version = NextListVersion();
    }
    void SetFetchedShaped(TRow& row, const TLevel& lvl, const std::vector<Variant>& values) {
        // Values of the right shape are packed as they come. Otherwise a vector sized to the
        // level's columns is built: Empty in dataset columns, values copied by position, and Null
        // past the end. For example, with 4 columns, column 2 a dataset column and values [1,"x"],
        // the result is [1,"x",Empty,Null].
        if (HasShape(lvl, values)) {
            SetFetched(row, values);
            return;
        }
        std::vector<Variant> shaped(lvl.fields.size(), Null());
        for (std::size_t i = 0; i < shaped.size(); ++i)
            if (lvl.fields[i].DataType == ftDataSet)
                shaped[i] = Variant();
            else if (i < values.size())
                shaped[i] = values[i];
        SetFetched(row, shaped);
    }
    // Whether rows read against `descs` have the level's shape: as many values, and
    // Empty (the value a decoder gives a dataset column) in its dataset columns.
    static bool SameShape(const TLevel& lvl, const TFieldDescs& descs) {
        // Only the count and the dataset columns are compared; other column types may differ.
        if (descs.size() != lvl.fields.size())
            return false;
        for (int c : lvl.dataSetColumns)
            if (descs[static_cast<std::size_t>(c)].DataType != ftDataSet)
                return false;
        return true;
    }
    static bool HasShape(const TLevel& lvl, const std::vector<Variant>& values) {
        // The variant-level counterpart of SameShape, used for rows that are already decoded.
        if (values.size() != lvl.fields.size())
            return false;
        for (int c : lvl.dataSetColumns)
            if (!VarIsEmpty(values[static_cast<std::size_t>(c)]))
                return false;
        return true;
    }
    // Rows of `list` for a packet: every row (all) or only changed ones and the
    // masters of changed nested rows (delta).
    // With `lend`, the values of held rows move into the packet instead of being
    // copied, and the rows are marked lent until GiveBack.
    void SaveRows(const TRowList& list, TPacketRows& out, bool all, bool lend = false) {
        // Nested rows are saved before their master, so a master with no change of its own still
        // goes into a delta when a nested row changed. Each packet row carries its id, status,
        // values (originals for a deleted row), and for a modified row its originals and change
        // marks, with dataset columns set to Empty.
        const TLevel& lvl = *list.level;
        for (TRow* row : list.rows) {
            const TChangeEntry* e = log.Find(row->id);
            // A deleted row without an entry, such as an inserted row deleted again, has nothing
            // to send.
            if (row->deleted && !e)
                continue;
            TPacketRow pr;
            for (std::size_t k = 0; k < row->nested.size(); ++k) {
                if (!row->nested[k])
                    continue;
                TPacketRows childRows;
                SaveRows(*row->nested[k], childRows, all, lend);
                if (!childRows.empty())
                    pr.Nested.push_back(TNestedRows{lvl.dataSetColumns[k], std::move(childRows)});
            }
            // In a delta, an unchanged row with no changed nested rows is left out.
            if (!all && !e && pr.Nested.empty())
                continue;
            pr.Status = e ? e->Status : usUnmodified;
            pr.RowId = row->id;
            const bool deleted = e && e->Status == usDeleted;
            // Only held rows whose dataset columns are already Empty are lent, so moving their
            // values gives the packet exactly what a copy would. Packed rows are always copied.
            const bool lendValues =
                lend && !deleted && row->held && EmptyInDataSetColumns(lvl, row->values);
            // Two statements, not a conditional: that would make a const temporary of
            // the values and copy them a second time.
            if (deleted)
                pr.Values = e->Original;
            else if (!lendValues)
                pr.Values = Values(*row);
            // Nested rows travel in pr.Nested, so the dataset columns themselves are sent as
            // Empty.
            for (int c : lvl.dataSetColumns)
                if (static_cast<std::size_t>(c) < pr.Values.size())
                    pr.Values[static_cast<std::size_t>(c)] = Variant();
            if (e && e->Status == usModified) {
                pr.OldValues = e->Original;
                for (int c : lvl.dataSetColumns)
                    if (static_cast<std::size_t>(c) < pr.OldValues.size())
                        pr.OldValues[static_cast<std::size_t>(c)] = Variant();
                pr.Changed = e->Changed;
            }
            out.push_back(std::move(pr));
            // The values move only after push_back, straight into the stored packet row, and the
            // row keeps an empty vector until GiveBack.
            if (lendValues) {
                out.back().Values = std::move(row->values);
                row->values.clear();
                row->lent = true;
            }
        }
    }
    // Whether a row's values hold Empty in the level's dataset columns, as a
    // packet row carries them (so that lending them changes nothing).
    static bool EmptyInDataSetColumns(const TLevel& lvl, const std::vector<Variant>& values) {
        // Indexes past the end of a shorter vector count as Empty.
        for (int c : lvl.dataSetColumns)
            if (static_cast<std::size_t>(c) < values.size() &&
                !VarIsEmpty(values[static_cast<std::size_t>(c)]))
                return false;
        return true;
    }
    // The values lent to the packet rows `lentRows` go back to their rows: copied (the
    // packet keeps them) or moved.
    void GiveBack(TPacketRows& lentRows, bool copy) {
        // Recurses into nested packet rows first. Rows that cannot be found, or that were not
        // lent, are skipped. Copying leaves the packet whole, for reconcile handlers to read.
        for (TPacketRow& pr : lentRows) {
            for (TNestedRows& nested : pr.Nested)
                GiveBack(nested.Rows, copy);
            TRow* row = Find(pr.RowId);
            if (!row || !row->lent)
                continue;
            if (copy)
                row->values = pr.Values;
            else
                row->values = std::move(pr.Values);
            row->lent = false;
        }
    }
};

} // namespace detail

using detail::TLevel;
using detail::TRow;
using detail::TRowList;
using detail::TRowStore;

namespace {

// Splits on ';', trims each name and drops empty ones. For example, " a; ;b;" gives ["a","b"], and
// an empty string gives an empty list. The `<=` lets a final name with no ';' after it be read.
std::vector<AnsiString> SplitList(std::string_view names) {
    std::vector<AnsiString> out;
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t p = names.find(';', start);
        if (p == std::string_view::npos)
            p = names.size();
        AnsiString name = Trim(names.substr(start, p - start));
        if (!name.empty())
            out.push_back(std::move(name));
        start = p + 1;
    }
    return out;
}

// Case-insensitive, as field names are matched elsewhere.
bool InList(const std::vector<AnsiString>& list, const AnsiString& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const AnsiString& n) { return SameText(n, name); });
}

// Copies each def's name, type, size, precision and flags. For ftDataSet defs with child defs it
// recurses, so the whole nested structure comes across.
TFieldDescs DescsFromDefs(TFieldDefs& defs) {
    TFieldDescs out;
    for (int i = 0; i < defs.Count(); ++i) {
        TFieldDef* def = defs.Items(i);
        TFieldDesc d;
        d.Name = def->Name();
        d.DataType = def->DataType();
        d.Size = def->Size();
        d.Precision = def->Precision();
        if (def->Required())
            d.Attributes.Include(TFieldAttribute::faRequired);
        if (def->ReadOnly())
            d.Attributes.Include(TFieldAttribute::faReadonly);
        if (def->Hidden())
            d.Attributes.Include(TFieldAttribute::faHiddenCol);
        if (def->DataType() == ftDataSet && def->HasChildDefs())
            d.Fields = DescsFromDefs(*def->ChildDefs());
        out.push_back(std::move(d));
    }
    return out;
}

// The reverse of DescsFromDefs. The defs are cleared and rebuilt while `updating` lives, with
// child defs rebuilt for each dataset column.
void DefsFromDescs(const TFieldDescs& descs, TFieldDefs& defs) {
    const TUpdating updating(defs);
    defs.Clear();
    for (const TFieldDesc& d : descs) {
        TFieldDef* def = defs.AddFieldDef();
        def->SetName(d.Name);
        def->SetDataType(d.DataType);
        def->SetSize(d.Size);
        def->SetPrecision(d.Precision);
        def->SetRequired(d.Attributes.Contains(TFieldAttribute::faRequired));
        def->SetReadOnly(d.Attributes.Contains(TFieldAttribute::faReadonly));
        def->SetHidden(d.Attributes.Contains(TFieldAttribute::faHiddenCol));
        if (d.DataType == ftDataSet)
            DefsFromDescs(d.Fields, *def->ChildDefs());
    }
}

// The link to a provider named on an application server. Packets that continue
// the selection come without metadata and are read against the dataset's fields.
class TAppServerLink final : public IProviderLink {
public:
    // selectionFields points at the store's root fields, and may be null before any store exists.
    TAppServerLink(Variant server, AnsiString name, const TFieldDescs* selectionFields)
        : server_(std::move(server)), name_(std::move(name)), selectionFields_(selectionFields) {}
    TDataPacket GetRecords(int count, int& recsOut, int options, const AnsiString& commandText,
                           Variant& params, Variant& ownerData) override {
        // `none` is passed when there are no selection fields, so a packet without metadata is
        // then read against no fields.
        static const TFieldDescs none;
        return AS_GetRecords(server_, name_, count, recsOut, options, commandText, params,
                             ownerData, selectionFields_ ? *selectionFields_ : none,
                             TPacketRowsForm::Packed);
    }
    TDataPacket ApplyUpdates(const TDataPacket& delta, int maxErrors, int& errorCount,
                             Variant& ownerData) override {
        return AS_ApplyUpdates(server_, name_, delta, maxErrors, errorCount, ownerData);
    }
    Variant DataRequest(const Variant& data) override {
        return AS_DataRequest(server_, name_, data);
    }

private:
    Variant server_;
    AnsiString name_;
    const TFieldDescs* selectionFields_;
};

// The link to an in-process provider object.
class TDirectLink final : public IProviderLink {
public:
    // Holds a reference, so the provider must outlive the link. The ownerData arguments are not
    // passed on.
    explicit TDirectLink(TDataProvider& provider) : provider_(provider) {}
    TDataPacket GetRecords(int count, int& recsOut, int options, const AnsiString& commandText,
                           Variant& params, Variant&) override {
        return provider_.GetRecords(count, recsOut, options, commandText, params);
    }
    TDataPacket ApplyUpdates(const TDataPacket& delta, int maxErrors, int& errorCount,
                             Variant&) override {
        return provider_.ApplyUpdates(delta, maxErrors, errorCount);
    }
    Variant DataRequest(const Variant& data) override { return provider_.DataRequest(data); }

private:
    TDataProvider& provider_;
};

} // namespace

// Defined out of line here, so the interface's destructor has one home.
IProviderLink::~IProviderLink() = default;

// ---- TChangeLog -----------------------------------------------------------------

const TChangeEntry* TChangeLog::Find(std::int64_t rowId) const {
    // nullptr when the row has no logged change.
    auto it = entries_.find(rowId);
    return it == entries_.end() ? nullptr : &it->second;
}

// ---- TCustomRemoteServer --------------------------------------------------------

TCustomRemoteServer::TCustomRemoteServer(TComponent* AOwner) : TComponent(AOwner) {}
TCustomRemoteServer::~TCustomRemoteServer() = default;

void TCustomRemoteServer::SetConnected(bool value) {
    // While the component is being loaded or read, the value is only remembered; Loaded applies it
    // once loading is done.
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) {
        streamedConnected_ = value;
        return;
    }
    // A connection that broke on its own is still closed properly (events and
    // DoDisconnect), and connecting again replaces it.
    if (value ? GetConnected() : !connected_)
        return;
    // DoConnect runs before connected_ is set, so if it raises, the server stays disconnected and
    // AfterConnect does not fire.
    if (value) {
        CallEvent(BeforeConnect, this);
        appServer_ = DoConnect();
        connected_ = true;
        CallEvent(AfterConnect, this);
    } else {
        // The server variant is dropped before DoDisconnect runs, and AfterDisconnect fires last.
        CallEvent(BeforeDisconnect, this);
        appServer_ = Variant();
        connected_ = false;
        DoDisconnect();
        CallEvent(AfterDisconnect, this);
    }
}

// Connects once, after inherited loading, if Connected was read as true.
void TCustomRemoteServer::Loaded() {
    inherited::Loaded();
    if (streamedConnected_) {
        streamedConnected_ = false;
        SetConnected(true);
    }
}

// Connects on demand, so reading AppServer from a disconnected server opens it.
Variant TCustomRemoteServer::AppServer() {
    if (!GetConnected())
        SetConnected(true);
    return appServer_;
}

// Disconnects from the old server with the usual events, then takes the given one. It counts as
// connected exactly when the variant is not Empty, and no connect events fire for it.
void TCustomRemoteServer::SetAppServer(const Variant& server) {
    SetConnected(false);
    appServer_ = server;
    connected_ = !VarIsEmpty(server);
}

Variant TCustomRemoteServer::DoConnect() {
    // The base class has no way to connect and always raises; a server type that can connect
    // supplies its own DoConnect.
    DatabaseError("No application server available", this);
}

// ---- Indexes --------------------------------------------------------------------

TIndexDef::TIndexDef(TCollection* Collection) : TCollectionItem(Collection) {}

void TIndexDef::Assign(TPersistent* Source) {
    // Copies all five settings from another index def and leaves any other source to the base
    // class. Changed then lets the owning collection know.
    auto* src = dynamic_cast<TIndexDef*>(Source);
    if (!src) {
        TCollectionItem::Assign(Source);
        return;
    }
    name_ = src->name_;
    fields_ = src->fields_;
    descFields_ = src->descFields_;
    caseInsFields_ = src->caseInsFields_;
    options_ = src->options_;
    Changed(false);
}

TIndexDefs::TIndexDefs(TPersistent* AOwner) : TOwnedCollection(AOwner, TIndexDef::StaticClass()) {}

void TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
    // Options are set last, after name and fields.
    TIndexDef* def = AddIndexDef();
    def->SetName(name);
    def->SetFields(fields);
    def->SetOptions(options);
}

int TIndexDefs::IndexOf(std::string_view name) const {
    // Names are compared case-insensitively; -1 when none matches.
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), name))
            return i;
    return -1;
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : Items(i);
}

void TIndexDefs::Update(TCollectionItem* Item) {
    // When the owner is a client dataset, it is told so that its active order follows the defs.
    TOwnedCollection::Update(Item);
    if (auto* ds = dynamic_cast<TClientDataSet*>(GetOwner()))
        ds->IndexDefsChanged();
}

// ---- TClientDataSet -------------------------------------------------------------

// One column of an order.
struct TClientDataSet::Order {
    struct Key {
        // The column's index among the level's fields.
        int column;
        bool descending;
        bool caseInsensitive;
    };
    std::vector<Key> keys;
    // The field names as given, in key order, for IndexFieldsText and OrderFields.
    std::vector<AnsiString> names;
    // Set from ixUnique of the index definition; always false for an order given by field names.
    bool unique = false;
};

TClientDataSet::TClientDataSet(TComponent* AOwner)
    : TDataSet(AOwner), indexDefs_(std::make_unique<TIndexDefs>(this)) {}

TClientDataSet::~TClientDataSet() {
    // Closing errors are swallowed so destruction goes on. Followers are released through a copy
    // of the list, because their own detaching edits followers_.
    if (Active()) {
        try {
            InternalClose();
        } catch (...) {
        }
    }
    DetachFromMaster();
    for (TClientDataSet* f : std::vector<TClientDataSet*>(followers_))
        f->master_ = nullptr;
}

void TClientDataSet::BeforeDestruction() {
    // Closes this dataset and then every follower, ignoring their errors, before cutting the links
    // both ways.
    Destroying();
    try {
        Close();
    } catch (...) {
    }
    for (TClientDataSet* f : std::vector<TClientDataSet*>(followers_)) {
        try {
            f->Close();
        } catch (...) {
        }
        f->master_ = nullptr;
    }
    followers_.clear();
    DetachFromMaster();
    TDataSet::BeforeDestruction();
}

void TClientDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    // Only removals matter. When the remote server goes, its pointer is dropped. When the dataset
    // field goes, the dataset closes and leaves its master.
    TDataSet::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == remoteServer_)
        remoteServer_ = nullptr;
    if (AComponent == dataSetField_) {
        try {
            Close();
        } catch (...) {
        }
        DetachFromMaster();
        dataSetField_ = nullptr;
    }
}

// --- Provider ---

void TClientDataSet::SetProviderName(const AnsiString& value) {
    // Changing the provider name is refused while the dataset is open.
    if (value == providerName_)
        return;
    CheckInactive();
    providerName_ = value;
}

void TClientDataSet::SetRemoteServer(TCustomRemoteServer* value) {
    // Moves the free notification from the old server to the new one, so Notification can clear
    // the pointer if the server is destroyed.
    if (value == remoteServer_)
        return;
    if (remoteServer_)
        remoteServer_->RemoveFreeNotification(this);
    remoteServer_ = value;
    if (value)
        value->FreeNotification(this);
}

Variant TClientDataSet::AppServer() {
    // An application server set directly wins; otherwise the remote server's is used, which
    // connects it on demand.
    if (!VarIsEmpty(appServer_))
        return appServer_;
    if (remoteServer_)
        return remoteServer_->AppServer();
    return Variant();
}

bool TClientDataSet::HasProvider() const {
    // A provider name counts only together with a remote server or an application server.
    return link_ || provider_ ||
           (!providerName_.empty() && (remoteServer_ || !VarIsEmpty(appServer_)));
}

IProviderLink* TClientDataSet::Link() {
    // The order of preference is: a link set from outside, an in-process provider, then a named
    // provider on a dispatch server. The link it owns is built anew on each call that gets that
    // far.
    if (link_)
        return link_.get();
    if (provider_) {
        ownLink_ = std::make_unique<TDirectLink>(*provider_);
        return ownLink_.get();
    }
    if (!providerName_.empty()) {
        Variant server = AppServer();
        if (VarIsDispatch(server)) {
            ownLink_ = std::make_unique<TAppServerLink>(server, providerName_,
                                                        store_ ? &store_->level->fields : nullptr);
            return ownLink_.get();
        }
    }
    // Raises when nothing above applies.
    DatabaseError("Missing data provider or data packet", this);
}

Variant TClientDataSet::DataRequest(const Variant& data) {
    return Link()->DataRequest(data);
}

bool TClientDataSet::ProviderEOF() const {
    // Nested datasets and followers ask the top dataset. A top dataset without a store counts as
    // having all rows.
    const TClientDataSet* top = this;
    while (top->master_)
        top = top->master_;
    return !top->store_ || top->store_->providerEOF;
}

namespace {

// Whether the provider is done after answering a request for `count` rows. It is
// when it says no more rows are left, and also, whatever it says, after an
// answer to a request for all rows (-1) or an answer that brought no rows when
// rows were asked for: asking again could go on for ever.
bool IsLastPacket(int count, const TDataPacket& packet) {
    // For example, with count 50, a packet of 50 rows whose More property is true is not the last;
    // a packet of 0 rows is; and with count -1 every answer is.
    if (count < 0 || (count > 0 && packet.RowCount() == 0))
        return true;
    const Variant more = packet.Property(PacketPropMore);
    return VarIsEmptyOrNull(more) || !VarToBool(more);
}

} // namespace

void TClientDataSet::OpenFromProvider() {
    // The first request asks for metadata and a reset, so the store is built on the fields the
    // packet describes.
    int recsOut = 0;
    TDataPacket packet = Link()->GetRecords(packetRecords_, recsOut, grMetaData | grReset,
                                            commandText_, params_, ownerData_);
    store_ = std::make_shared<TRowStore>(packet.Fields);
    // Rows are loaded as unmodified: a provider's rows start with an empty log.
    store_->LoadPacket(store_->top, packet, packet.Fields, false);
    store_->providerEOF = IsLastPacket(packetRecords_, packet);
}

int TClientDataSet::FetchMore(int count) {
    // Does nothing without a store or once the provider is done.
    if (!store_ || store_->providerEOF)
        return 0;
    int recsOut = 0;
    TDataPacket packet = Link()->GetRecords(count, recsOut, 0, commandText_, params_, ownerData_);
    // The list size before loading, to count the rows added and to find the start of the new ones.
    std::size_t before = store_->top.rows.size();
    // A cursor in natural order without a filter takes the new rows as they come,
    // instead of rebuilding its order after every packet.
    bool appendToView = viewList_ == &store_->top && viewVersion_ == store_->top.version &&
                        (!order_ || order_->keys.empty()) && !HasFilter();
    // A packet without metadata is read against the store's root fields.
    store_->LoadPacket(store_->top, packet,
                       packet.Fields.empty() ? store_->level->fields : packet.Fields, false);
    if (appendToView) {
        // The new rows are appended to the view, and the view's version catches up, so the next
        // sync does not rebuild.
        view_.insert(view_.end(), store_->top.rows.begin() + static_cast<std::ptrdiff_t>(before),
                     store_->top.rows.end());
        viewVersion_ = store_->top.version;
    }
    store_->providerEOF = IsLastPacket(count, packet);
    // The count of rows added to the top list.
    return static_cast<int>(store_->top.rows.size() - before);
}

int TClientDataSet::GetNextPacket() {
    // A nested dataset fetches for its top dataset.
    if (master_)
        return TopDataSet()->GetNextPacket();
    CheckActive();
    // A packetRecords_ of 0 asks for all rows.
    int fetched = FetchMore(packetRecords_ == 0 ? -1 : packetRecords_);
    if (fetched > 0) {
        // After new rows arrive, the view is synced, EOF is cleared while BOF is kept, and the
        // buffers are refreshed.
        InternalSync();
        SetBofEof(Bof(), false);
        Resync();
    }
    return fetched;
}

void TClientDataSet::FetchAll() {
    // One request: the answer to "all that are left" is the last (IsLastPacket).
    if (store_ && !store_->providerEOF)
        FetchMore(-1);
}

bool TClientDataSet::InternalBeforeMoveNext() {
    // Only a top dataset that fetches on demand, still has rows to fetch and is not a clone
    // fetches here. It returns whether any row came, so the move can go on.
    if (master_ || !fetchOnDemand_ || !store_ || store_->providerEOF || cloned_)
        return false;
    // A packetRecords_ of 0 or less fetches everything that is left.
    return FetchMore(packetRecords_ <= 0 ? -1 : packetRecords_) > 0;
}

void TClientDataSet::InternalBeforeLast() {
    // Last needs every row, so the rest is fetched first, under the same conditions as
    // InternalBeforeMoveNext.
    if (!master_ && fetchOnDemand_ && !cloned_)
        FetchAll();
}

void TClientDataSet::InternalBeforeLocate() {
    // Locate searches every row, so the rest is fetched first.
    if (!master_ && fetchOnDemand_ && !cloned_)
        FetchAll();
}

// --- Content ---

void TClientDataSet::CreateDataSet() {
    // Creating a dataset is refused while it is open.
    CheckInactive();
    // Without field defs, the defs are made from the data fields. For a dataset field whose nested
    // dataset is a client dataset, child defs are made from that dataset's data fields.
    if (FieldDefs()->Count() == 0) {
        for (TField* f : Fields())
            if (f->FieldKind() == fkData) {
                TFieldDef* def =
                    FieldDefs()->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
                if (auto* nested = dynamic_cast<TDataSetField*>(f))
                    if (auto* detail = dynamic_cast<TClientDataSet*>(nested->NestedDataSet()))
                        for (TField* df : detail->Fields())
                            if (df->FieldKind() == fkData)
                                def->ChildDefs()->Add(df->FieldName(), df->DataType(), df->Size(),
                                                      df->Required());
            }
    }
    if (FieldDefs()->Count() == 0)
        DatabaseError("Field definitions missing", this);
    // The store is built before Open, so InternalOpen finds it and does not ask a provider.
    store_ = std::make_shared<TRowStore>(DescsFromDefs(*FieldDefs()));
    Open();
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    if (Editing())
        Cancel();
    // Nothing to empty when there is no current list, such as a nested dataset whose master has no
    // row.
    TRowList* list = CurrentList();
    if (!list)
        return;
    // A nested dataset deletes its rows one by one: each delete is logged and undoable, and the
    // master is marked modified.
    if (master_) {
        const std::vector<TRow*> rows = list->rows;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!rows[i]->deleted)
                store_->DeleteRow(rows[i], i);
        if (master_->Editing())
            master_->SetModified(true);
    } else {
        // A top dataset drops every row outright, with no log entries. The log and the undo
        // history are cleared as well, so earlier save points are gone.
        for (TRow* row : list->rows)
            row->owner = nullptr;
        list->rows.clear();
        list->version = detail::NextListVersion();
        store_->log.Clear();
        store_->history.clear();
    }
    Resync();
}

TDataPacket TClientDataSet::DataPacket() const {
    // Every row of the tree with its status, originals and marks; an empty packet when the dataset
    // has no store.
    TDataPacket packet;
    if (!store_)
        return packet;
    packet.Fields = store_->level->fields;
    store_->SaveRows(store_->top, packet.Rows, true);
    return packet;
}

void TClientDataSet::SetDataPacket(const TDataPacket& packet) {
    // Closes first; a nested dataset cannot take a packet of its own.
    Close();
    if (master_ || dataSetField_)
        DatabaseError("Cannot perform this operation on a nested dataset", this);
    auto store = std::make_shared<TRowStore>(packet.Fields);
    // Statuses in the packet become log entries, so a saved delta comes back as pending changes.
    store->LoadPacket(store->top, packet, packet.Fields, true);
    store_ = std::move(store);
    // The defs are cleared so InternalOpen rebuilds them from the new store.
    FieldDefs()->Clear();
    Open();
}

// --- Opening ---

void TClientDataSet::InternalOpen() {
    // A nested dataset opens on its master's store and on the child level of its dataset column.
    // It becomes the master's follower if it was not one already.
    if (dataSetField_) {
        TDataSet* masterSet = dataSetField_->DataSet();
        auto* master = dynamic_cast<TClientDataSet*>(masterSet);
        if (!master || !master->Active() || !master->store_)
            DatabaseError("Cannot perform this operation on a closed dataset", masterSet);
        // A dataset field that is not bound to a column has no rows to show.
        if (dataSetField_->Slot() < 0)
            DatabaseError("Field '" + dataSetField_->FieldName() + "' not found", master);
        int k = master->level_->NestedIndex(dataSetField_->Slot());
        if (k < 0)
            DatabaseError("Field '" + dataSetField_->FieldName() + "' is not a dataset field",
                          master);
        store_ = master->store_;
        level_ = master->level_->children[static_cast<std::size_t>(k)].get();
        masterColumn_ = dataSetField_->Slot();
        if (master_ != master) {
            DetachFromMaster();
            master_ = master;
            master->AddFollower(this);
        }
    } else if (cloned_) {
        if (!store_)
            DatabaseError("Missing data provider or data packet", this);
    } else if (!store_) {
        if (!HasProvider())
            DatabaseError("Missing data provider or data packet", this);
        OpenFromProvider();
    }
    // A dataset that is neither nested nor following a master always reads the root level.
    if (!level_ || (!dataSetField_ && !master_))
        level_ = store_->level.get();
    DefsFromDescs(level_->fields, *FieldDefs());
    BuildOrder();
    // Clearing the view's list makes the first sync rebuild the view and reset the cursor.
    viewList_ = nullptr;
    viewVersion_ = 0;
}

void TClientDataSet::InternalClose() {
    // A pending edit or insert is undone back to its save point, with any followers' edits
    // cancelled first.
    if (Editing() || editRow_) {
        FollowersCancel();
        if (store_)
            store_->Undo(std::min(store_->history.size(), editSavePoint_));
        editRow_ = nullptr;
    }
    // Followers close through a copy of the list, since closing can change followers_.
    for (TClientDataSet* f : std::vector<TClientDataSet*>(followers_))
        f->Close();
    view_.clear();
    viewList_ = nullptr;
    viewVersion_ = 0;
    editValues_.clear();
    editExtra_.clear();
    keyValues_.clear();
    order_.reset();
    // A clone that is not nested keeps its level and its store, so it can open again on the same
    // rows. A nested dataset gets both back from its master when it opens.
    if (!cloned_ || dataSetField_)
        level_ = nullptr;
    if (!cloned_)
        store_.reset();
}

void TClientDataSet::InternalBindFields() {
    // const_cast because ExtraSlot may add a name to the level.
    TLevel* level = const_cast<TLevel*>(level_);
    int position = 0;
    for (TField* f : Fields()) {
        // Each data field is bound to its column; a name that matches no column gives col -1, and
        // the search for the next field starts again at column 0.
        if (f->FieldKind() == fkData) {
            // Fields made from the columns come in their order: try the next one first.
            const auto& fields = level->fields;
            const auto next = static_cast<std::size_t>(position);
            // The next column is checked first, so fields in column order bind without a search.
            int col = next < fields.size() && fields[next].Name == f->FieldName()
                          ? position
                          : FindFieldDesc(fields, f->FieldName());
            position = col + 1;
            f->Bind(col, col + 1);
            // Default fields take the column's type when it differs from theirs.
            if (col >= 0 &&
                f->DataType() != level->fields[static_cast<std::size_t>(col)].DataType &&
                DefaultFields())
                f->SetDataTypeFromDef(level->fields[static_cast<std::size_t>(col)].DataType);
        } else if (f->FieldKind() == fkInternalCalc) {
            // Internal-calc fields are bound past the columns. For example, with 5 columns, the
            // first such name gets slot 5 + 0 = 5.
            f->Bind(static_cast<int>(level->fields.size()) + level->ExtraSlot(f->FieldName()), 0);
        }
    }
}

// --- Nesting ---

void TClientDataSet::SetDataSetField(TDataSetField* value) {
    if (value == dataSetField_)
        return;
    // The field can only change while the dataset is closed. The old field is released and the old
    // master left before the new field takes this dataset.
    CheckInactive();
    if (dataSetField_) {
        dataSetField_->SetNestedDataSet(nullptr);
        dataSetField_->RemoveFreeNotification(this);
    }
    DetachFromMaster();
    dataSetField_ = value;
    if (value) {
        value->SetNestedDataSet(this);
        value->FreeNotification(this);
    }
}

TClientDataSet* TClientDataSet::MasterDataSet() const {
    // Before opening, master_ is not set yet, so the dataset field's own dataset counts as the
    // master.
    if (master_)
        return master_;
    if (dataSetField_)
        return dynamic_cast<TClientDataSet*>(dataSetField_->DataSet());
    return nullptr;
}

TClientDataSet* TClientDataSet::TopDataSet() {
    // Walks the masters up to the dataset that owns the top list.
    TClientDataSet* top = this;
    while (TClientDataSet* m = top->MasterDataSet())
        top = m;
    return top;
}

void TClientDataSet::AddFollower(TClientDataSet* follower) {
    // A dataset is added at most once.
    if (std::find(followers_.begin(), followers_.end(), follower) == followers_.end())
        followers_.push_back(follower);
}

void TClientDataSet::RemoveFollower(TClientDataSet* follower) {
    followers_.erase(std::remove(followers_.begin(), followers_.end(), follower), followers_.end());
}

void TClientDataSet::DetachFromMaster() {
    if (master_)
        master_->RemoveFollower(this);
    master_ = nullptr;
}

void TClientDataSet::FollowersCheckBrowseMode() {
    // Each active follower not browsing is made to post its edit; CheckBrowseMode is used for
    // that.
    for (TClientDataSet* f : std::vector<TClientDataSet*>(followers_))
        if (f->Active() && f->State() != dsBrowse)
            f->CheckBrowseMode();
}

void TClientDataSet::FollowersCancel() {
    // Each active follower not browsing has its edit cancelled.
    for (TClientDataSet* f : std::vector<TClientDataSet*>(followers_))
        if (f->Active() && f->State() != dsBrowse)
            f->Cancel();
}

void TClientDataSet::MasterChanged() {
    // The master moved, so this dataset's list is now the nested list of the master's new row: the
    // view rebuilds and the cursor resets.
    if (!Active())
        return;
    InternalSync();
    Resync();
    DoAfterScroll();
}

void TClientDataSet::DoAfterScrollHook() {
    // Each follower moves to the rows of the master's new current row.
    for (TClientDataSet* f : std::vector<TClientDataSet*>(followers_))
        f->MasterChanged();
}

void TClientDataSet::ResyncHook() {
    // Each active follower refreshes its buffers when this dataset resyncs.
    for (TClientDataSet* f : std::vector<TClientDataSet*>(followers_))
        if (f->Active())
            f->Resync();
}

void TClientDataSet::CheckParentState() {
    // Before a nested dataset changes a row, its master must be open, and a browsing master is put
    // into edit so that the change marks the master's row as modified.
    if (!master_)
        return;
    if (!master_->Active())
        DatabaseError("Cannot perform this operation on a closed dataset", master_);
    if (master_->State() == dsBrowse)
        master_->Edit();
}

bool TClientDataSet::CanModify() const {
    if (!TDataSet::CanModify())
        return false;
    // A nested dataset can modify only when every master above it can.
    return !master_ || master_->CanModify();
}

// --- Cursor ---

TRowList* TClientDataSet::CurrentList() const {
    // No store means no list. A top dataset reads the top list. A nested dataset reads the nested
    // list of its master's current row for its column, made empty on demand, and gets none while
    // the master has no row.
    if (!store_)
        return nullptr;
    if (!master_)
        return &store_->top;
    TRow* masterRow = master_->CurrentRow();
    if (!masterRow)
        return nullptr;
    int k = master_->level_->NestedIndex(masterColumn_);
    if (k < 0)
        return nullptr;
    return &store_->Nested(*masterRow, *master_->level_, k);
}

std::uint64_t TClientDataSet::RowsVersion() const {
    // 0 for a closed dataset or one with no list; list versions are never 0.
    const TRowList* list = Active() ? CurrentList() : nullptr;
    return list ? list->version : 0;
}

TRow* TClientDataSet::CurrentRow() const {
    // While editing or inserting, the edited row counts as current, including a new row that is in
    // no list yet.
    if (!Active())
        return nullptr;
    if (editRow_)
        return editRow_;
    InternalSync();
    int i = CurrentIndex();
    return i >= 0 && i < static_cast<int>(view_.size()) ? view_[static_cast<std::size_t>(i)]
                                                        : nullptr;
}

TRow* TClientDataSet::RowAt(int recIndex) const {
    // nullptr for any index outside the view, negative ones included.
    return recIndex >= 0 && recIndex < static_cast<int>(view_.size())
               ? view_[static_cast<std::size_t>(recIndex)]
               : nullptr;
}

bool TClientDataSet::RowVisible(const TRow* row) const {
    // Filters take the row itself, and deleted rows never pass.
    return !row->deleted && RecordPassesFilter(row);
}

void TClientDataSet::InternalSync() const {
    // Also runs while the dataset is opening, so the first records can be read.
    if (!Active() && State() != dsOpening)
        return;
    const TRowList* list = CurrentList();
    // Nothing to do while the list is the same and its version has not moved.
    if (list == viewList_ && (!list || list->version == viewVersion_))
        return;
    RebuildView();
}

void TClientDataSet::RebuildView() const {
    // Keeps the cursor on the same row, by id, when only the list's contents changed. When the
    // list itself changed (another master row, a filter change, a first open), the cursor is
    // reset.
    const TRowList* list = CurrentList();
    bool sameList = list == viewList_;
    std::int64_t current = 0;
    if (sameList) {
        if (TRow* row = RowAt(CurrentIndex()))
            current = row->id;
    }
    view_.clear();
    viewList_ = list;
    viewVersion_ = list ? list->version : 0;
    if (list) {
        view_.reserve(list->rows.size());
        bool filtering = HasFilter();
        // Deleted rows and rows failing the filter are left out; the rest keep natural order until
        // sorted.
        for (TRow* row : list->rows)
            if (!row->deleted && (!filtering || RecordPassesFilter(row)))
                view_.push_back(row);
        if (order_ && !order_->keys.empty())
            SortView();
    }
    if (sameList)
        RepositionTo(current);
    else
        ResetCursor();
}

// Sorts the view on the order's keys, read once per row (stable: equal keys keep
// their natural order).
void TClientDataSet::SortView() const {
    // Key values go into a flat array, keys per row. For example, with 3 rows and 2 keys the array
    // holds 6 values, and row 1's keys sit at indexes 2 and 3.
    const std::size_t keys = order_->keys.size();
    std::vector<Variant> values;
    values.reserve(view_.size() * keys);
    for (const TRow* row : view_)
        for (const Order::Key& key : order_->keys)
            values.push_back(store_->Value(*row, static_cast<std::size_t>(key.column)));
    std::vector<std::size_t> order(view_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indexes, not rows, so the comparator can reach each row's keys by its original index.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return CompareKeys(&values[a * keys], &values[b * keys]) < 0;
    });
    std::vector<TRow*> sorted;
    sorted.reserve(view_.size());
    for (std::size_t i : order)
        sorted.push_back(view_[i]);
    view_ = std::move(sorted);
}

void TClientDataSet::InternalFilterChanged() {
    // A filter change clears the view's list, so the next sync rebuilds the view and resets the
    // cursor.
    viewVersion_ = 0;
    viewList_ = nullptr;
}

int TClientDataSet::InternalRecordCount() const {
    // Counts only the visible rows, after filtering.
    return static_cast<int>(view_.size());
}

int TClientDataSet::RecordCount() const {
    return TDataSet::RecordCount();
}

int TClientDataSet::RecNo() const {
    // A record being inserted has no number yet.
    if (State() == dsInsert)
        return -1;
    return TDataSet::RecNo();
}

void TClientDataSet::SetRecNo(int value) {
    TDataSet::SetRecNo(value);
}

std::int64_t TClientDataSet::InternalRowId(int recIndex) const {
    // 0 for an index outside the view; 0 is never a row id.
    TRow* row = RowAt(recIndex);
    return row ? row->id : 0;
}

int TClientDataSet::InternalIndexOfRow(std::int64_t rowId) const {
    // Most often the row asked for is the current one (a bookmark of the record being
    // edited, a reposition after a post): found without walking the view. Row ids are
    // unique, so this is the index the walk would find.
    const int current = CurrentIndex();
    if (const TRow* row = RowAt(current); row && row->id == rowId)
        return current;
    for (std::size_t i = 0; i < view_.size(); ++i)
        if (view_[i]->id == rowId)
            return static_cast<int>(i);
    return -1;
}

Variant TClientDataSet::InternalGetValue(const TField& field, int recIndex) const {
    // An unbound field reads as Null.
    int slot = field.Slot();
    if (slot < 0)
        return Null();
    // Slots below `columns` are columns; slots at or above it are internal-calc values, at slot -
    // columns.
    const std::size_t columns = level_ ? level_->fields.size() : 0;
    const std::size_t s = static_cast<std::size_t>(slot);
    const auto from = [](const std::vector<Variant>* values, std::size_t i) {
        return values && i < values->size() ? (*values)[i] : Null();
    };
    const TRow* row = nullptr;
    switch (recIndex) {
    case BufferRecord:
        // The record being edited reads from the edit buffers.
        return s < columns ? from(&editValues_, s) : from(&editExtra_, s - columns);
    case KeyRecord:
        // The key buffer holds only columns, so internal-calc fields read Null there.
        return s < columns ? from(&keyValues_, s) : Null();
    case FilterRecord:
        // The row being tested by the filter.
        row = static_cast<const TRow*>(FilterRow());
        break;
    default:
        row = RowAt(recIndex);
        if (!row)
            return Null();
    }
    return s < columns ? store_->Value(*row, s) : from(&row->extra, s - columns);
}

Variant& TClientDataSet::InternalValueRef(const TField& field) {
    // Gives a writable value for the field, picked by state: the key buffer while in SetKey state,
    // the stored row itself while calculating on a row that is not being edited, and otherwise the
    // edit buffers.
    std::size_t columns = level_->fields.size();
    std::size_t slot = static_cast<std::size_t>(field.Slot());
    if (State() == dsSetKey) {
        if (keyValues_.size() < columns)
            keyValues_.resize(columns, Null());
        // Only columns can be search keys.
        if (slot >= columns)
            DatabaseError("Field '" + field.DisplayName() + "' cannot be modified");
        return keyValues_[slot];
    }
    std::vector<Variant>* extra = &editExtra_;
    if (Calculating() && !ReadsEditBuffer()) {
        TRow* row = RowAt(ReadIndex());
        if (!row)
            DatabaseError("Dataset not in edit or insert mode", this);
        // Holds a packed row, so the calculated value is written into the row itself.
        if (slot < columns)
            return store_->Hold(*row)[slot];
        extra = &row->extra;
    } else if (slot < columns) {
        return editValues_[slot];
    }
    slot -= columns;
    // Internal-calc values grow on demand, padded with Null.
    if (extra->size() <= slot)
        extra->resize(slot + 1, Null());
    return (*extra)[slot];
}

// --- Editing ---

void TClientDataSet::InternalEdit(int recIndex) {
    // Editing needs a visible row at the index.
    TRow* row = RowAt(recIndex);
    if (!row)
        DatabaseError("Cannot perform this operation on an empty dataset", this);
    editRow_ = row;
    editList_ = row->owner;
    // The edit works on copies of the row's values. The row changes only at post, and the save
    // point lets cancel undo whatever the edit took on.
    editValues_ = store_->Values(*row);
    editExtra_ = row->extra;
    editSavePoint_ = store_->history.size();
}

void TClientDataSet::InternalInsert(int recIndex, bool append) {
    // An insert needs a list, which a nested dataset lacks while its master has no row.
    TRowList* list = CurrentList();
    if (!list)
        DatabaseError("Cannot perform this operation on a closed dataset", this);
    // Every field starts unset (Empty): a field never set stays out of the insert,
    // so its column's default applies; one set to Null is written as Null.
    editRow_ = store_->NewRow();
    editList_ = list;
    editValues_.clear();
    // resize on an emptied vector leaves every column Empty.
    editValues_.resize(level_->fields.size());
    // Internal-calc values start Null, one per name the level knows.
    editExtra_.assign(level_->extraNames.size(), Null());
    insertBefore_ = -1;
    // Records the natural position of the row shown at recIndex, and the new row goes in before
    // it. If that row is not in the list, the position equals the list size and the row is
    // appended.
    if (!append) {
        if (TRow* before = RowAt(recIndex)) {
            auto it = std::find(list->rows.begin(), list->rows.end(), before);
            insertBefore_ = static_cast<int>(it - list->rows.begin());
        }
    }
    // Cancel undoes back to this point.
    editSavePoint_ = store_->history.size();
}

int TClientDataSet::InternalPost() {
    // Pending follower edits post first, so nested changes are in before the master's.
    FollowersCheckBrowseMode();
    TRow* row = editRow_;
    // Runs before anything changes, so a key violation leaves the row and the lists as they were.
    CheckUnique(row, editValues_);
    // A view that was up to date before the change takes it in place.
    const bool viewCurrent =
        editList_ && viewList_ == editList_ && viewVersion_ == editList_->version;
    // -1 means the view must be rebuilt to find the row.
    int index = -1;
    // A new row: it takes the edit buffers, becomes held, and is inserted into the list it was
    // started on.
    if (!row->owner) {
        row->values = std::move(editValues_);
        row->held = true;
        row->extra = std::move(editExtra_);
        // Also counts as appended when insertBefore_ is past the end of a list that shrank
        // meanwhile.
        const bool appended =
            insertBefore_ < 0 || static_cast<std::size_t>(insertBefore_) >= editList_->rows.size();
        const std::size_t position =
            appended ? editList_->rows.size() : static_cast<std::size_t>(insertBefore_);
        store_->InsertRow(*editList_, row, position);
        if (viewCurrent)
            index = PlaceInView(row, appended, position);
    } else {
        // Without a filter a row whose order keys stay keeps its place: equal keys keep
        // the natural order, which an edit does not change.
        const bool keepsPlace = viewCurrent && !HasFilter() && RowAt(CurrentIndex()) == row &&
                                SameOrderPlace(*row, editValues_);
        // An edit that changed no column takes no undo step and leaves no log entry; internal-calc
        // values are kept either way.
        const bool changed = !store_->SameValues(*row, editValues_);
        if (changed)
            store_->ModifyRow(row, std::move(editValues_),
                              static_cast<std::size_t>(std::max(CurrentIndex(), 0)));
        row->extra = std::move(editExtra_);
        if (keepsPlace)
            index = CurrentIndex();
    }
    if (master_ && master_->Editing())
        master_->SetModified(true);
    editRow_ = nullptr;
    editValues_.clear();
    editExtra_.clear();
    // The view took the change in place, so it only catches up with the list's version.
    if (index >= 0) {
        viewVersion_ = editList_->version;
        return index;
    }
    // Otherwise the view rebuilds. If the posted row is not visible there, such as one a filter
    // hides, the cursor stays at its index, clamped to the last row.
    viewVersion_ = 0;
    InternalSync();
    index = InternalIndexOfRow(row->id);
    return index >= 0 ? index : std::min(CurrentIndex(), InternalRecordCount() - 1);
}

bool TClientDataSet::SameOrderPlace(const TRow& row, const std::vector<Variant>& values) const {
    // Without keys every row keeps its place. Otherwise the stored key values are compared with
    // the edited ones.
    if (!order_ || order_->keys.empty())
        return true;
    std::vector<Variant> stored, edited;
    for (const Order::Key& key : order_->keys) {
        const auto column = static_cast<std::size_t>(key.column);
        stored.push_back(store_->Value(row, column));
        edited.push_back(column < values.size() ? values[column] : Null());
    }
    return CompareKeys(stored.data(), edited.data()) == 0;
}

// Puts a row just linked at `position` of the view's list into the view, where a
// rebuild would put it; -1 when only a rebuild can tell (a filter, or a row inserted
// between others of an ordered view).
int TClientDataSet::PlaceInView(TRow* row, bool appended, std::size_t position) {
    // Any filter forces a rebuild, since the new row might not pass it.
    if (HasFilter())
        return -1;
    // In natural order, an appended row goes last.
    if (!order_ || order_->keys.empty()) {
        if (appended) {
            view_.push_back(row);
            return static_cast<int>(view_.size()) - 1;
        }
        // Inserted before the current record, as Insert does.
        const int at = CurrentIndex();
        // The row placed after the new one in the list must be the current view row. For example,
        // with list [A,B,C], view [A,B,C], current index 1 and the insert before B, the list
        // becomes [A,X,B,C]; rows[2] is B, which is view[1], so X goes in at 1.
        if (at < 0 || at >= static_cast<int>(view_.size()) ||
            position + 1 >= editList_->rows.size() ||
            view_[static_cast<std::size_t>(at)] != editList_->rows[position + 1])
            return -1;
        view_.insert(view_.begin() + at, row);
        return at;
    }
    // An ordered view places only appended rows; a row inserted in the middle needs a rebuild.
    if (!appended)
        return -1;
    // Last in natural order: after every row with an equal key.
    const std::vector<Variant> keys = RowKeys(*row);
    // The view is sorted, so the first row with a greater key is found by halving. Each probe
    // reads that row's keys again.
    const auto it = std::partition_point(view_.begin(), view_.end(), [&](const TRow* other) {
        return CompareKeys(RowKeys(*other).data(), keys.data()) <= 0;
    });
    const auto at = it - view_.begin();
    view_.insert(it, row);
    return static_cast<int>(at);
}

std::vector<Variant> TClientDataSet::RowKeys(const TRow& row) const {
    // The row's values in the order's key columns, in key order.
    std::vector<Variant> keys;
    keys.reserve(order_->keys.size());
    for (const Order::Key& key : order_->keys)
        keys.push_back(store_->Value(row, static_cast<std::size_t>(key.column)));
    return keys;
}

void TClientDataSet::InternalCancel() {
    // Undoes everything since the edit's save point, including follower changes and nested
    // deletes.
    FollowersCancel();
    if (store_)
        store_->Undo(std::min(store_->history.size(), editSavePoint_));
    editRow_ = nullptr;
    editValues_.clear();
    editExtra_.clear();
}

void TClientDataSet::InternalDelete(int recIndex) {
    // A pending edit is undone first, so the row deleted is the one the view shows.
    if (editRow_) {
        FollowersCancel();
        store_->Undo(std::min(store_->history.size(), editSavePoint_));
        editRow_ = nullptr;
    }
    // Syncs first, so that recIndex refers to the current view.
    InternalSync();
    TRow* row = RowAt(recIndex);
    if (!row)
        DatabaseError("Cannot perform this operation on an empty dataset", this);
    // recIndex is also where to start looking for the row in its list.
    store_->DeleteRow(row, static_cast<std::size_t>(recIndex));
    if (master_ && master_->Editing())
        master_->SetModified(true);
}

void TClientDataSet::CheckUnique(const TRow* row, const std::vector<Variant>& values) const {
    // Only unique and primary index defs are checked. Names matching no column are ignored, and a
    // def with none left is skipped. Every non-deleted row of the edited list other than the
    // edited row is compared with the buffer. For example, with a unique index on id, posting id 7
    // while another live row has id 7 raises.
    for (int i = 0; i < indexDefs_->Count(); ++i) {
        TIndexDef* def = indexDefs_->Items(i);
        if (!def->Options().Contains(ixUnique) && !def->Options().Contains(ixPrimary))
            continue;
        std::vector<int> cols;
        for (const AnsiString& name : SplitList(def->Fields())) {
            int c = FindFieldDesc(level_->fields, name);
            if (c >= 0)
                cols.push_back(c);
        }
        if (cols.empty())
            continue;
        bool ci = def->Options().Contains(ixCaseInsensitive);
        for (const TRow* other : editList_->rows) {
            if (other == row || other->deleted)
                continue;
            bool same = true;
            for (int c : cols)
                if (CompareValues(store_->Value(*other, static_cast<std::size_t>(c)),
                                  values[static_cast<std::size_t>(c)], ci) != 0) {
                    same = false;
                    break;
                }
            if (same)
                DatabaseError("Key violation.", this);
        }
    }
}

// --- Change log ---

int TClientDataSet::ChangeCount() const {
    // 0 when the dataset has no store.
    return store_ ? store_->log.Count() : 0;
}

const TChangeLog& TClientDataSet::ChangeLog() const {
    // An empty log stands in while there is no store.
    static const TChangeLog empty;
    return store_ ? store_->log : empty;
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    // A record being inserted has no row in the log yet.
    if (State() == dsInsert)
        return usInserted;
    TRow* row = CurrentRow();
    if (!row)
        return usUnmodified;
    const TChangeEntry* e = store_->log.Find(row->id);
    return e ? e->Status : usUnmodified;
}

TDataPacket TClientDataSet::Delta() const {
    // Changed rows only, and copies: nothing is lent.
    TDataPacket packet;
    if (!store_)
        return packet;
    packet.Fields = store_->level->fields;
    store_->SaveRows(store_->top, packet.Rows, false);
    return packet;
}

void TClientDataSet::AfterLogRewrite() {
    // The log changed outside the undo history, so the history is dropped and save points taken
    // earlier no longer apply. Every list gets a new version, so every view rebuilds, starting
    // from the top dataset.
    store_->history.clear();
    store_->Touch(store_->top);
    TClientDataSet* top = TopDataSet();
    top->InternalSync();
    top->Resync();
}

void TClientDataSet::CancelUpdates() {
    // Edits are cancelled at the top and here first, so no edit buffer outlives the revert.
    CheckActive();
    TClientDataSet* top = TopDataSet();
    if (top->Editing())
        top->Cancel();
    if (Editing())
        Cancel();
    // The ids are copied first because each Revert erases entries. Going over them in reverse, a
    // row whose entry went with its master's revert is skipped.
    std::vector<std::int64_t> ids;
    for (const auto& [id, entry] : store_->log)
        ids.push_back(id);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (TRow* row = store_->Find(*it); row && store_->log.Find(*it))
            store_->Revert(row);
    // Clears whatever entries have no row left to revert.
    store_->log.Clear();
    AfterLogRewrite();
}

void TClientDataSet::RevertRecord() {
    CheckActive();
    if (Editing())
        Cancel();
    TRow* row = CurrentRow();
    if (!row)
        return;
    // Reverts the current row and its nested rows only.
    store_->Revert(row);
    AfterLogRewrite();
}

void TClientDataSet::MergeChangeLog() {
    CheckActive();
    // Deleted rows leave their lists, and every other change counts as applied.
    CheckBrowseMode();
    store_->log.Clear();
    store_->Purge(store_->top);
    AfterLogRewrite();
}

bool TClientDataSet::LogChanges() const {
    // A dataset without a store reports logging on.
    return !store_ || store_->logChanges;
}

void TClientDataSet::SetLogChanges(bool value) {
    // The setting lives in the shared store, so it holds for every dataset on it.
    CheckActive();
    store_->logChanges = value;
}

int TClientDataSet::SavePoint() const {
    // A save point is the number of undo steps taken so far.
    return store_ ? static_cast<int>(store_->history.size()) : 0;
}

void TClientDataSet::SetSavePoint(int value) {
    // Undoes every step taken after the save point; a value above the current count is refused.
    CheckActive();
    CheckBrowseMode();
    if (value < 0 || value > static_cast<int>(store_->history.size()))
        DatabaseError("Invalid save point", this);
    store_->Undo(static_cast<std::size_t>(value));
    TClientDataSet* top = TopDataSet();
    top->InternalSync();
    top->Resync();
}

class TClientDataSet::Reconciler {
public:
    // Built once per apply. The apply counts as rolled back when there were more errors than
    // allowed; a negative maxErrors never counts as too many.
    Reconciler(TClientDataSet& ds, int maxErrors, int errorCount) : ds_(ds) {
        rolledBack_ = maxErrors >= 0 && errorCount > maxErrors;
    }

    void Run(const TDataPacket& delta, const TDataPacket& errors) {
        // A rolled-back flag in the answer also counts.
        Variant rolled = errors.Property(PacketPropRolledBack);
        if (!VarIsEmptyOrNull(rolled) && VarToBool(rolled))
            rolledBack_ = true;
        std::vector<Step> path;
        CollectErrors(errors.Rows, path);
        // Refused rows are handled in the answer's order; once a handler aborts, the rest are left
        // alone.
        for (const Refused& refused : errors_)
            if (!aborted_)
                Reconcile(refused);
        // Applied rows are taken into the store only when the apply was neither aborted nor rolled
        // back; otherwise all changes stay in the log.
        if (!aborted_ && !rolledBack_) {
            defaults_ = AnswerDefaults(errors.Property(PacketPropDefaults), delta.Fields);
            for (const auto& [at, defaults] : defaults_)
                fills_.emplace(at, Fills(defaults));
            std::vector<int> levelPath;
            MergeApplied(delta.Rows, levelPath);
        }
    }

private:
    // A level above a nested row: the master's row and the dataset column holding the rows below.
    struct Step {
        // The id of the master's row on this step of the path.
        std::int64_t masterRow;
        // The master's dataset column that holds the rows below.
        int column;
    };
    // A default of a level as it is written into the applied rows that left its field
    // Empty: a value without storage by its eight bytes, an empty text made in place,
    // any other value copied.
    struct TDefaultFill {
        enum class Kind : std::uint8_t { Plain, EmptyText, Other };
        // The column the default goes into.
        std::size_t field;
        // Points into defaults_, which lives as long as the Reconciler.
        const Variant* value;
        Kind kind;
    };
    using TLevelFills = std::vector<TDefaultFill>;
    struct Refused {
        // The refused row's id in the store.
        std::int64_t id;
        std::shared_ptr<const TUpdateError> error;
        // Pointers into the answer packet; Run's caller keeps the packet alive while they are
        // used.
        std::vector<Step> path; // from the top down; empty for a row of the top dataset
    };

    void CollectErrors(const TPacketRows& rows, std::vector<Step>& path) {
        // Refused rows are collected, with their path, and kept out of the merge. Applied rows
        // carrying change marks are stored for TakeStored. path is pushed and popped around each
        // nested level.
        for (const TPacketRow& row : rows) {
            if (row.Error) {
                errors_.push_back({row.RowId, row.Error, path});
                keep_.insert(row.RowId);
            } else if (!row.Changed.empty()) {
                stored_.emplace(row.RowId, &row);
            }
            for (const TNestedRows& nested : row.Nested) {
                path.push_back({row.RowId, nested.Field});
                CollectErrors(nested.Rows, path);
                path.pop_back();
            }
        }
    }
    // The datasets from the top down to the one showing the refused row, as far
    // as nested datasets show its levels.
    std::vector<TClientDataSet*> ChainTo(const Refused& refused) {
        // Starts at the top dataset and follows nested datasets column by column. It stops at the
        // first level no active nested dataset shows.
        std::vector<TClientDataSet*> chain{&ds_};
        for (const Step& step : refused.path) {
            TClientDataSet* nested = chain.back()->NestedDataSetOn(step.column);
            if (!nested)
                break;
            chain.push_back(nested);
        }
        return chain;
    }
    // Each master on the row above, and the refused row's own dataset on it.
    static void PositionChain(const std::vector<TClientDataSet*>& chain, const Refused& refused) {
        // Each master in the chain goes to the row above the refused one. The refused row's own
        // dataset is positioned only when the chain reached its level.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i)
            chain[i]->PositionOnRow(refused.path[i].masterRow);
        if (chain.size() == refused.path.size() + 1)
            chain.back()->PositionOnRow(refused.id);
    }
    // The error goes to the handler of the refused row's own dataset, else to the
    // nearest one above it; the datasets are positioned on the row first.
    void Reconcile(const Refused& refused) {
        const TUpdateError& error = *refused.error;
        // With no handler the row is skipped: it stays in the log, and it stays in keep_ so the
        // merge leaves it alone.
        TReconcileAction action = raSkip;
        const std::vector<TClientDataSet*> chain = ChainTo(refused);
        auto answering = std::find_if(chain.rbegin(), chain.rend(),
                                      [](TClientDataSet* d) { return bool(d->OnReconcileError); });
        if (answering != chain.rend()) {
            TClientDataSet& handler = **answering;
            PositionChain(chain, refused);
            EReconcileError e(error.Message, error.ErrorCode, error.PreviousError, error.Context,
                              refused.id);
            handler.OnReconcileError(&handler, e, error.UpdateKind, action);
        }
        const std::int64_t id = refused.id;
        TRowStore& store = *ds_.store_;
        // Abort stops all further reconciling and the merge. Merge takes the row's change as
        // applied. Cancel and Refresh take it back. In those last three cases the row leaves
        // keep_, and the merge then finds no entry left for it.
        switch (action) {
        case raAbort:
            aborted_ = true;
            break;
        case raMerge:
            keep_.erase(id);
            if (TRow* row = store.Find(id))
                store.Merge(row);
            break;
        case raCancel:
        case raRefresh:
            keep_.erase(id);
            if (TRow* row = store.Find(id))
                store.Revert(row);
            break;
        default:
            break;
        }
    }
    static TLevelFills Fills(const TAnswerDefaults::mapped_type& defaults) {
        using Kind = TDefaultFill::Kind;
        TLevelFills fills;
        fills.reserve(defaults.size());
        for (const auto& [field, value] : defaults) {
            Kind kind = Kind::Other;
            switch (value.VarType()) {
            case varString:
                if (detail::VariantAccess::Str(value).empty())
                    kind = Kind::EmptyText;
                break;
            case varEmpty:
            case varNull:
            case varSmallint:
            case varInteger:
            case varSingle:
            case varDouble:
            case varCurrency:
            case varDate:
            case varBoolean:
            case varShortInt:
            case varByte:
            case varWord:
            case varLongWord:
            case varInt64:
                kind = Kind::Plain;
                break;
            default:
                break;
            }
            fills.push_back({field, &value, kind});
        }
        return fills;
    }
    // `path`: the dataset columns from the top down to the level of `rows`.
    void MergeApplied(const TPacketRows& rows, std::vector<int>& path) {
        // `path` names the level whose defaults apply. Nested rows are merged before their master.
        // Rows that were unmodified or are kept stay in the log. An applied row takes any stored
        // values, or its level's defaults if it was inserted, and is then merged.
        TRowStore& store = *ds_.store_;
        const auto found = fills_.find(path);
        const TLevelFills* defaults = found == fills_.end() ? nullptr : &found->second;
        for (const TPacketRow& row : rows) {
            for (const TNestedRows& nested : row.Nested) {
                path.push_back(nested.Field);
                MergeApplied(nested.Rows, path);
                path.pop_back();
            }
            if (row.Status == usUnmodified || keep_.count(row.RowId))
                continue;
            if (TRow* r = store.Find(row.RowId)) {
                const auto it = stored_.find(row.RowId);
                const TPacketRow* report = it == stored_.end() ? nullptr : it->second;
                if (report || (defaults && row.Status == usInserted))
                    TakeStored(store, *r, row, row.Status == usInserted ? defaults : nullptr,
                               report);
                store.Merge(r);
            }
        }
    }
    // The values the server stored instead of those the row carried become the
    // row's own: the defaults of its level in the fields it left unset, then what
    // the server said of the row itself (a new document number, a default).
    static void TakeStored(TRowStore& store, TRow& row, const TPacketRow& sent,
                           const TLevelFills* defaults, const TPacketRow* report) {
        // The row is held, so the values can be written in place.
        const TLevel* level = row.owner ? row.owner->level : nullptr;
        std::vector<Variant>& values = store.Hold(row);
        // A field the row holds Empty was sent Empty (nothing sets a field Empty), so
        // only one set since (by a reconcile handler) needs a look at what was sent.
        // Without refused rows no handler ran, and the values sent went back to
        // their rows: the delta row has none left to look at.
        if (defaults) {
            Variant* const slots = values.data();
            const std::size_t n = values.size();
            for (const TDefaultFill& fill : *defaults) {
                const std::size_t i = fill.field;
                if (i >= n)
                    continue;
                // An Empty slot takes the default directly. A slot set by a handler takes it only
                // if that field was sent Empty.
                if (slots[i].VarType() == varEmpty)
                    Fill(slots[i], fill);
                else if (i < sent.Values.size() && VarIsEmpty(sent.Values[i]))
                    slots[i] = *fill.value;
            }
        }
        // The columns the server marked changed take its values, except dataset columns; the count
        // stops at the shortest of the three vectors.
        if (report) {
            const std::size_t n =
                std::min({report->Changed.size(), report->Values.size(), values.size()});
            for (std::size_t i = 0; i < n; ++i)
                if (report->Changed[i] && !(level && level->fields[i].DataType == ftDataSet))
                    values[i] = report->Values[i];
        }
        if (row.owner)
            row.owner->version = detail::NextListVersion();
    }
    // Writes a default into an Empty slot (nothing to release).
    static void Fill(Variant& empty, const TDefaultFill& fill) {
        using Kind = TDefaultFill::Kind;
        using detail::VariantAccess;
        // The slot is Empty, so it is overwritten without destroying anything.
        switch (fill.kind) {
        case Kind::Plain:
            // Sets the type and the eight bytes of the value.
            VariantAccess::SetRaw(empty, fill.value->VarType(),
                                  VariantAccess::RawBits(*fill.value));
            break;
        case Kind::EmptyText:
            VariantAccess::SetEmptyStr(empty);
            break;
        case Kind::Other:
            // Copy-constructs over the Empty slot, which holds nothing to destroy.
            std::construct_at(&empty, *fill.value);
            break;
        }
    }

    TClientDataSet& ds_;
    // Set by the error count or the answer's flag; stops the merge.
    bool rolledBack_ = false;
    // Set by a handler's raAbort; stops the remaining reconciles and the merge.
    bool aborted_ = false;
    std::vector<Refused> errors_;
    // Ids of refused rows whose changes stay in the log.
    std::set<std::int64_t> keep_;
    std::map<std::int64_t, const TPacketRow*> stored_; // applied rows stored with other values
    TAnswerDefaults defaults_;                         // the defaults of each level's new rows
    std::map<std::vector<int>, TLevelFills> fills_;    // the same, ready to be written
};

TClientDataSet* TClientDataSet::NestedDataSetOn(int column) const {
    // The active nested dataset on the given column, if one follows this dataset.
    for (TClientDataSet* f : followers_)
        if (f->dataSetField_ && f->masterColumn_ == column && f->Active())
            return f;
    return nullptr;
}

void TClientDataSet::PositionOnRow(std::int64_t rowId) {
    // Syncs first, so the index is found in the current view. The cursor moves and the buffers
    // resync only when the row is visible and not already current.
    InternalSync();
    int index = InternalIndexOfRow(rowId);
    if (index >= 0 && index != CurrentIndex()) {
        SetCurrentIndex(index);
        Resync();
    }
}

namespace {

// 32 characters: "t", the creation time (seconds since 1970) in 8 hexadecimal
// digits, and 92 random bits in 23 digits. The time lets a server that keeps
// its record of applies for a while refuse an id older than that.
AnsiString NewApplyId() {
    // The characters of the 8 hexadecimal time digits and the 23 random digits.
    static constexpr char digits[] = "0123456789abcdef";
    AnsiString id = "t";
    id.reserve(32);
    // The seconds are cut to 32 bits, which fills exactly 8 hexadecimal digits.
    auto seconds =
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    for (int i = 7; i >= 0; --i)
        id += digits[(seconds >> (4 * i)) & 0xF];
    std::random_device random;
    // Each random draw gives up to 8 digits, 4 bits each; draws go on until the id holds 1 + 8 +
    // 23 = 32 characters.
    while (id.size() < 32) {
        std::uint32_t bits = random();
        for (int i = 0; i < 8 && id.size() < 32; ++i, bits >>= 4)
            id += digits[bits & 0xF];
    }
    return id;
}

// The delta of one apply. The values of the changed rows move into it instead of
// being copied, and go back to their rows once the answer is in (GiveBack): moved
// when no row was refused, copied otherwise (the reconcile handlers read the rows,
// and the delta must stay whole until the answer is taken in). An apply whose
// answer was not taken in (the call or the reconciling raised) gives the values
// back as copies and keeps the delta with the row store, unless Answered ran.
class TApplyDelta {
public:
    // Lends the changed rows' values to the delta. If saving raises partway, the values already
    // lent are moved back before the exception goes on.
    explicit TApplyDelta(std::shared_ptr<detail::TRowStore> store) : store_(std::move(store)) {
        packet_.Fields = store_->level->fields;
        try {
            store_->SaveRows(store_->top, packet_.Rows, false, true);
        } catch (...) {
            store_->GiveBack(packet_.Rows, false);
            throw;
        }
    }
    // Values not given back yet go back as copies. A sent apply that was never answered leaves its
    // delta with the store, so a retry can reuse the apply id.
    ~TApplyDelta() {
        if (!givenBack_)
            store_->GiveBack(packet_.Rows, true);
        if (sent_ && !answered_)
            store_->unanswered = std::move(packet_);
    }
    TApplyDelta(const TApplyDelta&) = delete;
    TApplyDelta& operator=(const TApplyDelta&) = delete;

    // The delta, which ApplyUpdates completes with its properties before sending it.
    TDataPacket& Packet() { return packet_; }
    // From here on an apply that ends without an answer keeps the delta.
    void Sending() { sent_ = true; }
    void GiveBack(const TDataPacket& answer) {
        // When the answer reports errors, the values go back as copies, so the delta stays whole
        // for the reconcile; otherwise they are moved back.
        store_->GiveBack(packet_.Rows, answer.ErrorCount() > 0);
        givenBack_ = true;
    }
    void Answered() {
        // Clears any earlier unanswered delta as well.
        answered_ = true;
        store_->unanswered.reset();
    }

private:
    std::shared_ptr<detail::TRowStore> store_;
    TDataPacket packet_;
    bool sent_ = false;
    bool givenBack_ = false;
    bool answered_ = false;
};

} // namespace

AnsiString TClientDataSet::ApplyIdFor(const TDataPacket& delta) const {
    // A delta equal in fields and rows to the last unanswered one reuses its id, so a server can
    // tell a repeat. Any other delta gets a new id.
    const std::optional<TDataPacket>& last = store_->unanswered;
    if (last && last->Fields == delta.Fields && last->Rows == delta.Rows)
        return VarToStr(last->Property(PacketPropApplyId));
    return NewApplyId();
}

int TClientDataSet::ApplyUpdates(int MaxErrors) {
    // A nested dataset applies through its top dataset.
    if (MasterDataSet())
        return TopDataSet()->ApplyUpdates(MaxErrors);
    CheckActive();
    CheckBrowseMode();
    // Nothing to send without logged changes.
    if (ChangeCount() == 0)
        return 0;
    TApplyDelta apply(store_);
    TDataPacket& delta = apply.Packet();
    // The id is set before Sending, so an unanswered delta keeps its id.
    delta.Properties[PacketPropApplyId] = ApplyIdFor(delta);
    delta.Properties[PacketPropDefaultsOnce] = true;
    // From here on, an exception leaves the delta with the store.
    apply.Sending();
    int errorCount = 0;
    TDataPacket errors = Link()->ApplyUpdates(delta, MaxErrors, errorCount, ownerData_);
    // The values go back before reconciling, so handlers and the merge read the rows as they were
    // sent.
    apply.GiveBack(errors);
    Reconciler(*this, MaxErrors, errorCount).Run(delta, errors);
    // Answered only once reconciling has finished; if reconciling raises, the delta is kept for a
    // retry.
    apply.Answered();
    // The log changed outside undo, so the history goes and every view rebuilds.
    AfterLogRewrite();
    // The provider's count of refused rows.
    return errorCount;
}

// --- Indexes ---

void TClientDataSet::IndexDefsChanged() {
    // Only an open dataset that has an index name and is not editing follows changes to the defs.
    // A name whose def is gone is dropped, which sends the view back to natural order.
    if (!Active() || indexName_.empty() || Editing())
        return;
    if (!indexDefs_->Find(indexName_))
        indexName_.clear();
    try {
        ApplyOrder();
    } catch (const Exception&) {
        // A definition naming a missing field: the order stays as it was.
    }
}

void TClientDataSet::SetIndexName(const AnsiString& value) {
    // The name is checked only while open; a closed dataset checks it in BuildOrder when it opens.
    if (Active() && !value.empty() && !indexDefs_->Find(value))
        DatabaseError("Index '" + value + "' not found", this);
    // An index name and a list of field names exclude each other, so setting one clears the other.
    indexName_ = value;
    indexFieldNames_.clear();
    if (Active())
        ApplyOrder();
}

void TClientDataSet::SetIndexFieldNames(const AnsiString& value) {
    // Setting field names clears the index name; the order follows at once when open.
    indexFieldNames_ = value;
    indexName_.clear();
    if (Active())
        ApplyOrder();
}

void TClientDataSet::AddIndex(const AnsiString& name, const AnsiString& fields,
                              TIndexOptions options, const AnsiString& descFields,
                              const AnsiString& caseInsFields) {
    // Adds only the def. The active order does not change unless the def is named later.
    if (name.empty())
        DatabaseError("Index name missing", this);
    if (indexDefs_->Find(name))
        DatabaseError("Index '" + name + "' already exists", this);
    TIndexDef* def = indexDefs_->AddIndexDef();
    def->SetName(name);
    def->SetFields(fields);
    def->SetDescFields(descFields);
    def->SetCaseInsFields(caseInsFields);
    def->SetOptions(options);
}

void TClientDataSet::DeleteIndex(const AnsiString& name) {
    // Deleting the active index sends the view back to natural order.
    int i = indexDefs_->IndexOf(name);
    if (i < 0)
        DatabaseError("Index '" + name + "' not found", this);
    bool current = SameText(indexName_, name);
    if (current)
        indexName_.clear();
    indexDefs_->Delete(i);
    if (current && Active())
        ApplyOrder();
}

void TClientDataSet::BuildOrder() {
    // Field names win over an index name. Without either, the order has no keys, which means
    // natural order.
    order_.reset();
    if (!level_)
        return;
    auto order = std::make_shared<Order>();
    std::vector<AnsiString> names, desc, caseIns;
    bool allDesc = false, allCaseIns = false;
    if (!indexFieldNames_.empty()) {
        names = SplitList(indexFieldNames_);
    } else if (!indexName_.empty()) {
        TIndexDef* def = indexDefs_->Find(indexName_);
        if (!def)
            DatabaseError("Index '" + indexName_ + "' not found", this);
        names = SplitList(def->Fields());
        desc = SplitList(def->DescFields());
        caseIns = SplitList(def->CaseInsFields());
        // The descending and case-insensitive options apply to every field only when the def names
        // no fields for them.
        allDesc = def->Options().Contains(ixDescending) && desc.empty();
        allCaseIns = def->Options().Contains(ixCaseInsensitive) && caseIns.empty();
        order->unique = def->Options().Contains(ixUnique);
    }
    for (const AnsiString& name : names) {
        int c = FindFieldDesc(level_->fields, name);
        // A name that matches no column raises, and the dataset is left with no order.
        if (c < 0)
            DatabaseError("Field '" + name + "' not found", this);
        order->keys.push_back(
            {c, allDesc || InList(desc, name), allCaseIns || InList(caseIns, name)});
        order->names.push_back(name);
    }
    order_ = std::move(order);
}

void TClientDataSet::ApplyOrder() {
    // Posts any pending edit, rebuilds the order, then forces a rebuild of the view that keeps the
    // current row.
    CheckBrowseMode();
    BuildOrder();
    viewVersion_ = 0;
    InternalSync();
    Resync();
}

AnsiString TClientDataSet::IndexFieldsText() const {
    // Empty when no order is built; otherwise the names joined with ';'.
    AnsiString out;
    if (!order_)
        return out;
    for (const AnsiString& name : order_->names) {
        if (!out.empty())
            out += ';';
        out += name;
    }
    return out;
}

int TClientDataSet::CompareKeys(const Variant* a, const Variant* b) const {
    // a and b hold key values in key order. The first key that differs decides, negated when
    // descending. For example, with keys (name asc, age desc), ("Ann",30) against ("Ann",40) gives
    // -1 on age, so the result is 1 and the first row sorts after.
    for (std::size_t i = 0; i < order_->keys.size(); ++i) {
        const Order::Key& key = order_->keys[i];
        int r = CompareValues(a[i], b[i], key.caseInsensitive);
        if (r != 0)
            return key.descending ? -r : r;
    }
    return 0;
}

std::vector<TField*> TClientDataSet::OrderFields() const {
    // One field per order name; FieldByName decides what happens for a missing field.
    std::vector<TField*> out;
    if (order_)
        for (const AnsiString& name : order_->names)
            out.push_back(FieldByName(name));
    return out;
}

void TClientDataSet::SetKey() {
    CheckBrowseMode();
    // Starts from an all-Null key buffer sized to the columns.
    keyValues_.assign(level_->fields.size(), Null());
    EnterSetKeyState();
}

void TClientDataSet::EditKey() {
    CheckBrowseMode();
    // Keeps the current key values, resetting only a buffer sized for other columns.
    if (keyValues_.size() != level_->fields.size())
        keyValues_.assign(level_->fields.size(), Null());
    EnterSetKeyState();
}

int TClientDataSet::SearchKey(int keyCount, bool nearest) const {
    // Halves the sorted view on the first n keys, giving the first row not below the key. For
    // example, with key values [1,3,3,5], key 3 finds index 1; without `nearest`, key 4 finds 5 at
    // index 3, which differs, so -1 is returned; with `nearest`, key 6 gives 4, clamped to the
    // last row, 3.
    InternalSync();
    if (!order_ || order_->keys.empty())
        DatabaseError("No index currently active", this);
    std::size_t n = std::min(static_cast<std::size_t>(keyCount), order_->keys.size());
    auto compare = [&](const TRow* row) {
        for (std::size_t i = 0; i < n; ++i) {
            const Order::Key& key = order_->keys[i];
            std::size_t c = static_cast<std::size_t>(key.column);
            int r = CompareValues(store_->Value(*row, c), keyValues_[c], key.caseInsensitive);
            if (r != 0)
                return key.descending ? -r : r;
        }
        return 0;
    };
    auto it = std::partition_point(view_.begin(), view_.end(),
                                   [&](const TRow* row) { return compare(row) < 0; });
    int index = static_cast<int>(it - view_.begin());
    if (nearest)
        return std::min(index, static_cast<int>(view_.size()) - 1);
    return it != view_.end() && compare(*it) == 0 ? index : -1;
}

int TClientDataSet::KeyCountOfBuffer() const {
    // A count set by FindKey wins. Otherwise the leading order keys with a value set are counted,
    // up to the first Empty or Null one.
    if (keyFieldCount_ > 0)
        return keyFieldCount_;
    int count = 0;
    if (order_)
        for (const Order::Key& key : order_->keys) {
            if (VarIsEmptyOrNull(keyValues_[static_cast<std::size_t>(key.column)]))
                break;
            ++count;
        }
    return count;
}

bool TClientDataSet::GotoKeyIndex(int index) {
    // Leaves the SetKey state whether or not a row was found.
    if (State() == dsSetKey)
        SetState(dsBrowse);
    if (index < 0)
        return false;
    // Moves like a scroll: before-scroll, cursor, flags, buffers, after-scroll.
    DoBeforeScroll();
    SetCurrentIndex(index);
    SetBofEof(false, false);
    AfterMove(deDataSetChange, 0);
    DoAfterScroll();
    return true;
}

bool TClientDataSet::GotoKey() {
    CheckActive();
    return GotoKeyIndex(SearchKey(KeyCountOfBuffer(), false));
}

void TClientDataSet::GotoNearest() {
    CheckActive();
    GotoKeyIndex(SearchKey(KeyCountOfBuffer(), true));
}

void TClientDataSet::SetKeyValues(const std::vector<Variant>& keyValues) {
    // Values go into the order's fields in key order, so more values than keys are refused.
    SetKey();
    std::vector<TField*> fields = OrderFields();
    if (keyValues.size() > fields.size())
        DatabaseError("Too many key values", this);
    for (std::size_t i = 0; i < keyValues.size(); ++i)
        fields[i]->SetValue(keyValues[i]);
}

bool TClientDataSet::FindKey(const std::vector<Variant>& keyValues) {
    SetKeyValues(keyValues);
    // The search uses exactly as many keys as values were given. The old count comes back even if
    // the search raises.
    int saved = keyFieldCount_;
    keyFieldCount_ = static_cast<int>(keyValues.size());
    int index = -1;
    try {
        index = SearchKey(keyFieldCount_, false);
    } catch (...) {
        keyFieldCount_ = saved;
        throw;
    }
    keyFieldCount_ = saved;
    return GotoKeyIndex(index);
}

void TClientDataSet::FindNearest(const std::vector<Variant>& keyValues) {
    // Uses exactly as many keys as values were given.
    SetKeyValues(keyValues);
    GotoKeyIndex(SearchKey(static_cast<int>(keyValues.size()), true));
}

// --- Clones ---

void TClientDataSet::CloneCursor(TClientDataSet* source, bool reset, bool keepSettings) {
    // The source must be open and hold a store.
    if (!source || !source->Active() || !source->store_)
        DatabaseError("Cannot perform this operation on a closed dataset", source);
    // Closes and leaves any dataset field and master, then shares the source's store and level; a
    // source that follows a master makes the clone follow it too.
    Close();
    SetDataSetField(nullptr);
    DetachFromMaster();
    cloned_ = true;
    store_ = source->store_;
    level_ = source->level_;
    if (source->master_) {
        master_ = source->master_;
        masterColumn_ = source->masterColumn_;
        master_->AddFollower(this);
    }
    // With reset, the clone starts with natural order and no filter. Otherwise, unless it keeps
    // its own settings, it copies the source's index defs, order and filter.
    if (reset) {
        indexName_.clear();
        indexFieldNames_.clear();
        SetFiltered(false);
        SetFilter("");
    } else if (!keepSettings) {
        indexDefs_->Assign(source->indexDefs_.get());
        indexName_ = source->indexName_;
        indexFieldNames_ = source->indexFieldNames_;
        SetFilter(source->Filter());
        SetFilterOptions(source->FilterOptions());
        SetFiltered(source->Filtered());
    }
    // The source's current row is read before Open, so the clone can start on the same row unless
    // it was reset.
    std::int64_t current = source->CurrentRow() ? source->CurrentRow()->id : 0;
    Open();
    if (!reset && current) {
        InternalSync();
        int index = InternalIndexOfRow(current);
        if (index >= 0) {
            SetCurrentIndex(index);
            SetBofEof(false, false);
            Resync();
        }
    }
}

void CopyDataFieldDefs(const TDataSet& source, TFieldDefs& target) {
    // Copies the data fields, except dataset fields, as defs. Sizes are copied only for the types
    // listed below.
    const TUpdating updating(target);
    target.Clear();
    for (TField* f : source.Fields()) {
        if (f->FieldKind() != fkData || f->DataType() == ftDataSet)
            continue;
        TFieldDef* def = target.AddFieldDef();
        def->SetName(f->FieldName());
        def->SetDataType(f->DataType());
        def->SetRequired(f->Required());
        switch (f->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftBytes:
        case ftVarBytes:
        case ftBCD:
            def->SetSize(f->Size());
            break;
        default:
            break;
        }
    }
}

// ---- Published members ----------------------------------------------------------

KV_IMPLEMENT_CLASS(TCustomRemoteServer, [](auto& c) {
    // The published members of the remote server: Connected and the four connection events.
    c.Property("Connected", &TCustomRemoteServer::Connected, &TCustomRemoteServer::SetConnected);
    c.Property("BeforeConnect", &TCustomRemoteServer::BeforeConnect);
    c.Property("AfterConnect", &TCustomRemoteServer::AfterConnect);
    c.Property("BeforeDisconnect", &TCustomRemoteServer::BeforeDisconnect);
    c.Property("AfterDisconnect", &TCustomRemoteServer::AfterDisconnect);
});

KV_IMPLEMENT_CLASS(TIndexDef, [](auto& c) {
    // The index def's published members, each with its getter and setter.
    c.Property("Name", &TIndexDef::Name, &TIndexDef::SetName);
    c.Property("Fields", &TIndexDef::Fields, &TIndexDef::SetFields);
    c.Property("DescFields", &TIndexDef::DescFields, &TIndexDef::SetDescFields);
    c.Property("CaseInsFields", &TIndexDef::CaseInsFields, &TIndexDef::SetCaseInsFields);
    c.Property("Options", &TIndexDef::Options, &TIndexDef::SetOptions);
});
KV_IMPLEMENT_CLASS(TIndexDefs);

KV_IMPLEMENT_CLASS(TClientDataSet, [](auto& c) {
    // The dataset's published members: provider, fetching, order, nesting, command, defs and the
    // reconcile event.
    c.Property("ProviderName", &TClientDataSet::ProviderName, &TClientDataSet::SetProviderName);
    c.Property("RemoteServer", &TClientDataSet::RemoteServer, &TClientDataSet::SetRemoteServer);
    c.Property("PacketRecords", &TClientDataSet::PacketRecords, &TClientDataSet::SetPacketRecords);
    c.Property("FetchOnDemand", &TClientDataSet::FetchOnDemand, &TClientDataSet::SetFetchOnDemand);
    c.Property("IndexName", &TClientDataSet::IndexName, &TClientDataSet::SetIndexName);
    c.Property("IndexFieldNames", &TClientDataSet::IndexFieldNames,
               &TClientDataSet::SetIndexFieldNames);
    c.Property("DataSetField", &TClientDataSet::DataSetField, &TClientDataSet::SetDataSetField);
    c.Property("ReadOnly", &TClientDataSet::ReadOnly, &TClientDataSet::SetReadOnly);
    c.Property("CommandText", &TClientDataSet::CommandText, &TClientDataSet::SetCommandText);
    c.ReadOnly("FieldDefs", &TClientDataSet::FieldDefs);
    c.ReadOnly("IndexDefs", &TClientDataSet::IndexDefs);
    c.Property("OnReconcileError", &TClientDataSet::OnReconcileError);
});

} // namespace kv

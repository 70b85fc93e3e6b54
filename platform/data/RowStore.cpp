/*
 * Keeps the rows of a client dataset: it stores fetched values packed or as variants, links rows
 * into lists, and reads rows from packets and writes them back. Insert, modify and delete each
 * call Snapshot before they change anything, and Undo replays those steps from the newest back.
 * The change log keyed by row id records what each row's change means for the next apply, but only
 * while logChanges is set. Revert, Merge and Purge act on that log and keep no undo step. Every
 * change to a list's rows or values gives the list a new version from NextListVersion.
 */
#include "platform/data/RowStore.h"

#include <atomic>

namespace kv {

namespace detail {

// The counter is shared by the whole process, and only uniqueness matters, so relaxed ordering is
// enough. fetch_add returns the old value, so the first call gives 1.
std::uint64_t NextListVersion() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Packing can throw EVariantError for a value the arena cannot pack. The row then keeps its values
// as variants and is marked held.
void TRowStore::SetFetched(TRow& row, const std::vector<Variant>& values) {
    try {
        row.packed = packedRows.Add(values);
        row.held = false;
    } catch (const EVariantError&) {
        row.values = values;
        row.held = true;
    }
}

// k indexes dataSetColumns, not the columns. With dataset columns at 2 and 5, k = 1 is column 5's
// rows. The nested slots are grown to one per dataset column before indexing, and each list is
// made on first use with the matching child level.
TRowList& TRowStore::Nested(TRow& row, const TLevel& lvl, int k) {
    if (row.nested.size() < lvl.dataSetColumns.size())
        row.nested.resize(lvl.dataSetColumns.size());
    auto& list = row.nested[static_cast<std::size_t>(k)];
    if (!list) {
        list = std::make_unique<TRowList>();
        list->level = lvl.children[static_cast<std::size_t>(k)].get();
    }
    return *list;
}

std::size_t TRowStore::PositionOf(const TRowList& list, const TRow* row, std::size_t near) {
    const auto& rows = list.rows;
    // near is clamped, so a stale or too large near just starts the search at the end.
    const auto from = rows.begin() + static_cast<std::ptrdiff_t>(std::min(near, rows.size()));
    auto it = std::find(from, rows.end(), row);
    if (it == rows.end()) {
        // A second search covers the rows before near. When it stops at `from`, the row is absent,
        // and the result is rows.size().
        it = std::find(rows.begin(), from, row);
        if (it == from)
            it = rows.end();
    }
    return static_cast<std::size_t>(it - rows.begin());
}

// The state recorded here must be taken before the caller changes the row. For an unlinked row
// only the deleted flag and log entry are kept, because undoing its insert just unlinks it.
void TRowStore::Snapshot(TRow* row, std::size_t near) {
    TUndoStep step;
    step.row = row;
    step.list = row->owner;
    step.linked = row->owner != nullptr;
    step.deleted = row->deleted;
    if (step.linked) {
        step.position = PositionOf(*row->owner, row, near);
        step.held = row->held;
        step.packed = row->packed;
        if (row->held)
            step.values = row->values;
        step.extra = row->extra;
    }
    // The entry is copied, because the caller may replace it in the log next. An empty optional
    // tells Undo to erase the log entry.
    if (const TChangeEntry* e = log.Find(row->id))
        step.entry = *e;
    history.push_back(std::move(step));
}

void TRowStore::Link(TRowList& list, TRow* row, std::size_t position) {
    // Clamping makes any position past the end an append.
    position = std::min(position, list.rows.size());
    list.rows.insert(list.rows.begin() + static_cast<std::ptrdiff_t>(position), row);
    row->owner = &list;
    list.version = NextListVersion();
}

// Does nothing for an unlinked row. owner is cleared even when the row was not found in the list.
void TRowStore::Unlink(TRow* row) {
    TRowList* list = row->owner;
    if (!list)
        return;
    auto it = std::find(list->rows.begin(), list->rows.end(), row);
    if (it != list->rows.end())
        list->rows.erase(it);
    row->owner = nullptr;
    list->version = NextListVersion();
}

void TRowStore::InsertRow(TRowList& list, TRow* row, std::size_t position) {
    // The snapshot must come before Link, so that the step records the row as unlinked and Undo
    // unlinks it.
    Snapshot(row, position);
    Link(list, row, position);
    if (logChanges)
        log.Set(row->id, TChangeEntry{usInserted, {}, {}});
}

void TRowStore::ModifyRow(TRow* row, std::vector<Variant> values, std::size_t near) {
    Snapshot(row, near);
    // The first modify takes the current values as originals. A later modify of a modified row
    // keeps those originals and adds flags. An entry with another status, such as inserted, is
    // left as is.
    if (logChanges) {
        const TChangeEntry* e = log.Find(row->id);
        if (!e) {
            TChangeEntry entry{usModified, Values(*row), std::vector<bool>(values.size(), false)};
            MarkChanged(entry, values);
            log.Set(row->id, std::move(entry));
        } else if (e->Status == usModified) {
            TChangeEntry entry = *e;
            MarkChanged(entry, values);
            log.Set(row->id, std::move(entry));
        }
    }
    row->values = std::move(values);
    row->held = true;
    // The packed view is not cleared; held makes Value and Values ignore it.
    if (row->owner)
        row->owner->version = NextListVersion();
}

void TRowStore::MarkChanged(TChangeEntry& entry, const std::vector<Variant>& values) {
    // Flags are only ever set: a column edited back to its original stays flagged. Example:
    // Original {1,2} and values {1,3,4} give Changed {false,true,false}, since column 2 has no
    // original.
    entry.Changed.resize(values.size(), false);
    for (std::size_t i = 0; i < values.size() && i < entry.Original.size(); ++i)
        if (!(values[i] == entry.Original[i]))
            entry.Changed[i] = true;
}

void TRowStore::DeleteRow(TRow* row, std::size_t near) {
    // Each live nested row is deleted first with its own undo step, so Undo restores the master
    // before its nested rows. Rows are only flagged deleted and stay linked.
    for (auto& list : row->nested)
        if (list) {
            const std::vector<TRow*> children = list->rows;
            for (std::size_t i = 0; i < children.size(); ++i)
                if (!children[i]->deleted)
                    DeleteRow(children[i], i);
        }
    Snapshot(row, near);
    row->deleted = true;
    if (logChanges) {
        const TChangeEntry* e = log.Find(row->id);
        // A row inserted and deleted before any apply leaves the log entirely. A modified row
        // keeps its first originals, so the delete records the values as fetched.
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

void TRowStore::Undo(std::size_t to) {
    // Steps are undone newest first until `to` remain. For example, a size of 5 with to = 3 undoes
    // two steps.
    while (history.size() > to) {
        TUndoStep step = std::move(history.back());
        history.pop_back();
        TRow* row = step.row;
        // A step for a row that was not linked is an insert, so the row is unlinked again.
        if (!step.linked && row->owner)
            Unlink(row);
        // Link clamps the recorded position if the list has since shrunk.
        if (step.linked && !row->owner)
            Link(*step.list, row, step.position);
        row->deleted = step.deleted;
        if (step.linked) {
            row->held = step.held;
            row->packed = step.packed;
            row->values = std::move(step.values);
            row->extra = std::move(step.extra);
        }
        if (step.entry)
            log.Set(row->id, std::move(*step.entry));
        else
            log.Erase(row->id);
        if (row->owner)
            row->owner->version = NextListVersion();
    }
}

// Nested rows are reverted first. The copy of list->rows is needed because reverting an inserted
// child unlinks it, erasing it from the vector being walked.
void TRowStore::Revert(TRow* row) {
    for (auto& list : row->nested)
        if (list)
            for (TRow* child : std::vector<TRow*>(list->rows))
                Revert(child);
    const TChangeEntry* e = log.Find(row->id);
    if (!e)
        return;
    switch (e->Status) {
    case usModified:
        RestoreOriginal(row, e->Original);
        break;
    case usInserted:
        Unlink(row);
        row->deleted = true;
        break;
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

void TRowStore::RestoreOriginal(TRow* row, const std::vector<Variant>& original) {
    // Hold turns packed values into variants before they are overwritten. Only the columns present
    // in both vectors are restored.
    std::vector<Variant>& values = Hold(*row);
    for (std::size_t i = 0; i < values.size() && i < original.size(); ++i)
        if (!(VarIsEmpty(original[i]) && VarIsEmpty(values[i])))
            values[i] = original[i];
}

// The change stays in the row's values. A deleted row leaves its list, while inserted and modified
// rows just lose their log entry.
void TRowStore::Merge(TRow* row) {
    const TChangeEntry* e = log.Find(row->id);
    if (!e)
        return;
    bool wasDeleted = e->Status == usDeleted;
    log.Erase(row->id);
    if (wasDeleted)
        Unlink(row);
}

void TRowStore::Purge(TRowList& list) {
    std::vector<TRow*> kept;
    kept.reserve(list.rows.size());
    for (TRow* row : list.rows) {
        // A deleted row that still has a log entry is kept, because it still belongs in the delta.
        // Dropped rows keep their storage in TRowsById; only their owner is cleared.
        if (row->deleted && !log.Find(row->id)) {
            row->owner = nullptr;
            continue;
        }
        for (auto& nested : row->nested)
            if (nested)
                Purge(*nested);
        kept.push_back(row);
    }
    // The version changes only when a row was dropped, though nested lists may have changed their
    // own versions.
    if (kept.size() != list.rows.size()) {
        list.rows = std::move(kept);
        list.version = NextListVersion();
    }
}

// Recurses into the nested lists of every row, deleted ones included.
void TRowStore::Touch(TRowList& list) {
    list.version = NextListVersion();
    for (TRow* row : list.rows)
        for (auto& nested : row->nested)
            if (nested)
                Touch(*nested);
}

void TRowStore::LoadPacket(TRowList& list, const TDataPacket& packet, const TFieldDescs& descs,
                           bool withStatus) {
    // Rows taken over keep string_views into this arena, so it must outlive them.
    if (packet.PackedRows)
        takenRows.push_back(packet.PackedRows);
    LoadPackedRows(list, packet.PackedPlainRows, descs);
    LoadRows(list, packet.Rows, descs, withStatus);
}

void TRowStore::LoadPackedRows(TRowList& list, const std::vector<std::string_view>& packedPlain,
                               const TFieldDescs& descs) {
    if (packedPlain.empty())
        return;
    const TLevel& lvl = *list.level;
    const bool sameShape = SameShape(lvl, descs);
    // Rows go after any the list already has; the reserve is made only for an empty list.
    if (list.rows.empty())
        list.rows.reserve(packedPlain.size());
    std::vector<Variant> values;
    for (std::string_view packed : packedPlain) {
        TRow& row = rows.Add();
        // With the same shape, the view is stored without copying; otherwise the values are
        // unpacked and reshaped into the store's own arena.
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

void TRowStore::LoadRows(TRowList& list, const TPacketRows& packetRows, const TFieldDescs& descs,
                         bool withStatus) {
    // An empty set of descs is used for a nested field past descs. For any level with columns it
    // fails SameShape, so those rows get reshaped.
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
            // nested.Field is a column number. Rows under a column that is not one of the level's
            // dataset columns are skipped.
            int k = lvl.NestedIndex(nested.Field);
            const auto f = static_cast<std::size_t>(nested.Field);
            if (k >= 0)
                LoadRows(Nested(row, lvl, k), nested.Rows,
                         f < descs.size() ? descs[f].Fields : none, withStatus);
        }
        // Inserted rows get an entry with no originals. Deleted rows take their loaded values as
        // originals and are flagged deleted.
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

void TRowStore::SetFetchedShaped(TRow& row, const TLevel& lvl, const std::vector<Variant>& values) {
    if (HasShape(lvl, values)) {
        SetFetched(row, values);
        return;
    }
    // Example: three fields with a dataset column at 1 and values {a,b} give {a, Empty, Null}.
    std::vector<Variant> shaped(lvl.fields.size(), Null());
    for (std::size_t i = 0; i < shaped.size(); ++i)
        if (lvl.fields[i].DataType == ftDataSet)
            shaped[i] = Variant();
        else if (i < values.size())
            shaped[i] = values[i];
    SetFetched(row, shaped);
}

bool TRowStore::SameShape(const TLevel& lvl, const TFieldDescs& descs) {
    // Only the count and the level's dataset columns are compared; other column types are not
    // checked.
    if (descs.size() != lvl.fields.size())
        return false;
    for (int c : lvl.dataSetColumns)
        if (descs[static_cast<std::size_t>(c)].DataType != ftDataSet)
            return false;
    return true;
}

bool TRowStore::HasShape(const TLevel& lvl, const std::vector<Variant>& values) {
    if (values.size() != lvl.fields.size())
        return false;
    for (int c : lvl.dataSetColumns)
        if (!VarIsEmpty(values[static_cast<std::size_t>(c)]))
            return false;
    return true;
}

void TRowStore::SaveRows(const TRowList& list, TPacketRows& out, bool all, bool lend) {
    const TLevel& lvl = *list.level;
    for (TRow* row : list.rows) {
        const TChangeEntry* e = log.Find(row->id);
        // A deleted row with no log entry has already been applied or was dropped, so it is left
        // out.
        if (row->deleted && !e)
            continue;
        TPacketRow pr;
        for (std::size_t k = 0; k < row->nested.size(); ++k) {
            if (!row->nested[k])
                continue;
            TPacketRows childRows;
            // Nested rows are saved first, so that in a delta a master with changed nested rows is
            // still written.
            SaveRows(*row->nested[k], childRows, all, lend);
            if (!childRows.empty())
                pr.Nested.push_back(TNestedRows{lvl.dataSetColumns[k], std::move(childRows)});
        }
        if (!all && !e && pr.Nested.empty())
            continue;
        pr.Status = e ? e->Status : usUnmodified;
        pr.RowId = row->id;
        const bool deleted = e && e->Status == usDeleted;
        const bool lendValues =
            lend && !deleted && row->held && EmptyInDataSetColumns(lvl, row->values);
        // Two statements, not a conditional: that would make a const temporary of
        // the values and copy them a second time.
        if (deleted)
            pr.Values = e->Original;
        else if (!lendValues)
            pr.Values = Values(*row);
        // Packet rows carry Empty in dataset columns. Lent values already hold Empty there, and
        // pr.Values is still empty at this point.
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
        // The values are moved into the element already in `out`, so they cross over once; lent
        // marks the row for GiveBack.
        if (lendValues) {
            out.back().Values = std::move(row->values);
            row->values.clear();
            row->lent = true;
        }
    }
}

// Columns past the end of values count as Empty.
bool TRowStore::EmptyInDataSetColumns(const TLevel& lvl, const std::vector<Variant>& values) {
    for (int c : lvl.dataSetColumns)
        if (static_cast<std::size_t>(c) < values.size() &&
            !VarIsEmpty(values[static_cast<std::size_t>(c)]))
            return false;
    return true;
}

void TRowStore::GiveBack(TPacketRows& lentRows, bool copy) {
    for (TPacketRow& pr : lentRows) {
        for (TNestedRows& nested : pr.Nested)
            GiveBack(nested.Rows, copy);
        // Nested rows go back first. Rows that are not found or not marked lent are skipped, so
        // giving back twice changes nothing.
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
} // namespace detail

} // namespace kv

/*
 * Keeps a provider's rows in memory so tests can read them and resolve updates into them. OpenRows
 * copies the top-level rows that pass filter_ into a cursor. InsertRow, ModifyRow and DeleteRow
 * find the stored rows of the row's level by walking up its masters and matching key columns, then
 * change them and log the action. BeginResolve snapshots the rows; EndResolve either restores that
 * snapshot or commits and keeps the result recorded under its apply id, so FindApplied can return
 * it for a repeated apply.
 */
#include "testing/MemoryProvider.h"

#include "platform/rtl/SysUtils.h"

namespace kvtest {

using namespace kv;

namespace {

// Key columns of a level: those flagged pfInKey, else every non-dataset column.
std::vector<std::size_t> KeyColumns(const TFieldDescs& fields) {
    // keys gathers flagged columns, plain every non-dataset column: ID (pfInKey), NAME and a
    // dataset column ITEMS give {0}; without the flag they give {0, 1}.
    std::vector<std::size_t> keys, plain;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].DataType == TFieldType::ftDataSet)
            continue;
        plain.push_back(i);
        if (fields[i].ProviderFlags.Contains(TProviderFlag::pfInKey))
            keys.push_back(i);
    }
    return keys.empty() ? plain : keys;
}

// original compares against the row's old values, which modify and delete use to find the stored
// row; insert uses the new values.
bool SameKey(const std::vector<std::size_t>& keys, const std::vector<Variant>& stored,
             const TPacketRow& row, bool original) {
    for (std::size_t k : keys)
        if (!(stored[k] == (original ? row.OldValue(k) : row.Values[k])))
            return false;
    return true;
}

TPacketRows::iterator FindRow(TPacketRows& rows, const TFieldDescs& fields, const TPacketRow& row,
                              bool original) {
    // Linear scan that returns the first stored row whose key columns equal the given row's.
    const std::vector<std::size_t> keys = KeyColumns(fields);
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (SameKey(keys, it->Values, row, original))
            return it;
    return rows.end();
}

// Joins the old key values with '/' for the log: key values 7 and "A" give "7/A".
AnsiString KeyText(const TFieldDescs& fields, const TPacketRow& row) {
    AnsiString text;
    for (std::size_t k : KeyColumns(fields))
        text += (text.empty() ? "" : "/") + VarToStr(row.OldValue(k));
    return text;
}

class VectorCursor : public TRowCursor {
public:
    explicit VectorCursor(std::vector<std::vector<Variant>> rows) : rows_(std::move(rows)) {}
    bool Next(std::vector<Variant>& values) override {
        if (next_ >= rows_.size())
            return false;
        // Hands out copies in order; once the rows run out, Next keeps returning false.
        values = rows_[next_++];
        return true;
    }

private:
    std::vector<std::vector<Variant>> rows_;
    std::size_t next_ = 0;
};

} // namespace

TMemoryProvider::TMemoryProvider(AnsiString name, TFieldDescs fields, TPacketRows rows)
    : TDataProvider(std::move(name)), fields_(std::move(fields)), rows_(std::move(rows)) {}

void TMemoryProvider::FailRow(std::function<bool(const TResolveRow&)> match, AnsiString message,
                              int errorCode) {
    failures_.push_back(Failure{std::move(match), std::move(message), errorCode});
}

std::unique_ptr<TRowCursor> TMemoryProvider::OpenRows(const TRowQuery& query) {
    // The counter and the saved query let tests check what was asked for; only filter_ decides
    // which rows come back.
    ++selections_;
    lastQuery_ = query;
    std::vector<std::vector<Variant>> rows;
    for (const TPacketRow& r : rows_)
        if (!filter_ || filter_(r))
            rows.push_back(r.Values);
    return std::make_unique<VectorCursor>(std::move(rows));
}

TPacketRows* TMemoryProvider::StoredRows(const TProviderLevel& level) {
    // Top-level rows live in rows_; a detail level's rows live inside its master's stored row,
    // found by the master row's current values.
    if (!level.Master)
        return &rows_;
    TPacketRows* above = StoredRows(*level.Master);
    if (!above)
        return nullptr;
    auto master = FindRow(*above, level.Master->Fields, *level.MasterRow, false);
    // A missing master at any level gives null: ReadDetails then yields no rows and the resolve
    // methods throw.
    if (master == above->end())
        return nullptr;
    // DataSetField points into the master's Fields, so its distance from data() is the column
    // index.
    const auto field = static_cast<int>(level.DataSetField - level.Master->Fields.data());
    return &master->Detail(field);
}

TPacketRows& TMemoryProvider::StoredRowsOrFail(const TProviderLevel& level) {
    TPacketRows* rows = StoredRows(level);
    if (!rows)
        throw EUpdateError("Master record not found", level.Path());
    return *rows;
}

void TMemoryProvider::ReadDetails(const TProviderLevel& level, TDetailRows& rows) {
    if (const TPacketRows* stored = StoredRows(level))
        for (const TPacketRow& r : *stored)
            rows.Add() = r.Values;
}

void TMemoryProvider::BeginResolve() {
    ++begins_;
    // This snapshot is what a rollback restores.
    saved_ = rows_;
}

void TMemoryProvider::EndResolve(bool commit) {
    if (commit) {
        ++commits_;
        // A result recorded during this resolve reaches FindApplied only on commit; a rollback
        // drops it along with the row changes.
        if (recording_)
            applied_.insert_or_assign(recording_->first, std::move(recording_->second));
    } else {
        ++rollbacks_;
        rows_ = saved_;
    }
    recording_.reset();
    saved_.clear();
}

std::optional<TApplyResult> TMemoryProvider::FindApplied(const AnsiString& applyId,
                                                         const TDataPacket&) {
    auto it = applied_.find(applyId);
    if (it == applied_.end())
        return std::nullopt;
    return it->second;
}

void TMemoryProvider::RecordApplied(const AnsiString& applyId, const TApplyResult& result,
                                    const TDataPacket&) {
    recording_.emplace(applyId, result);
}

// Failures are checked before anything else, in the order they were added; the first match throws
// with its message and code.
void TMemoryProvider::CheckFailures(const TResolveRow& row) const {
    for (const Failure& f : failures_)
        if (f.match(row))
            throw EUpdateError(f.message, row.Level.Path(), f.code);
}

void TMemoryProvider::Record(const char* kind, const TResolveRow& row) {
    const AnsiString path = row.Level.Path();
    log_.push_back(AnsiString(kind) + " " + (path.empty() ? "top" : path) + " " +
                   KeyText(row.Level.Fields, row.Row));
}

namespace {

void CheckFlag(const TResolveRow& row, const TPacketRow& stored) {
    // Only levels with a FLAG column are checked: the stored value must equal the row's old value,
    // ignoring surrounding spaces, or the change is refused.
    const int flag = FindFieldDesc(row.Level.Fields, "FLAG");
    if (flag < 0)
        return;
    const auto i = static_cast<std::size_t>(flag);
    if (Trim(VarToStr(stored.Values[i])) != Trim(VarToStr(row.Row.OldValue(i))))
        throw EUpdateError("Record changed by another user", row.Level.Path());
}

} // namespace

void TMemoryProvider::InsertRow(const TResolveRow& row) {
    CheckFailures(row);
    TPacketRows& rows = StoredRowsOrFail(row.Level);
    // Looked up by new values: a match means the key is already taken.
    if (FindRow(rows, row.Level.Fields, row.Row, false) != rows.end())
        throw EUpdateError("Duplicate key", row.Level.Path());
    TPacketRow stored;
    stored.Values = row.Row.Values;
    rows.push_back(std::move(stored));
    Record("insert", row);
}

void TMemoryProvider::ModifyRow(const TResolveRow& row) {
    CheckFailures(row);
    TPacketRows& rows = StoredRowsOrFail(row.Level);
    auto it = FindRow(rows, row.Level.Fields, row.Row, true);
    if (it == rows.end())
        throw EUpdateError("Record not found", row.Level.Path());
    CheckFlag(row, *it);
    // With an empty Changed list every column is written, otherwise only the changed ones; dataset
    // columns are never overwritten, so stored detail rows are kept.
    for (std::size_t i = 0; i < row.Level.Fields.size(); ++i)
        if (row.Level.Fields[i].DataType != TFieldType::ftDataSet &&
            (row.Row.Changed.empty() || row.Row.IsChanged(i)))
            it->Values[i] = row.Row.Values[i];
    Record("modify", row);
}

void TMemoryProvider::DeleteRow(const TResolveRow& row) {
    CheckFailures(row);
    TPacketRows& rows = StoredRowsOrFail(row.Level);
    auto it = FindRow(rows, row.Level.Fields, row.Row, true);
    if (it == rows.end())
        throw EUpdateError("Record not found", row.Level.Path());
    CheckFlag(row, *it);
    rows.erase(it);
    Record("delete", row);
}

} // namespace kvtest

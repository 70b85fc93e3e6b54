/*
 * Serves a provider's rows in data packets and applies delta packets back through the provider,
 * for callers in this process or beyond it. GetRecords reads rows from the cursor that OpenRows
 * returns, with each nested dataset field filled depth first by ReadDetails. It reads one row
 * ahead to tell whether more remain. ApplyUpdates runs a Resolver between BeginResolve and
 * EndResolve: each delta row goes to InsertRow, DeleteRow or ModifyRow, and failed rows come back
 * as an error packet, together with values the store set and defaults. TProviderServer exposes
 * these as automation members, and the AS_ functions call them, handing packets across without
 * their byte form when both ends share this process.
 */
#include "platform/data/Provider.h"

#include "platform/automation/ComObj.h"

#include <algorithm>
#include <cctype>

namespace kv {

// --- Levels and rows ---

int TProviderLevel::Depth() const noexcept {
    // Counts master links: the top level, with no Master, is 0, a detail of the top is 1, and its
    // own detail is 2. DetailRowsAt uses this count to pick a buffer.
    int depth = 0;
    for (const TProviderLevel* l = Master; l; l = l->Master)
        ++depth;
    return depth;
}

// Joins the dataset field names from the top down with dots. The top level has no DataSetField and
// gives an empty path, so a detail of the top gives "A" and the level below it gives "A.B".
AnsiString TProviderLevel::Path() const {
    if (!DataSetField)
        return {};
    const AnsiString above = Master ? Master->Path() : AnsiString();
    return above.empty() ? DataSetField->Name : above + "." + DataSetField->Name;
}

// Throws rather than returning -1, so Value, OldValue, IsChanged and MasterValue can index with
// the result directly.
int TProviderLevel::FieldIndex(std::string_view name) const {
    const int i = FindFieldDesc(Fields, name);
    if (i < 0)
        throw EDatabaseError("Field '" + AnsiString(name) + "' not found");
    return i;
}

// Reads the named field from the master row that ReadNested or Resolver::Nested stored in this
// level when building it; at() throws when that row holds fewer values than the index.
const Variant& TProviderLevel::MasterValue(std::string_view name) const {
    if (!Master || !MasterRow)
        throw EDatabaseError("The top level has no master row");
    return MasterRow->Values.at(static_cast<std::size_t>(Master->FieldIndex(name)));
}

const Variant& TResolveRow::Value(std::string_view name) const {
    return Row.Values.at(static_cast<std::size_t>(Level.FieldIndex(name)));
}

const Variant& TResolveRow::OldValue(std::string_view name) const {
    return Row.OldValue(static_cast<std::size_t>(Level.FieldIndex(name)));
}

bool TResolveRow::IsChanged(std::string_view name) const {
    return Row.IsChanged(static_cast<std::size_t>(Level.FieldIndex(name)));
}

// Records a value the store gave a field, so that the report row can carry it back. Without a
// stored list, or for a field past the row's values, it does nothing, and a value equal in type
// and value to the one the row carried is no change. A second value for the same field replaces
// the first, so each field appears at most once.
void TResolveRow::SetStoredValue(std::size_t field, Variant value) const {
    if (!stored_ || field >= Row.Values.size())
        return;
    const Variant& carried = Row.Values[field];
    if (VarType(carried) == VarType(value) && carried == value)
        return;
    for (auto& [f, v] : *stored_)
        if (f == field) {
            v = std::move(value);
            return;
        }
    // The first value reserves room for every field of the row, so later ones for the same row do
    // not reallocate.
    if (stored_->capacity() == 0)
        stored_->reserve(Row.Values.size());
    stored_->emplace_back(field, std::move(value));
}

void TResolveRow::SetLevelDefault(std::size_t field, const Variant& value) const {
    if (field >= Row.Values.size())
        return;
    // A level default is accepted when it is the first offered for that field or repeats the value
    // offered before (see Offer). It is then carried once for the level, not by this row.
    if (!levelDefaults_ || !levelDefaults_->Offer(Level, field, value)) {
        // Another default than the level's: it stands for this row only.
        if (VarIsEmpty(Row.Values[field]))
            SetStoredValue(field, value);
    }
}

// --- Defaults once per level ---

namespace {

// Both the variant type and the value must match, so equal values of different types count as
// different.
bool SameValue(const Variant& a, const Variant& b) {
    return VarType(a) == VarType(b) && a == b;
}

// The ftDataSet field indices from the top down to `level`.
std::vector<int> LevelPath(const TProviderLevel& level) {
    // Each step is the index of DataSetField within its master's Fields, found by pointer
    // difference. This holds only when DataSetField points into Master->Fields, as ReadNested and
    // Resolver::Nested build levels. The steps are collected bottom up and then reversed: a level
    // reached through field 3 of the top and then field 1 gives {3, 1}, and the top gives an empty
    // path.
    std::vector<int> path;
    for (const TProviderLevel* l = &level; l->Master && l->DataSetField; l = l->Master)
        path.push_back(static_cast<int>(l->DataSetField - l->Master->Fields.data()));
    std::reverse(path.begin(), path.end());
    return path;
}

Variant IntArray(const std::vector<int>& items) {
    // Zero-based; for an empty list the bounds are {0, -1}, an empty array.
    Variant out = VarArrayCreate({0, static_cast<int>(items.size()) - 1});
    for (std::size_t i = 0; i < items.size(); ++i)
        out.Item(static_cast<int>(i)) = items[i];
    return out;
}

// The elements of a one-dimensional array, or nothing for any other value.
std::vector<Variant> Elements(const Variant& value0) {
    // A by-reference value is dereferenced first. A non-array, an array of more than one
    // dimension, or one whose high bound is below its low bound gives an empty list. Bounds 1..3
    // give three elements in index order.
    const Variant& value = VarDeref(value0);
    std::vector<Variant> out;
    if (!VarIsArray(value) || VarArrayDimCount(value) != 1)
        return out;
    const std::int64_t lo = VarArrayLowBound(value, 1);
    const std::int64_t hi = VarArrayHighBound(value, 1);
    if (hi < lo)
        return out;
    out.reserve(static_cast<std::size_t>(hi - lo + 1));
    for (std::int64_t i = lo; i <= hi; ++i)
        out.push_back(value[static_cast<int>(i)]);
    return out;
}

// An integer element, or -1 when it is none.
int IndexOf(const Variant& value) {
    // Accepts only integer variants from 0 to MaxFieldSize. The -1 for anything else then fails
    // the range checks of FieldsAt and AnswerDefaults.
    if (!VarIsInteger(value))
        return -1;
    const std::int64_t i = VarToInt64(value);
    return i >= 0 && i <= MaxFieldSize ? static_cast<int>(i) : -1;
}

// The fields of the level `path` names below `fields`, or null.
const TFieldDescs* FieldsAt(const TFieldDescs& fields, const std::vector<int>& path) {
    // Each step must name an in-range ftDataSet field of the level reached so far; an empty path
    // gives the top fields themselves.
    const TFieldDescs* level = &fields;
    for (int field : path) {
        if (field < 0 || static_cast<std::size_t>(field) >= level->size() ||
            (*level)[static_cast<std::size_t>(field)].DataType != TFieldType::ftDataSet)
            return nullptr;
        level = &(*level)[static_cast<std::size_t>(field)].Fields;
    }
    return level;
}

} // namespace

TLevelDefaults::Level& TLevelDefaults::Find(const TProviderLevel& level) {
    // Levels are told apart by the address of their Fields vector, and last_ caches the last
    // match, since consecutive rows mostly share a level. When the search fails, last_ ends at
    // levels_.size(), which is then the index of the entry added below. A returned reference stays
    // valid only until another level is added.
    if (last_ < levels_.size() && levels_[last_].fields == &level.Fields)
        return levels_[last_];
    for (last_ = 0; last_ < levels_.size(); ++last_)
        if (levels_[last_].fields == &level.Fields)
            return levels_[last_];
    Level& added = levels_.emplace_back();
    added.fields = &level.Fields;
    added.path = LevelPath(level);
    return added;
}

// The first value offered for a field is kept and accepted; later offers are accepted only when
// SameValue holds. Offering 0, then 0, then 5 gives true, true and false, so the 5 stays with its
// own row.
bool TLevelDefaults::Offer(const TProviderLevel& level, std::size_t field, const Variant& value) {
    Level& l = Find(level);
    for (const auto& [f, v] : l.values)
        if (f == field)
            return SameValue(v, value);
    l.values.emplace_back(field, value);
    return true;
}

// Copies the level's defaults into one row's stored list, skipping fields the row did not leave
// Empty and fields already stored. Apply uses this for inserted rows when defaults are not sent
// once per level, so each row reports them itself.
void TLevelDefaults::AddTo(const TProviderLevel& level, const TPacketRow& row,
                           TStoredValues& stored) const {
    const auto l = std::find_if(levels_.begin(), levels_.end(),
                                [&](const Level& each) { return each.fields == &level.Fields; });
    if (l == levels_.end())
        return;
    for (const auto& [field, value] : l->values) {
        if (field >= row.Values.size() || !VarIsEmpty(row.Values[field]) ||
            std::any_of(stored.begin(), stored.end(),
                        [field = field](const auto& s) { return s.first == field; }))
            continue;
        stored.emplace_back(field, value);
    }
}

// One element per level, each the array [path, field indices, values] that AnswerDefaults reads
// back. A level with no values gets two empty arrays.
Variant TLevelDefaults::ToVariant() const {
    Variant out = VarArrayCreate({0, static_cast<int>(levels_.size()) - 1});
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        const Level& l = levels_[i];
        const int n = static_cast<int>(l.values.size());
        Variant fields = VarArrayCreate({0, n - 1});
        Variant values = VarArrayCreate({0, n - 1});
        for (int k = 0; k < n; ++k) {
            const auto& [field, value] = l.values[static_cast<std::size_t>(k)];
            fields.Item(k) = static_cast<int>(field);
            values.Item(k) = value;
        }
        out.Item(static_cast<int>(i)) = VarArrayOf({IntArray(l.path), fields, values});
    }
    return out;
}

// Reads the ToVariant form against `fields`. An entry is skipped whole when it lacks three parts,
// when its path does not lead through ftDataSet fields, or when its index and value counts differ.
// Within an entry, single indices out of range or naming a dataset field are dropped. Entries with
// the same path merge under one key, and a valid path whose indices are all dropped still gets an
// empty one.
TAnswerDefaults AnswerDefaults(const Variant& property, const TFieldDescs& fields) {
    TAnswerDefaults out;
    for (const Variant& entry : Elements(property)) {
        const std::vector<Variant> parts = Elements(entry);
        if (parts.size() != 3)
            continue;
        std::vector<int> path;
        for (const Variant& step : Elements(parts[0]))
            path.push_back(IndexOf(step));
        const TFieldDescs* level = FieldsAt(fields, path);
        const std::vector<Variant> indexes = Elements(parts[1]);
        const std::vector<Variant> values = Elements(parts[2]);
        if (!level || indexes.size() != values.size())
            continue;
        auto& taken = out[path];
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            const int field = IndexOf(indexes[k]);
            if (field >= 0 && static_cast<std::size_t>(field) < level->size() &&
                (*level)[static_cast<std::size_t>(field)].DataType != TFieldType::ftDataSet)
                taken.emplace_back(static_cast<std::size_t>(field), values[k]);
        }
    }
    return out;
}

TRowCursor::~TRowCursor() = default;

// --- Serving rows ---

TDataProvider::TDataProvider(AnsiString name) : name_(std::move(name)) {}

TDataProvider::~TDataProvider() = default;

// The new condition applies from the next open: closing the selection makes the next GetRecords
// call reopen.
void TDataProvider::SetCondition(AnsiString where, AnsiString orderBy) {
    where_ = std::move(where);
    orderBy_ = std::move(orderBy);
    CloseSelection();
}

// An array sets the where clause from its first element and the order from its second, when
// present, and an empty array clears both: ["A=1", "B"] sets both. Any other value becomes the
// where clause alone. The answer is always Empty.
Variant TDataProvider::DataRequest(const Variant& data0) {
    const Variant& data = VarDeref(data0);
    if (VarIsArray(data)) {
        const int lo = VarArrayLowBound(data, 1);
        const int hi = VarArrayHighBound(data, 1);
        SetCondition(hi >= lo ? VarToStr(data[lo]) : AnsiString(),
                     hi > lo ? VarToStr(data[lo + 1]) : AnsiString());
    } else {
        SetCondition(VarToStr(data), {});
    }
    return Variant();
}

void TDataProvider::CloseSelection() {
    // Dropping the look-ahead row and the end flag together with the cursor lets a reopened
    // selection start clean.
    cursor_.reset();
    pending_.reset();
    atEnd_ = false;
}

void TDataProvider::OpenSelection(const AnsiString& commandText, const Variant& params) {
    CloseSelection();
    // Command text is refused unless allowCommandText_ is set. The metadata is read before the
    // cursor opens, because FetchRow checks every row's width against fields_.
    if (!commandText.empty() && !allowCommandText_)
        throw EDatabaseError("Provider '" + name_ + "' does not accept command text");
    fields_ = GetMetadata();
    cursor_ = OpenRows(TRowQuery{where_, orderBy_, commandText, params});
    if (!cursor_)
        throw EDatabaseError("Provider '" + name_ + "' opened no selection");
}

// A row read ahead by GetRecords is served first. Once the cursor reports its end, atEnd_ keeps it
// from being asked again. The cursor fills a cleared vector, and a row whose value count differs
// from the fields throws. Callers reach this only after OpenSelection has set cursor_.
bool TDataProvider::FetchRow(std::vector<Variant>& values) {
    if (pending_) {
        values = std::move(*pending_);
        pending_.reset();
        return true;
    }
    if (atEnd_)
        return false;
    values.clear();
    if (!cursor_->Next(values)) {
        atEnd_ = true;
        return false;
    }
    if (values.size() != fields_.size())
        throw EDatabaseError("Provider '" + name_ + "' read a row of " +
                             std::to_string(values.size()) + " values for " +
                             std::to_string(fields_.size()) + " fields");
    return true;
}

std::vector<Variant>& TDetailRows::Add() {
    // size_ counts the rows in use, while rows_ keeps its vectors across Clear. Their allocations
    // therefore serve the next master row's details.
    if (size_ == rows_.size())
        rows_.emplace_back();
    std::vector<Variant>& values = rows_[size_++];
    values.clear();
    return values;
}

TDetailRows& TDataProvider::DetailRowsAt(int depth) {
    // Buffers are indexed by depth - 1; detail levels have depth 1 or more, so the top level never
    // asks.
    const auto at = static_cast<std::size_t>(depth - 1);
    while (detailRows_.size() <= at)
        detailRows_.emplace_back();
    return detailRows_[at];
}

// For each dataset field, builds the detail level with `row` as its master, has ReadDetails fill
// that depth's buffer, and hands the rows to row.Detail(i); no rows leaves Detail untouched. It
// recurses depth first, so each detail row's own details are read while it is their master, and a
// row of the wrong width throws with the level's path.
void TDataProvider::ReadNested(const TProviderLevel& level, TPacketRow& row, TPackedRows* arena) {
    for (std::size_t i = 0; i < level.Fields.size(); ++i) {
        const TFieldDesc& field = level.Fields[i];
        if (field.DataType != TFieldType::ftDataSet)
            continue;
        const TProviderLevel detail{field.Fields, &field, &level, &row};
        TDetailRows& read = DetailRowsAt(detail.Depth());
        read.Clear();
        ReadDetails(detail, read);
        if (read.Size() == 0)
            continue;
        TPacketRows& rows = row.Detail(static_cast<int>(i));
        rows.resize(read.Size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            std::vector<Variant>& values = read[k];
            if (values.size() != field.Fields.size())
                throw EDatabaseError("Provider '" + name_ + "' read a row of " +
                                     std::to_string(values.size()) + " values for the " +
                                     std::to_string(field.Fields.size()) + " fields of " +
                                     detail.Path());
            TPacketRow& r = rows[k];
            if (!arena) {
                r.Values = std::move(values);
                ReadNested(detail, r, nullptr);
                continue;
            }
            // The row's values serve the levels below it as their master's, then
            // go into the arena; the vector stays for the next row.
            r.Values.swap(values);
            ReadNested(detail, r, arena);
            r.Values.swap(values);
            r.Packed = arena->Add(values);
            r.IsPacked = true;
        }
    }
}

// Opens the selection on the first call or on grReset, and sends the fields then or when
// grMetaData asks. A negative count reads every row. Afterwards one row is read ahead, so More is
// true only when a further call would return rows: with count 10 and exactly 10 rows left, all 10
// come back and More is false.
TDataPacket TDataProvider::GetRecords(int count, int& recsOut, int options,
                                      const AnsiString& commandText, const Variant& params,
                                      TPacketRowsForm form) {
    const bool starts = !cursor_ || (options & grReset);
    if (starts)
        OpenSelection(commandText, params);
    TDataPacket packet;
    if (starts || (options & grMetaData))
        packet.Fields = fields_;
    const TProviderLevel top{fields_, nullptr, nullptr, nullptr};
    std::shared_ptr<TPackedRows> arena;
    if (form == TPacketRowsForm::Packed)
        arena = std::make_shared<TPackedRows>();
    std::vector<Variant> values;
    while (count < 0 || static_cast<int>(packet.Rows.size()) < count) {
        if (!FetchRow(values))
            break;
        TPacketRow& row = packet.Rows.emplace_back();
        if (arena) {
            // Read into the one vector, packed from there: no block of its own per row.
            row.Values.swap(values);
            ReadNested(top, row, arena.get());
            row.Values.swap(values);
            row.Packed = arena->Add(values);
            row.IsPacked = true;
            // Clearing keeps the vector's capacity for the next row read into it.
            values.clear();
            continue;
        }
        row.Values = std::move(values);
        // Resets the moved-from vector to a defined empty state before FetchRow reuses it.
        values = {};
        ReadNested(top, row, nullptr);
    }
    // An empty packet gets no arena.
    if (!packet.Rows.empty())
        packet.PackedRows = std::move(arena);
    if (!pending_ && !atEnd_) {
        std::vector<Variant> ahead;
        if (FetchRow(ahead))
            pending_ = std::move(ahead);
    }
    recsOut = static_cast<int>(packet.Rows.size());
    packet.Properties[PacketPropMore] = pending_.has_value();
    return packet;
}

// --- Resolving ---

namespace {

// Calls EndResolve(false) on scope exit unless committed.
template <typename End> class ResolveScope {
public:
    // Calls End with false on scope exit unless Commit has run. The destructor swallows any
    // exception, so a failed rollback cannot escape during unwinding. If end_(true) throws in
    // Commit, done_ stays false and the destructor also calls end_(false).
    explicit ResolveScope(End end) : end_(std::move(end)) {}
    ~ResolveScope() {
        if (!done_) {
            try {
                end_(false);
            } catch (...) { // a rollback that fails leaves nothing more to do
            }
        }
    }
    ResolveScope(const ResolveScope&) = delete;
    ResolveScope& operator=(const ResolveScope&) = delete;
    void Commit() {
        end_(true);
        done_ = true;
    }

private:
    End end_;
    bool done_ = false;
};

// Both unmodified and modified statuses map to ukModify; Row never applies an unmodified row.
TUpdateKind KindOf(TUpdateStatus status) {
    switch (status) {
    case TUpdateStatus::usInserted:
        return TUpdateKind::ukInsert;
    case TUpdateStatus::usDeleted:
        return TUpdateKind::ukDelete;
    default:
        return TUpdateKind::ukModify;
    }
}

// The delta row as it goes into the error packet, without its nested rows. A
// row that failed, or one that only carries failed nested rows, goes as it
// came. A row stored with other values than it carried goes with those columns
// only (the others Empty): Values as stored, OldValues as sent.
TPacketRow ReportRow(const TPacketRow& row, bool failed, const TStoredValues& stored) {
    // For a 4-value row with stored {(2, 7)}, Values is [E, E, 7, E], OldValues has row.Values[2]
    // at index 2, and Changed is [F, F, T, F]. A row above failed nested rows with nothing stored
    // keeps its Values but no OldValues or Changed. Every stored field is below n, as
    // SetStoredValue and AddTo check.
    TPacketRow r;
    r.Status = row.Status;
    r.RowId = row.RowId;
    if (failed || stored.empty()) {
        r.Values = row.Values;
        if (failed) {
            r.OldValues = row.OldValues;
            r.Changed = row.Changed;
        }
        return r;
    }
    const std::size_t n = row.Values.size();
    r.Values.resize(n);
    r.OldValues.resize(n);
    r.Changed.assign(n, false);
    for (const auto& [field, value] : stored) {
        r.Values[field] = value;
        r.OldValues[field] = row.Values[field];
        r.Changed[field] = true;
    }
    return r;
}

std::shared_ptr<const TUpdateError> ErrorOf(TUpdateKind kind, AnsiString message,
                                            AnsiString context = {}, int code = 0,
                                            int previous = 0) {
    auto e = std::make_shared<TUpdateError>();
    e->UpdateKind = kind;
    e->Message = std::move(message);
    e->Context = std::move(context);
    e->ErrorCode = code;
    e->PreviousError = previous;
    return e;
}

} // namespace

// Walks the delta's rows depth first, counting failures and stopping once they pass maxErrors,
// while gathering values the store set and level defaults.
class TDataProvider::Resolver {
public:
    Resolver(TDataProvider& provider, int maxErrors, bool defaultsOnce)
        : provider_(provider), maxErrors_(maxErrors), defaultsOnce_(defaultsOnce) {}

    // Resolves the rows of one level; their reports (failed rows, and rows above
    // failed nested rows) go to `reports`.
    void Rows(const TProviderLevel& level, const TPacketRows& rows, TPacketRows& reports,
              bool masterFailed) {
        for (const TPacketRow& row : rows) {
            if (stopped_)
                return;
            if (std::optional<TPacketRow> report = Row(level, row, masterFailed))
                reports.push_back(std::move(*report));
        }
    }

    int Errors() const { return errors_; }
    bool Stopped() const { return stopped_; }
    // The defaults of the levels, when the answer carries them once per level.
    const TLevelDefaults* LevelDefaults() const { return defaultsOnce_ ? &defaults_ : nullptr; }

private:
    // error: this row's own failure; stored: values to report back; nestedReports and
    // nestedFailed: what the nested rows left.
    struct Outcome {
        std::shared_ptr<const TUpdateError> error;
        TStoredValues stored;
        std::vector<TNestedRows> nestedReports;
        bool nestedFailed = false;
    };

    // Under a failed master, a row fails unapplied and its nested rows fail the same way, each
    // counting as an error. A deleted row has its nested rows deleted first and is itself deleted
    // only when none of them left a report. Other rows are applied first, then their nested rows,
    // which fail with them. Nothing is returned when there is neither an error, nested reports nor
    // stored values.
    std::optional<TPacketRow> Row(const TProviderLevel& level, const TPacketRow& row,
                                  bool masterFailed) {
        const TUpdateKind kind = KindOf(row.Status);
        Outcome out;
        if (masterFailed) {
            out.error = Fail(ErrorOf(kind, "The master record was not applied", level.Path()));
            Nested(level, row, out, true);
        } else if (row.Status == TUpdateStatus::usDeleted) {
            Nested(level, row, out, false);
            if (out.nestedFailed && !stopped_)
                out.error =
                    Fail(ErrorOf(kind, "Nested records could not be deleted", level.Path()));
            else if (!stopped_)
                out.error = Apply(level, row, kind, out.stored);
        } else {
            if (row.Status != TUpdateStatus::usUnmodified)
                out.error = Apply(level, row, kind, out.stored);
            Nested(level, row, out, out.error != nullptr);
        }
        if (!out.error && out.nestedReports.empty() && out.stored.empty())
            return std::nullopt;
        TPacketRow report = ReportRow(row, out.error != nullptr, out.stored);
        report.Error = std::move(out.error);
        report.Nested = std::move(out.nestedReports);
        return report;
    }

    void Nested(const TProviderLevel& level, const TPacketRow& row, Outcome& out,
                bool masterFailed) {
        for (const TNestedRows& nested : row.Nested) {
            if (stopped_)
                return;
            if (nested.Field < 0 || static_cast<std::size_t>(nested.Field) >= level.Fields.size())
                continue; // the decoder admits no such entry
            const TFieldDesc& field = level.Fields[static_cast<std::size_t>(nested.Field)];
            const TProviderLevel detail{field.Fields, &field, &level, &row};
            TPacketRows reports;
            Rows(detail, nested.Rows, reports, masterFailed);
            // A report exists only for a failed row or one above a failed row.
            if (!reports.empty()) {
                out.nestedFailed = true;
                out.nestedReports.push_back(TNestedRows{nested.Field, std::move(reports)});
            }
        }
    }

    // The provider receives this row's stored list and the shared level defaults through the
    // TResolveRow. On failure the stored list is cleared, so a failed row reports as it came. An
    // EUpdateError keeps its own context and codes, while other caught errors get the level's
    // path. Exceptions of any other type propagate out of Resolve, and ResolveScope then ends
    // without commit.
    std::shared_ptr<const TUpdateError> Apply(const TProviderLevel& level, const TPacketRow& row,
                                              TUpdateKind kind, TStoredValues& stored) {
        const TResolveRow item{level, row, kind, &stored, &defaults_};
        try {
            switch (kind) {
            case TUpdateKind::ukInsert:
                provider_.InsertRow(item);
                if (!defaultsOnce_)
                    defaults_.AddTo(level, row, stored);
                break;
            case TUpdateKind::ukDelete:
                provider_.DeleteRow(item);
                break;
            case TUpdateKind::ukModify:
                provider_.ModifyRow(item);
                break;
            }
            return nullptr;
        } catch (const EUpdateError& e) {
            stored.clear();
            return Fail(ErrorOf(kind, e.Message(), e.Context(), e.ErrorCode(), e.PreviousError()));
        } catch (const Exception& e) {
            stored.clear();
            return Fail(ErrorOf(kind, e.Message(), level.Path()));
        } catch (const std::exception& e) {
            stored.clear();
            return Fail(ErrorOf(kind, e.what(), level.Path()));
        }
    }

    // A negative maxErrors never stops. Otherwise the error that makes the count exceed it stops:
    // maxErrors 0 stops at the first error, and 2 at the third.
    std::shared_ptr<const TUpdateError> Fail(std::shared_ptr<const TUpdateError> error) {
        ++errors_;
        if (maxErrors_ >= 0 && errors_ > maxErrors_)
            stopped_ = true;
        return error;
    }

    TDataProvider& provider_;
    int maxErrors_;
    bool defaultsOnce_; // else each applied row carries the defaults of its level
    TLevelDefaults defaults_;
    int errors_ = 0;
    bool stopped_ = false;
};

// As shown, FindApplied finds nothing and RecordApplied keeps nothing, so ApplyUpdates resolves
// every delta.
std::optional<TApplyResult> TDataProvider::FindApplied(const AnsiString&, const TDataPacket&) {
    return std::nullopt;
}

void TDataProvider::RecordApplied(const AnsiString&, const TApplyResult&, const TDataPacket&) {}

// Defaults go once per level only when the delta's property is a Boolean true. RolledBack records
// whether the error limit stopped the walk, and a stopped walk sends no defaults.
TApplyResult TDataProvider::Resolve(const TDataPacket& delta, int maxErrors) {
    const Variant once = delta.Property(PacketPropDefaultsOnce);
    Resolver resolver(*this, maxErrors, VarType(once) == varBoolean && VarToBool(once));
    TApplyResult result;
    result.Errors.Fields = delta.Fields;
    const TProviderLevel top{delta.Fields, nullptr, nullptr, nullptr};
    resolver.Rows(top, delta.Rows, result.Errors.Rows, false);
    result.ErrorCount = resolver.Errors();
    result.Errors.Properties[PacketPropRolledBack] = resolver.Stopped();
    if (const TLevelDefaults* defaults = resolver.LevelDefaults();
        defaults && !defaults->Empty() && !resolver.Stopped())
        result.Errors.Properties[PacketPropDefaults] = defaults->ToVariant();
    return result;
}

// With an apply id, an answer recorded for it is returned instead of resolving again, and the
// scope then ends without commit. A fresh result is recorded and committed only when it was not
// stopped, so a stop at maxErrors 0 with one failing row gives errorCount 1 and nothing written.
// An exception from Resolve also ends the scope without commit.
TDataPacket TDataProvider::ApplyUpdates(const TDataPacket& delta, int maxErrors, int& errorCount) {
    const Variant idValue = delta.Property(PacketPropApplyId);
    const AnsiString applyId = VarIsEmptyOrNull(idValue) ? AnsiString() : VarToStr(idValue);
    TApplyResult result;
    BeginResolve();
    {
        // Ends without a commit (nothing written) unless the delta is resolved.
        ResolveScope scope([this](bool commit) { EndResolve(commit); });
        std::optional<TApplyResult> recorded;
        if (!applyId.empty())
            recorded = FindApplied(applyId, delta);
        if (recorded) {
            result = std::move(*recorded);
        } else {
            result = Resolve(delta, maxErrors);
            if (!VarToBool(result.Errors.Property(PacketPropRolledBack))) {
                if (!applyId.empty())
                    RecordApplied(applyId, result, delta);
                scope.Commit();
            }
        }
    }
    errorCount = result.ErrorCount;
    return std::move(result.Errors);
}

// --- The server base ---

bool TProviderServer::NoCase::operator()(const AnsiString& a, const AnsiString& b) const {
    // Compares byte by byte after std::tolower, so names that differ only in letter case order as
    // equal.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

namespace {

// The byte form is returned as a string variant; rowFields is handed to the encoder with the
// packet.
Variant PacketResult(const TDataPacket& packet, const TFieldDescs& rowFields = {}) {
    std::string bytes;
    EncodeDataPacket(packet, rowFields, bytes);
    return Variant(std::move(bytes));
}

// A packet handed from one end of a call to the other in the same process,
// without its byte form: the delta lent by the caller for the call, or the answer
// the server hands back. It publishes no members.
class TPacketInCall final : public IDispatch {
public:
    // Points at the caller's packet, which must outlive the call.
    explicit TPacketInCall(const TDataPacket& lent) : packet_(&lent) {}
    // owned_ is initialised first as declared, so packet_ can point into it.
    explicit TPacketInCall(TDataPacket&& owned)
        : owned_(std::move(owned)), packet_(&owned_.value()) {}

    Variant Invoke(const AnsiString& name, DispatchKind, std::span<Variant>) override {
        throw EOleError("A data packet has no member '" + name + "'");
    }
    // Take moves an owned packet out, leaving this object spent, and copies a lent one.
    const TDataPacket& Packet() const { return *packet_; }
    // The packet, moved out when this holds its own.
    TDataPacket Take() { return owned_ ? std::move(*owned_) : *packet_; }

private:
    std::optional<TDataPacket> owned_;
    const TDataPacket* packet_;
};

// Gives null for a non-dispatch value and for a dispatch object of any other class.
TPacketInCall* PacketInCall(const Variant& v) {
    const Variant& value = VarDeref(v);
    if (value.VarType() != varDispatch)
        return nullptr;
    return dynamic_cast<TPacketInCall*>(detail::VariantAccess::Disp(value).get());
}

// Whether a value reaches the other end of a call as it is without its byte form:
// one that the byte form could not carry (a dispatch reference) must fail as it
// would there, and arrays are left to the byte form.
// Every type code at or above varArray is an array or a reference.
static_assert(varTypeMask < varArray && varByRef > varArray);

// With varTypeMask below varArray, any type code at or above varArray is excluded, covering both
// arrays and by-reference values.
inline bool PlainValue(const Variant& v) {
    const TVarType vt = v.VarType();
    return vt != varDispatch && vt < varArray;
}

bool PlainValues(const std::vector<Variant>& values) {
    for (const Variant& v : values)
        if (!PlainValue(v))
            return false;
    return true;
}

// Checks Values and OldValues of every row, recursing into nested rows; fields and PackedRows are
// not examined.
bool PlainRows(const TPacketRows& rows) {
    return std::all_of(rows.begin(), rows.end(), [](const TPacketRow& row) {
        return PlainValues(row.Values) && PlainValues(row.OldValues) &&
               std::all_of(row.Nested.begin(), row.Nested.end(),
                           [](const TNestedRows& nested) { return PlainRows(nested.Rows); });
    });
}

// Only rows and property values are checked; the packet's fields are not.
bool PlainPacket(const TDataPacket& packet) {
    return PlainRows(packet.Rows) &&
           std::all_of(packet.Properties.begin(), packet.Properties.end(),
                       [](const auto& property) { return PlainValue(property.second); });
}

// Whether `server` is a provider server object of this process.
bool InProcessServer(const Variant& server) {
    const Variant& value = VarDeref(server);
    return value.VarType() == varDispatch &&
           dynamic_cast<const TProviderServer*>(detail::VariantAccess::Disp(value).get());
}

// What a client of this process passes as AS_GetRecords' RecsOut (which the server
// overwrites): the packet may come back as it is, its rows packed, without its byte
// form. A caller beyond the process cannot pass it.
class TLendRecords final : public IDispatch {
public:
    Variant Invoke(const AnsiString& name, DispatchKind, std::span<Variant>) override {
        throw EOleError("A data packet has no member '" + name + "'");
    }
};

bool LendsRecords(const Variant& v) {
    const Variant& value = VarDeref(v);
    // Only a TLendRecords object made in this process matches.
    return value.VarType() == varDispatch &&
           dynamic_cast<const TLendRecords*>(detail::VariantAccess::Disp(value).get());
}

// A delta as the argument of AS_ApplyUpdates: lent as it is to a provider server of
// this process, else in its byte form.
Variant DeltaArgument(const Variant& server, const TDataPacket& delta) {
    // Lent only when both the server is in this process and every value is plain; otherwise
    // encoded.
    if (InProcessServer(server) && PlainPacket(delta))
        return Variant(std::make_shared<TPacketInCall>(delta));
    return Variant(EncodeDataPacket(delta));
}

// Handles both answers from the ApplyUpdates member: a packet handed over in process, or its byte
// form.
TDataPacket PacketOfResult(const Variant& result) {
    if (TPacketInCall* packet = PacketInCall(result))
        return packet->Take();
    return DataPacketFromVariant(result);
}

} // namespace

TProviderServer::TProviderServer() {
    Method(
        ASMember::GetRecords,
        [this](AutoArgs a) {
            int recsOut = 0;
            TDataProvider& provider = Provider(VarToStr(Arg(a, 0)));
            // Read before a[2] is overwritten with the row count; the marker lives in that same
            // argument.
            const bool lend = LendsRecords(Arg(a, 2));
            // The rows are read packed into the packet's arena either way: lent as
            // they are to a client of this process, else encoded from there.
            TDataPacket packet =
                provider.GetRecords(VarToInt(Arg(a, 1)), recsOut, VarToInt(Arg(a, 3)),
                                    VarToStr(Arg(a, 4)), Arg(a, 5), TPacketRowsForm::Packed);
            // Arguments: 0 provider name, 1 count, 2 RecsOut, 3 options, 4 command text, 5 params.
            a[2] = recsOut;
            if (lend)
                return Variant(std::make_shared<TPacketInCall>(std::move(packet)));
            return PacketResult(packet, provider.SelectionFields());
        },
        7, 7);
    Method(
        ASMember::ApplyUpdates,
        [this](AutoArgs a) {
            TDataProvider& provider = Provider(VarToStr(Arg(a, 0)));
            int errorCount = 0;
            // A lent delta is answered in kind, with the error packet handed back unencoded; a
            // byte-form delta gets a byte-form answer.
            if (const TPacketInCall* lent = PacketInCall(Arg(a, 1))) {
                TDataPacket errors =
                    provider.ApplyUpdates(lent->Packet(), VarToInt(Arg(a, 2)), errorCount);
                a[3] = errorCount;
                return Variant(std::make_shared<TPacketInCall>(std::move(errors)));
            }
            const TDataPacket delta = DataPacketFromVariant(Arg(a, 1));
            const TDataPacket errors =
                provider.ApplyUpdates(delta, VarToInt(Arg(a, 2)), errorCount);
            a[3] = errorCount;
            return PacketResult(errors);
        },
        5, 5);
    Method(
        ASMember::DataRequest,
        [this](AutoArgs a) { return Provider(VarToStr(Arg(a, 0))).DataRequest(Arg(a, 1)); }, 2, 2);
    Method(
        ASMember::GetProviderNames,
        [this](AutoArgs) {
            const std::vector<AnsiString> names = ProviderNames();
            // Zero-based; no providers gives an empty array.
            Variant result = VarArrayCreate({0, static_cast<int>(names.size()) - 1});
            for (std::size_t i = 0; i < names.size(); ++i)
                result.Item(static_cast<int>(i)) = names[i];
            return result;
        },
        0, 0);
}

// Keyed by the provider's own name, so a later provider with an equal name replaces the earlier
// one.
void TProviderServer::AddProvider(std::shared_ptr<TDataProvider> provider) {
    const AnsiString name = provider->Name();
    providers_[name] = std::move(provider);
}

TDataProvider& TProviderServer::Provider(const AnsiString& name) const {
    auto it = providers_.find(name);
    if (it == providers_.end())
        throw EDatabaseError("Provider '" + name + "' not found");
    return *it->second;
}

// Names come from each provider's Name(), not from the map keys.
std::vector<AnsiString> TProviderServer::ProviderNames() const {
    std::vector<AnsiString> names;
    names.reserve(providers_.size());
    for (const auto& [name, provider] : providers_)
        names.push_back(provider->Name());
    return names;
}

// --- Client side ---

TDataPacket AS_GetRecords(const Variant& server, const AnsiString& provider, int count,
                          int& recsOut, int options, const AnsiString& commandText, Variant& params,
                          Variant& ownerData) {
    // Forwards with no selection fields and the default rows form.
    return AS_GetRecords(server, provider, count, recsOut, options, commandText, params, ownerData,
                         {});
}

// The third argument carries a TLendRecords marker only when reading packed from an in-process
// server, and 0 otherwise. Either way the server overwrites it with the row count, read back from
// args[2]. Params and ownerData go by reference, so the server's changes reach the caller.
TDataPacket AS_GetRecords(const Variant& server, const AnsiString& provider, int count,
                          int& recsOut, int options, const AnsiString& commandText, Variant& params,
                          Variant& ownerData, const TFieldDescs& selectionFields,
                          TPacketRowsForm form) {
    std::vector<Variant> args;
    args.reserve(7);
    args.emplace_back(provider);
    args.emplace_back(count);
    // A client of this process that reads packed takes the server's packet as it is.
    if (form == TPacketRowsForm::Packed && InProcessServer(server))
        args.emplace_back(std::make_shared<TLendRecords>());
    else
        args.emplace_back(0);
    args.emplace_back(options);
    args.emplace_back(commandText);
    args.push_back(VarByRef(params));
    args.push_back(VarByRef(ownerData));
    const Variant result = OleCallArgs(server, ASMember::GetRecords, args);
    recsOut = VarToInt(args[2]);
    if (TPacketInCall* packet = PacketInCall(result))
        return packet->Take();
    return DataPacketFromVariant(result, selectionFields, form);
}

TDataPacket AS_ApplyUpdates(const Variant& server, const AnsiString& provider,
                            const TDataPacket& delta, int maxErrors, int& errorCount,
                            Variant& ownerData) {
    std::vector<Variant> args;
    args.reserve(5);
    args.emplace_back(provider);
    args.push_back(DeltaArgument(server, delta));
    args.emplace_back(maxErrors);
    args.emplace_back(0);
    args.push_back(VarByRef(ownerData));
    // The error count comes back through args[3], which the server overwrites.
    const Variant result = OleCallArgs(server, ASMember::ApplyUpdates, args);
    errorCount = VarToInt(args[3]);
    return PacketOfResult(result);
}

Variant AS_DataRequest(const Variant& server, const AnsiString& provider, const Variant& data) {
    return OleCall(server, ASMember::DataRequest, {provider, data});
}

std::vector<AnsiString> AS_GetProviderNames(const Variant& server) {
    // An answer that is not an array gives no names.
    const Variant names = OleCall(server, ASMember::GetProviderNames);
    std::vector<AnsiString> result;
    if (!VarIsArray(names))
        return result;
    for (std::int64_t i = VarArrayLowBound(names, 1); i <= VarArrayHighBound(names, 1); ++i)
        result.push_back(VarToStr(names[static_cast<int>(i)]));
    return result;
}

} // namespace kv

#include "peers/appserver/AppliedRecord.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>

namespace kvpeer {

namespace {

constexpr std::int64_t kDefaultRetryWindow = 24 * 3600;

// The creation time an apply id names: ids of the form "t" + 8 hexadecimal digits
// of seconds since 1970 + random digits. Nothing for other ids.
std::optional<std::int64_t> CreationTime(std::string_view applyId) {
    if (applyId.size() < 9 || applyId.front() != 't')
        return std::nullopt;
    std::int64_t seconds = 0;
    for (const char c : applyId.substr(1, 8)) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        seconds = seconds * 16 + digit;
    }
    return seconds;
}

// --- The columns a record keeps ---
// Answer rows hold a slot for every column of their level, though a row the
// server only numbered or completed uses a few (a renumbered document's lines use
// one). The record keeps the columns some row of a level uses, and names them
// before the packet's bytes: the mark below, the kept field indices of the top
// level, each followed by its own kept columns in parentheses when it is a nested
// level, and a colon, as "C0,1,5,7(1,2):". A record without the mark (an older
// one: a packet's bytes start with the array tag 0x80) keeps every column.
constexpr char KeptColumnsMark = 'C';

struct TKeptColumns {
    std::vector<std::size_t> Fields;                  // ascending
    std::map<std::size_t, TKeptColumns> NestedLevels; // by field index
};

// Whether every row of `rows` holds one slot per field of `descs` (as the
// resolver's answers do), so that its columns can be chosen.
bool FullWidth(const kv::TFieldDescs& descs, const kv::TPacketRows& rows) {
    const std::size_t n = descs.size();
    for (const kv::TPacketRow& row : rows) {
        if (row.IsPacked || row.Values.size() != n || row.OldValues.size() > n ||
            (!row.Changed.empty() && row.Changed.size() != n))
            return false;
        for (const kv::TNestedRows& nested : row.Nested)
            if (nested.Field < 0 || static_cast<std::size_t>(nested.Field) >= n ||
                !FullWidth(descs[static_cast<std::size_t>(nested.Field)].Fields, nested.Rows))
                return false;
    }
    return true;
}

// The columns of `descs` some row of `rows` uses: a value or an original that is
// not Empty, a changed mark, nested rows.
TKeptColumns UsedColumns(const kv::TFieldDescs& descs, const kv::TPacketRows& rows) {
    std::vector<bool> used(descs.size(), false);
    std::map<std::size_t, kv::TPacketRows> nestedRows;
    for (const kv::TPacketRow& row : rows) {
        for (std::size_t i = 0; i < descs.size(); ++i)
            if (!kv::VarIsEmpty(row.Values[i]) || !kv::VarIsEmpty(row.OldValue(i)) ||
                row.IsChanged(i))
                used[i] = true;
        for (const kv::TNestedRows& nested : row.Nested) {
            const auto f = static_cast<std::size_t>(nested.Field);
            used[f] = true;
            kv::TPacketRows& all = nestedRows[f];
            all.insert(all.end(), nested.Rows.begin(), nested.Rows.end());
        }
    }
    TKeptColumns kept;
    for (std::size_t i = 0; i < descs.size(); ++i)
        if (used[i])
            kept.Fields.push_back(i);
    for (const auto& [field, nested] : nestedRows)
        kept.NestedLevels.emplace(field, UsedColumns(descs[field].Fields, nested));
    return kept;
}

std::string KeptText(const TKeptColumns& kept) {
    std::string text;
    for (const std::size_t field : kept.Fields) {
        if (!text.empty())
            text += ',';
        text += std::to_string(field);
        if (const auto nested = kept.NestedLevels.find(field); nested != kept.NestedLevels.end())
            text += '(' + KeptText(nested->second) + ')';
    }
    return text;
}

// Reads KeptText's form from `text` at `at`, for a level of `width` fields.
TKeptColumns ParseKept(std::string_view text, std::size_t& at, std::size_t width,
                       const kv::TFieldDescs& descs) {
    const auto bad = [] { return kv::Exception("The record of a save is damaged"); };
    TKeptColumns kept;
    while (at < text.size() && text[at] != ')' && text[at] != ':') {
        std::size_t field = 0;
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6)
            field = field * 10 + static_cast<std::size_t>(text[at++] - '0');
        if (at == start || field >= width || (!kept.Fields.empty() && field <= kept.Fields.back()))
            throw bad();
        kept.Fields.push_back(field);
        if (at < text.size() && text[at] == '(') {
            ++at;
            kept.NestedLevels.emplace(
                field, ParseKept(text, at, descs[field].Fields.size(), descs[field].Fields));
            if (at >= text.size() || text[at] != ')')
                throw bad();
            ++at;
        }
        if (at < text.size() && text[at] == ',')
            ++at;
    }
    return kept;
}

// The field descriptions of the kept columns.
kv::TFieldDescs KeptDescs(const kv::TFieldDescs& descs, const TKeptColumns& kept) {
    kv::TFieldDescs out;
    for (const std::size_t field : kept.Fields) {
        kv::TFieldDesc desc = descs[field];
        if (const auto nested = kept.NestedLevels.find(field); nested != kept.NestedLevels.end())
            desc.Fields = KeptDescs(descs[field].Fields, nested->second);
        out.push_back(std::move(desc));
    }
    return out;
}

template <typename T> std::vector<T> Narrow(const std::vector<T>& slots, const TKeptColumns& kept) {
    std::vector<T> out;
    if (slots.empty())
        return out;
    for (const std::size_t field : kept.Fields)
        out.push_back(field < slots.size() ? slots[field] : T{});
    return out;
}

template <typename T>
std::vector<T> Widen(const std::vector<T>& slots, const TKeptColumns& kept, std::size_t width) {
    std::vector<T> out;
    if (slots.empty())
        return out;
    out.resize(width);
    for (std::size_t j = 0; j < kept.Fields.size() && j < slots.size(); ++j)
        out[kept.Fields[j]] = slots[j];
    return out;
}

// The rows of a level of `descs` with the kept columns only (`toKept`), or back
// at full width.
void MapRows(kv::TPacketRows& rows, const kv::TFieldDescs& descs, const TKeptColumns& kept,
             bool toKept) {
    for (kv::TPacketRow& row : rows) {
        if (toKept) {
            row.Values = Narrow(row.Values, kept);
            row.OldValues = Narrow(row.OldValues, kept);
            row.Changed = Narrow(row.Changed, kept);
        } else {
            row.Values = Widen(row.Values, kept, descs.size());
            row.OldValues = Widen(row.OldValues, kept, descs.size());
            row.Changed = Widen(row.Changed, kept, descs.size());
        }
        for (kv::TNestedRows& nested : row.Nested) {
            const auto at = static_cast<std::size_t>(nested.Field);
            const auto keptAt = std::find(kept.Fields.begin(), kept.Fields.end(), at);
            const std::size_t field = toKept ? at : kept.Fields.at(at);
            const auto inner = kept.NestedLevels.find(field);
            if (inner == kept.NestedLevels.end())
                throw kv::Exception("The record of a save is damaged");
            nested.Field = static_cast<int>(toKept ? keptAt - kept.Fields.begin() : field);
            MapRows(nested.Rows, descs[field].Fields, inner->second, toKept);
        }
    }
}

// --- A record of the new number alone ---
// A renumbered document's answer tells each of its rows the new number in its
// key columns, and nothing else: the rows are the delta's, the values the
// number, the originals what the delta carried there. Such an answer is recorded
// as the number (once) and the columns it went to, per level, and rebuilt from
// the retried delta when it is asked for again: the mark below, the columns in
// KeptText's form (a field with parentheses is a nested level, one without a
// column of the number), a colon, and a packet without fields or rows holding the
// answer's properties and the number under NumberProperty. An answer is so
// recorded only when the rebuilt one is the same, to the byte.
constexpr char NumberOnlyMark = 'N';
constexpr const char* NumberProperty = "KRVAP.NUMBER";

bool SameValue(const kv::Variant& a, const kv::Variant& b) {
    return kv::VarType(a) == kv::VarType(b) && a == b;
}

// Whether `descs` names a nested level at `field`.
bool IsNestedLevel(const kv::TFieldDescs& descs, std::size_t field) {
    return field < descs.size() && descs[field].DataType == kv::TFieldType::ftDataSet;
}

// The answer's rows for the delta's `rows`: an inserted row whose column of the
// number holds another value gets the number there; a row goes in with that, or
// with rows below it that do.
kv::TPacketRows NumberedRows(const kv::TFieldDescs& descs, const kv::TPacketRows& rows,
                             const TKeptColumns& columns, const kv::Variant& number) {
    kv::TPacketRows out;
    const std::size_t n = descs.size();
    for (const kv::TPacketRow& row : rows) {
        kv::TPacketRow report;
        report.Status = row.Status;
        report.RowId = row.RowId;
        if (row.Status == kv::TUpdateStatus::usInserted && !row.IsPacked && row.Values.size() == n)
            for (const std::size_t c : columns.Fields) {
                if (IsNestedLevel(descs, c) || SameValue(row.Values[c], number))
                    continue;
                if (report.Changed.empty()) {
                    report.Values.resize(n);
                    report.OldValues.resize(n);
                    report.Changed.assign(n, false);
                }
                report.Values[c] = number;
                report.OldValues[c] = row.Values[c];
                report.Changed[c] = true;
            }
        for (const kv::TNestedRows& nested : row.Nested) {
            const auto level = columns.NestedLevels.find(static_cast<std::size_t>(nested.Field));
            if (level == columns.NestedLevels.end())
                continue;
            kv::TPacketRows below =
                NumberedRows(descs[level->first].Fields, nested.Rows, level->second, number);
            if (!below.empty())
                report.Nested.push_back({nested.Field, std::move(below)});
        }
        if (report.Changed.empty() && report.Nested.empty())
            continue;
        if (report.Changed.empty())
            report.Values = row.Values;
        out.push_back(std::move(report));
    }
    return out;
}

// The columns of the number in the answer's `rows` (and the number), when every
// row tells nothing but the one number; false otherwise.
bool NumberColumns(const kv::TFieldDescs& descs, const kv::TPacketRows& rows, TKeptColumns& columns,
                   kv::Variant& number) {
    std::vector<bool> used(descs.size(), false);
    std::map<std::size_t, kv::TPacketRows> nestedRows;
    for (const kv::TPacketRow& row : rows) {
        if (row.Error || row.Changed.size() > descs.size())
            return false;
        for (std::size_t i = 0; i < row.Changed.size(); ++i) {
            if (!row.Changed[i])
                continue;
            if (i >= row.Values.size() || IsNestedLevel(descs, i))
                return false;
            if (kv::VarIsEmpty(number))
                number = row.Values[i];
            else if (!SameValue(number, row.Values[i]))
                return false;
            used[i] = true;
        }
        for (const kv::TNestedRows& nested : row.Nested) {
            const auto f = static_cast<std::size_t>(nested.Field);
            if (!IsNestedLevel(descs, f))
                return false;
            used[f] = true;
            kv::TPacketRows& all = nestedRows[f];
            all.insert(all.end(), nested.Rows.begin(), nested.Rows.end());
        }
    }
    for (std::size_t i = 0; i < descs.size(); ++i)
        if (used[i])
            columns.Fields.push_back(i);
    for (const auto& [field, nested] : nestedRows)
        if (!NumberColumns(descs[field].Fields, nested, columns.NestedLevels[field], number))
            return false;
    return true;
}

kv::Exception Damaged() {
    return kv::Exception("The record of a save is damaged");
}

// The answer a record holds, at the full width of the delta's fields.
kv::TDataPacket ReadAnswer(std::string_view bytes, const kv::TDataPacket& delta) {
    const kv::TFieldDescs& fields = delta.Fields;
    if (!bytes.empty() && bytes.front() == NumberOnlyMark) {
        std::size_t at = 1;
        const TKeptColumns columns = ParseKept(bytes, at, fields.size(), fields);
        if (at >= bytes.size() || bytes[at] != ':')
            throw Damaged();
        kv::TDataPacket answer = kv::DecodeDataPacket(bytes.substr(at + 1));
        const auto number = answer.Properties.find(NumberProperty);
        if (number == answer.Properties.end())
            throw Damaged();
        const kv::Variant value = number->second;
        answer.Properties.erase(number);
        answer.Fields = fields;
        answer.Rows = NumberedRows(fields, delta.Rows, columns, value);
        return answer;
    }
    if (bytes.empty() || bytes.front() != KeptColumnsMark) {
        // A record of every column; one made before the answers were stored without
        // their fields has its own.
        kv::TDataPacket answer = kv::DecodeDataPacket(bytes, fields);
        if (answer.Fields.empty())
            answer.Fields = fields;
        return answer;
    }
    std::size_t at = 1;
    const TKeptColumns kept = ParseKept(bytes, at, fields.size(), fields);
    if (at >= bytes.size() || bytes[at] != ':')
        throw kv::Exception("The record of a save is damaged");
    kv::TDataPacket answer = kv::DecodeDataPacket(bytes.substr(at + 1), KeptDescs(fields, kept));
    MapRows(answer.Rows, fields, kept, false);
    answer.Fields = fields;
    return answer;
}

// The record of `answer` as its number alone, when the answer rebuilt from it and
// `delta` is the same; "" otherwise.
std::string NumberOnly(const kv::TDataPacket& answer, const kv::TDataPacket& delta) {
    TKeptColumns columns;
    kv::Variant number;
    if (answer.Rows.empty() || !NumberColumns(answer.Fields, answer.Rows, columns, number) ||
        kv::VarIsEmpty(number))
        return {};
    kv::TDataPacket properties;
    properties.Properties = answer.Properties;
    properties.Properties[NumberProperty] = number;
    std::string bytes = NumberOnlyMark + KeptText(columns) + ':';
    kv::EncodeDataPacket(properties, bytes);
    if (kv::EncodeDataPacket(ReadAnswer(bytes, delta)) != kv::EncodeDataPacket(answer))
        return {};
    return bytes;
}

// The record of `answer`'s rows and properties, without the field descriptions
// (the retried delta brings them), with only the columns the rows use.
std::string RowsRecord(const kv::TDataPacket& answer) {
    kv::TDataPacket rows;
    rows.Properties = answer.Properties;
    rows.Rows = answer.Rows;
    std::string bytes;
    if (FullWidth(answer.Fields, rows.Rows)) {
        const TKeptColumns kept = UsedColumns(answer.Fields, rows.Rows);
        MapRows(rows.Rows, answer.Fields, kept, true);
        bytes = KeptColumnsMark + KeptText(kept) + ':';
        kv::EncodeDataPacket(rows, KeptDescs(answer.Fields, kept), bytes);
    } else {
        kv::EncodeDataPacket(rows, answer.Fields, bytes);
    }
    return bytes;
}

void CheckLength(std::string_view applyId) {
    if (applyId.size() > MaxApplyIdLength)
        throw kv::Exception("The apply id is longer than " + std::to_string(MaxApplyIdLength) +
                            " characters");
}

} // namespace

std::int64_t AppliedRetryWindow() {
    const char* text = std::getenv("KRV_APPLY_RETRY_SECONDS");
    if (!text || !*text)
        return kDefaultRetryWindow;
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    return *end == '\0' && seconds > 0 ? seconds : kDefaultRetryWindow;
}

std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<TAppliedRecord> FindAppliedResult(const Database& db, std::string_view applyId,
                                                const TApplyOwner& owner,
                                                const kv::TDataPacket& delta, std::int64_t now) {
    CheckLength(applyId);
    Statement st = db.Prepare(
        "SELECT AP004, AP005, AP007 FROM KRVAP WHERE AP001 = ?1 AND AP002 = ?2 AND AP003 = ?3");
    st.BindAll(applyId, owner.Provider, owner.User);
    if (!st.Step()) {
        const std::optional<std::int64_t> made = CreationTime(applyId);
        if (made && *made < now - AppliedRetryWindow())
            throw kv::Exception(
                "These changes were first sent longer ago than the server keeps its record of "
                "saves, so it cannot tell whether they were stored: they were not saved again. "
                "Look the document up before entering them again");
        return std::nullopt;
    }
    TAppliedRecord record;
    record.Result.ErrorCount = static_cast<int>(st.Int64(0));
    record.Result.Errors = ReadAnswer(st.Blob(1), delta);
    record.DocumentNo = st.Text(2);
    return record;
}

void RecordAppliedResult(const Database& db, std::string_view applyId, const TApplyOwner& owner,
                         const TAppliedRecord& record, std::int64_t now,
                         const kv::TDataPacket* delta) {
    CheckLength(applyId);
    PruneAppliedRecords(db, now);
    const kv::TDataPacket& answer = record.Result.Errors;
    std::string bytes = delta ? NumberOnly(answer, *delta) : std::string();
    if (bytes.empty())
        bytes = RowsRecord(answer);
    Statement st = db.Prepare("INSERT INTO KRVAP (AP001, AP002, AP003, AP004, AP005, AP006, AP007) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)");
    st.BindAll(applyId, owner.Provider, owner.User, record.Result.ErrorCount);
    st.BindBlob(5, bytes);
    st.BindInt64(6, now);
    st.Bind(7, record.DocumentNo);
    st.Run();
}

void PruneAppliedRecords(const Database& db, std::int64_t now) {
    Statement st = db.Prepare("DELETE FROM KRVAP WHERE AP006 < ?1");
    st.BindInt64(1, now - AppliedRetryWindow());
    st.Run();
}

} // namespace kvpeer

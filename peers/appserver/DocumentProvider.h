#pragma once
// The provider of a document program: header rows with their joined name
// columns, each with its lines nested (a dataset field), each line with the level
// below it nested in turn (serial numbers), as the program's settings describe
// them (M11_*, D11_*, F11_*).
//
// Serving: the top level runs the header select with the client's condition and
// order (default order: the key fields); each nested level is read per master row
// by its key fields, whose first fields are the master's key fields.
//
// Resolving: one transaction (BEGIN IMMEDIATE) per ApplyUpdates. Inserts write
// the stored columns the row carries (a field left Empty, never set, stays out so
// the column's default applies; Null is written as NULL); a nested row takes its leading key values
// from its master as saved (so lines follow a renumbered header). Modifies write
// the changed stored columns and deletes remove the row, both found by the key's
// original values and the FLAG the client read: when no row matches, the row
// fails with "Record changed by another user". Deleting a row also removes what
// is left of its nested levels. With automatic numbering on (the session's
// SetIsSeq), a new header whose number is taken gets the next free one: the
// trailing digits counted up, inside the writing transaction, so two
// workstations saving at once never share a number. The keys a row was stored
// under when they differ from what it carried (a new number, or the new number
// of its master) and the columns it left to their defaults go back to the
// client with the answer, so the client's row names the stored one: literal
// defaults (read from the schema once) once per level when the client takes them
// so, the others (expressions) as each insert returns them. An apply
// that carries an apply id is recorded with its answer in its transaction
// (AppliedRecord.h) and answered from there when the id comes again.
#include "peers/appserver/SqlProvider.h"

#include <map>
#include <optional>
#include <unordered_map>

namespace kvpeer {

// Error codes of failed rows (besides SQLite's result codes for failed statements).
inline constexpr int ErrRecordChanged = 9001;
inline constexpr int ErrNoFreeNumber = 9002;
inline constexpr int ErrMissingKey = 9003;

// One level of a document.
struct TLevelSource {
    std::string Table;             // table written by the resolver
    std::vector<std::string> Keys; // key fields; a nested level starts with its master's
    std::string Select;            // SELECT ... FROM ... (empty: every column of Table)
    kv::AnsiString DataSetField;   // the dataset field holding this level (nested levels)
};

class TDocumentProvider : public TSqlProvider {
public:
    // Levels from the top down; each below the previous one. Prepares every select
    // once to learn the fields, and keeps them: the header selection for the first
    // open, the others for reading each level's rows under a master row.
    TDocumentProvider(kv::AnsiString name, TPeerSession& session, std::vector<TLevelSource> levels);
    ~TDocumentProvider() override;

    // Rows matching the condition of the last selection (at most its top rows),
    // counted when first asked: over the header table alone when the conditions
    // read nothing else (the header select's joins are lookups, LEFT JOINs on the
    // looked-up table's key, which neither add nor drop header rows), else over the
    // whole select. 0 before any selection.
    std::int64_t RecordCount();
    // Limits the next selection to `rows` rows (0 or less: no limit).
    void SetTopRow(int rows) { topRow_ = rows; }

protected:
    std::string SelectionSql(const std::string& where, const std::string& order) const override;
    kv::TFieldDescs GetMetadata() override;
    std::unique_ptr<kv::TRowCursor> OpenRows(const kv::TRowQuery& query) override;
    void ReadDetails(const kv::TProviderLevel& level, kv::TDetailRows& rows) override;

    void BeginResolve() override;
    void EndResolve(bool commit) override;
    void InsertRow(const kv::TResolveRow& row) override;
    void ModifyRow(const kv::TResolveRow& row) override;
    void DeleteRow(const kv::TResolveRow& row) override;
    std::optional<kv::TApplyResult> FindApplied(const kv::AnsiString& applyId,
                                                const kv::TDataPacket& delta) override;
    void RecordApplied(const kv::AnsiString& applyId, const kv::TApplyResult& result,
                       const kv::TDataPacket& delta) override;

private:
    struct Level;
    struct DeltaColumns;
    // A row's key values, each where it is held: in the row, in its master's keys
    // as saved, or a new number.
    using KeyRefs = std::vector<const kv::Variant*>;

    Level& LevelOf(const kv::TProviderLevel& level);
    const DeltaColumns& ColumnsOf(const kv::TProviderLevel& level);
    DeltaColumns& KnownColumns(const kv::TProviderLevel& level);
    void ReadLiteralDefaults(const kv::TProviderLevel& level, Level& l, DeltaColumns& columns);
    // Prepares the statement level `depth` reads with and learns the level from it.
    void LearnLevel(std::size_t depth, const Database& reader);
    // The table's columns of `level` and its fields, from `select`, which reads its rows.
    static void LearnColumns(Level& level, const Database& reader, const Statement& select);
    // The fields of `level` from `select`, which reads its rows, flagged for resolving.
    static void DescribeLevel(Level& level, const Statement& select, const TLevelSource& src);
    kv::TFieldDescs FieldsFrom(std::size_t depth) const;
    Statement& Cached(const std::string& sql);
    // The keys `row` is stored under: its own, led by its master's as saved.
    void EffectiveKeys(const kv::TProviderLevel& level, const kv::TPacketRow& row, KeyRefs& keys);
    kv::Variant FreeNumber(const Level& level, const KeyRefs& keys);
    std::string Context(const Level& level, const KeyRefs& keys) const;
    void DeleteBelow(std::size_t depth, const KeyRefs& keys);
    // Clears the bindings of the prepared INSERTs (which bind texts as views).
    void ClearInsertBindings() noexcept;
    // Tells the client the keys `row` was stored under and the values its insert
    // returned for the columns left to their defaults.
    void ReportStored(const kv::TResolveRow& row, const Level& level, const KeyRefs& keys,
                      std::vector<kv::Variant>& defaults);

    std::int64_t CountRows(const std::string& where) const;

    std::vector<std::unique_ptr<Level>> levels_;
    kv::TFieldDescs fields_;
    bool headerOnlyJoins_ = false; // the header select only adds lookups (LEFT JOINs)
    int topRow_ = 0;
    // The last selection: its client condition and top rows, and its count once asked.
    std::optional<std::string> selectionWhere_;
    int selectionTop_ = 0;
    std::optional<std::int64_t> recordCount_;

    // Resolving state (one ApplyUpdates).
    std::optional<Transaction> transaction_;
    std::unordered_map<std::string, Statement> statements_;
    std::unordered_map<const kv::TFieldDescs*, DeltaColumns*> deltaColumns_;
    // How the field lists of earlier deltas map onto the tables, kept between applies.
    static constexpr std::size_t MaxKnownColumns = 16;
    std::vector<std::unique_ptr<DeltaColumns>> knownColumns_;
    std::pair<const kv::TFieldDescs*, DeltaColumns*> lastColumns_{}; // the one found last
    std::map<const kv::TPacketRow*, std::vector<kv::Variant>> savedKeys_;
    KeyRefs keys_; // the keys of the row being inserted
    std::optional<std::string> newDocumentNo_;
};

} // namespace kvpeer

#pragma once
// An in-memory provider for tests: serves rows (with nested rows) from vectors
// and resolves deltas into them.
//
// Rows are located by their key: the fields flagged pfInKey at each level (all
// non-dataset fields when a level flags none); a nested row is looked for under
// its master row. Modifies and deletes check the FLAG field, when the level has
// one: the stored FLAG must equal the delta's original FLAG, else the row fails
// with "Record changed by another user". Inserting an existing key fails with
// "Duplicate key". A resolve that is rolled back restores the rows as they were.
// Applies that carry an apply id are recorded with their answer when they commit.
#include "platform/data/Provider.h"

#include <functional>
#include <map>

namespace kvtest {

class TMemoryProvider : public kv::TDataProvider {
public:
    TMemoryProvider(kv::AnsiString name, kv::TFieldDescs fields, kv::TPacketRows rows = {});

    // The stored rows, nested rows in TPacketRow::Nested.
    const kv::TPacketRows& Rows() const { return rows_; }
    kv::TPacketRows& Rows() { return rows_; }

    // Which top-level rows a selection serves (all when unset). The provider's
    // Where() and OrderBy() tell what the client asked for.
    void SetFilter(std::function<bool(const kv::TPacketRow&)> filter) {
        filter_ = std::move(filter);
    }
    // Makes every resolve of a matching row fail with this message and code.
    void FailRow(std::function<bool(const kv::TResolveRow&)> match, kv::AnsiString message,
                 int errorCode = 0);
    // Lets clients send command text (it reaches LastQuery, nothing runs it).
    void AllowCommandText() { SetAllowCommandText(true); }

    // Resolve transactions: begun, committed, rolled back.
    int Begins() const { return begins_; }
    int Commits() const { return commits_; }
    int Rollbacks() const { return rollbacks_; }
    // Rows applied, in order: "insert qryBody 0003", "delete top K1", ... (kind,
    // level path or "top", key values joined by '/').
    const std::vector<kv::AnsiString>& Log() const { return log_; }
    // Selections opened, and what the last one was asked for.
    int Selections() const { return selections_; }
    const kv::TRowQuery& LastQuery() const { return lastQuery_; }

protected:
    kv::TFieldDescs GetMetadata() override { return fields_; }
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
    struct Failure {
        std::function<bool(const kv::TResolveRow&)> match;
        kv::AnsiString message;
        int code;
    };

    // The stored rows of a level (under its master row); null when the master is gone.
    kv::TPacketRows* StoredRows(const kv::TProviderLevel& level);
    kv::TPacketRows& StoredRowsOrFail(const kv::TProviderLevel& level);
    void CheckFailures(const kv::TResolveRow& row) const;
    void Record(const char* kind, const kv::TResolveRow& row);

    kv::TFieldDescs fields_;
    kv::TPacketRows rows_;
    kv::TPacketRows saved_;
    std::map<kv::AnsiString, kv::TApplyResult> applied_;
    std::optional<std::pair<kv::AnsiString, kv::TApplyResult>> recording_;
    std::function<bool(const kv::TPacketRow&)> filter_;
    std::vector<Failure> failures_;
    std::vector<kv::AnsiString> log_;
    int begins_ = 0;
    int commits_ = 0;
    int rollbacks_ = 0;
    int selections_ = 0;
    kv::TRowQuery lastQuery_;
};

} // namespace kvtest

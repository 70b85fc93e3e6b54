#pragma once
// The base of the providers that serve rows from SQLite selects.
//
// The client's data request [condition, order] is the only SQL that comes from
// outside. Both texts are SQL fragments by design: they are converted to UTF-8,
// their "$$" prefixes dropped, checked (CheckFragment), and then tried at once
// by preparing the selection on the session's guarded read-only connection, so a
// refused text answers the data request with an error and nothing runs. The
// provider keeps the accepted texts (UTF-8) as its Where() and OrderBy(); they
// only ever become the WHERE and ORDER BY of the provider's own SELECT.
//
// Resolving is refused here (a provider that writes overrides the callbacks).
#include "peers/appserver/PeerSession.h"
#include "peers/appserver/SqlText.h"

#include <memory>
#include <string>

namespace kvpeer {

struct TKeptStatement;

class TSqlProvider : public kv::TDataProvider {
public:
    TSqlProvider(kv::AnsiString name, TPeerSession& session);
    ~TSqlProvider() override;

    kv::Variant DataRequest(const kv::Variant& data) override;

protected:
    TPeerSession& Session() const { return session_; }

    // The text of the selection for a condition and an order (UTF-8, already
    // checked); used both to try the texts and to open the selection.
    virtual std::string SelectionSql(const std::string& where, const std::string& order) const = 0;
    // Where the selection is tried: the guarded reader. Only a provider whose
    // selection never carries the client's texts may name another connection.
    virtual const Database& SelectionDatabase() const { return session_.Reader(); }

    // The selection `sql` prepared on the selection's connection: the statement the data
    // request tried, or the one the last selection stepped, when they have that
    // text (reset, bindings cleared); else prepared now.
    Statement PreparedSelection(const std::string& sql);
    // Keeps `st`, the selection `sql` prepared on the selection's connection, for the
    // next selection of that text.
    void KeepSelection(std::string sql, Statement st);
    // A cursor that steps `st` (the selection `sql`) and reads each row into the
    // values of `fields`; when the selection ends, the statement is kept for the next.
    std::unique_ptr<kv::TRowCursor> MakeCursor(Statement st, const kv::TFieldDescs& fields,
                                               std::string sql = {});

    void BeginResolve() override;
    void EndResolve(bool commit) override;
    void InsertRow(const kv::TResolveRow& row) override;
    void ModifyRow(const kv::TResolveRow& row) override;
    void DeleteRow(const kv::TResolveRow& row) override;

private:
    TPeerSession& session_;
    // One prepared selection kept between uses; shared with the open cursor, which
    // may outlive this provider's own members.
    std::shared_ptr<TKeptStatement> kept_;
    std::string selectionSql_; // the text of the last selection opened
};

// " WHERE (a) AND (b)" of the non-empty conditions, or "".
std::string WhereClause(std::string_view own, std::string_view client);
// " ORDER BY <first non-empty>", or "".
std::string OrderClause(std::string_view client, std::string_view own, std::string_view keys);
// "T.k1, T.k2" of a table's key fields.
std::string QualifiedKeys(const std::string& table, const std::vector<std::string>& keys);

} // namespace kvpeer

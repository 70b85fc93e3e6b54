#include "peers/host/HostTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace kvpeer {

namespace {

// The queries over the tables the built-in rows go to (HostMessages.sql,
// HostLookups.sql).
constexpr std::array<std::string_view, 2> BuiltInRowQueries{"SELECT * FROM KRVMS",
                                                            "SELECT * FROM KRVLK"};

// A value with its type, so that 1, 1.0, '1' and NULL stay apart.
void AppendValue(const Statement& row, int column, std::string& out) {
    switch (row.Type(column)) {
    case ColumnType::Null:
        out += 'n';
        return;
    case ColumnType::Integer:
        out += 'i' + std::to_string(row.Int64(column));
        break;
    case ColumnType::Real:
        out += 'r' + std::to_string(std::bit_cast<std::uint64_t>(row.Double(column)));
        break;
    case ColumnType::Text: {
        const std::string text = row.Text(column);
        out += 't' + std::to_string(text.size()) + ':' + text;
        break;
    }
    case ColumnType::Blob: {
        const std::string bytes = row.Blob(column);
        out += 'b' + std::to_string(bytes.size()) + ':' + bytes;
        break;
    }
    }
    out += ';';
}

// Every row of the built-in rows' tables as one text each, sorted: equal when
// the tables hold the same rows.
std::vector<std::string> BuiltInTableRows(const Database& db) {
    std::vector<std::string> rows;
    for (std::size_t table = 0; table < BuiltInRowQueries.size(); ++table) {
        Statement q = db.Prepare(BuiltInRowQueries[table]);
        while (q.Step()) {
            std::string row = std::to_string(table) + '|';
            for (int column = 0; column < q.ColumnCount(); ++column)
                AppendValue(q, column, row);
            rows.push_back(std::move(row));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Changes with every change of the database's tables, indexes and triggers.
std::int64_t SchemaCookie(const Database& db) {
    Statement q = db.Prepare("PRAGMA schema_version");
    return q.Step() ? q.Int64(0) : 0;
}

} // namespace

void InstallHostTables(Database& db) {
    Transaction tx(db);
    const std::int64_t schema = SchemaCookie(db);
    db.ExecuteScript(HostTablesSql());
    const bool created = SchemaCookie(db) != schema;
    const std::vector<std::string> stored =
        created ? std::vector<std::string>{} : BuiltInTableRows(db);
    db.ExecuteScript(HostMessagesSql());
    db.ExecuteScript(HostLookupsSql());
    // A database that held them all already is left as it was: no commit, so
    // nothing goes to the journal and nothing waits for the disk.
    if (created || BuiltInTableRows(db) != stored)
        tx.Commit();
}

} // namespace kvpeer

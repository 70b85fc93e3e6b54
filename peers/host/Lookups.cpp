/*
 * Finds the SQL text that KRVLK stores for a kind, table and number, runs it with the caller's
 * parameters and returns all its rows. It can also return the answer's column names as titles.
 * DefinitionOf answers nullopt when KRVLK has no matching row, and RunLookup passes that on
 * without running anything.
 */
#include "peers/host/Lookups.h"

#include "peers/host/HostSql.h"

namespace kvpeer {

namespace {

std::optional<std::string> DefinitionOf(const Database& db, LookupKind kind,
                                        const kv::Variant& table, const kv::Variant& number,
                                        int codePage) {
    Database::KeptStatement find =
        db.PrepareKept("SELECT LK004 FROM KRVLK WHERE LK001 = ?1 AND LK002 = ?2 AND LK003 = ?3");
    find->Bind(1, TextToUtf8(table, codePage));
    find->Bind(2, TextToUtf8(number, codePage));
    // The kind's character ('V' or 'P') is the third key, so a check and a pick window with the
    // same table and number read different definitions.
    find->Bind(3, std::string(1, static_cast<char>(kind)));
    if (!find->Step())
        return std::nullopt;
    return find->Text(0);
}

} // namespace

std::optional<kv::Variant> RunLookup(const Database& db, LookupKind kind, const kv::Variant& table,
                                     const kv::Variant& number,
                                     const std::vector<kv::Variant>& params, int codePage,
                                     std::vector<kv::AnsiString>* titles) {
    const std::optional<std::string> sql = DefinitionOf(db, kind, table, number, codePage);
    if (!sql)
        return std::nullopt;
    // The host's own lookup texts (KRVLK): few, and asked again and again.
    Database::KeptStatement lookup = db.PrepareKept(*sql);
    // The parameters fill ?1, ?2 and so on in their order.
    BindParameters(*lookup, params, codePage);
    if (titles) {
        titles->clear();
        // The titles come from the prepared statement's column names, before any row is stepped.
        for (int column = 0; column < lookup->ColumnCount(); ++column)
            titles->push_back(Utf8ToText(lookup->ColumnName(column), codePage));
    }
    return AllRows(*lookup, codePage);
}

} // namespace kvpeer

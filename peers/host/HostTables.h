#pragma once
// The host's own tables in the peers' database (message catalogue, lookup
// definitions, number counters, program start settings) and their built-in rows.
#include "peers/db/Database.h"

#include <string_view>

namespace kvpeer {

// The embedded scripts (HostTables.sql, HostMessages.sql, HostLookups.sql).
std::string_view HostTablesSql();
std::string_view HostMessagesSql();
std::string_view HostLookupsSql();
// SHA-256 of the three scripts, hexadecimal.
std::string_view HostSqlDigest();

// True when the database holds the host's tables with the rows of these scripts,
// untouched since they were written and with no table, index or trigger created
// or dropped since: one query, on any connection (read-only too).
bool HostTablesCurrent(const Database& db);

// Creates the host's tables when they are missing and writes its built-in
// messages and lookup definitions over the stored ones, in one transaction. When
// the stored rows are the built-in ones already, nothing is written (and when
// HostTablesCurrent says so, nothing is run either).
void InstallHostTables(Database& db);

} // namespace kvpeer

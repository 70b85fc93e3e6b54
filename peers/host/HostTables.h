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

// Creates the host's tables when they are missing and writes its built-in
// messages and lookup definitions over the stored ones, in one transaction. When
// the stored rows are the built-in ones already, nothing is written.
void InstallHostTables(Database& db);

} // namespace kvpeer

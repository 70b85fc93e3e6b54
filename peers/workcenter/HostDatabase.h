#pragma once
// The peers' database the host workbench runs on, checked before anything opens
// it. A database the host is given must already be there: a SQLite file
// holding the peers' tables, that the host may write, in a folder where SQLite
// may keep its journal files. Only the demo database is created (with the
// schema and the demo data) when it is missing. A file that is refused is left
// as it was, and nothing is created beside it.
#include <filesystem>

namespace kvpeer {

enum class HostDatabaseKind {
    Given, // must exist and hold the peers' tables
    Demo,  // created with the demo data when missing
};

enum class HostDatabaseState {
    Ready,   // there and fit for use
    Created, // the demo database was missing and has been created
};

// Checks `file` (and creates the demo database when it is missing).
// EDatabaseError naming the file and why, when it cannot serve.
HostDatabaseState PrepareHostDatabase(const std::filesystem::path& file, HostDatabaseKind kind);

} // namespace kvpeer

#pragma once
// The peers' database the host workbench runs on, checked before anything opens
// it. A database the host is given must already be there: a SQLite file
// holding the peers' tables, that the host may write, in a folder where SQLite
// may keep its journal files. Only the demo database is created (with the
// schema and the demo data) when it is missing. A file that is refused is left
// as it was, and nothing is created beside it.
#include "peers/db/Database.h"

#include <filesystem>
#include <optional>

namespace kvpeer {

enum class HostDatabaseKind {
    Given, // must exist and hold the peers' tables
    Demo,  // created with the demo data when missing
};

enum class HostDatabaseState {
    Ready,   // there and fit for use
    Created, // the demo database was missing and has been created
};

struct PreparedHostDatabase {
    HostDatabaseState state = HostDatabaseState::Ready;
    // The read-only connection the check read the file with, when it can serve
    // the host (HostContext::UseReadOnlyData): one that sees what others write,
    // opened because SQLite's journal files were beside the file already. A
    // look while they are not there leaves no trace and cannot serve.
    std::optional<Database> readOnly;
};

// Checks `file` (and creates the demo database when it is missing).
// EDatabaseError naming the file and why, when it cannot serve.
PreparedHostDatabase PrepareHostDatabase(const std::filesystem::path& file, HostDatabaseKind kind);

} // namespace kvpeer

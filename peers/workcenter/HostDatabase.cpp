#include "peers/workcenter/HostDatabase.h"

#include "peers/db/Database.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileDescriptor.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace kvpeer {

namespace {

namespace fs = std::filesystem;

// The tables the host reads before the program opens.
constexpr std::array<std::string_view, 2> HostTablesRead{"KRVMA", "KRVMB"};

// SQLite's file header: 100 bytes starting with this text and its zero byte.
constexpr std::string_view SqliteMagic{"SQLite format 3\0", 16};
constexpr std::size_t SqliteHeaderSize = 100;

[[noreturn]] void Refuse(const fs::path& file, const std::string& why) {
    throw kv::EDatabaseError("the database " + file.string() + " " + why);
}

std::string SystemError(int code) {
    return std::strerror(code);
}

fs::path FolderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Whether this process may act on `path` as asked (R_OK, W_OK, X_OK), by its
// effective ids; the error number when not.
int AccessError(const fs::path& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

// SQLite keeps the -wal and -shm files beside the database.
void RequireWritableFolder(const fs::path& file) {
    const fs::path folder = FolderOf(file);
    if (const int e = AccessError(folder, W_OK | X_OK))
        Refuse(file, "cannot be written: its folder " + folder.string() +
                         " does not take the journal files beside it (" + SystemError(e) + ")");
}

// False when it is missing; refuses a folder or anything else but a plain file.
bool Exists(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found)
        return false;
    if (ec)
        Refuse(file, "cannot be reached: " + ec.message());
    if (status.type() == fs::file_type::directory)
        Refuse(file, "is a folder, not a database file");
    if (status.type() != fs::file_type::regular)
        Refuse(file, "is not a plain file");
    return true;
}

// False for an empty file; refuses a file that does not start with SQLite's header.
bool HasSqliteHeader(const fs::path& file) {
    const kv::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        Refuse(file, "cannot be read: " + SystemError(errno));
    std::array<char, SqliteHeaderSize> header{};
    std::size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(fd.get(), header.data() + got, header.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Refuse(file, "cannot be read: " + SystemError(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0)
        return false;
    if (got < header.size() || std::string_view(header.data(), SqliteMagic.size()) != SqliteMagic)
        Refuse(file, "is damaged or not a SQLite database");
    return true;
}

// What the file holds.
enum class PeerTables { Missing, Older, Newer, Current };

// A connection to look into the file with: without a trace beside it, unless
// SQLite's journal files are there already.
Database OpenToLook(const fs::path& file) {
    std::error_code ec;
    const bool journal = fs::exists(file.string() + "-wal", ec);
    return Database(file, journal ? OpenMode::ReadOnly : OpenMode::Inspect);
}

// Whether every table the host reads before the program opens is there: one query.
bool HoldsTablesRead(const Database& db) {
    static_assert(HostTablesRead.size() == 2, "a parameter for each table");
    Statement q = db.Prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                             "name IN (?1, ?2)");
    q.BindAll(HostTablesRead[0], HostTablesRead[1]);
    return q.Step() && q.Int64(0) == static_cast<std::int64_t>(HostTablesRead.size());
}

PeerTables ReadPeerTables(const Database& db) {
    const int version = db.StoredSchemaVersion(); // the header: no parse
    if (version <= 0 || !HoldsTablesRead(db))
        return PeerTables::Missing;
    if (version < Database::SchemaVersion)
        return PeerTables::Older;
    return version > Database::SchemaVersion ? PeerTables::Newer : PeerTables::Current;
}

std::string WhyNotServing(PeerTables tables) {
    switch (tables) {
    case PeerTables::Older:
        return "holds the peers' tables in an older layout";
    case PeerTables::Newer:
        return "holds the peers' tables in a newer layout than this build knows";
    default:
        return "does not hold the peers' tables";
    }
}

[[noreturn]] void RefuseTables(const fs::path& file, HostDatabaseKind kind, PeerTables tables) {
    Refuse(file, kind == HostDatabaseKind::Demo
                     ? WhyNotServing(tables) + "; delete it to have the demo data written afresh"
                     : WhyNotServing(tables));
}

// The connection the check looked with, when it can serve the host.
std::optional<Database> CheckExisting(const fs::path& file, HostDatabaseKind kind) {
    const bool header = HasSqliteHeader(file);
    if (const int e = AccessError(file, R_OK | W_OK))
        Refuse(file, "cannot be written: " + SystemError(e));
    RequireWritableFolder(file);
    if (!header)
        RefuseTables(file, kind, PeerTables::Missing);
    std::optional<Database> db;
    PeerTables tables = PeerTables::Missing;
    try {
        db.emplace(OpenToLook(file));
        tables = ReadPeerTables(*db);
    } catch (const ESqlError& e) {
        Refuse(file, "is damaged or not a SQLite database: " + std::string(e.Message()));
    }
    if (tables != PeerTables::Current)
        RefuseTables(file, kind, tables);
    if (db->Mode() != OpenMode::ReadOnly)
        return std::nullopt;
    return db;
}

void CreateDemo(const fs::path& file) {
    std::error_code ec;
    fs::create_directories(FolderOf(file), ec);
    if (ec)
        Refuse(file, "cannot be created: " + ec.message());
    RequireWritableFolder(file);
    try {
        Database::OpenOrCreateDemo(file);
    } catch (const ESqlError& e) {
        Refuse(file, "cannot be created: " + std::string(e.Message()));
    }
}

} // namespace

PreparedHostDatabase PrepareHostDatabase(const fs::path& file, HostDatabaseKind kind) {
    if (Exists(file))
        return {HostDatabaseState::Ready, CheckExisting(file, kind)};
    if (kind != HostDatabaseKind::Demo)
        Refuse(file, "does not exist (only the demo database, --demo-database, is created)");
    CreateDemo(file);
    return {HostDatabaseState::Created, std::nullopt};
}

} // namespace kvpeer

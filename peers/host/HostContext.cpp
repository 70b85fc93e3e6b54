/*
 * Holds the settings shared by a host and opens its two database connections lazily. The
 * read-write connection creates the file and installs the host tables on first use. The read-only
 * connection is guarded for client texts. Before it opens, the read-write connection is opened
 * first whenever the file is missing or its host tables are not current, so the reader sees the
 * finished schema.
 */
#include "peers/host/HostContext.h"

#include "peers/host/HostTables.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumConv.h"

namespace kvpeer {

namespace {

// The folder of the module holding this code, found from the address of this function; it serves
// as the program folder when none is set.
std::filesystem::path OwnFolder() {
    const kv::AnsiString path = kv::ModulePath(reinterpret_cast<const void*>(&OwnFolder));
    return std::filesystem::path(path).parent_path();
}

} // namespace

// options_ is declared first, so it is initialized before programs_ reads its programFolder.
HostContext::HostContext(HostOptions options)
    : options_(std::move(options)), functions_(DefaultServerFunctions()),
      programs_(options_.programFolder.empty() ? OwnFolder() : options_.programFolder) {
    if (options_.databasePath.empty())
        options_.databasePath = HostOptions::DefaultDatabasePath();
    // Goes through the checking setter, so an unsupported code page makes construction throw.
    SetUiCodePage(options_.uiCodePage);
}

void HostContext::SetUiCodePage(int codePage) {
    if (!IsHostCodePage(codePage))
        throw kv::EConvertError("The host has no texts for code page " + kv::IntToStr(codePage));
    options_.uiCodePage = codePage;
}

Database& HostContext::Data() {
    if (!data_) {
        const std::filesystem::path folder = options_.databasePath.parent_path();
        // A bare file name has an empty parent, so there is no folder to create.
        if (!folder.empty())
            std::filesystem::create_directories(folder);
        // The connection is finished before it is stored, so if this throws, data_ stays empty and
        // the next call tries again.
        Database db = Database::OpenOrCreateDemo(options_.databasePath);
        InstallHostTables(db);
        data_.emplace(std::move(db));
    }
    return *data_;
}

const Database& HostContext::ReadOnlyData() {
    if (!readOnly_) {
        std::optional<Database> db;
        std::error_code ec; // (an unreachable file is Data's to report)
        // With an error code, a failed check counts as "no file" instead of throwing; once data_
        // is open, the file is known to exist.
        if (data_ || std::filesystem::is_regular_file(options_.databasePath, ec))
            db.emplace(options_.databasePath, OpenMode::ReadOnly);
        GuardReadOnlyData(std::move(db));
    }
    return *readOnly_;
}

void HostContext::UseReadOnlyData(Database db) {
    if (db.Mode() != OpenMode::ReadOnly || db.Path() != options_.databasePath)
        throw kv::EInvalidOperation("The host reads " + options_.databasePath.string() +
                                    " on a read-only connection of its own");
    // An already open read-only connection is kept, and `db` is dropped.
    if (!readOnly_)
        GuardReadOnlyData(std::move(db));
}

void HostContext::GuardReadOnlyData(std::optional<Database> db) {
    // A database whose host tables are current needs no writer to read it.
    if (!db || !HostTablesCurrent(*db)) {
        // The writer creates the file or brings its host tables up to date before any read-only
        // connection is opened.
        Data(); // the file and the host's tables exist from here on
        if (!db)
            db.emplace(options_.databasePath, OpenMode::ReadOnly);
    }
    // The guard is installed before the connection is stored, so no caller ever gets it unguarded.
    InstallReadOnlyAuthorizer(db->Handle());
    readOnly_.emplace(std::move(*db));
}

} // namespace kvpeer

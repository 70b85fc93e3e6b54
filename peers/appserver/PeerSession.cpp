/*
 * Serves one client connection: it finds the peer database from the environment or the registry,
 * opens the read-write and read-only connections lazily, checks Connect's arguments against the
 * user and company tables, and loads the program's settings. TPeerServer publishes Connect and
 * runs every client call as one call of the session's guard. Connect must succeed before the
 * settings and identities are filled. The reader gets the guard attached the moment it is first
 * opened.
 */
#include "peers/appserver/PeerSession.h"

#include "peers/appserver/SqlRows.h"
#include "platform/rtl/Registry.h"

#include <cctype>
#include <cstdlib>

namespace kvpeer {

namespace {

// Compares byte by byte after toupper on unsigned char, so only ASCII letters fold; different
// lengths fail at once.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int CodePageOf(const std::string& setting) {
    // Anything but exactly "950", an empty setting included, gives 936.
    return setting == "950" ? 950 : 936;
}

// The elements of a one-dimensional variant array (or of a single value).
std::vector<kv::Variant> Elements(const kv::Variant& v0) {
    const kv::Variant& v = kv::VarDeref(v0);
    std::vector<kv::Variant> items;
    if (!kv::VarIsArray(v)) {
        items.push_back(v);
        return items;
    }
    // A multi-dimensional array yields no items, so Connect answers crBadArguments; a single
    // non-array value yields one item and fails the same way.
    if (kv::VarArrayDimCount(v) != 1)
        return items;
    for (std::int64_t i = kv::VarArrayLowBound(v, 1); i <= kv::VarArrayHighBound(v, 1); ++i)
        items.push_back(v[static_cast<int>(i)]);
    return items;
}

} // namespace

std::filesystem::path PeerDatabasePath() {
    // A set but empty variable falls through to the registry.
    if (const char* env = std::getenv(PeerDatabaseEnv); env && *env)
        return env;
    kv::TRegistry reg;
    reg.SetRootKey(kv::HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(PeerRegistryKey)) {
        const kv::AnsiString path = reg.ReadString(PeerRegistryDatabase);
        if (!path.empty())
            return path;
    }
    throw kv::EDatabaseError(std::string("No peer database: set ") + PeerDatabaseEnv +
                             " or HKEY_LOCAL_MACHINE" + PeerRegistryKey + "\\" +
                             PeerRegistryDatabase);
}

void RegisterPeerModule(const kv::AnsiString& progId, const std::filesystem::path& module) {
    kv::TRegistry reg;
    reg.SetRootKey(kv::HKEY_CLASSES_ROOT);
    if (!reg.OpenKey("\\" + progId + "\\InprocServer32", true))
        throw kv::EDatabaseError("Cannot register " + progId);
    // The module path is made absolute against the current directory at registration time.
    reg.WriteString("", std::filesystem::absolute(module).string());
}

// --- TPeerSession ---

// A file whose header shows its tables is opened when first read or written;
// any other is opened now, and given the tables and the demo data when it lacks them.
TPeerSession::TPeerSession(const std::filesystem::path& database)
    : path_(database), guard_(TReadLimits{}) {
    // When the writer is opened here, writerComplete_ is still false, so the first Writer() call
    // still adds the applied-updates tables.
    if (!Database::FileShowsSchema(database))
        writer_.emplace(Database::OpenOrCreateDemoSchema(database));
}

TPeerSession::~TPeerSession() = default;

const Database& TPeerSession::Writer() const {
    if (!writer_)
        writer_.emplace(path_, OpenMode::ReadWrite);
    // Adding the applied tables happens once per session, whoever opened the writer.
    if (!writerComplete_) {
        writer_->AddMissingAppliedTables();
        writerComplete_ = true;
    }
    return *writer_;
}

const Database& TPeerSession::Reader() const {
    if (!reader_) {
        Database reader(path_, OpenMode::ReadOnly);
        // The guard is attached before the connection is stored, so every statement later prepared
        // on the reader runs under it.
        guard_.Attach(reader.Handle());
        reader_.emplace(std::move(reader));
    }
    return *reader_;
}

void TPeerSession::RequireConnected() const {
    if (!connected_)
        throw kv::EDatabaseError("Not connected");
}

std::string TPeerSession::Setting(std::string_view name) const {
    for (const auto& [key, value] : settings_)
        if (SameNoCase(key, name))
            return value;
    return {};
}

int TPeerSession::Connect(const kv::Variant& args) {
    // Reset first, so every early return leaves the session unconnected and without the settings
    // of an earlier connection.
    connected_ = false;
    settings_.clear();
    const std::vector<kv::Variant> items = Elements(args);
    if (items.size() < 4)
        return crBadArguments;
    // Arguments are decoded with the code page already held: 936 at first, else the previous
    // company's.
    std::string program = ArgText(items[0], codePage_);
    std::string user = ArgText(items[1], codePage_);
    std::string company = ArgText(items[2], codePage_);
    std::string database = ArgText(items[3], codePage_);

    const auto own = ServerReads();
    Statement userRow = Reader().Prepare("SELECT MA006 FROM KRVMA WHERE MA001 = ?");
    userRow.Bind(1, user);
    // A user whose MA006 is "N" is refused like an unknown one.
    if (!userRow.Step() || userRow.Text(0) == "N")
        return crUnknownUser;
    Statement companyRow = Reader().Prepare("SELECT MB004, MB005 FROM KRVMB WHERE MB001 = ?");
    companyRow.Bind(1, company);
    if (!companyRow.Step())
        return crUnknownCompany;
    // MB004 must name the requested database, ignoring case.
    if (!SameNoCase(companyRow.Text(0), database))
        return crUnknownDatabase;

    // The session's identities change only after every check has passed.
    codePage_ = CodePageOf(companyRow.Text(1));
    programId_ = std::move(program);
    userId_ = std::move(user);
    companyId_ = std::move(company);
    databaseName_ = std::move(database);
    LoadSettings();
    connected_ = true;
    return crAccepted;
}

void TPeerSession::LoadSettings() {
    const auto own = ServerReads();
    // ORDER BY rowid keeps the stored order, so Setting returns the first row when a name repeats.
    Statement st =
        Reader().Prepare("SELECT NS002, NS003 FROM ADMNS WHERE NS001 = ? ORDER BY rowid");
    st.Bind(1, programId_);
    while (st.Step())
        settings_.emplace_back(st.Text(0), st.Text(1));
}

// --- TPeerServer ---

TPeerServer::TPeerServer(const std::filesystem::path& database) : session_(database) {
    Method(
        "Connect",
        [this](kv::AutoArgs a) {
            const int code = session_.Connect(Arg(a, 0));
            // Providers are set up only after an accepted Connect.
            if (code == crAccepted)
                Connected();
            return kv::Variant(code);
        },
        1, 1);
}

TPeerServer::~TPeerServer() = default;

kv::Variant TPeerServer::Invoke(const kv::AnsiString& name, kv::DispatchKind kind,
                                kv::AutoArgs args) {
    // The guard call spans the whole dispatch; only ESqlError is explained and then rethrown
    // unchanged.
    const TReadGuard::TCall call(session_.Guard());
    try {
        return kv::TProviderServer::Invoke(name, kind, args);
    } catch (const ESqlError& e) {
        call.Explain(e);
        throw;
    }
}

void TPeerServer::SetCancelCheck(kv::TCancelCheck cancelled) {
    session_.Guard().SetCancelCheck(std::move(cancelled));
}

} // namespace kvpeer

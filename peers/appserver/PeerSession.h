#pragma once
// One client's connection to the company database, shared by the server classes
// (application server, lookup-data server): who connected, for which company and
// program, the program's settings, and the two SQLite connections.
//
//   Writer()  read-write: applied updates and saved plans, and what is read
//             inside their transactions. Opened on first use (with the session
//             when the file still needs its tables and the demo data), when the
//             tables of the record of applies are looked for and the schema
//             parsed, so a session that only reads never opens it.
//   Reader()  read-only under the guard of client texts (ReadGuard.h): every
//             SELECT that carries a client's condition or order text runs here,
//             and so do the server's own reads (who connects, the settings and
//             rights) inside ServerReads(). Opened on first use: a session that
//             never reads (the lookup-data server) does not pay for it.
//
// Every call of a client on a server class runs as one call of the guard: its
// reading statements share the step budget and stop when the connection's
// cancel check says so.
//
// Texts inside are UTF-8; CodePage() is the database code page of the connected
// company (KRVMB.MB005: 936 or 950), in which texts travel to and from clients.
#include "peers/appserver/ReadGuard.h"
#include "peers/db/Database.h"
#include "platform/automation/AutoObject.h"
#include "platform/data/Provider.h"
#include "platform/data/SocketServer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvpeer {

// Where a peer object created by ProgID finds its database: the environment
// variable KRV_DATABASE, else the registry value "Database" of
// HKEY_LOCAL_MACHINE\SOFTWARE\KvPeers. EDatabaseError when neither names a file.
inline constexpr const char* PeerDatabaseEnv = "KRV_DATABASE";
inline constexpr const char* PeerRegistryKey = "\\SOFTWARE\\KvPeers";
inline constexpr const char* PeerRegistryDatabase = "Database";
std::filesystem::path PeerDatabasePath();

// Writes HKEY_CLASSES_ROOT\<progId>\InprocServer32 (default value) = module, the
// entry CreateOleObject follows to load a peer module.
void RegisterPeerModule(const kv::AnsiString& progId, const std::filesystem::path& module);

// Answers of Connect.
enum TConnectResult : int {
    crAccepted = 0,
    crUnknownUser = 1,     // no such user, or the user is not active
    crUnknownCompany = 2,  // no such company
    crUnknownDatabase = 3, // the company has another database
    crBadArguments = 4,    // not the six connection arguments
};

class TPeerSession {
public:
    // A missing file, or one without the tables, is created with the demo data set.
    explicit TPeerSession(const std::filesystem::path& database);
    ~TPeerSession();
    TPeerSession(const TPeerSession&) = delete;
    TPeerSession& operator=(const TPeerSession&) = delete;

    // Args: [program id, user id, company id, database name, connect flag, server flag].
    // Any answer but crAccepted leaves the session unconnected.
    int Connect(const kv::Variant& args);
    bool IsConnected() const { return connected_; }
    // EDatabaseError "Not connected" unless connected.
    void RequireConnected() const;

    const Database& Writer() const;
    const Database& Reader() const;
    TReadGuard& Guard() { return guard_; }
    // While it lasts, statements on the reader are the server's own (see
    // TReadGuard::TServerReads): open one around preparing and stepping them.
    TReadGuard::TServerReads ServerReads() const { return TReadGuard::TServerReads(guard_); }

    int CodePage() const { return codePage_; }
    const std::string& ProgramId() const { return programId_; }
    const std::string& UserId() const { return userId_; }
    const std::string& CompanyId() const { return companyId_; }
    const std::string& DatabaseName() const { return databaseName_; }

    // The program's settings (ADMNS) in stored order; Setting gives "" for a missing name.
    const std::vector<std::pair<std::string, std::string>>& Settings() const { return settings_; }
    std::string Setting(std::string_view name) const;

    // Automatic numbering of new documents (SetIsSeq) and the number the last
    // saved new document got (WhatIs "SEQNO").
    bool AutoNumbering() const { return autoNumbering_; }
    void SetAutoNumbering(bool on) { autoNumbering_ = on; }
    const std::string& LastDocumentNo() const { return lastDocumentNo_; }
    void SetLastDocumentNo(std::string no) { lastDocumentNo_ = std::move(no); }

private:
    void LoadSettings();

    std::filesystem::path path_;
    // Opened by the constructor when the file lacked its tables, else by Writer(),
    // which completes its applied-updates tables.
    mutable std::optional<Database> writer_;
    mutable bool writerComplete_ = false;
    // Opened by Reader(), the guard installed on it then; the guard outlives
    // neither.
    mutable std::optional<Database> reader_;
    mutable TReadGuard guard_;
    bool connected_ = false;
    int codePage_ = 936;
    std::string programId_;
    std::string userId_;
    std::string companyId_;
    std::string databaseName_;
    std::vector<std::pair<std::string, std::string>> settings_;
    bool autoNumbering_ = false;
    std::string lastDocumentNo_;
};

// A server class of the suite: an automation object with providers and a
// session, publishing Connect. One object serves one client connection.
class TPeerServer : public kv::TProviderServer, public kv::ICancellable {
public:
    explicit TPeerServer(const std::filesystem::path& database);
    ~TPeerServer() override;

    TPeerSession& Session() { return session_; }
    const TPeerSession& Session() const { return session_; }

    // Each call is one call of the session's guard.
    kv::Variant Invoke(const kv::AnsiString& name, kv::DispatchKind kind,
                       kv::AutoArgs args) override;
    // The reading statements stop when `cancelled` turns true.
    void SetCancelCheck(kv::TCancelCheck cancelled) override;

protected:
    // Runs after every accepted Connect: the providers of the connected program.
    virtual void Connected() {}

private:
    TPeerSession session_;
};

} // namespace kvpeer

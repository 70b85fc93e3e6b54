#pragma once
// What a host object and its sub-objects share: the settings, the two database
// connections, the named server functions, the window script and the program
// runner. One context serves one thread at a time, like the host's user
// interface; two host objects have two contexts and two pairs of connections.
#include "peers/db/Database.h"
#include "peers/host/HostOptions.h"
#include "peers/host/ProgramRunner.h"
#include "peers/host/ServerFunctions.h"
#include "peers/host/WindowScript.h"

#include <optional>

namespace kvpeer {

class HostContext {
public:
    explicit HostContext(HostOptions options);
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    const HostOptions& Options() const { return options_; }
    int UiCodePage() const { return options_.uiCodePage; }
    int DatabaseCodePage() const { return options_.databaseCodePage; }
    // 936, 950 or 437; anything else raises EConvertError.
    void SetUiCodePage(int codePage);
    void SetDependencyVersion(int version) { options_.dependencyVersion = version; }

    // The read-write connection, opened on first use: the file (and its folder)
    // is created with the schema and the demo data when missing, and the host's
    // tables are installed.
    Database& Data();
    // A read-only connection to the same file, under the guard for client texts.
    // The read-write one is opened with it only when the file is missing or its
    // host tables are not current (HostTablesCurrent).
    const Database& ReadOnlyData();
    // Takes `db`, a read-only connection (OpenMode::ReadOnly) to Options().databasePath
    // opened already, as the one ReadOnlyData would open, unless that one is open;
    // EInvalidOperation for another file or mode.
    void UseReadOnlyData(Database db);

    ServerFunctions& Functions() { return functions_; }
    WindowScript& Windows() { return windows_; }
    ProgramRunner& Programs() { return programs_; }

private:
    // Makes `db` (when given) or a connection opened now the read-only one.
    void GuardReadOnlyData(std::optional<Database> db);

    HostOptions options_;
    std::optional<Database> data_;
    std::optional<Database> readOnly_;
    ServerFunctions functions_;
    WindowScript windows_;
    ProgramRunner programs_;
};

} // namespace kvpeer

// The socket server as workstations meet it: the kv-socket-server program with
// several clients, a client that breaks the protocol, and one that drops in the
// middle of a save.
#include "peers/appserver/tests/AppServerFixture.h"
#include "platform/data/SocketIO.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace kvpeer;
using namespace kvpeer::test;
using kv::OleCall;
using ::testing::HasSubstr;

namespace {

// kv-socket-server started on a free port; stopped with SIGTERM.
class ServerProcess {
public:
    explicit ServerProcess(const std::filesystem::path& database) {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = (kvtest::BinDir() / "kv-socket-server").string();
        const std::string db = database.string();
        std::vector<char*> argv{const_cast<char*>(program.c_str()),
                                const_cast<char*>("--db"),
                                const_cast<char*>(db.c_str()),
                                const_cast<char*>("--port"),
                                const_cast<char*>("0"),
                                nullptr};
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start " + program);
        }
        // "kv-socket-server listening on 127.0.0.1:<port>"
        FILE* stream = ::fdopen(out[0], "r");
        char line[256] = {};
        if (stream && std::fgets(line, sizeof line, stream)) {
            const std::string text(line);
            port_ = std::atoi(text.substr(text.rfind(':') + 1).c_str());
        }
        if (stream)
            std::fclose(stream);
    }
    ~ServerProcess() {
        if (pid_ > 0 && !stopped_)
            Stop();
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    // SIGTERM, then the exit status.
    int Stop() {
        stopped_ = true;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool stopped_ = false;
};

Variant Open(int port, const char* progId, const char* user) {
    auto transport = kv::TSocketTransport::Connect("127.0.0.1", port);
    Variant server(transport->Open(progId));
    EXPECT_EQ(kv::VarToInt(OleCall(server, "Connect", {ConnectArgs(user)})), crAccepted);
    return server;
}

template <typename Condition> bool Eventually(Condition done) {
    for (int i = 0; i < 600; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

} // namespace

TEST(SocketServer, TheProgramServesSeveralWorkstations) {
    DemoFile demo;
    ServerProcess process(demo.path());
    ASSERT_GT(process.Port(), 0);

    Variant first = Open(process.Port(), AppServerProgId, "CLERK");
    Variant second = Open(process.Port(), AppServerProgId, "DS");
    Variant lookup = Open(process.Port(), LookupServerProgId, "CLERK");
    const TDataPacket a = Fetch(first, HeaderProviderName);
    const TDataPacket b = Fetch(second, HeaderProviderName);
    ASSERT_EQ(a.Rows.size(), 1u);

    // A client that sends junk loses its own connection only.
    kv::sock::TSocketHandle junk = kv::sock::ConnectTo("127.0.0.1", process.Port(), 5000);
    kv::sock::SendAll(junk, std::string("\x05\x00\x00\x00\x09junk", 9), kv::sock::DeadlineIn(5000));
    junk.Close();

    int errors = -1;
    Apply(second, Delta(b.Fields, {Modified(b.Fields, b.Rows[0], {{"TI012", "by DS"}})}), 0,
          errors);
    EXPECT_EQ(errors, 0);
    const TDataPacket late =
        Apply(first, Delta(a.Fields, {Modified(a.Fields, a.Rows[0], {{"TI012", "by CLERK"}})}), 0,
              errors);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(late.ErrorCount(), 1u);
    EXPECT_THAT(late.Rows[0].Error->Message, HasSubstr("changed by another user"));
    EXPECT_EQ(Scalar(Database(demo.path()), "SELECT TI012 FROM PURTI"), "by DS");

    // Refused texts reach the client as messages.
    try {
        kv::AS_DataRequest(first, HeaderProviderName,
                           kv::VarArrayOf({Variant("1=1; DELETE FROM PURTJ"), Variant("")}));
        ADD_FAILURE() << "accepted";
    } catch (const kv::EOleError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("statement separator"));
    }
    EXPECT_EQ(process.Stop(), 0);
}

TEST(SocketServer, AClientThatDropsMidSaveLeavesNoTransaction) {
    DemoFile demo;
    kv::TSocketServer server(PeerSocketOptions(demo.path(), 0));
    server.Start();

    kv::TSocketOptions impatient;
    impatient.CallTimeoutMs = 2000;
    auto transport = kv::TSocketTransport::Connect("127.0.0.1", server.Port(), impatient);
    Variant app(transport->Open(AppServerProgId));
    ASSERT_EQ(kv::VarToInt(OleCall(app, "Connect", {ConnectArgs("CLERK")})), crAccepted);
    const TDataPacket served = Fetch(app, HeaderProviderName);
    const kv::TFieldDescs& lines = Nested(served.Fields, LinesField);
    TPacketRow doc = Inserted(served.Fields, {{"TI001", "3501"}, {"TI002", "20250416001"}});
    kv::TPacketRows& rows = doc.Detail(static_cast<int>(FieldIndex(served.Fields, LinesField)));
    for (const char* no : {"0001", "0002"})
        rows.push_back(
            Inserted(lines, {{"TJ001", "3501"}, {"TJ002", "20250416001"}, {"TJ003", no}}));

    // Another writer holds the database while the save waits for it; the client
    // gives up and goes.
    Database blocker(demo.path());
    std::optional<Transaction> hold(std::in_place, blocker);
    int errors = -1;
    EXPECT_THROW(Apply(app, Delta(served.Fields, {doc}), 0, errors), kv::ESocketError);
    hold.reset();

    // The server finishes the call, finds the client gone and lets its objects go.
    ASSERT_TRUE(Eventually([&] { return server.ConnectionCount() == 0; }));
    Database check(demo.path());
    sqlite3_busy_timeout(check.Handle(), 0);
    { Transaction writable(check); } // no lock is left behind
    const std::string saved =
        Scalar(check, "SELECT COUNT(*) FROM PURTJ WHERE TJ002 = '20250416001'");
    EXPECT_TRUE(saved == "0" || saved == "2") << saved;
}

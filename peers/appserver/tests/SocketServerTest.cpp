// The socket server as workstations meet it: the kv-socket-server program with
// several clients, a client that breaks the protocol, and one that drops in the
// middle of a save.
#include "peers/appserver/tests/AppServerFixture.h"
#include "platform/data/SocketIO.h"
#include "testing/Eventually.h"
#include "testing/MessageOf.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <optional>
#include <spawn.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace kvpeer;
using namespace kvpeer::test;
using kv::OleCall;
using kvtest::Eventually;
using kvtest::MessageOf;
using kvtest::TRaisedText;
using ::testing::HasSubstr;

namespace {

// What the server does at its own pace (a save waiting on another writer, a
// runaway query) is waited for longer than the default.
constexpr std::chrono::seconds kServerLimit{30};

// kv-socket-server started on a free port with `extra` arguments and variables;
// stopped with SIGTERM.
class ServerProcess {
public:
    explicit ServerProcess(const std::filesystem::path& database,
                           std::vector<std::string> extra = {},
                           const std::vector<std::string>& variables = {}) {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = (kvtest::BinDir() / "kv-socket-server").string();
        std::vector<std::string> args{program, "--db", database.string(), "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env(variables);
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start " + program);
        }
        // "kv-socket-server listening on 127.0.0.1:<port>", or why it cannot
        FILE* stream = ::fdopen(out[0], "r");
        char line[512] = {};
        if (stream && std::fgets(line, sizeof line, stream)) {
            firstLine_ = line;
            if (firstLine_.find("listening on") != std::string::npos)
                port_ = std::atoi(firstLine_.substr(firstLine_.rfind(':') + 1).c_str());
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
    const std::string& FirstLine() const { return firstLine_; }
    // SIGTERM, then the exit status; -1 when it had to be killed after a long wait.
    int Stop() {
        stopped_ = true;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        return -1;
    }
    // Processor time used so far, in clock ticks.
    long CpuTicks() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        for (int i = 3; i < 14; ++i) // state .. cmajflt
            fields >> skip;
        long user = 0, system = 0;
        fields >> user >> system;
        return user + system;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string firstLine_;
    bool stopped_ = false;
};

// Opens `progId` on the server at `port` and connects `user` there; the
// connect's answer is checked as an expectation.
Variant Open(int port, const char* progId, const char* user,
             const kv::TSocketOptions& options = {}) {
    auto transport = kv::TSocketTransport::Connect("127.0.0.1", port, options);
    Variant server(transport->Open(progId));
    EXPECT_EQ(kv::VarToInt(OleCall(server, "Connect", {ConnectArgs(user)})), crAccepted);
    return server;
}

} // namespace

TEST(SocketServer, TheProgramServesSeveralWorkstations) {
    DemoFile demo;
    ServerProcess process(demo.path());
    ASSERT_GT(process.Port(), 0);

    Variant first = Open(process.Port(), AppServerProgId, "CLERK");
    Variant second = Open(process.Port(), AppServerProgId, "DS");
    Variant lookup = Open(process.Port(), LookupServerProgId, "CLERK");
    const TDataPacket a = Fetch(first, HeaderProviderName, "PURTI.TI013 = 'N'");
    const TDataPacket b = Fetch(second, HeaderProviderName, "PURTI.TI013 = 'N'");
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
    Variant app = Open(server.Port(), AppServerProgId, "CLERK", impatient);
    ASSERT_FALSE(HasFailure());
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
    ASSERT_TRUE(Eventually([&] { return server.ConnectionCount() == 0; }, kServerLimit));
    Database check(demo.path());
    sqlite3_busy_timeout(check.Handle(), 0);
    { Transaction writable(check); } // no lock is left behind
    const std::string saved =
        Scalar(check, "SELECT COUNT(*) FROM PURTJ WHERE TJ002 = '20250416001'");
    EXPECT_TRUE(saved == "0" || saved == "2") << saved;
}

namespace {

// Every row of seven items ten times over: hundreds of millions of rows, none
// matching; it runs for minutes unless something stops it.
constexpr const char* Runaway =
    "EXISTS (SELECT 1 FROM INVMB a, INVMB b, INVMB c, INVMB d, INVMB e, INVMB f, INVMB g, INVMB h, "
    "INVMB i, INVMB j WHERE a.MB002 || b.MB002 || c.MB002 || d.MB002 || e.MB002 || f.MB002 || "
    "g.MB002 || h.MB002 || i.MB002 || j.MB002 = 'never')";

} // namespace

TEST(SocketServer, OnlyTheConfiguredClassesAreServed) {
    DemoFile demo;
    // Registered on this machine, as the host's object is.
    kv::ComFactoryRegistration host("NimbarWorkCenter.Manager",
                                    [] { return std::make_shared<kv::TAutoObject>(); });
    kv::ComFactoryRegistration other("Other.Class",
                                     [] { return std::make_shared<kv::TAutoObject>(); });
    TPeerHosting onlyOther = DefaultPeerHosting();
    onlyOther.Served = {"other.class"};
    const struct {
        TPeerHosting hosting;
        const char* progId;
        bool served;
    } cases[] = {
        {DefaultPeerHosting(), AppServerProgId, true},
        {DefaultPeerHosting(), LookupServerProgId, true},
        {DefaultPeerHosting(), "NimbarWorkCenter.Manager", false},
        {DefaultPeerHosting(), "Other.Class", false},
        {onlyOther, "Other.Class", true},
        {onlyOther, AppServerProgId, false},
    };
    for (const auto& c : cases) {
        kv::TSocketServer server(PeerSocketOptions(demo.path(), 0, "127.0.0.1", c.hosting));
        server.Start();
        auto transport = kv::TSocketTransport::Connect("127.0.0.1", server.Port());
        const AnsiString outcome =
            MessageOf([&] { transport->Open(c.progId); }, TRaisedText::MessageOnly);
        if (c.served)
            EXPECT_EQ(outcome, "(no error)") << c.progId;
        else
            EXPECT_THAT(outcome, HasSubstr("not served")) << c.progId;
    }
}

TEST(SocketServer, ARunawayQueryStopsWhenItsClientGoes) {
    DemoFile demo;
    TPeerHosting unlimited = DefaultPeerHosting();
    unlimited.Limits.StepBudget = 0;
    kv::TSocketServer server(PeerSocketOptions(demo.path(), 0, "127.0.0.1", unlimited));
    server.Start();
    kv::TSocketOptions impatient;
    impatient.CallTimeoutMs = 500;
    Variant app = Open(server.Port(), AppServerProgId, "CLERK", impatient);
    ASSERT_FALSE(HasFailure());
    EXPECT_THAT(
        MessageOf([&] { Fetch(app, HeaderProviderName, Runaway); }, TRaisedText::MessageOnly),
        HasSubstr("Timed out"));
    // The server notices the client is gone and stops the statement.
    EXPECT_TRUE(Eventually([&] { return server.ConnectionCount() == 0; }, kServerLimit));
}

TEST(SocketServer, SigtermStopsTheProgramDuringARunawayQuery) {
    DemoFile demo;
    ServerProcess process(demo.path(), {"--step-budget", "0"});
    ASSERT_GT(process.Port(), 0) << process.FirstLine();
    Variant app = Open(process.Port(), AppServerProgId, "CLERK");
    auto call = std::async(std::launch::async, [&] {
        return MessageOf([&] { Fetch(app, HeaderProviderName, Runaway); },
                         TRaisedText::MessageOnly);
    });
    // The query has started once the server burns processor time.
    const long before = process.CpuTicks();
    ASSERT_TRUE(Eventually([&] { return process.CpuTicks() > before + 20; }, kServerLimit));
    EXPECT_EQ(process.Stop(), 0);
    EXPECT_NE(call.get(), "(no error)");
}

TEST(SocketServer, TheProgramNeedsASecretBeyondLoopbackAndThenRequiresIt) {
    DemoFile demo;
    {
        ServerProcess open(demo.path(), {"--address", "0.0.0.0"});
        EXPECT_EQ(open.Port(), 0);
        EXPECT_THAT(open.FirstLine(), HasSubstr("needs a shared secret"));
        EXPECT_EQ(open.Stop(), 1);
    }
    ServerProcess guarded(demo.path(), {}, {"KRV_SOCKET_SECRET=site-secret-7"});
    ASSERT_GT(guarded.Port(), 0) << guarded.FirstLine();
    EXPECT_THAT(MessageOf([&] { Open(guarded.Port(), AppServerProgId, "CLERK"); },
                          TRaisedText::MessageOnly),
                HasSubstr("requires the shared secret"));
    kv::TSocketOptions withSecret;
    withSecret.Secret = "site-secret-7";
    Variant app = Open(guarded.Port(), AppServerProgId, "CLERK", withSecret);
    EXPECT_EQ(guarded.Stop(), 0);
}

// The secret read from a file that only the server's user can read; a file
// others can read, or a secret given both ways, keeps the program from starting.
TEST(SocketServer, TheSecretIsReadFromAFileOnlyItsUserCanRead) {
    DemoFile demo;
    kvtest::ScratchDir dir("secret");
    const std::filesystem::path file = dir / "socket-secret";
    std::ofstream(file) << "site-secret-8\n";
    const std::string variable = "KRV_SOCKET_SECRET_FILE=" + file.string();
    const struct {
        std::filesystem::perms mode;
        std::vector<std::string> variables;
        const char* refusal;
    } refused[] = {
        {std::filesystem::perms(0644), {variable}, "mode 0600"},
        {std::filesystem::perms(0620), {variable}, "mode 0600"},
        {std::filesystem::perms(0600), {variable, "KRV_SOCKET_SECRET=other"}, "not both"},
        {std::filesystem::perms(0600),
         {"KRV_SOCKET_SECRET_FILE=" + (dir / "none").string()},
         "No such file"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.refusal);
        std::filesystem::permissions(file, c.mode);
        ServerProcess process(demo.path(), {}, c.variables);
        EXPECT_EQ(process.Port(), 0);
        EXPECT_THAT(process.FirstLine(), HasSubstr(c.refusal));
        EXPECT_THAT(process.FirstLine(), ::testing::Not(HasSubstr("site-secret-8")));
        EXPECT_EQ(process.Stop(), 1);
    }

    std::filesystem::permissions(file, std::filesystem::perms(0600));
    ServerProcess guarded(demo.path(), {}, {variable});
    ASSERT_GT(guarded.Port(), 0) << guarded.FirstLine();
    EXPECT_THAT(MessageOf([&] { Open(guarded.Port(), AppServerProgId, "CLERK"); },
                          TRaisedText::MessageOnly),
                HasSubstr("requires the shared secret"));
    kv::TSocketOptions withSecret;
    withSecret.Secret = "site-secret-8"; // the line without its end
    Variant app = Open(guarded.Port(), AppServerProgId, "CLERK", withSecret);
    EXPECT_EQ(guarded.Stop(), 0);
}

// The socket server under load and hostile clients: a cap on connections, idle
// connections closed, a thread that cannot be started, the shared secret, and
// long calls that stop when nobody waits for them any more.
#include "platform/automation/AutoObject.h"
#include "platform/automation/ComObj.h"
#include "platform/data/SocketClient.h"
#include "platform/data/SocketServer.h"
#include "platform/data/tests/SocketFixtures.h"
#include "testing/Eventually.h"
#include "testing/MessageOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

using namespace kv;
using namespace kvtest;
using ::testing::HasSubstr;

namespace {

// Shared by the fixture and every Worker; atomic because Spin runs on a server thread while the
// test reads the counts.
struct SpinCounts {
    std::atomic<int> entered{0};
    std::atomic<int> stoppedByCheck{0};
};

// Spins in Spin until its cancel check says stop (or a bounded while passes).
class Worker : public TAutoObject, public ICancellable {
public:
    // Add returns the integer sum of exactly two arguments; Spin polls its cancel check every 2 ms
    // for up to 20 s, throwing EAbort once the check returns true.
    explicit Worker(SpinCounts* counts) : counts_(counts) {
        Method(
            "Add", [](AutoArgs a) { return Variant(VarToInt(Arg(a, 0)) + VarToInt(Arg(a, 1))); }, 2,
            2);
        Method("Spin", [this](AutoArgs) {
            ++counts_->entered;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < giveUp) {
                // Empty until the server calls SetCancelCheck; then only the 20 s bound ends the
                // loop.
                if (cancelled_ && cancelled_()) {
                    ++counts_->stoppedByCheck;
                    throw EAbort("stopped");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return Variant(false);
        });
    }
    void SetCancelCheck(TCancelCheck cancelled) override { cancelled_ = std::move(cancelled); }

private:
    // Points at the fixture's spins, which the Worker does not own.
    SpinCounts* counts_;
    TCancelCheck cancelled_;
};

class SocketLimits : public ::testing::Test {
protected:
    // Drops the server and its Workers while the spins they write to still exists.
    void TearDown() override { server.reset(); }

    // Replaces any earlier server, destroying it first. Port 0 lets the system choose a port, read
    // back through server->Port(). The factory ignores the class name and gives each new object a
    // Worker.
    void Start(TSocketServerOptions options) {
        server.reset();
        options.Port = 0;
        options.Factory = [this](const AnsiString&) -> DispatchPtr {
            return std::make_shared<Worker>(&spins);
        };
        server = std::make_unique<TSocketServer>(std::move(options));
        server->Start();
    }

    // A connected client with its object open.
    std::unique_ptr<TSocketClient> Client(const AnsiString& secret = {}) {
        auto client = std::make_unique<TSocketClient>();
        client->SetAddress("127.0.0.1");
        client->SetPort(server->Port());
        client->SetServerName("Test.Worker");
        client->Options().Secret = secret;
        return client;
    }

    // A bare TCP connection that sends nothing, used to see what the server tells such a peer.
    sock::TSocketHandle Raw() const { return sock::ConnectTo("127.0.0.1", server->Port(), 5000); }

    SpinCounts spins;
    std::unique_ptr<TSocketServer> server;
};

} // namespace

// With two clients served under MaxConnections 2, a third connection gets an Error frame naming
// the limit; freeing the first makes room again.
TEST_F(SocketLimits, ConnectionsBeyondTheCapAreRefusedWithAnError) {
    TSocketServerOptions options;
    options.MaxConnections = 2;
    Start(options);
    auto first = Client();
    auto second = Client();
    EXPECT_EQ(VarToInt(OleCall(first->AppServer(), "Add", {1, 2})), 3);
    EXPECT_EQ(VarToInt(OleCall(second->AppServer(), "Add", {1, 2})), 3);

    sock::TSocketHandle third = Raw();
    const std::string answer = ReadUntilClosed(third);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(wire::KindOf(answer), wire::FrameKind::Error);
    EXPECT_THAT(answer, HasSubstr("limit of 2 connections"));

    // A place that frees up is taken again.
    first.reset();
    // The server notices the closed client on its own, so the count is polled.
    ASSERT_TRUE(Eventually([&] { return server->ConnectionCount() == 1; }));
    auto again = Client();
    EXPECT_EQ(VarToInt(OleCall(again->AppServer(), "Add", {2, 2})), 4);
}

// With IdleTimeoutMs 300, a silent raw connection and an opened but quiet client are both closed;
// the client finds out at its next call.
TEST_F(SocketLimits, IdleConnectionsAreClosed) {
    TSocketServerOptions options;
    options.IdleTimeoutMs = 300;
    Start(options);
    sock::TSocketHandle silent = Raw();
    auto client = Client();
    const Variant app = client->AppServer();
    EXPECT_THAT(ReadUntilClosed(silent), HasSubstr("without a call"));
    EXPECT_TRUE(Eventually([&] { return server->ConnectionCount() == 0; }));
    // The client learns it at its next call.
    EXPECT_THAT(MessageOf([&] { OleCall(app, "Add", {1, 1}); }), HasSubstr("without a call"));
}

TEST_F(SocketLimits, AThreadThatCannotStartRefusesOnlyThatConnection) {
    std::atomic<int> starts{0};
    TSocketServerOptions options;
    // starts counts every connection handed a thread, so only the second, the raw one after the
    // first client, fails.
    options.StartThread = [&starts](std::function<void()> run) {
        if (++starts == 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no thread");
        return std::thread(std::move(run));
    };
    Start(options);
    auto first = Client();
    EXPECT_EQ(VarToInt(OleCall(first->AppServer(), "Add", {1, 2})), 3);

    sock::TSocketHandle refused = Raw();
    EXPECT_THAT(ReadUntilClosed(refused), HasSubstr("cannot take the connection"));

    auto third = Client();
    EXPECT_EQ(VarToInt(OleCall(third->AppServer(), "Add", {3, 4})), 7);
    EXPECT_EQ(VarToInt(OleCall(first->AppServer(), "Add", {5, 6})), 11);
}

// A missing, shorter or longer secret is refused with a message free of the text s3cret, leaving
// the client disconnected; only the exact secret is served.
TEST_F(SocketLimits, AServerWithASecretServesOnlyClientsThatSendIt) {
    TSocketServerOptions options;
    options.Secret = "s3cret-of-the-site";
    options.FrameTimeoutMs = 2000;
    Start(options);

    const struct {
        const char* secret;
        const char* message; // "" when served
    } cases[] = {
        {"", "requires the shared secret"},
        {"s3cret", "wrong shared secret"},
        {"s3cret-of-the-site!", "wrong shared secret"},
        {"s3cret-of-the-site", ""},
    };
    for (const auto& c : cases) {
        auto client = Client(c.secret);
        const AnsiString outcome = MessageOf([&] {
            EXPECT_EQ(VarToInt(OleCall(client->AppServer(), "Add", {1, 1})), 2);
        });
        // An empty expected message marks the served case, where no exception reaches MessageOf.
        if (*c.message == '\0') {
            EXPECT_EQ(outcome, "(no error)") << c.secret;
        } else {
            EXPECT_THAT(outcome, HasSubstr(c.message)) << c.secret;
            EXPECT_THAT(outcome, ::testing::Not(HasSubstr("s3cret"))) << c.secret;
            EXPECT_FALSE(client->Connected());
        }
    }

    // A server without a secret takes a client that sends one.
    Start({});
    EXPECT_EQ(VarToInt(OleCall(Client("anything")->AppServer(), "Add", {1, 1})), 2);
}

// MaxConnections caps greeted connections, MaxUngreeted and MaxUngreetedPerAddress cap those yet
// to send the secret, and HelloTimeoutMs bounds their silence. Three silent peers from one address
// fill its quota of 3 without taking either greeted place.
TEST_F(SocketLimits, ConnectionsThatNeverGreetLeaveRoomForThoseThatDo) {
    TSocketServerOptions options;
    options.Secret = "s3cret-of-the-site";
    options.MaxConnections = 2;
    options.HelloTimeoutMs = 400;
    options.MaxUngreeted = 10;
    options.MaxUngreetedPerAddress = 3;
    Start(options);
    std::vector<sock::TSocketHandle> silent;
    for (int i = 0; i < 3; ++i)
        silent.push_back(Raw());
    // Three are counted although the greeted cap is 2.
    ASSERT_TRUE(Eventually([&] { return server->ConnectionCount() == 3; }));
    // A fourth silent one from the same address finds no room among those greeting.
    EXPECT_THAT(ReadUntilClosed(Raw()), HasSubstr("waiting to greet"));
    // Dropping one handle ends its connection, leaving two silent peers.
    silent.pop_back();
    ASSERT_TRUE(Eventually([&] { return server->ConnectionCount() == 2; }));

    // The greeted find their places whatever the silent ones do.
    auto first = Client("s3cret-of-the-site");
    auto second = Client("s3cret-of-the-site");
    EXPECT_EQ(VarToInt(OleCall(first->AppServer(), "Add", {1, 2})), 3);
    EXPECT_EQ(VarToInt(OleCall(second->AppServer(), "Add", {2, 2})), 4);
    // Past the greeted cap, a greeting is refused.
    EXPECT_THAT(MessageOf([&] { Client("s3cret-of-the-site")->AppServer(); }),
                HasSubstr("limit of 2 connections"));

    // The silent ones are let go at the greeting deadline, not after a frame's time.
    for (const sock::TSocketHandle& s : silent)
        EXPECT_THAT(ReadUntilClosed(s), HasSubstr("No shared secret in time"));
    EXPECT_TRUE(Eventually([&] { return server->ConnectionCount() == 2; }));

    // Without a secret, the first frame is the greeting.
    options.Secret.clear();
    // Same limits minus the secret: a silent peer is cut off by the 400 ms hello bound, and a
    // plain client is served.
    Start(options);
    EXPECT_THAT(ReadUntilClosed(Raw()), HasSubstr("400 ms without a call"));
    EXPECT_EQ(VarToInt(OleCall(Client()->AppServer(), "Add", {3, 4})), 7);
}

TEST_F(SocketLimits, ListeningBeyondLoopbackNeedsASecret) {
    for (const char* address : {"0.0.0.0", "", "::"}) {
        TSocketServerOptions options;
        options.Address = address;
        options.Port = 0;
        TSocketServer open(options);
        EXPECT_THAT(MessageOf([&] { open.Start(); }), HasSubstr("needs a shared secret"))
            << address;
    }
    for (const char* address : {"127.0.0.1", "127.0.0.2", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(sock::IsLoopbackAddress(address)) << address;
    for (const char* address : {"0.0.0.0", "", "10.1.2.3", "128.0.0.1", "::", "localhost"})
        EXPECT_FALSE(sock::IsLoopbackAddress(address)) << address;
}

// The client's 100 ms call timeout ends its wait and its connection; the server's cancel check for
// the running Spin then returns true and Spin throws.
TEST_F(SocketLimits, ALongCallStopsWhenTheClientGoes) {
    Start({});
    auto client = Client();
    client->Options().CallTimeoutMs = 100;
    EXPECT_THAT(MessageOf([&] { OleCall(client->AppServer(), "Spin"); }), HasSubstr("Timed out"));
    EXPECT_TRUE(Eventually([&] { return server->ConnectionCount() == 0; }));
    // Checked after the count reached 0: exactly one Spin was stopped by its check.
    EXPECT_EQ(spins.stoppedByCheck, 1);
}

// Stop returns only after the running Spin ended through its cancel check, since stoppedByCheck is
// already 1 when it returns.
TEST_F(SocketLimits, StoppingTheServerStopsALongCall) {
    Start({});
    auto client = Client();
    const Variant app = client->AppServer();
    auto call =
        std::async(std::launch::async, [&] { return MessageOf([&] { OleCall(app, "Spin"); }); });
    // Ensures Stop meets a call in progress rather than an idle connection.
    ASSERT_TRUE(Eventually([&] { return spins.entered == 1; }));
    server->Stop();
    EXPECT_EQ(spins.stoppedByCheck, 1);
    call.get();
}

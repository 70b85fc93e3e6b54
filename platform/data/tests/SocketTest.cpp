/*
 * Runs the socket client against a live loopback server end to end: calls, properties and
 * by-reference arguments, returned objects as proxies, the provider protocol, registered classes,
 * size and time limits, shutdown, concurrent clients, and raw byte streams that break the protocol
 * on either side. Each test gets a fresh server on a system-chosen port with one TSocketClient
 * aimed at it. Gate holds a server call until the test releases it, and liveCalcs and liveChildren
 * count objects still alive so tests can see the server free them.
 */
#include "platform/automation/AutoObject.h"
#include "platform/automation/ComObj.h"
#include "platform/data/Provider.h"
#include "platform/data/SocketClient.h"
#include "platform/data/SocketServer.h"
#include "platform/data/tests/SocketFixtures.h"
#include "testing/Eventually.h"
#include "testing/MemoryProvider.h"
#include "testing/MessageOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

using namespace kv;
using kvtest::Eventually;
using kvtest::MessageOf;
using kvtest::ReadUntilClosed;
using ::testing::HasSubstr;

namespace {

// Raised in the constructors and lowered in the destructors of Calc and Child; atomic because
// server threads create and destroy them while the test reads.
std::atomic<int> liveCalcs{0};
std::atomic<int> liveChildren{0};

class Child : public TAutoObject {
public:
    Child() {
        ++liveChildren;
        Property(
            "Name", [this] { return Variant(name_); },
            [this](const Variant& v) { name_ = VarToStr(v); });
    }
    ~Child() override { --liveChildren; }

private:
    AnsiString name_ = "child";
};

// Lets a test hold a server call until it says so.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
    // Runs on the server thread inside a call: records the entry, wakes WaitEntered and blocks
    // until Open; the predicate also lets it pass at once if Open came first.
    void Enter() {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void WaitEntered() {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return entered; });
    }
    // open is never reset, so every later Enter passes straight through; TearDown relies on this
    // to free any held call.
    void Open() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

// The served object; the default factory makes a new one on each call, each with its own Value and
// Child, all sharing the fixture's gate.
class Calc : public TAutoObject {
public:
    explicit Calc(Gate* gate) : gate_(gate) {
        ++liveCalcs;
        Method(
            "Add", [](AutoArgs a) { return Variant(VarToInt(Arg(a, 0)) + VarToInt(Arg(a, 1))); }, 2,
            2);
        // Swap(var a, var b)
        Method(
            "Swap",
            [](AutoArgs a) {
                // VarDeref reads through the by-reference arguments, and assigning a[0] and a[1]
                // changes the caller's variables, as the Swap test checks.
                Variant t = VarDeref(a[0]);
                a[0] = VarDeref(a[1]);
                a[1] = t;
                return Variant();
            },
            2, 2);
        Method(
            "Echo", [](AutoArgs a) { return Arg(a, 0); }, 1, 1);
        // Returns n 'x' characters, so a test can ask for a reply of chosen size.
        Method(
            "Big", [](AutoArgs a) { return Variant(AnsiString(VarToInt(Arg(a, 0)), 'x')); }, 1, 1);
        // The client sees this as EOleError carrying the same message.
        Method("Fail", [](AutoArgs) -> Variant { throw EDatabaseError("no such table: PURTX"); });
        // Returns the same child_ every time, so repeated gets reach one server object.
        Property("Child", [this] { return Variant(child_); });
        // A new Child per call, living on the server only as long as the client's proxy.
        Method("NewChild", [](AutoArgs) { return Variant(std::make_shared<Child>()); });
        // True only when the argument arrives as the very object held in child_, that is, when a
        // returned proxy is mapped back.
        Method(
            "IsMyChild", [this](AutoArgs a) { return Variant(VarToDispatch(Arg(a, 0)) == child_); },
            1, 1);
        Method("Wait", [this](AutoArgs) {
            gate_->Enter();
            return Variant(true);
        });
        Property(
            "Value", [this] { return Variant(value_); },
            [this](const Variant& v) { value_ = VarToInt(v); });
    }
    ~Calc() override { --liveCalcs; }

private:
    Gate* gate_;
    std::shared_ptr<Child> child_ = std::make_shared<Child>();
    int value_ = 0;
};

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer({}); }
    // Opens the gate first so a call held in Wait can finish, since shutdown waits for calls in
    // progress; once the server is gone no Calc may remain.
    void TearDown() override {
        gate.Open();
        connection.Close();
        server.reset();
        EXPECT_EQ(liveCalcs, 0);
    }

    // Replaces any earlier server and re-aims the shared client at the new port. The default
    // factory serves only "Test.Calc"; any other name throws EOleError, which Open later reports.
    void StartServer(TSocketServerOptions options) {
        server.reset();
        options.Port = 0;
        if (!options.Factory)
            options.Factory = [this](const AnsiString& name) -> DispatchPtr {
                if (name == "Test.Calc")
                    return std::make_shared<Calc>(&gate);
                throw EOleError("Invalid class string");
            };
        server = std::make_unique<TSocketServer>(options);
        server->Start();
        connection.SetAddress("127.0.0.1");
        connection.SetPort(server->Port());
        connection.SetServerName("Test.Calc");
    }

    Gate gate;
    std::unique_ptr<TSocketServer> server;
    TSocketClient connection;
};

} // namespace

TEST_F(SocketTest, CallsPropertiesAndOutParameters) {
    const Variant app = connection.AppServer();
    EXPECT_TRUE(connection.Connected());
    // Lowercase "add" reaches Add, so method names match regardless of case.
    EXPECT_EQ(VarToInt(OleCall(app, "add", {2, 3})), 5);
    OleSet(app, "Value", 42);
    EXPECT_EQ(VarToInt(OleGet(app, "Value")), 42);

    // b holds an array with a non-ASCII wide string, so Swap moves a nested array and UTF-16 text
    // in both directions.
    Variant a = "left", b = VarArrayOf({1, WideString(u"\u4e2d")});
    std::vector<Variant> args;
    args.push_back(VarByRef(a));
    args.push_back(VarByRef(b));
    OleCallArgs(app, "Swap", args);
    EXPECT_EQ(VarToWideStr(a[1]), u"\u4e2d");
    EXPECT_EQ(VarToStr(b), "left");

    // Null, Empty, a double, Currency and a 64-bit value above 32 bits must come back equal after
    // one round trip.
    const Variant values = VarArrayOf({Null(), Variant(), 1.5, Currency{5}, std::int64_t{1} << 50});
    EXPECT_EQ(OleCall(app, "Echo", {values}), values);
}

TEST_F(SocketTest, ServerErrorsArriveAsOleErrorsAndTheConnectionStays) {
    const Variant app = connection.AppServer();
    // The server's EDatabaseError arrives as EOleError with its text and an unknown method is
    // named in its error; neither ends the connection, as the next Add shows.
    EXPECT_EQ(MessageOf([&] { OleCall(app, "Fail"); }), "EOleError: no such table: PURTX");
    EXPECT_THAT(MessageOf([&] { OleCall(app, "Missing"); }), HasSubstr("Missing"));
    EXPECT_EQ(VarToInt(OleCall(app, "Add", {1, 1})), 2);

    TSocketClient other;
    other.SetAddress("127.0.0.1");
    other.SetPort(server->Port());
    other.SetServerName("No.Such");
    // An unknown class fails inside Open with the factory's message.
    EXPECT_EQ(MessageOf([&] { other.Open(); }), "EOleError: Invalid class string");
    EXPECT_FALSE(other.Connected());
}

TEST_F(SocketTest, ReturnedObjectsBecomeProxies) {
    const Variant app = connection.AppServer();
    const Variant child = OleGet(app, "Child");
    ASSERT_TRUE(VarIsDispatch(child));
    OleSet(child, "Name", "line 3");
    EXPECT_EQ(VarToStr(OleGet(child, "Name")), "line 3");
    // The same object returned again, and a proxy handed back, are the server's own object.
    EXPECT_EQ(VarToStr(OleGet(OleGet(app, "Child"), "Name")), "line 3");
    EXPECT_TRUE(VarToBool(OleCall(app, "IsMyChild", {child})));
    // A local object cannot travel.
    EXPECT_THAT(MessageOf([&] { OleCall(app, "IsMyChild", {Variant(std::make_shared<Child>())}); }),
                HasSubstr("local object"));

    // A dropped proxy frees the server's object (the release travels with the next call).
    const int before = liveChildren;
    {
        Variant temp = OleCall(app, "NewChild");
        EXPECT_EQ(liveChildren, before + 1);
    }
    // Any call will do; this one only carries the pending release.
    OleCall(app, "Add", {0, 0});
    EXPECT_EQ(liveChildren, before);
}

// Three rows keyed K0 to K2 sit in one memory provider shared by every server object. Asking for 2
// from a reset position yields 2 with More set, since one row is left, and ownerData returns
// unchanged.
TEST_F(SocketTest, ProviderProtocolOverTheConnection) {
    TFieldDesc key;
    key.Name = "K";
    key.DataType = TFieldType::ftString;
    key.ProviderFlags = TProviderFlag::pfInKey;
    TPacketRows rows(3);
    for (int i = 0; i < 3; ++i)
        rows[static_cast<std::size_t>(i)].Values = {AnsiString("K") + std::to_string(i)};
    auto memory = std::make_shared<kvtest::TMemoryProvider>("pvdMain", TFieldDescs{key}, rows);
    struct AppServer : TProviderServer {};
    TSocketServerOptions options;
    options.Factory = [memory](const AnsiString&) {
        auto s = std::make_shared<AppServer>();
        s->AddProvider(memory);
        return s;
    };
    StartServer(options);

    const Variant app = connection.AppServer();
    int recsOut = 0;
    Variant params, ownerData = "owner";
    TDataPacket p = AS_GetRecords(app, "pvdMain", 2, recsOut, grReset, "", params, ownerData);
    EXPECT_EQ(recsOut, 2);
    EXPECT_TRUE(VarToBool(p.Property(PacketPropMore)));
    EXPECT_EQ(VarToStr(ownerData), "owner");

    // A delta holding the first fetched row marked deleted; applying it reports no errors and
    // leaves the provider 2 rows.
    TDataPacket delta;
    delta.Fields = p.Fields;
    TPacketRow gone = p.Rows[0];
    gone.Status = TUpdateStatus::usDeleted;
    gone.RowId = 1;
    delta.Rows = {gone};
    int errorCount = -1;
    AS_ApplyUpdates(app, "pvdMain", delta, 0, errorCount, ownerData);
    EXPECT_EQ(errorCount, 0);
    EXPECT_EQ(memory->Rows().size(), 2u);
}

TEST_F(SocketTest, WithoutAFactoryTheServerCreatesRegisteredClasses) {
    // Without a factory the server looks the name up among registered classes, matching regardless
    // of case as "test.registered" shows; an unknown name fails with an error naming it.
    ComFactoryRegistration reg("Test.Registered", [this] { return std::make_shared<Calc>(&gate); });
    TSocketServerOptions options;
    options.Port = 0;
    TSocketServer plain(options);
    plain.Start();
    connection.SetPort(plain.Port());
    connection.SetServerName("test.registered");
    EXPECT_EQ(VarToInt(OleCall(connection.AppServer(), "Add", {4, 5})), 9);
    connection.Close();
    connection.SetServerName("Test.Unregistered");
    EXPECT_THAT(MessageOf([&] { connection.Open(); }),
                HasSubstr("EOleError: Invalid class string 'Test.Unregistered'"));
}

// With an empty address, SetAppServer hands the client a local object: AppServer returns that very
// object. After Close, with no address, AppServer fails.
TEST_F(SocketTest, InProcessServerNeedsNoSocket) {
    auto local = std::make_shared<Calc>(&gate);
    connection.SetAddress("");
    connection.SetAppServer(Variant(local));
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(VarToDispatch(connection.AppServer()), local);
    connection.Close();
    EXPECT_FALSE(connection.Connected());
    EXPECT_THAT(MessageOf([&] { connection.AppServer(); }), HasSubstr("No address"));
}

TEST_F(SocketTest, ConnectFailuresAreSocketErrors) {
    // Nothing listens on a FreePort port, so Open fails with ESocketError naming host and port;
    // later an empty server name fails, and SetServerGUID supplies a name Open accepts.
    connection.SetPort(kvtest::FreePort());
    EXPECT_THAT(MessageOf([&] { connection.Open(); }),
                HasSubstr("ESocketError: Cannot connect to 127.0.0.1:"));
    connection.SetPort(server->Port());
    connection.SetServerName("");
    EXPECT_THAT(MessageOf([&] { connection.Open(); }), HasSubstr("No server name"));
    connection.SetServerGUID("Test.Calc");
    connection.Open();
    EXPECT_TRUE(connection.Connected());
}

// 10000 bytes against a 4096-byte client limit: an oversized call is refused before sending and
// the connection stays, but an oversized reply ends it.
TEST_F(SocketTest, OversizedMessagesFailOnTheSideThatWouldSendThem) {
    connection.Options().MaxFrameSize = 4096;
    const Variant app = connection.AppServer();
    // The client refuses to send: nothing went out, the connection stays.
    EXPECT_THAT(MessageOf([&] { OleCall(app, "Echo", {AnsiString(10000, 'y')}); }),
                HasSubstr("ESocketError: Message of"));
    EXPECT_EQ(VarToInt(OleCall(app, "Add", {1, 2})), 3);
    // The client refuses to take a reply above its limit: the connection ends.
    EXPECT_THAT(MessageOf([&] { OleCall(app, "Big", {10000}); }), HasSubstr("exceeds the limit"));
    EXPECT_FALSE(connection.Connected());
    EXPECT_THAT(MessageOf([&] { OleCall(app, "Add", {1, 2}); }), HasSubstr("Not connected"));

    // The server refuses to send: the client gets its error, the connection stays.
    TSocketServerOptions small;
    small.MaxFrameSize = 4096;
    // Re-aims the client at a new server whose own limit is 4096, so the reply is refused on the
    // server side instead.
    StartServer(small);
    const Variant app2 = connection.AppServer();
    EXPECT_THAT(MessageOf([&] { OleCall(app2, "Big", {10000}); }),
                HasSubstr("EOleError: Message of"));
    EXPECT_EQ(VarToInt(OleCall(app2, "Add", {1, 2})), 3);
}

// A 200 ms call timeout gives up on Wait and disconnects; opening the gate only after the call
// entered makes the server's late reply really find the connection gone.
TEST_F(SocketTest, CallTimeOutClosesTheConnectionAndTheServerCleansUp) {
    connection.Options().CallTimeoutMs = 200;
    const Variant app = connection.AppServer();
    EXPECT_THAT(MessageOf([&] { OleCall(app, "Wait"); }), HasSubstr("ESocketError: Timed out"));
    EXPECT_FALSE(connection.Connected());
    // The server's call is still running; when it returns, its reply finds nobody.
    gate.WaitEntered();
    gate.Open();
    EXPECT_TRUE(Eventually([&] { return server->ConnectionCount() == 0 && liveCalcs == 0; }));
}

TEST_F(SocketTest, StoppingTheServerEndsClientCalls) {
    const Variant app = connection.AppServer();
    auto call =
        std::async(std::launch::async, [&] { return MessageOf([&] { OleCall(app, "Wait"); }); });
    gate.WaitEntered();
    // Stop runs on its own thread because it blocks until the held Wait returns, which needs the
    // gate opened from here.
    std::thread stopper([&] { server->Stop(); });
    gate.Open(); // Stop waits for the call in progress
    stopper.join();
    const AnsiString outcome = call.get();
    // The reply may or may not have left before the socket closed.
    EXPECT_TRUE(outcome == "(no error)" || outcome.find("ESocketError") == 0) << outcome;
    // After Stop every call fails with a socket error, and every Calc has been destroyed.
    EXPECT_THAT(MessageOf([&] { OleCall(app, "Add", {1, 1}); }), HasSubstr("ESocketError"));
    EXPECT_EQ(liveCalcs, 0);
}

// Eight threads each open their own client for 100 Add calls and one Value round trip; a Value
// shared between clients would show up as a wrong count.
TEST_F(SocketTest, ManyClientsAtOnce) {
    std::vector<std::future<int>> clients;
    for (int c = 0; c < 8; ++c)
        clients.push_back(std::async(std::launch::async, [this, c] {
            TSocketClient mine;
            mine.SetAddress("127.0.0.1");
            mine.SetPort(server->Port());
            mine.SetServerName("Test.Calc");
            const Variant app = mine.AppServer();
            int wrong = 0;
            for (int i = 0; i < 100; ++i)
                wrong += VarToInt(OleCall(app, "Add", {c, i})) == c + i ? 0 : 1;
            OleSet(app, "Value", c);
            return wrong + (VarToInt(OleGet(app, "Value")) == c ? 0 : 1);
        }));
    for (auto& f : clients)
        EXPECT_EQ(f.get(), 0);
    EXPECT_TRUE(Eventually([&] { return server->ConnectionCount() == 0; }));
}

// --- Broken peers ---

namespace {

// A frame is a 4-byte length copied in host byte order, then the body; Frame("abc") is 7 bytes,
// the length 3 followed by abc.
std::string Frame(std::string_view body) {
    std::string f(4, '\0');
    const auto n = static_cast<std::uint32_t>(body.size());
    std::memcpy(f.data(), &n, 4);
    return f + std::string(body);
}

// Only the length prefix, announcing n bytes that never follow.
std::string LengthOnly(std::uint32_t n) {
    std::string f(4, '\0');
    std::memcpy(f.data(), &n, 4);
    return f;
}

} // namespace

// Each case sends its bytes on a fresh raw connection while a good client keeps calling. Under the
// 64 KiB limit, LengthOnly(1u << 30) is refused outright; the stalled case sends 3 of 100
// announced bytes and meets the 300 ms frame timeout, while its twin closes instead.
TEST_F(SocketTest, ServerEndsOnlyTheConnectionThatBrokeTheProtocol) {
    TSocketServerOptions options;
    options.MaxFrameSize = 1 << 16;
    options.FrameTimeoutMs = 300;
    StartServer(options);
    const Variant app = connection.AppServer(); // a good client stays served throughout

    struct Case {
        const char* what;
        std::string bytes;
        const char* reply; // in the Error frame the server sends before closing; "" none
    } cases[] = {
        {"unknown kind", Frame("\x09xyz"), "unknown kind"},
        {"zero length", LengthOnly(0), "empty"},
        {"oversized length", LengthOnly(1u << 30), "exceeds the limit"},
        {"truncated call", Frame(std::string("\x02\x01\x00\x00\x00\x00\xff\xff\x00\x00", 10)),
         "truncated"},
        {"reply from a client", Frame(std::string("\x03\x02", 2)), "Unexpected frame"},
        {"stalled frame", LengthOnly(100) + "abc", "Timed out"},
        {"half a frame, then gone", LengthOnly(100) + "abc", ""},
    };
    for (const Case& c : cases) {
        sock::TSocketHandle raw = sock::ConnectTo("127.0.0.1", server->Port(), 5000);
        sock::SendAll(raw, c.bytes, sock::DeadlineIn(5000));
        // An empty expected reply means this side closes rather than reads.
        if (*c.reply == '\0') {
            raw.Close();
        } else {
            const std::string answer = ReadUntilClosed(raw);
            EXPECT_THAT(answer, HasSubstr(c.reply)) << c.what;
        }
        EXPECT_EQ(VarToInt(OleCall(app, "Add", {2, 2})), 4) << c.what;
    }
    // Only the good client's connection and its one Calc remain.
    EXPECT_TRUE(Eventually([&] { return server->ConnectionCount() == 1 && liveCalcs == 1; }));
}

// A fake server reads the client's Open frame, answers with each case's bytes and closes, or
// stalls until the client quits; with a 300 ms call timeout every case must fail Open and leave
// the client disconnected.
TEST_F(SocketTest, ClientRejectsBrokenReplies) {
    sock::TSocketHandle listener = sock::ListenOn("127.0.0.1", 0);
    const int port = sock::LocalPort(listener);
    struct Case {
        const char* what;
        std::string reply; // sent after the Open frame arrives; then the server closes
        bool stall;        // keep the connection open without answering
        const char* message;
    } cases[] = {
        {"unknown kind", Frame("\x07"), false, "unknown kind"},
        {"oversized", LengthOnly(0xFFFFFFF0u), false, "exceeds the limit"},
        {"truncated", LengthOnly(50) + "\x03", false, "closed inside a frame"},
        {"dropped", "", false, "Connection closed by the server"},
        {"reply without object", Frame(std::string("\x03\x02\x00\x00\x00\x00", 6)), false,
         "no object"},
        {"silent", "", true, "Timed out"},
    };
    for (const Case& c : cases) {
        // Never signalled here, so Accept returns only when the client connects.
        sock::TWakeSignal never;
        auto fake = std::async(std::launch::async, [&] {
            sock::TSocketHandle s = sock::Accept(listener, never.Fd());
            std::string open;
            sock::ReceiveFrame(s, open, 1 << 16, sock::DeadlineIn(5000), 5000);
            sock::SendAll(s, c.reply, sock::DeadlineIn(5000));
            if (c.stall)
                ReadUntilClosed(s); // until the client gives up
        });
        TSocketClient client;
        client.SetAddress("127.0.0.1");
        client.SetPort(port);
        client.SetServerName("Test.Calc");
        client.Options().CallTimeoutMs = 300;
        EXPECT_THAT(MessageOf([&] { client.Open(); }), HasSubstr(c.message)) << c.what;
        EXPECT_FALSE(client.Connected()) << c.what;
        client.Close();
        // Waits for the fake server before the next case reuses the listener, rethrowing any
        // failure in it.
        fake.get();
    }
}

// Frames of very different sizes sent in one gathered write (far more than the
// socket buffer holds, so the write goes out in pieces) arrive whole and in order
// in one string kept from frame to frame: a short frame after a long one reads
// no byte of the next.
TEST(SocketFraming, FramesOfAnySizeFollowOneAnotherThroughOneBuffer) {
    sock::TSocketHandle listener = sock::ListenOn("127.0.0.1", 0);
    sock::TSocketHandle sending = sock::ConnectTo("127.0.0.1", sock::LocalPort(listener), 5000);
    sock::TSocketHandle receiving = sock::Accept(listener, -1);
    ASSERT_TRUE(receiving.Valid());

    // Byte i is seed + 7i, wrapping in char, so a byte from the wrong place or frame shows; for
    // seed 'a', byte 1 is 'h'.
    const auto body = [](std::size_t size, char seed) {
        std::string b(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            b[i] = static_cast<char>(seed + i * 7);
        return b;
    };
    // 3 MiB and 5 MiB frames around tiny ones, all below the 8 MiB receive bound used below.
    const std::vector<std::string> bodies = {body(3 << 20, 'a'), body(1, 'b'), body(700, 'c'),
                                             body(5 << 20, 'd'), body(3, 'e')};
    std::vector<std::string> frames;
    std::vector<std::string_view> parts;
    for (const std::string& b : bodies)
        frames.push_back(Frame(b));
    // parts are views into frames, taken only after frames stopped growing, and frames lives to
    // the end of the test.
    for (const std::string& f : frames)
        parts.emplace_back(f);
    // Sent from another thread, since the data exceeds the socket buffer and needs the reader
    // draining it meanwhile.
    auto sent = std::async(std::launch::async,
                           [&] { sock::SendAll(sending, parts, sock::DeadlineIn(10000)); });

    std::string frame;
    for (const std::string& expected : bodies) {
        ASSERT_EQ(sock::ReceiveFrame(receiving, frame, 8 << 20, sock::DeadlineIn(10000), 10000),
                  sock::ReceiveResult::Frame);
        // EXPECT_TRUE keeps a mismatch from printing megabytes of both strings; the message gives
        // the sizes instead.
        EXPECT_TRUE(frame == expected)
            << "a frame of " << expected.size() << " bytes came as " << frame.size();
    }
    sent.get();
}

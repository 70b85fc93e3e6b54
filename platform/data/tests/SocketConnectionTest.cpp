/*
 * Runs a socket server in the same process and drives a socket connection against it. The server's
 * factory makes a provider server for the name "Test.App", and each one shares a single memory
 * provider, so the tests can check on the provider what client datasets fetched and applied over
 * the connection. Other tests record the connect and disconnect events in order, provoke failed
 * connects, change where to connect while open, break the connection, hand in an in-process
 * server, and create the connection from a form description.
 */
#include "platform/data/SocketConnection.h"

#include "platform/classes/FormReader.h"
#include "platform/data/Provider.h"
#include "platform/data/SocketServer.h"
#include "platform/data/tests/DataSetFixtures.h"
#include "platform/data/tests/SocketFixtures.h"
#include "testing/Eventually.h"
#include "testing/MemoryProvider.h"
#include "testing/MessageOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace kv;
using namespace kvtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Records the connection events of a connection, in order.
class TConnectLog : public TComponent {
    KV_CLASS(TConnectLog, TComponent)
public:
    explicit TConnectLog(TComponent* owner) : TComponent(owner) {}
    // Hooks all four connection events to this log.
    void Attach(TCustomRemoteServer* c) {
        c->BeforeConnect = {this, &TConnectLog::BeforeConnect};
        c->AfterConnect = {this, &TConnectLog::AfterConnect};
        c->BeforeDisconnect = {this, &TConnectLog::BeforeDisconnect};
        c->AfterDisconnect = {this, &TConnectLog::AfterDisconnect};
    }
    // Returns and clears the entries, so each check sees only events since the last Take.
    std::vector<std::string> Take() { return std::exchange(log_, {}); }

private:
    void BeforeConnect(TObject*) { log_.push_back("BeforeConnect"); }
    void AfterConnect(TObject*) { log_.push_back("AfterConnect"); }
    void BeforeDisconnect(TObject*) { log_.push_back("BeforeDisconnect"); }
    void AfterDisconnect(TObject*) { log_.push_back("AfterDisconnect"); }
    std::vector<std::string> log_;
};

// An application server process stand-in: "Test.App" objects serving the
// document provider "pvdDoc" over TCP.
class SocketConnectionTest : public ::testing::Test {
protected:
    SocketConnectionTest() {
        // Port 0 lets the system choose; the connection reads back the port the server got.
        server = StartServer(0);
        connection = NewComponent<TSocketConnection>(*owner);
        connection->SetAddress("127.0.0.1");
        connection->SetPort(server->Port());
        connection->SetServerName("Test.App");
    }

    std::unique_ptr<TSocketServer> StartServer(int port) {
        TSocketServerOptions options;
        options.Port = port;
        // Unknown names raise the EOleError the failed-connect test expects; each known name gets
        // a new provider server sharing the one provider.
        options.Factory = [this](const AnsiString& name) -> DispatchPtr {
            if (name != "Test.App")
                throw EOleError("Invalid class string");
            auto app = std::make_shared<TProviderServer>();
            app->AddProvider(provider);
            return app;
        };
        auto s = std::make_unique<TSocketServer>(options);
        s->Start();
        return s;
    }

    TClientDataSet* DocumentSet() {
        auto* ds = NewComponent<TClientDataSet>(*owner);
        ds->SetRemoteServer(connection);
        ds->SetProviderName("pvdDoc");
        return ds;
    }

    ::testing::AssertionResult ServerSees(std::size_t connections) {
        // Polls until the server's count matches, since the server may register a connect or
        // disconnect after the client call returns.
        return Eventually([&] { return server->ConnectionCount() == connections; });
    }

    std::shared_ptr<TMemoryProvider> provider =
        std::make_shared<TMemoryProvider>("pvdDoc", DocumentFields(), DocumentRows());
    std::unique_ptr<TSocketServer> server;
    Owned<TComponent> owner = New<TComponent>();
    TSocketConnection* connection = nullptr;
};

KV_IMPLEMENT_CLASS(TConnectLog);

} // namespace

// Opening the dataset connects on demand; an edit and an append then go through ApplyUpdates(0)
// with no errors, and the provider's rows grow from two to three.
TEST_F(SocketConnectionTest, ClientDataSetFetchesEditsAndAppliesOverTheConnection) {
    TClientDataSet* ds = DocumentSet();
    ds->Open(); // connects on demand
    EXPECT_TRUE(connection->Connected());
    EXPECT_TRUE(ServerSees(1));
    EXPECT_THAT(Column(ds, "K"), ElementsAre("A", "B"));
    EXPECT_THAT(Column(ds, "NAME"), ElementsAre("Alpha", "Beta"));

    ds->First();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Remote");
    ds->Post();
    ds->Append();
    ds->FieldByName("K")->SetAsString("C");
    ds->FieldByName("NAME")->SetAsString("Gamma");
    ds->Post();
    EXPECT_EQ(ds->ApplyUpdates(0), 0);
    EXPECT_EQ(ds->ChangeCount(), 0);
    ASSERT_EQ(provider->Rows().size(), 3u);
    EXPECT_EQ(provider->Rows()[0].Values[1], Variant("Remote"));
    EXPECT_EQ(provider->Rows()[2].Values[1], Variant("Gamma"));

    // A refused row comes back through the connection and stays pending.
    provider->FailRow([](const TResolveRow&) { return true; }, "Record locked");
    ds->First();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Again");
    ds->Post();
    EXPECT_EQ(ds->ApplyUpdates(-1), 1);
    EXPECT_EQ(ds->ChangeCount(), 1);
    EXPECT_EQ(provider->Rows()[0].Values[1], Variant("Remote"));
    // Still a single connection for all of it.
    EXPECT_EQ(server->ConnectionCount(), 1u);
}

TEST_F(SocketConnectionTest, ConnectedThroughThePropertyAndByName) {
    auto* log = NewComponent<TConnectLog>(*owner);
    log->Attach(connection);

    SetPropValue(connection, "Connected", true);
    EXPECT_TRUE(connection->Connected());
    EXPECT_EQ(GetPropValue(connection, "Connected"), Variant(true));
    EXPECT_TRUE(ServerSees(1));
    // Setting Connected again while connected raises no second pair of events; Close while closed
    // raises none either.
    connection->SetConnected(true); // already connected: nothing happens
    EXPECT_THAT(log->Take(), ElementsAre("BeforeConnect", "AfterConnect"));

    SetPropValue(connection, "Connected", false);
    EXPECT_FALSE(connection->Connected());
    EXPECT_TRUE(ServerSees(0));
    connection->Close();
    EXPECT_THAT(log->Take(), ElementsAre("BeforeDisconnect", "AfterDisconnect"));

    // The rest of the published properties, by name.
    SetPropValue(connection, "Port", 0);
    SetPropValue(connection, "Port", server->Port());
    SetPropValue(connection, "ServerName", "Test.App");
    SetPropValue(connection, "CallTimeout", 5000);
    EXPECT_EQ(connection->Options().CallTimeoutMs, 5000);
    connection->Open();
    EXPECT_TRUE(ServerSees(1));
    // A new connection defaults to port 211.
    EXPECT_EQ(New<TSocketConnection>()->Port(), 211);
}

TEST_F(SocketConnectionTest, FailedConnectsRaiseAndLeaveTheConnectionClosed) {
    auto* log = NewComponent<TConnectLog>(*owner);
    log->Attach(connection);
    // A port with no listener, so the connect is refused; only BeforeConnect fires and
    // AfterConnect never does.
    const int port = FreePort();
    connection->SetPort(port);
    EXPECT_EQ(MessageOf([&] { connection->Open(); }),
              "ESocketError: Cannot connect to 127.0.0.1:" + std::to_string(port) +
                  ": Connection refused");
    EXPECT_FALSE(connection->Connected());
    EXPECT_THAT(log->Take(), ElementsAre("BeforeConnect"));

    // The dataset that needed the connection stays closed.
    TClientDataSet* ds = DocumentSet();
    EXPECT_THAT(MessageOf([&] { ds->Open(); }), HasSubstr("Cannot connect"));
    EXPECT_FALSE(ds->Active());

    // The server refusing the object.
    connection->SetPort(server->Port());
    connection->SetServerName("No.Such");
    EXPECT_EQ(MessageOf([&] { connection->Open(); }), "EOleError: Invalid class string");
    EXPECT_FALSE(connection->Connected());
    EXPECT_TRUE(ServerSees(0));

    // Nothing to connect to.
    connection->SetAddress("");
    EXPECT_THAT(MessageOf([&] { connection->Open(); }), HasSubstr("No address or host"));
    EXPECT_FALSE(connection->Connected());
}

// Each case changes one setting while connected, which must close the connection; next is the
// server the following Open reaches, or null where no reconnect is tried.
TEST_F(SocketConnectionTest, ChangingWhereToConnectClosesFirst) {
    auto second = StartServer(0);
    struct Case {
        const char* what;
        std::function<void(TSocketConnection*)> change;
        TSocketServer* next; // where the next connect goes
    } cases[] = {
        {"port", [&](TSocketConnection* c) { c->SetPort(second->Port()); }, second.get()},
        {"address", [](TSocketConnection* c) { c->SetAddress("127.0.0.2"); }, nullptr},
        {"host", [](TSocketConnection* c) { c->SetHost("localhost"); }, server.get()},
        {"server name", [](TSocketConnection* c) { c->SetServerName("No.Such"); }, nullptr},
        {"server GUID", [](TSocketConnection* c) { c->SetServerGUID("{1}"); }, server.get()},
    };
    for (const Case& c : cases) {
        connection->SetAddress("127.0.0.1");
        connection->SetPort(server->Port());
        connection->SetServerName("Test.App");
        connection->Open();
        ASSERT_TRUE(ServerSees(1)) << c.what;
        c.change(connection);
        EXPECT_FALSE(connection->Connected()) << c.what;
        EXPECT_TRUE(ServerSees(0)) << c.what;
        if (c.next) {
            connection->Open();
            EXPECT_TRUE(Eventually([&] { return c.next->ConnectionCount() == 1; })) << c.what;
        }
        connection->Close();
        // Waits until the second server drops its connection, so each case starts with nothing
        // open.
        EXPECT_TRUE(Eventually([&] { return second->ConnectionCount() == 0; }));
    }

    // Setting a value it already has keeps the connection.
    connection->Open();
    connection->SetHost("");
    connection->SetPort(connection->Port());
    connection->SetServerName(connection->ServerName());
    EXPECT_TRUE(connection->Connected());
    // Address and Host each clear the other.
    connection->SetHost("localhost");
    EXPECT_EQ(connection->Address(), "");
    connection->SetAddress("127.0.0.1");
    EXPECT_EQ(connection->Host(), "");
}

TEST_F(SocketConnectionTest, ABrokenConnectionReadsClosedAndConnectsAgainOnDemand) {
    const int port = server->Port();
    TClientDataSet* ds = DocumentSet();
    ds->Open();
    const Variant before = connection->AppServer();
    // Stopping the server breaks the connection; the next call through the old server object
    // raises, and the connection then reads closed while the dataset keeps its rows.
    server.reset();
    EXPECT_THAT(MessageOf([&] { AS_GetProviderNames(before); }), HasSubstr("ESocketError"));
    EXPECT_FALSE(connection->Connected());
    EXPECT_TRUE(ds->Active()); // the fetched rows stay

    // Restarts on the same port, so reopening the dataset reconnects to it.
    server = StartServer(port);
    ds->Close();
    ds->Open();
    EXPECT_TRUE(connection->Connected());
    EXPECT_THAT(Column(ds, "K"), ElementsAre("A", "B"));
    EXPECT_TRUE(ServerSees(1));
}

TEST_F(SocketConnectionTest, AnInProcessServerInsteadOfConnecting) {
    auto local = std::make_shared<TProviderServer>();
    local->AddProvider(
        std::make_shared<TMemoryProvider>("pvdDoc", DocumentFields(), TPacketRows{}));
    connection->Open();
    EXPECT_TRUE(ServerSees(1));
    // Handing in an object closes the socket.
    connection->SetAppServer(Variant(DispatchPtr(local)));
    EXPECT_TRUE(connection->Connected());
    EXPECT_TRUE(ServerSees(0));
    EXPECT_EQ(VarToDispatch(connection->AppServer()), local);
    TClientDataSet* ds = DocumentSet();
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty()); // the local provider's rows, not the server's
    EXPECT_EQ(server->ConnectionCount(), 0u);

    connection->Close();
    EXPECT_FALSE(connection->Connected());
    // Without a handed-in object it connects again.
    EXPECT_NE(VarToDispatch(connection->AppServer()), local);
    EXPECT_TRUE(ServerSees(1));
}

TEST_F(SocketConnectionTest, ADescriptionCreatesAndConnectsIt) {
    // Connected comes before the address it needs: it takes effect once all is read.
    const std::string text = "object Root: TComponent\n"
                             "  object SOB: TComponent\n"
                             "  end\n"
                             "  object MIDAS: TSocketConnection\n"
                             "    Connected = True\n"
                             "    Address = '127.0.0.1'\n"
                             "    Port = " +
                             std::to_string(server->Port()) +
                             "\n"
                             "    ServerName = 'Test.App'\n"
                             "    ObjectBroker = SOB\n"
                             "    SupportCallbacks = False\n"
                             "  end\n"
                             "  object cdsDoc: TClientDataSet\n"
                             "    RemoteServer = MIDAS\n"
                             "    ProviderName = 'pvdDoc'\n"
                             "    Active = True\n"
                             "  end\n"
                             "end\n";
    auto root = New<TComponent>();
    const FormDescription d = ParseFormDescription(text, "Remote.kfm");
    const FormDescription* list[] = {&d};
    // Connected is read before Address yet still connects, and the dataset then opens through the
    // connection and fetches both rows.
    ReadDescriptions(root.get(), list);

    auto* midas = dynamic_cast<TSocketConnection*>(root->FindComponent("MIDAS"));
    ASSERT_NE(midas, nullptr);
    EXPECT_TRUE(midas->Connected());
    EXPECT_FALSE(midas->SupportCallbacks());
    auto* ds = dynamic_cast<TClientDataSet*>(root->FindComponent("cdsDoc"));
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->RemoteServer(), midas);
    EXPECT_THAT(Column(ds, "K"), ElementsAre("A", "B"));

    TComponent* broker = root->FindComponent("SOB");
    EXPECT_EQ(midas->ObjectBroker(), broker);
    // Deleting the broker component clears the connection's ObjectBroker reference.
    delete broker;
    EXPECT_EQ(midas->ObjectBroker(), nullptr);
}

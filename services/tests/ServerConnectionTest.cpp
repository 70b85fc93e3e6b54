/*
 * Tests that ConfigureServerConnection takes the address, port and shared secret from the client
 * settings file's Server Information section. It also checks that a live socket server answers
 * calls only when the secret matches. ClientFile points the machine's client path at a folder and
 * writes the settings file there before each configuration.
 */
#include "services/ServerConnection.h"

#include "platform/automation/AutoObject.h"
#include "platform/automation/ComObj.h"
#include "platform/data/SocketServer.h"
#include "testing/product/MachineFixture.h"

#include <gmock/gmock.h>

using namespace kv;

using namespace vorx;
using ::testing::HasSubstr;

namespace {

class ServerConnectionTest : public vorxtest::MachineFixture {
protected:
    void ClientFile(const std::string& serverInformation) {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        "[Server Information]\r\n" + serverInformation);
    }
};

class Echo : public TAutoObject {
public:
    // Registers one method, Twice, which returns double its first argument.
    Echo() {
        Method(
            "Twice", [](AutoArgs a) { return Variant(VarToInt(Arg(a, 0)) * 2); }, 1, 1);
    }
};

} // namespace

TEST_F(ServerConnectionTest, TheFirstServerAndTheSecretOfTheClientFile) {
    // Of the semicolon-separated servers, only the first is used.
    ClientFile("ComputerName=10.0.0.5;10.0.0.6\r\nServerPort=300\r\nSharedSecret=k3y-of-site\r\n");
    TSocketConnection connection(nullptr);
    ConfigureServerConnection(connection, TCalveroIniC());
    EXPECT_EQ(connection.Address(), "10.0.0.5");
    EXPECT_EQ(connection.Port(), 300);
    EXPECT_EQ(connection.Options().Secret, "k3y-of-site");

    // With no server the address and secret are empty and the port falls back to 211.
    ClientFile("ComputerName=\r\n"); // no server
    ConfigureServerConnection(connection, TCalveroIniC());
    EXPECT_EQ(connection.Address(), "");
    EXPECT_EQ(connection.Port(), 211);
    EXPECT_EQ(connection.Options().Secret, "");
}

TEST_F(ServerConnectionTest, TheConnectionSendsTheConfiguredSecret) {
    TSocketServerOptions options;
    // Port 0 lets the server take a free port, which is read back through Port().
    options.Port = 0;
    options.Secret = "k3y-of-site";
    options.Factory = [](const AnsiString&) { return std::make_shared<Echo>(); };
    TSocketServer server(options);
    server.Start();
    const std::string port = std::to_string(server.Port());

    for (const char* secret : {"k3y-of-site", "wrong", ""}) {
        ClientFile("ComputerName=127.0.0.1\r\nServerPort=" + port + "\r\nSharedSecret=" + secret +
                   "\r\n");
        TSocketConnection connection(nullptr);
        ConfigureServerConnection(connection, TCalveroIniC());
        connection.SetServerName("Test.Echo");
        if (std::string(secret) == "k3y-of-site") {
            EXPECT_EQ(VarToInt(OleCall(connection.AppServer(), "Twice", {21})), 42);
        } else {
            // A wrong or empty secret must make the call fail with a message that mentions the
            // secret.
            try {
                OleCall(connection.AppServer(), "Twice", {21});
                ADD_FAILURE() << "served with secret '" << secret << "'";
            } catch (const Exception& e) {
                EXPECT_THAT(e.Message(), HasSubstr("secret")) << secret;
            }
        }
    }
}

// The server classes as the product creates them: by ProgID, from the module the
// registry names, on the database the peers are configured with.
#include "peers/appserver/tests/AppServerFixture.h"
#include "platform/rtl/Registry.h"
#include "testing/ScopedEnv.h"

using namespace kvpeer;
using namespace kvpeer::test;
using kv::OleCall;

namespace {

class Modules : public ::testing::Test {
protected:
    // The scratch directory is declared before registry because members are initialised in
    // declaration order, and the registry path is built inside this directory.
    kvtest::ScratchDir scratch{"appserver-modules"};
    // KRV_REGISTRY points at registry.ini in the scratch directory, so the registrations and
    // registry writes below go to a file of this test alone.
    kvtest::ScopedEnv registry{"KRV_REGISTRY", (scratch / "registry.ini").string()};
    DemoFile demo;
};

} // namespace

TEST_F(Modules, ClassesComeFromTheirRegisteredModules) {
    // Each ProgID is registered to its own module, so each class can come only from the module
    // named for it.
    RegisterPeerModule(AppServerProgId, kvtest::BinDir() / "MarVO07S.so");
    RegisterPeerModule(LookupServerProgId, kvtest::BinDir() / "Helvixor.so");
    // The database comes from the environment variable while this scope lasts.
    const kvtest::ScopedEnv database(PeerDatabaseEnv, demo.path().string());

    Variant app = kv::CreateOleObject(AppServerProgId);
    // ASSERT rather than EXPECT, because the fetch below needs an accepted connection.
    ASSERT_EQ(kv::VarToInt(OleCall(app, "Connect", {ConnectArgs("CLERK")})), crAccepted);
    EXPECT_EQ(Fetch(app, HeaderProviderName, "PURTI.TI013 = 'N'").Rows.size(), 1u);
    Variant lookup = kv::CreateOleObject(LookupServerProgId);
    EXPECT_EQ(kv::VarToInt(OleCall(lookup, "Connect", {ConnectArgs("CLERK")})), crAccepted);
    // Each module serves its own class only.
    EXPECT_THROW(kv::CreateOleObject("Nothing.Class1"), kv::EOleError);
}

TEST_F(Modules, TheDatabaseMayComeFromTheRegistry) {
    RegisterPeerModule(AppServerProgId, kvtest::BinDir() / "MarVO07S.so");
    // With the variable set to empty and no registry value yet written, creating the class must
    // fail.
    const kvtest::ScopedEnv noDatabase(PeerDatabaseEnv, "");
    EXPECT_THROW(kv::CreateOleObject(AppServerProgId), kv::EDatabaseError);

    kv::TRegistry reg;
    reg.SetRootKey(kv::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(PeerRegistryKey, true));
    reg.WriteString(PeerRegistryDatabase, demo.path().string());
    // The environment variable is still empty, so the path can only come from the registry value
    // just written.
    EXPECT_EQ(PeerDatabasePath(), demo.path());
    Variant app = kv::CreateOleObject(AppServerProgId);
    EXPECT_EQ(kv::VarToInt(OleCall(app, "Connect", {ConnectArgs("DS")})), crAccepted);
}

/*
 * Tests HostManager through its OLE-style interface: the DependencyVersion property, ExecWork,
 * Connect and CallHelp, creation through the registry, and the bounded call logs. ExecWork first
 * checks the user's rights and whether the program's library exists. Only when both pass does it
 * hand the call to the program starter held by Context().Programs(). Every call, refused or not,
 * is recorded there. ExecWorkTest's SetUp creates programs/VORX52C.so, so VORX52 counts as present
 * and VORX53 does not. Assertions on the recorded calls count every earlier call in the same test,
 * so adding a call shifts their sizes and indexes.
 */
#include "peers/host/tests/HostTestSupport.h"

#include "platform/rtl/Registry.h"

#include <fstream>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;

namespace {

using ManagerTest = HostTest;

TEST_F(ManagerTest, DependencyVersionIsASetting) {
    // With the fixture's default options the property reads 8000.
    EXPECT_EQ(kv::VarToInt(kv::OleGet(Host(), "DependencyVersion")), 8000);
    HostOptions older = Options();
    older.dependencyVersion = 7999;
    // A HostManager built from its own options reports that options value, 7999 here, not the
    // default.
    EXPECT_EQ(kv::VarToInt(
                  kv::OleGet(Variant(std::make_shared<HostManager>(older)), "DependencyVersion")),
              7999);
    // FromEnvironment reads KRV_HOST_VERSION, so setting it to 8100 gives dependencyVersion 8100.
    EnvGuard version("KRV_HOST_VERSION", "8100");
    EXPECT_EQ(HostOptions::FromEnvironment().dependencyVersion, 8100);
}

class ExecWorkTest : public ManagerTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "programs");
        // Only the file's presence is relied on below. Its content is a short text.
        std::ofstream(dir_ / "programs" / "VORX52C.so") << "library";
    }
    // The arguments are: user, company and program in one array, the parameter "param", the
    // options, wait mode 2, and an empty slot at position 4 for the result.
    Answer Exec(const char* user, const char* program, const Variant& options = Variant()) {
        return Call(
            Host(), "ExecWork",
            {Texts({user, "DEMO", program}), Variant("param"), options, Variant(2), Variant()});
    }
};

// The cases are a super user, a user whose group has the right, a program with no library, a
// relative path that reaches the existing library, and a user whose rights cannot be read.
TEST_F(ExecWorkTest, StartsAProgramWhoseLibraryIsThereForAUserWhoMayRunIt) {
    struct Case {
        const char* user;
        const char* program;
        int answer;
    };
    const Case cases[] = {
        {"DS", "VORX52", 0},    // super user
        {"CLERK", "VORX52", 0}, // by his group's rights
        {"DS", "VORX53", ProgramMissing},
        {"DS", "../programs/VORX52", ProgramMissing},
        {"NOBODY", "VORX52", RightsUnreadable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::VarToInt(Exec(c.user, c.program).value), c.answer)
            << c.user << " " << c.program;

    // CLERK's group loses the right to run it.
    Db().Prepare("UPDATE ADMMG SET MG003 = 'N' WHERE MG009 = 'PUR'").Run();
    // After its group's MG003 is set to N, CLERK gets NoRunRight for the same program that was
    // allowed before.
    EXPECT_EQ(kv::VarToInt(Exec("CLERK", "VORX52").value), NoRunRight);

    const auto& calls = Context().Programs().Calls();
    // Five cases plus the refused call make six records. Calls that were refused are recorded too,
    // with their answer.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].program, "VORX52");
    EXPECT_EQ(calls[0].startKind, 0);
    // With empty options the recorded flags are 4. The starter test shows options element 1 (256)
    // replacing them.
    EXPECT_EQ(calls[0].flags, 4);
    EXPECT_EQ(calls[0].waitMode, 2);
    EXPECT_EQ(kv::VarToStr(calls[0].parameter), "param");
    EXPECT_EQ(calls[5].answer, NoRunRight);
}

TEST_F(ExecWorkTest, TheStarterDecidesOnceTheChecksPass) {
    // A replaced starter decides the answer. Its return code becomes ExecWork's value, and
    // whatever it writes into result comes back at out 4.
    Context().Programs().SetStarter([](const ExecWorkCall& call, Variant& result) {
        result = Variant(call.program + " started");
        return ProgramInitFailed;
    });
    const Answer a = Exec("DS", "VORX52", kv::VarArrayOf({0, 256, Variant()}));
    EXPECT_EQ(kv::VarToInt(a.value), ProgramInitFailed);
    EXPECT_EQ(kv::VarToStr(a.Out(4)), "VORX52 started");
    EXPECT_EQ(Context().Programs().Calls().back().flags, 256);
}

TEST_F(ExecWorkTest, PrintingGoesToTheHostsPrintProgram) {
    // PrintStartKind in options element 0 sends the call to the host's print program. The out
    // value is then true instead of a result from the starter.
    const Answer print = Exec("CLERK", "VORR52", kv::VarArrayOf({PrintStartKind, 0, Variant()}));
    EXPECT_EQ(kv::VarToInt(print.value), 0);
    EXPECT_TRUE(kv::VarToBool(print.Out(4)));

    const Answer pictures =
        Exec("CLERK", "VORR52", kv::VarArrayOf({PictureStartKind, 0, Variant()}));
    // PictureStartKind instead answers a dispatch object, which must accept Quit without throwing.
    ASSERT_TRUE(kv::VarIsDispatch(pictures.Out(4)));
    EXPECT_NO_THROW(kv::OleCall(pictures.Out(4), "Quit"));
}

TEST_F(ManagerTest, HelpAndConnectAreRecorded) {
    kv::OleCall(Host(), "Connect");
    kv::OleCall(Host(), "CallHelp", {kv::VarArrayOf({"VOR", "1452004"})});
    // A single Connect is counted once. The CallHelp array splits into the program and key of one
    // record.
    EXPECT_EQ(host_->ConnectCount(), 1);
    ASSERT_EQ(host_->HelpCalls().size(), 1u);
    EXPECT_EQ(host_->HelpCalls()[0].program, "VOR");
    EXPECT_EQ(host_->HelpCalls()[0].key, "1452004");
}

TEST(HostModule, CreatesTheHostObjectThroughTheRegistry) {
    kvtest::ScratchDir dir("kvhostmod");
    // The registry file, the database path and the code page all point into the scratch directory,
    // so the module reads no shared locations.
    EnvGuard registry("KRV_REGISTRY", (dir / "registry.ini").c_str());
    EnvGuard database("KRV_DATABASE", (dir / "data" / "peers.db").c_str());
    EnvGuard codePage("KRV_HOST_CODEPAGE", "437");
    {
        kv::TRegistry reg;
        reg.SetRootKey(kv::HKEY_CLASSES_ROOT);
        // Writing the InprocServer32 default value to the built library's path is what lets
        // CreateOleObject resolve the class name below.
        ASSERT_TRUE(reg.OpenKey("\\NimbarWorkCenter.Manager\\InprocServer32", true));
        reg.WriteString("", (kvtest::BinDir() / "NimbarWorkCenter.so").string());
    }
    const Variant host = kv::CreateOleObject("NimbarWorkCenter.Manager");
    EXPECT_EQ(kv::VarToInt(kv::OleGet(host, "DependencyVersion")), 8000);
    kv::OleCall(host, "Connect");
    // The database file is present once Connect has run.
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "peers.db"));
    EXPECT_EQ(kv::VarToStr(kv::OleCall(host, "GetMessage", {Variant("E"), Variant("000003")})),
              "%s must not be empty!");
    EXPECT_TRUE(kv::VarIsDispatch(kv::OleGet(host, "Com_Validator")));
    // The object behind the variant must be a HostManager and not some other dispatch
    // implementation.
    EXPECT_NE(std::dynamic_pointer_cast<HostManager>(kv::VarToDispatch(host)), nullptr);
}

} // namespace

// A client that calls in a loop leaves the host no bigger: each kind of call
// keeps only its latest records.
TEST_F(ExecWorkTest, CallRecordsKeepOnlyTheLatest) {
    // Three times the log size makes each log wrap twice. With a log of N entries, 3N calls must
    // leave keys 2N to 3N - 1.
    const int calls = static_cast<int>(CallLogSize) * 3;
    for (int i = 0; i < calls; ++i) {
        const std::string key = std::to_string(i);
        kv::OleCall(Host(), "CallHelp", {kv::VarArrayOf({"VOR", key.c_str()})});
        Call(Host(), "ExecWork",
             {Texts({"DS", "DEMO", "VORX52"}), Variant(key.c_str()), Variant(), Variant(2),
              Variant()});
        // Each ShowInputDay adds one window request carrying the key, so all three logs fill at
        // the same rate.
        kv::OleCall(PickWindow(), "ShowInputDay", {kv::VarArrayOf({false, key.c_str(), "DEMO"})});
    }
    const std::string last = std::to_string(calls - 1);
    ASSERT_EQ(host_->HelpCalls().size(), CallLogSize);
    EXPECT_EQ(host_->HelpCalls().back().key, last);
    // The oldest kept help record is key calls - CallLogSize. Every earlier record has been
    // dropped.
    EXPECT_EQ(host_->HelpCalls().front().key, std::to_string(calls - CallLogSize));
    ASSERT_EQ(Context().Programs().Calls().size(), CallLogSize);
    EXPECT_EQ(kv::VarToStr(Context().Programs().Calls().back().parameter), last);
    const auto& windows = Context().Windows().Requests();
    ASSERT_EQ(windows.size(), CallLogSize);
    // Element 1 of the first argument is the key passed to ShowInputDay.
    EXPECT_EQ(kv::VarToStr(windows.back().args.at(0)[1]), last);
}

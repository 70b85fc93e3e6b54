// The host executable against the program library on a fresh demo database,
// configured as scripts/run configures it.
#include "peers/db/Database.h"
#include "peers/workcenter/tests/HostProcess.h"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;
using testing::Not;
using wctest::DemoMachine;
using wctest::ProcessResult;

TEST(WorkCenterDemoTest, TheFormOpensForTheDemoLoginAndClosesCleanly) {
    DemoMachine machine;
    const ProcessResult r = machine.Script(R"(check notifications = 0x100 0x110
check frmDouble.Caption = 采购退货单[演示公司]
close
check notifications = 0x100 0x110 0x140 0x120 0x140 0x130
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Until the program's own form and data module exist the library opens the
// header-and-lines form without a data module: its pages stay empty and its
// commands do nothing.
TEST(WorkCenterDemoTest, TheDocumentFormOpensEmptyAndIdle) {
    DemoMachine machine;
    const ProcessResult r = machine.Script(R"(check frmDouble.EditState = 0
check gdBody1.Visible = True
press F5
check frmDouble.EditState = 0
check btnOK.Enabled = False
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The host knows the user, the application server refuses him (a locked login).
TEST(WorkCenterDemoTest, AUserTheServerRefusesGetsNoForm) {
    GTEST_SKIP() << "the form connects through the program's data module, which the "
                    "library opens again with the program's own form";
    DemoMachine machine;
    ASSERT_EQ(machine.Host({"--headless"}).exitCode, 0); // the demo database is made
    {
        kvpeer::Database db(machine.Dir() / "demo.db");
        db.ExecuteScript("UPDATE KRVMA SET MA006 = 'N' WHERE MA001 = 'CLERK'");
    }
    const ProcessResult r = machine.Host({"--headless", "--user", "CLERK"});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
}

TEST(WorkCenterDemoTest, WithoutAScriptTheHeadlessFormClosesAtOnce) {
    DemoMachine machine;
    const ProcessResult r = machine.Host({"--headless"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("notify 0x100 form created\nnotify 0x110 form shown\n"));
    // The document form closes with ResultCode 2 outside the parameter open modes.
    EXPECT_THAT(r.out, HasSubstr("notify 0x130 form destroyed\nResultCode 2\n"));
}

TEST(WorkCenterDemoTest, AHostOfAnotherVersionGetsNoForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"7999", "NimbarWorkCenter version too old,please update."},
        {"8001", "This program's version is too old, please update."},
    };
    DemoMachine machine;
    for (const auto& [version, message] : cases) {
        const ProcessResult r =
            machine.Host({"--headless"}, {std::string("KRV_HOST_VERSION=") + version});
        EXPECT_EQ(r.exitCode, 3) << version;
        EXPECT_THAT(r.err, HasSubstr(std::string("Open failed: ") + message));
        // The box has no caption of its own: it takes the application's title.
        EXPECT_THAT(r.out,
                    HasSubstr("dialog [NimbarWorkCenter] " + std::string(message) + " -> mrOk"));
        // Neither created nor shown; the form held since the version test is freed.
        EXPECT_THAT(r.out, Not(HasSubstr("notify 0x100")));
        EXPECT_THAT(r.out, Not(HasSubstr("notify 0x110")));
        EXPECT_THAT(r.out, HasSubstr("notify 0x140 form closed\nnotify 0x130 form destroyed"));
    }
}

TEST(WorkCenterDemoTest, AFailingCheckGivesItsLineAndANonZeroExit) {
    DemoMachine machine;
    const ProcessResult r = machine.Script("check notifications = 0x100 0x110\n"
                                           "\n"
                                           "check frmDouble.Caption = Purchase Return\n"
                                           "close\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("script " + machine.ScriptName() +
                                 ":3: frmDouble.Caption is \"采购退货单[演示公司]\", "
                                 "expected \"Purchase Return\""));
    EXPECT_THAT(r.out, HasSubstr("notify 0x130"));
}

} // namespace

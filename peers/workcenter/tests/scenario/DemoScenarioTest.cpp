// The host executable against the program library on a fresh demo database,
// configured as scripts/run configures it.
#include "peers/db/Database.h"
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;
using wctest::DemoMachine;
using wctest::ProcessResult;

TEST(WorkCenterDemoTest, TheFormOpensForTheDemoLoginAndClosesCleanly) {
    DemoMachine machine;
    const ProcessResult r = machine.Script(R"(check notifications = 0x100 0x110
check frmVorx52.Caption = 采购退货单[演示公司]
close
check notifications = 0x100 0x110 0x140 0x120 0x140 0x130
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// The purchase-return form opens on the demo's first return: its header, its two
// lines and the totals, the fields the demo company's settings show or hide, and
// the form's own buttons by the document's state (open, not transferred).
TEST(WorkCenterDemoTest, TheReturnFormShowsTheDemoReturn) {
    DemoMachine machine;
    const ProcessResult r = machine.Script(R"(check frmVorx52.EditState = 0
check cdsMain.TI001 = 3501
check cdsMain.TI002 = 20250415001
check cdsMain.TI004 = S001
check cdsMain.TI013 = N
check cdsBody1.TJ003 = 0001
check cdsBody1.TJ004 = RM-1001
check Status.Panels[1].Text = RM-1001 贴片电阻
check Status.Panels[2].Text = 单身笔数
check Status.Panels[3].Text = 1/2
check cdsMain.TI011 = 252
check cdsMain.TI015 = 32.76
check cdsMain.TI011C = 284.76
check edTI011.Visible = True
check pnlFoot.Visible = True
check gdBody1.Visible = True
check tbsHead1.Caption = 交易信息
check tbsHead2.Caption = 发票信息
check cdsBody1TJ046.Visible = True
check cdsBody1TJC01.Visible = True
check cdsBody1MB454C.Visible = True
check cdsBody1TJ047.Visible = False
check cdsBody1TJ024.Visible = False
check cdsBody1TJ039.Visible = False
check edTI035.Visible = False
check cboTI036.Visible = False
check cboTI032.Visible = False
check btnGOYQ29.Visible = False
check edTI046.ReadOnly = True
check Memo1.Visible = False
check MemoHint.Visible = False
check btnInvEdit.Enabled = False
check btnMoney.Enabled = False
check btnEdit.Enabled = True
check btnOK.Enabled = False
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A new return starts on the document type with the supplier open; changing the
// demo return (which has lines) starts on its lines with the supplier locked.
TEST(WorkCenterDemoTest, AddAndModifyStartWhereTheReturnNeedsThem) {
    DemoMachine machine;
    const ProcessResult r = machine.Script(R"(click btnAdd
check frmVorx52.EditState = 2
check frmVorx52.ActiveControl = edTI001
check edTI004.Enabled = True
answer no "保存"
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const ProcessResult m = machine.Script(R"(click btnEdit
check frmVorx52.EditState = 1
check frmVorx52.ActiveControl = gdBody1
check edTI004.Enabled = False
check pnlHead.Enabled = True
check tbsHead2.Enabled = True
answer no "保存"
close
)");
    EXPECT_EQ(m.exitCode, 0) << m.err;
}

// The host knows the user, the application server refuses him (a locked login).
TEST(WorkCenterDemoTest, AUserTheServerRefusesGetsNoForm) {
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

// The loader's trace (LD_DEBUG=files) names every object the process maps, those
// loaded at run time too: without windows, neither the widgetset nor Qt is among
// them, with or without a display.
TEST(WorkCenterDemoTest, AHeadlessRunNeverMapsQt) {
    const std::pair<std::vector<std::string>, std::vector<std::string>> runs[] = {
        {{}, {"LD_DEBUG=files"}},
        {{"--headless"}, {"LD_DEBUG=files", "QT_QPA_PLATFORM=offscreen"}},
    };
    DemoMachine machine;
    for (const auto& [args, env] : runs) {
        const ProcessResult r = machine.Host(args, env);
        EXPECT_EQ(r.exitCode, 0) << env.back();
        EXPECT_THAT(r.err, HasSubstr("VORX52C.so")) << env.back();
        EXPECT_THAT(r.err, Not(HasSubstr("libkvqt"))) << env.back();
        EXPECT_THAT(r.err, Not(HasSubstr("libQt"))) << env.back();
    }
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
                                           "check frmVorx52.Caption = Purchase Return\n"
                                           "close\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("script " + machine.ScriptName() +
                                 ":3: frmVorx52.Caption is \"采购退货单[演示公司]\", "
                                 "expected \"Purchase Return\""));
    EXPECT_THAT(r.out, HasSubstr("notify 0x130"));
}

} // namespace

// What the return form shows on the demo database, headless: the tax rate in
// percent as shown and as typed into its mask, the tool bar's hints, the
// captions of the document type and the piece count, and the status bar after a
// new return is given up.
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using wctest::DemoMachine;
using wctest::ProcessResult;

ProcessResult RunScript(DemoMachine& machine, const char* name, const std::string& script) {
    std::ofstream(machine.Dir() / name, std::ios::binary) << script;
    return machine.Host({"--headless", "--today", "20250505", "--script", name});
}

TEST(ScreenTextsScenarioTest, TheDemoReturnShowsItsRateHintsAndCaptions) {
    DemoMachine machine;
    const ProcessResult r = RunScript(machine, "shown.kvs", R"(check edTI027.Text = 13.00%
check btnInvEdit.Hint = 发票信息更改
check btnMoney.Hint = 输入货款
check BtnSearchs.Hint = 资料查询
check lblTI001.Caption = 单别
check edTI021.EditLabel.Caption = 件数
check edTI010.EditLabel.Caption = 打印次数
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// The clerk types rates into the mask of a new return, then gives the return up.
TEST(ScreenTextsScenarioTest, ARateTypedIntoTheMaskIsStoredAndShownAsTyped) {
    DemoMachine machine;
    const ProcessResult r = RunScript(machine, "typed.kvs", R"(click btnAdd
focus edTI001
type 3501
press Enter
focus edTI004
type S001
press Enter
check edTI027.Text = 13.00%
focus edTI027
check edTI027.Text = " 13.00%"
type 12.5
check edTI027.Text = " 12.5 %"
press Tab
check cdsMain.TI027 = 0.125
check edTI027.Text = 12.50%
focus edTI027
type 5
press Tab
check cdsMain.TI027 = 0.05
check edTI027.Text = 5.00%
answer ok
press Esc
check frmVorx52.EditState = 0
check Status.Panels[1].Text = 已放弃新增的单据，按[重取]显示单据
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

} // namespace

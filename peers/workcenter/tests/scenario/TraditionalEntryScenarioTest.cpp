// A clerk on a Traditional (BIG5) screen over the GB demo database: the return's
// texts read from the database show in Traditional, and a Traditional remark typed
// into the form is stored in its Simplified form.
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using wctest::DemoMachine;
using wctest::ProcessResult;

constexpr const char* FirstReturn = "PURTI.TI001 = '3501' AND PURTI.TI002 = '20250415001'";

ProcessResult RunTraditional(DemoMachine& machine, const char* name, const char* script) {
    std::ofstream(machine.Dir() / name, std::ios::binary) << script;
    return machine.Host(
        {"--headless", "--codepage", "950", "--locate", FirstReturn, "--script", name});
}

// `check cdsMain.FIELD` compares the stored text in the program's code page (GB);
// `check edTI012.Text` and `type` go by the edit's BIG5 font. The document date
// keeps the date handler the module binds itself.
constexpr const char* Modify = R"(check cdsMain.TI012 = 来料不良退回
check edTI012.Text = 來料不良退回
check edTI003.Text = 2025/04/15
click btnEdit
check frmVorx52.EditState = 1
focus edTI012
press Home
press Shift+End
type 採購退貨
check edTI012.Text = 採購退貨
click btnOK
check frmVorx52.EditState = 0
check cdsMain.TI012 = 采购退货
check edTI012.Text = 採購退貨
close
)";

constexpr const char* ReadBack = R"(check cdsMain.TI002 = 20250415001
check cdsMain.TI012 = 采购退货
check edTI012.Text = 採購退貨
close
)";

TEST(TraditionalEntryScenarioTest, ATraditionalRemarkIsStoredInGBAndReadBackInTraditional) {
    DemoMachine machine("950");
    const ProcessResult modify = RunTraditional(machine, "modify.kvs", Modify);
    ASSERT_EQ(modify.exitCode, 0) << modify.err;
    const ProcessResult read = RunTraditional(machine, "read.kvs", ReadBack);
    EXPECT_EQ(read.exitCode, 0) << read.err;
}

} // namespace

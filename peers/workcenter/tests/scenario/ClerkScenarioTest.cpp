// A purchase clerk on the demo database: a new return filled field by field
// through the form's rules on a fixed day, saved and read back.
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using wctest::DemoMachine;
using wctest::ProcessResult;

constexpr const char* Day = "20250505";

// The host in script mode on `machine`'s demo database with the clock on `Day`.
ProcessResult RunOnDay(DemoMachine& machine, const char* name, const std::string& script,
                       std::vector<std::string> extra = {}) {
    std::ofstream(machine.Dir() / name, std::ios::binary) << script;
    std::vector<std::string> args{"--headless", "--today", Day, "--script", name};
    args.insert(args.end(), extra.begin(), extra.end());
    return machine.Host(args);
}

// A new header with its defaults, the document type and the supplier.
constexpr const char* Header = R"(click btnAdd
check frmVorx52.EditState = 2
check cdsMain.TI014 = 20250505
check cdsMain.TI003 = 20250505
check cdsMain.TI005 = F01
check cdsMain.TI006 = RMB
check cdsMain.TI007 = 1
check cdsMain.TI008 = S
check cdsMain.TI009 = 2
focus edTI001
type 3501
press Enter
check cdsMain.TI002 = 20250505001
check frmVorx52.ActiveControl = edTI014
focus edTI004
type S001
press Enter
check cdsMain.TI004C = 华南电子
check cdsMain.TI006 = RMB
check cdsMain.TI016 = 华南电子有限公司
check cdsMain.TI017 = 914403007263845621
check cdsMain.TI008 = S
check cdsMain.TI009 = 2
check cdsMain.TI027 = 0.13
check cdsMain.TI030 = 01
)";

// An item line, then a line taken from the demo receipt 3401/20250310001/0001.
constexpr const char* Lines = R"(focus gdBody1.TJ004
type RM-1001
press Enter
check cdsBody1.TJ005 = 贴片电阻
check cdsBody1.TJ006 = 10KΩ ±1% 0603
check cdsBody1.TJ007 = PCS
check cdsBody1.TJ011 = W01
check cdsBody1.TJ008 = 0.02
press Down
focus gdBody1.TJ013
type 3401
press Enter
focus gdBody1.TJ014
type 20250310001
press Enter
focus gdBody1.TJ015
type 0001
press Enter
check cdsBody1.TJ004 = RM-1001
check cdsBody1.TJ009 = 10000
check cdsBody1.TJ008 = 0.02
check cdsBody1.TJ010 = 200
)";

// Leaving the lines for the header posts the receipt line (W01 holds 8,500 of the
// 10,000 returned: the clerk goes on past the stock warning) and locks the supplier;
// the return is saved with OK and the next new return draws the following number,
// and the serial numbers opened with the lines.
constexpr const char* Save = R"(check edTI004.Enabled = True
answer ok "库存不足"
press Up
focus edTI012
check frmVorx52.ActiveControl = edTI012
check edTI004.Enabled = False
check cdsFoot.Active = True
check cdsMain.TI011 = 200
check cdsMain.TI015 = 26
check cdsMain.TI011C = 226
click btnOK
check frmVorx52.EditState = 2
check cdsMain.TI001 = 3501
check cdsMain.TI014 = 20250505
check cdsMain.TI002 = 20250505002
press Esc
check frmVorx52.EditState = 0
close
)";

// A second host run opened on the saved return by its key.
constexpr const char* ReadBack = R"(check cdsMain.TI002 = 20250505001
check cdsMain.TI004 = S001
check cdsMain.TI004C = 华南电子
check cdsMain.TI014 = 20250505
check cdsMain.TI011 = 200
check cdsMain.TI015 = 26
check cdsMain.TI011C = 226
check cdsBody1.TJ003 = 0001
check cdsBody1.TJ004 = RM-1001
check cdsBody1.TJ011 = W01
check Status.Panels[2].Text = 单身笔数
check Status.Panels[3].Text = 1/2
focus gdBody1
press Down
check cdsBody1.TJ003 = 0002
check Status.Panels[3].Text = 2/2
check cdsBody1.TJ004 = RM-1001
check cdsBody1.TJ013 = 3401
check cdsBody1.TJ014 = 20250310001
check cdsBody1.TJ015 = 0001
check cdsBody1.TJ009 = 10000
check cdsBody1.TJ010 = 200
close
)";

TEST(ClerkScenarioTest, ANewReturnWithAnItemLineAndAReceiptLineIsSavedAndReadBack) {
    DemoMachine machine;
    const ProcessResult add = RunOnDay(machine, "add.kvs", std::string(Header) + Lines + Save);
    ASSERT_EQ(add.exitCode, 0) << add.err;
    const ProcessResult read =
        RunOnDay(machine, "read.kvs", ReadBack,
                 {"--locate", "PURTI.TI001 = '3501' AND PURTI.TI002 = '20250505001'"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
}

// A receipt line taken with F4 (the pick window's first row is the demo receipt
// 3401/20250310001/0001, 10,000 left): a quantity beyond what is left is refused
// as it is typed, one below it is posted past the stock warning (W01 holds 8,500).
// A second item taken with F2 (the item window's fifth row, RM-1002) brings its
// name, warehouse and the supplier's price. The return is saved with OK.
constexpr const char* PickedLines = R"(focus gdBody1.TJ004
pick 1
press F4
check cdsBody1.TJ013 = 3401
check cdsBody1.TJ014 = 20250310001
check cdsBody1.TJ015 = 0001
check cdsBody1.TJ004 = RM-1001
check cdsBody1.TJ009 = 10000
check cdsBody1.TJ008 = 0.02
check cdsBody1.TJ010 = 200
focus gdBody1.TJ009
type 10001
answer ok "退货数量超过进货单可退数量"
press Enter
check message = E/100287
press Home
press Shift+End
type 9000
press Enter
check cdsBody1.TJ009 = 9000
check cdsBody1.TJ010 = 180
check cdsBody1.TJ030 = 180
check cdsBody1.TJ031 = 23.4
answer ok "库存不足"
press Down
check cdsBody1.TJ003 = 0002
focus gdBody1.TJ004
pick 5
press F2
check cdsBody1.TJ004 = RM-1002
check cdsBody1.TJ005 = 贴片电容
check cdsBody1.TJ011 = W01
check cdsBody1.TJ007 = PCS
check cdsBody1.TJ008 = 0.025
focus gdBody1.TJ009
type 1000
press Enter
check cdsBody1.TJ010 = 25
check cdsBody1.TJ030 = 25
check cdsBody1.TJ031 = 3.25
press Up
focus edTI012
check edTI004.Enabled = False
check cdsMain.TI011 = 205
check cdsMain.TI015 = 26.65
check cdsMain.TI011C = 231.65
click btnOK
check cdsMain.TI002 = 20250505002
press Esc
close
)";

// The second run on that return: the same header, lines and totals.
constexpr const char* PickedReadBack = R"(check cdsMain.TI002 = 20250505001
check cdsMain.TI004 = S001
check cdsMain.TI009 = 2
check cdsMain.TI011 = 205
check cdsMain.TI015 = 26.65
check cdsMain.TI011C = 231.65
check Status.Panels[3].Text = 1/2
check cdsBody1.TJ004 = RM-1001
check cdsBody1.TJ013 = 3401
check cdsBody1.TJ014 = 20250310001
check cdsBody1.TJ015 = 0001
check cdsBody1.TJ009 = 9000
check cdsBody1.TJ010 = 180
check cdsBody1.TJ031 = 23.4
focus gdBody1
press Down
check cdsBody1.TJ004 = RM-1002
check cdsBody1.TJ011 = W01
check cdsBody1.TJ009 = 1000
check cdsBody1.TJ008 = 0.025
check cdsBody1.TJ010 = 25
check cdsBody1.TJ031 = 3.25
close
)";

TEST(ClerkScenarioTest, LinesPickedWithF4AndF2StopAtTheReceiptAndAreSavedAndReadBack) {
    DemoMachine machine;
    const ProcessResult add = RunOnDay(machine, "picks.kvs", std::string(Header) + PickedLines);
    ASSERT_EQ(add.exitCode, 0) << add.err;
    const ProcessResult read =
        RunOnDay(machine, "picked.kvs", PickedReadBack,
                 {"--locate", "PURTI.TI001 = '3501' AND PURTI.TI002 = '20250505001'"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
}

// Ctrl+A in a line's cell selects what was typed, so the next typing replaces it.
TEST(ClerkScenarioTest, CtrlAInALineCellSelectsItsTextForRetyping) {
    DemoMachine machine;
    const ProcessResult run =
        RunOnDay(machine, "retype.kvs", std::string(Header) + R"(focus gdBody1.TJ004
type RM-1001
press Ctrl+A
type RM-2001
press Enter
check cdsBody1.TJ004 = RM-2001
check cdsBody1.TJ005 = 锂电池
answer no "尚未保存"
close
)");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

// A suspended supplier is refused with its fields left written; a day before the
// closing day (the demo's 20241231) is refused.
TEST(ClerkScenarioTest, ASuspendedSupplierAndAClosedDayAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"suspended supplier", R"(focus edTI004
type S005
answer ok
press Enter
check message = E/200135
check cdsMain.TI004C = 宏达五金
check cdsMain.TI027 = 0.13
)"},
        {"closed day", R"(focus edTI014
press Home
press Shift+End
type 20241130
answer ok
press Enter
check message = E/100013
)"},
    };
    DemoMachine machine;
    for (const auto& [name, steps] : cases) {
        const ProcessResult r =
            RunOnDay(machine, "refused.kvs",
                     std::string("click btnAdd\n") + steps + "answer no \"保存\"\nclose\n");
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.err;
    }
}

} // namespace

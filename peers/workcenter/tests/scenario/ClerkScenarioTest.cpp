// A purchase clerk on the demo database: a new return filled field by field
// through the form's rules on a fixed day.
#include "peers/workcenter/tests/HostProcess.h"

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

TEST(ClerkScenarioTest, ANewReturnTakesItsDefaultsAnItemLineAndAReceiptLine) {
    DemoMachine machine;
    const ProcessResult add =
        RunOnDay(machine, "add.kvs", std::string(Header) + Lines + "answer no \"保存\"\nclose\n");
    ASSERT_EQ(add.exitCode, 0) << add.err;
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

// A clerk modifying the demo return: the host's character and date windows on
// document fields, and the supplier and project of a return without lines.
#include "peers/db/Database.h"
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

namespace {

using wctest::DemoMachine;
using wctest::ProcessResult;

// The demo return opened on a fresh demo database with `sql` applied, then driven
// by `script`.
ProcessResult RunOnDemo(const std::string& sql, const std::string& script) {
    DemoMachine machine;
    EXPECT_EQ(machine.Host({"--headless"}).exitCode, 0); // the demo database is made
    if (!sql.empty()) {
        kvpeer::Database db(machine.Dir() / "demo.db");
        db.ExecuteScript(sql);
    }
    return machine.Script(script);
}

// Leaves modify state without saving, then closes the form.
constexpr const char* CancelAndClose = "answer ok \"放弃\"\nclick btnCancel\nclose\n";

TEST(DocumentEntryScenarioTest, F11OnALinesItemWritesTheCharacterTheHostGives) {
    const ProcessResult r = RunOnDemo("", std::string(R"(focus gdBody1.TJ004
characters RM-1002
press F11
check cdsBody1.TJ004 = RM-1001
click btnEdit
focus gdBody1.TJ004
characters RM-1002
answer ok "品号与采购单的品号不符"
press F11
check cdsBody1.TJ004 = RM-1002
focus gdBody1.TJ004
characters cancel
press F11
check cdsBody1.TJ004 = RM-1002
)") + CancelAndClose);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(DocumentEntryScenarioTest, F2OnTheDocumentDateTakesTheDayOfTheHostsDateWindow) {
    const ProcessResult r = RunOnDemo("", std::string(R"(click btnEdit
focus edTI014
date 20250420
press F2
check cdsMain.TI014 = 20250420
date cancel
press F2
check cdsMain.TI014 = 20250420
)") + CancelAndClose);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(DocumentEntryScenarioTest, ModifyOnAReturnWithoutLinesLeavesTheSupplierAndProjectOpen) {
    const ProcessResult r =
        RunOnDemo("UPDATE ADMNY SET NY003 = 'Y' WHERE NY002 = 'SYS180';"
                  "UPDATE PURTI SET TI046 = 'P2025001' WHERE TI002 = '20250415001';"
                  "DELETE FROM PURTJ WHERE TJ001 = '3501' AND TJ002 = '20250415001';",
                  std::string(R"(click btnEdit
check frmVorx52.EditState = 1
check edTI004.Enabled = True
check edTI046.Enabled = True
)") + CancelAndClose);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

} // namespace

// The purchase-return form on the demo database with the company's settings and
// the demo return's states changed as another workstation would change them.
#include "peers/db/Database.h"
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

namespace {

using wctest::DemoMachine;
using wctest::ProcessResult;

// One scenario: the SQL is applied to a fresh demo database, then the script drives the form. The
// name only labels failures.
struct FormCase {
    const char* name;
    const char* sql;    // run on the demo database before the form opens
    const char* script; // checks on the opened form
};

// The demo database with `sql` applied, then the form driven by `script`.
ProcessResult RunCase(const FormCase& c) {
    // A new DemoMachine per case keeps one case's SQL out of the next.
    DemoMachine machine;
    EXPECT_EQ(machine.Host({"--headless"}).exitCode, 0); // the demo database is made
    {
        kvpeer::Database db(machine.Dir() / "demo.db");
        db.ExecuteScript(c.sql);
    }
    // Every script gets a trailing close, so the case scripts leave it out.
    return machine.Script(std::string(c.script) + "close\n");
}

// Each call yields one statement ending in ';', so several can be joined into one script.
// Setting("SYS024", "2") gives "UPDATE ADMNY SET NY003 = '2' WHERE NY002 = 'SYS024';".
std::string Setting(const char* name, const char* value) {
    return std::string("UPDATE ADMNY SET NY003 = '") + value + "' WHERE NY002 = '" + name + "';";
}

TEST(ReturnFormScenarioTest, TheCompanysSettingsShowAndHideFields) {
    // These strings must outlive cases, which holds only their c_str() pointers.
    const std::string pricingDual = Setting("SYS024", "2") + Setting("SYS070", "Y");
    const std::string pricingSingle = Setting("SYS024", "1") + Setting("SYS070", "Y");
    const std::string packing = Setting("SYS024", "3") + Setting("SYS048", "Y");
    const std::string transfer =
        Setting("SYS041", "Y") + Setting("SYS060", "Y") + Setting("SYS078", "Y");
    const std::string projects =
        Setting("SYS180", "Y") + "UPDATE PURTI SET TI046 = 'P2025001' WHERE TI002 = '20250415001';";
    const std::string noLineTypes = Setting("SYS175", "N");
    // The SQL of each case is applied alone, so settings not listed keep their demo values.
    const FormCase cases[] = {
        {"pricing unit with two units", pricingDual.c_str(),
         "check cdsBody1TJ047.Visible = False\n"},
        {"pricing unit with one unit", pricingSingle.c_str(),
         "check cdsBody1TJ047.Visible = True\n"},
        {"packing and pieces", packing.c_str(),
         "check cdsBody1TJ024.Visible = True\ncheck edTI031.Visible = True\n"
         "check cdsBody1TJ039.Visible = True\ncheck cdsBody1TJ047.Visible = False\n"},
        {"transfer, sign-off and outsourcing", transfer.c_str(),
         "check btnGOYQ29.Visible = True\ncheck cboTI036.Visible = True\n"
         "check edTI035.Visible = True\ncheck cboTI032.Visible = True\n"
         "check edTI037.Visible = True\n"},
        {"a missing location setting reads as no", "DELETE FROM ADMNY WHERE NY002 = 'SYS093';",
         "check cdsBody1TJ046.Visible = False\n"},
        {"line types off", noLineTypes.c_str(), "check cdsBody1TJC01.Visible = False\n"},
        // The header project opens only while the document has no lines.
        {"projects", projects.c_str(),
         "check edTI046.ReadOnly = False\ncheck edTI046.TabStop = True\n"
         "check cdsBody1TJ029.Visible = False\nclick btnEdit\ncheck frmVorx52.EditState = 1\n"
         "check edTI046.Enabled = False\ncheck edTI004.Enabled = False\nanswer ok \"放弃\"\nclick "
         "btnCancel\n"},
    };
    // Runs every case even after a failure, and each failure names its case.
    for (const FormCase& c : cases) {
        const ProcessResult r = RunCase(c);
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
    }
}

// The demo return 3501/20250415001 with its confirm state, transfer state, nature
// (the document type's) and its first line's confirm state set.
std::string ReturnState(const char* confirm, const char* transfer, const char* nature,
                        const char* lineConfirm) {
    return std::string("UPDATE PURTI SET TI013 = '") + confirm + "', TI036 = '" + transfer +
           "' WHERE TI002 = '20250415001';UPDATE CMSMQ SET MQ003 = '" + nature +
           "' WHERE MQ001 = '3501';UPDATE PURTJ SET TJ020 = '" + lineConfirm +
           "' WHERE TJ002 = '20250415001' AND TJ003 = '0001';" + Setting("SYS041", "Y");
}

TEST(ReturnFormScenarioTest, TheFormsOwnButtonsFollowTheDocumentsState) {
    // Cases differ only in these four values. For example, failedTransfer and transferred differ
    // only in the transfer state, U against Y.
    const std::string failedTransfer = ReturnState("Y", "U", "29", "Y");
    const std::string transferred = ReturnState("Y", "Y", "29", "Y");
    const std::string confirmedLine = ReturnState("Y", "N", "35", "Y");
    const std::string openLine = ReturnState("Y", "N", "35", "N");
    const std::string open = ReturnState("N", "N", "29", "N");
    const std::string openTransferred = ReturnState("N", "Y", "35", "N");
    const FormCase cases[] = {
        {"confirmed, transfer failed", failedTransfer.c_str(),
         "check btnGOYQ29.Enabled = True\ncheck btnGOYQ38.Enabled = False\n"
         "check btnEdit.Enabled = False\ncheck btnDelete.Enabled = False\n"
         "check btnInvalid.Enabled = False\ncheck miEdit.Enabled = False\n"
         "check btnInvEdit.Enabled = True\ncheck btnMoney.Enabled = False\n"},
        {"confirmed and transferred", transferred.c_str(),
         "check btnGOYQ29.Enabled = False\ncheck btnGOYQ38.Enabled = True\n"},
        {"confirmed line of an ordinary return", confirmedLine.c_str(),
         "check btnMoney.Enabled = True\ncheck btnInvEdit.Enabled = True\n"
         "check btnGOYQ29.Enabled = False\ncheck btnGOYQ38.Enabled = False\n"},
        {"unconfirmed line", openLine.c_str(), "check btnMoney.Enabled = False\n"},
        // Only the transfer state locks this one: the confirm state leaves it open.
        {"open return marked transferred", openTransferred.c_str(),
         "check btnEdit.Enabled = False\ncheck btnDelete.Enabled = False\n"
         "check miEdit.Enabled = False\ncheck miDelete.Enabled = False\n"},
        {"open multi-party return", open.c_str(),
         "check btnGOYQ29.Enabled = False\ncheck btnInvEdit.Enabled = False\n"
         "check btnEdit.Enabled = True\n"},
    };
    // The same run-and-report loop as the settings test, over the state cases.
    for (const FormCase& c : cases) {
        const ProcessResult r = RunCase(c);
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
    }
}

} // namespace

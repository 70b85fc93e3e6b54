// The purchase-return data module: datasets and field objects, the defaults of a
// new header and a new line, and the amount, tax and total steps the rules call.
#include "peers/db/Database.h"
#include "purchase_return/tests/Vorx52Fixture.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace vorx;
using namespace vorxtest;
using kv::AnsiString;
using kv::Variant;

namespace {

// The columns a select of the demo database yields.
std::set<std::string> ColumnsOf(const kvpeer::Database& db, const std::string& select) {
    // Wrapping the select with LIMIT 0 yields its column names without reading rows.
    kvpeer::Statement st = db.Prepare("SELECT * FROM (" + select + ") LIMIT 0");
    std::set<std::string> out;
    for (int i = 0; i < st.ColumnCount(); ++i)
        out.insert(st.ColumnName(i));
    return out;
}

std::string SelectText(const kvpeer::Database& db, const char* name) {
    // The stored select text is read for VORX52 and the named entry.
    kvpeer::Statement st =
        db.Prepare("SELECT NS003 FROM ADMNS WHERE NS001 = 'VORX52' AND NS002 = ?");
    st.BindAll(std::string(name));
    EXPECT_TRUE(st.Step()) << name;
    std::string text = st.Text(0);
    // Every "$$" is erased, so the stored text prepares as plain SQL; each search restarts from
    // the start of the shortened text.
    for (auto at = text.find("$$"); at != std::string::npos; at = text.find("$$"))
        text.erase(at, 2);
    return text;
}

// Every stored field object of a dataset names a column of what the server sends:
// one without a column would make the open fail.
TEST(Vorx52Fields, EveryFieldObjectIsAColumnOfTheDemoDatabase) {
    kvtest::ScratchDir dir{"vorx52fields"};
    const kvpeer::Database db = kvpeer::Database::OpenOrCreateDemo(dir / "demo.db");
    kv::Owned<kv::TComponent> owner = kv::New<kv::TComponent>(nullptr);
    auto* dm = kv::NewComponent<TdmVorx52>(*owner);
    const struct {
        kv::TDataSet* dataset;
        std::set<std::string> columns;
    } levels[] = {{dm->cdsMain, ColumnsOf(db, SelectText(db, "M11_SELECT"))},
                  {dm->cdsBody1, ColumnsOf(db, SelectText(db, "D11_SELECT"))},
                  {dm->cdsFoot, ColumnsOf(db, "SELECT * FROM PSMMB")}};
    for (const auto& level : levels) {
        // A select that yields no columns fails here once, instead of once for every field.
        ASSERT_FALSE(level.columns.empty());
        for (int i = 0; i < level.dataset->FieldCount(); ++i) {
            kv::TField* f = level.dataset->Fields()[i];
            // Calculated fields and nested-dataset fields are not columns, so only plain data
            // fields are checked.
            if (f->FieldKind() == kv::fkData && f->DataType() != kv::ftDataSet) {
                EXPECT_TRUE(level.columns.count(f->FieldName()))
                    << level.dataset->Name() << "." << f->FieldName();
            }
        }
    }
    // Lines nest in the header's qryBody field and feet in the line's qryFoot; TJ004C is
    // calculated and was skipped above.
    EXPECT_EQ(dm->cdsBody1->DataSetField(), dm->cdsMainqryBody);
    EXPECT_EQ(dm->cdsFoot->DataSetField(), dm->cdsBody1qryFoot);
    EXPECT_EQ(dm->cdsBody1TJ004C->FieldKind(), kv::fkCalculated);
}

using Vorx52Module = Vorx52Fixture;

TEST_F(Vorx52Module, OpensTheDocumentWithItsLines) {
    // The fixture's first header is 20250415001, with one line of item RM-1001.
    EXPECT_EQ(H("TI002")->AsString(), "20250415001");
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 1);
    EXPECT_EQ(L("TJ004")->AsString(), "RM-1001");
    // The header scroll locks the supplier of a document with lines.
    dm->cdsMain->Next();
    EXPECT_TRUE(Editor("edTI004")->Enabled());
    dm->cdsMain->Prior();
    EXPECT_FALSE(Editor("edTI004")->Enabled());
}

struct NewHeaderCase {
    const char* closing;  // SYS011
    const char* regime;   // SYS026
    const char* projects; // SYS180
    const char *date, *invoiceKind, *factory, *project;
};

// A closing date after today (20250501) gives no date and so no factory; regime 1 gives kind 2 and
// regime 2 gives S; SYS180 Y fills the project with asterisks.
TEST_F(Vorx52Module, NewHeaderDefaults) {
    const NewHeaderCase cases[] = {
        {"20250101", "2", "N", "20250415", "S", "F01", ""},
        {"", "1", "Y", "20250415", "2", "F01", "********************"},
        // today before the closing date: no date, and so no factory
        {"20250501", "2", "", "", "S", "", ""},
    };
    for (const NewHeaderCase& c : cases) {
        SCOPED_TRACE(std::string(c.closing) + "/" + c.regime + "/" + c.projects);
        form->Brokers->SetSysParam("SYS011", c.closing);
        form->Brokers->SetSysParam("SYS026", c.regime);
        form->Brokers->SetSysParam("SYS180", c.projects);
        AddDocument();
        EXPECT_EQ(H("TI014")->AsString(), c.date);
        EXPECT_EQ(H("TI003")->AsString(), c.date);
        EXPECT_EQ(H("TI008")->AsString(), c.invoiceKind);
        EXPECT_EQ(H("TI005")->AsString(), c.factory);
        EXPECT_EQ(H("TI046")->AsString(), c.project);
        EXPECT_EQ(H("TI006")->AsString(), "RMB");
        EXPECT_DOUBLE_EQ(H("TI007")->AsFloat(), 1.0);
        EXPECT_DOUBLE_EQ(H("TI027")->AsFloat(), 0.0);
        for (const char* flag : {"TI013", "TI020", "TI024", "TI036", "TI040"})
            EXPECT_EQ(H(flag)->AsString(), "N") << flag;
        EXPECT_EQ(H("TI019")->AsString(), "1");
        // Cancelling between cases lets the next AddDocument start from a clean header.
        form->Cancel(false);
    }
}

struct NewLineCase {
    const char* taxType;  // TI009
    const char* projects; // SYS180
    double lineRate;      // TJ041
    bool projectCopied;
};

// Tax types 2 and empty copy the header rate 0.13; 3, 4 and 9 give 0; the project is copied and
// locked unless SYS180 is N.
TEST_F(Vorx52Module, NewLineDefaults) {
    const NewLineCase cases[] = {
        {"2", "Y", 0.13, true}, {"", "", 0.13, true}, {"3", "N", 0, false},
        {"4", "Y", 0, true},    {"9", "", 0, true},
    };
    for (const NewLineCase& c : cases) {
        SCOPED_TRACE(std::string(c.taxType) + "/" + c.projects);
        form->Brokers->SetSysParam("SYS180", c.projects);
        dm->cdsMain->First();
        // Modify puts the first header in edit mode so its fields can be written.
        ASSERT_TRUE(form->Modify());
        H("TI046")->SetAsString("P2025001");
        dm->cdsMain->FieldByName("TI009")->SetAsString(c.taxType);
        H("TI027")->SetAsFloat(0.13);
        dm->cdsBody1->Append();
        EXPECT_DOUBLE_EQ(L("TJ041")->AsFloat(), c.lineRate);
        EXPECT_EQ(L("TJ029")->AsString(), c.projectCopied ? "P2025001" : "");
        EXPECT_EQ(L("TJ029")->ReadOnly(), c.projectCopied);
        EXPECT_EQ(L("TJ012")->AsString(), NoLot);
        EXPECT_EQ(L("TJC01")->AsString(), "2");
        EXPECT_EQ(L("TJ035")->AsString(), "1");
        for (const char* flag : {"TJ020", "TJ021", "TJ028", "TJ056"})
            EXPECT_EQ(L(flag)->AsString(), "N") << flag;
        // The line is cancelled before the header so that each case starts from the stored
        // document.
        dm->cdsBody1->Cancel();
        form->Cancel(false);
    }
}

// The amount and tax steps the line rules call, and the header totals they end in.
TEST_F(Vorx52Module, LineAmountTaxAndHeaderTotals) {
    ASSERT_TRUE(form->Modify());
    // With handlers on, writing the amount runs its rule, which the LastAmount check relies on.
    form->HandlersOn = true;
    dm->cdsBody1->Edit();
    L("TJ008")->SetAsFloat(2.5);
    L("TJ048")->SetAsFloat(40);
    dm->ComputeLineAmount();
    // The line amount is 2.5 × 40 = 100; tax added at 13 % gives tax 13, and the local amounts
    // equal these at rate 1.
    EXPECT_DOUBLE_EQ(L("TJ010")->AsFloat(), 100);
    // The amount rule the write ran took LastAmount back to 0.
    EXPECT_DOUBLE_EQ(dm->LastAmount, 0);
    EXPECT_DOUBLE_EQ(L("TJ030")->AsFloat(), 100);
    EXPECT_DOUBLE_EQ(L("TJ031")->AsFloat(), 13);
    EXPECT_DOUBLE_EQ(L("TJ032")->AsFloat(), 100);
    EXPECT_DOUBLE_EQ(L("TJ033")->AsFloat(), 13);
    // tax included: the tax is inside the amount
    H("TI009")->SetAsString("1");
    dm->cdsBody1->Edit();
    dm->ComputeLineTax();
    // With tax included the 100 is split so that net and tax still add to 100, leaving a tax below
    // 13.
    EXPECT_NEAR(L("TJ030")->AsFloat() + L("TJ031")->AsFloat(), 100, 1e-9);
    EXPECT_LT(L("TJ031")->AsFloat(), 13);
    dm->cdsBody1->Post();
    // The header totals are read after Post so that they include the posted line.
    dm->UpdateHeadTotals();
    EXPECT_DOUBLE_EQ(H("TI011")->AsFloat(), L("TJ030")->AsFloat());
    EXPECT_DOUBLE_EQ(H("TI015")->AsFloat(), L("TJ031")->AsFloat());
    EXPECT_DOUBLE_EQ(H("TI011C")->AsFloat(), 100);
    EXPECT_DOUBLE_EQ(H("TI022")->AsFloat(), 10);
}

// A rate that does not convert leaves the line's tax fields and is logged.
TEST_F(Vorx52Module, FailedTaxSplitKeepsTheTaxFields) {
    ASSERT_TRUE(form->Modify());
    dm->cdsBody1->Edit();
    // The rate is emptied without running its rule, so the conversion fails inside ComputeLineTax.
    SetFieldValueNoValidate(H("TI007"), "", false);
    dm->ComputeLineTax();
    // The line keeps its tax of 13 and its amount of 100.
    EXPECT_DOUBLE_EQ(L("TJ031")->AsFloat(), 13);
    EXPECT_DOUBLE_EQ(L("TJ030")->AsFloat(), 100);
}

TEST_F(Vorx52Module, PackingStatesFollowTheReturnType) {
    ASSERT_TRUE(form->Modify());
    dm->cdsBody1->Edit();
    const struct {
        const char *returnType, *packingUnit;
        bool packingLocked, quantityLocked;
        double quantity; // a price allowance carries none
    } cases[] = {
        {"1", "", true, false, 10}, {"1", "BOX", false, false, 10}, {"2", "BOX", true, true, 0}};
    for (const auto& c : cases) {
        L("TJ035")->SetAsString(c.returnType);
        SetFieldValue(L("TJ034"), c.packingUnit, false);
        SetFieldValue(L("TJ009"), "10", false); // the return-type rule may have locked it
        dm->ApplyPackingStates(true);
        EXPECT_EQ(L("TJ024")->ReadOnly(), c.packingLocked) << c.returnType << c.packingUnit;
        EXPECT_EQ(L("TJ009")->ReadOnly(), c.quantityLocked) << c.returnType << c.packingUnit;
        EXPECT_DOUBLE_EQ(L("TJ009")->AsFloat(), c.quantity);
        // The quantity is unlocked so the next case can write 10 again.
        L("TJ009")->SetReadOnly(false);
    }
    // 1.5 + 2.25 + 0 = 3.75; a zero quantity adds nothing.
    EXPECT_DOUBLE_EQ(dm->SumQty({1.5, 2.25, 0}), 3.75);
    // Under the fixture's data, converting 2 from BOX to PCS returns 2.
    EXPECT_DOUBLE_EQ(dm->ConvertLineQty("BOX", "PCS", 2), 2);
}

} // namespace

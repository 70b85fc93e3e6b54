/*
 * Tests how the broker binds the host's sub-objects and reads its program record, the company's
 * system settings, server data values, the product id and messages. InitServices binds Validator,
 * F2Window and Counter from the manager as ServiceMask allows, keeping objects that are already
 * bound. It then looks up the program record in ADMMB with code 06 to fill the title, print
 * program, transaction override, flow form fields, ServerFlag and EmptyBodyCheck. LoadSysParams
 * reads the company's settings into SysParams, which GetSysParam searches without regard to case
 * and SetSysParam edits.
 */
#include "services/tests/BrokerFixture.h"

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Dialogs.h"
#include "testing/VariantArrays.h"

#include <climits>

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using kv::VarArrayOf;
using kv::Variant;

namespace {

// A program record of the host's program table with `n` columns.
Variant ProgramRecord(int n, const AnsiString& emptyBodyCheck = "W") {
    // Column 8 is always written, so callers pass nine or ten. Columns past ten stay unassigned.
    Variant row = kv::VarArrayCreate({0, n - 1});
    const char* columns[] = {"Returns", "PRN52", "TxnCls", "TxnPrg", "unused",
                             "FLOW",    "FF01",  "Y",      "",       "Returns (EN)"};
    for (int i = 0; i < n && i < 10; ++i)
        row.Item(i) = AnsiString(columns[i]);
    row.Item(8) = emptyBodyCheck;
    return row;
}

// --- Binding and the program record -------------------------------------------------------

TEST_F(BrokerTest, InitServicesBindsTheSubObjectsAndReadsTheProgramRecord) {
    // Keyed by the program id and DEMO. Nine columns fill every field but the English title.
    host.OnCheckValue("ADMMB", "06", VarArrayOf({"VORX52", "DEMO"}), ProgramRecord(9));
    ASSERT_TRUE(broker->InitServices());

    EXPECT_EQ(broker->Validator, host.Validator());
    EXPECT_EQ(broker->F2Window, host.F2Window());
    EXPECT_EQ(broker->Counter, host.Counter());
    EXPECT_EQ(broker->ProgramTitle, "Returns");
    EXPECT_EQ(broker->PrintProgramID, "PRN52");
    EXPECT_EQ(broker->TxnClassName, "TxnCls");
    EXPECT_EQ(broker->TxnProgramID, "TxnPrg");
    EXPECT_EQ(broker->FlowFormList, "FLOW");
    EXPECT_EQ(broker->FlowFormID, "FF01");
    // Column 7 "Y" sets ServerFlag, and column 8 "W" gives EmptyBodyCheck 1.
    EXPECT_TRUE(broker->ServerFlag);
    EXPECT_EQ(broker->EmptyBodyCheck, 1);
    const auto& lookup = host.LastCall("CheckValue");
    EXPECT_EQ(lookup.args[2], Variant("DEMO"));

    AnsiString s;
    broker->GetTxnOverride(s);
    // GetTxnOverride joins the class and the program with a semicolon.
    EXPECT_EQ(s, "TxnCls;TxnPrg");
    broker->GetPrintProgramID(s);
    EXPECT_EQ(s, "PRN52");
}

TEST_F(BrokerTest, TheEmptyBodyCheckAndTheTitleFollowTheRecord) {
    struct Case {
        int columns;
        AnsiString check, uiCodePage;
        int expectedCheck;
        AnsiString expectedTitle;
    };
    // Check letters map W to 1, E to 2 and Z to 3, while lowercase w or empty give 0. The title
    // comes from column 9 only with ten columns and code page 437; otherwise column 0 is used.
    const Case cases[] = {
        {9, "E", "936", 2, "Returns"},       {9, "Z", "936", 3, "Returns"},
        {9, "w", "936", 0, "Returns"},       {9, "", "437", 0, "Returns"},
        {10, "W", "437", 1, "Returns (EN)"}, {10, "W", "950", 1, "Returns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check + " " + c.uiCodePage + " " + std::to_string(c.columns));
        kvtest::ScriptedHost h;
        h.OnCheckValue("ADMMB", "06", Variant(), ProgramRecord(c.columns, c.check));
        form->UICodePage = c.uiCodePage;
        broker->Manager = h.Manager();
        // A fresh host per case. Validator is cleared so that InitServices binds again, since
        // bound objects are kept.
        broker->Validator = Variant();
        ASSERT_TRUE(broker->InitServices());
        EXPECT_EQ(broker->EmptyBodyCheck, c.expectedCheck);
        EXPECT_EQ(broker->ProgramTitle, c.expectedTitle);
    }
}

TEST_F(BrokerTest, TheServiceMaskChoosesWhatIsBoundAndBoundObjectsAreKept) {
    // With mask 2|8 the F2 window is not bound. The counter already assigned is kept, and
    // Com_Counter is never called.
    broker->ServiceMask = 2 | 8;
    const Variant ownCounter = kvtest::ScriptedHost().Counter();
    broker->Counter = ownCounter;
    ASSERT_TRUE(broker->InitServices());
    EXPECT_EQ(broker->Validator, host.Validator());
    EXPECT_TRUE(kv::VarIsEmpty(broker->F2Window));
    EXPECT_EQ(broker->Counter, ownCounter);
    EXPECT_EQ(host.CallCount("Com_F2Window"), 0);
    EXPECT_EQ(host.CallCount("Com_Counter"), 0);
}

TEST_F(BrokerTest, AFailingProgramLookupLeavesTheTitleEmptyAndKeepsTheRest) {
    broker->ProgramTitle = "old";
    broker->PrintProgramID = "PRN";
    ASSERT_TRUE(broker->InitServices()); // nothing scripted: the lookup answers false
    // Only the title is cleared. Fields such as PrintProgramID keep their old values.
    EXPECT_EQ(broker->ProgramTitle, "");
    EXPECT_EQ(broker->PrintProgramID, "PRN");
}

TEST_F(BrokerTest, InitServicesFailsWithoutAHostAndWhenBindingRaises) {
    broker->Manager = Variant("not a host");
    EXPECT_FALSE(broker->InitServices());

    broker->Manager = host.Manager();
    host.Fail(kvtest::ScriptedHost::ManagerName, "Com_F2Window");
    const int beeps = kv::BeepCount();
    // A failing Com_F2Window fails the call with three beeps, but the validator bound before it
    // stays.
    EXPECT_FALSE(broker->InitServices());
    EXPECT_EQ(kv::BeepCount() - beeps, 3);
    EXPECT_EQ(broker->Validator, host.Validator()); // bound before the failure
}

TEST_F(BrokerTest, AShortProgramRecordFailsInitServices) {
    // Two columns are too short for the record.
    host.OnCheckValue("ADMMB", "06", Variant(), VarArrayOf({"Title", "PRN"}));
    EXPECT_FALSE(broker->InitServices());
}

TEST_F(BrokerTest, ProgramRecordsEndingAtTheLargestBoundAreReadWithoutOverflow) {
    // The records end at index INT_MAX. Ten columns still give title, print program and check E as
    // 2.
    host.OnCheckValue("ADMMB", "06", Variant(), kvtest::AtTheTop(VarArrayOf({"Title", "PRN"})));
    EXPECT_FALSE(broker->InitServices()); // too short, and no index past INT_MAX is formed
    host.OnCheckValue(
        "ADMMB", "06", Variant(),
        kvtest::AtTheTop(VarArrayOf({"Title", "PRN", "", "", "", "", "", "Y", "E", "English"})));
    ASSERT_TRUE(broker->InitServices());
    EXPECT_EQ(broker->ProgramTitle, "Title");
    EXPECT_EQ(broker->PrintProgramID, "PRN");
    EXPECT_EQ(broker->EmptyBodyCheck, 2);
}

// --- System settings ----------------------------------------------------------------------

TEST_F(BrokerTest, SystemSettingsAreReadByKeyWithoutRegardToCase) {
    // Keys stored in mixed case are found by any case below. An unknown key gives empty.
    host.SetSysInfo("C01", {{"SYS001", "2"}, {"sys002", "/"}, {"KRV002", "Demo Co"}});
    Bind();
    ASSERT_TRUE(broker->LoadSysParams());
    EXPECT_EQ(host.LastCall("GetSysInfo").args, std::vector<Variant>{Variant("C01")});

    AnsiString value;
    broker->GetSysParam("sys001", value);
    EXPECT_EQ(value, "2");
    broker->GetSysParam("SYS002", value);
    EXPECT_EQ(value, "/");
    broker->GetSysParam("Krv002", value);
    EXPECT_EQ(value, "Demo Co");
    broker->GetSysParam("SYS999", value);
    EXPECT_EQ(value, "");

    value = "kept";
    // An empty key leaves the output untouched.
    broker->GetSysParam("", value);
    EXPECT_EQ(value, "kept");
}

TEST_F(BrokerTest, SettingASystemSettingReplacesOrRemovesIt) {
    // Setting the same key again in another case replaces it, and an empty key is ignored. An
    // empty value then removes the entry.
    broker->SetSysParam("SYS068", "2");
    broker->SetSysParam("sys068", "3");
    broker->SetSysParam("", "ignored");
    AnsiString value;
    broker->GetSysParam("SYS068", value);
    EXPECT_EQ(value, "3");
    EXPECT_EQ(broker->SysParams->Count(), 1);

    broker->SetSysParam("SYS068", "");
    broker->GetSysParam("SYS068", value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(broker->SysParams->Count(), 0);
}

TEST_F(BrokerTest, SystemSettingsEndingAtTheLargestBoundAreRead) {
    // A 2-by-2 array whose second dimension spans INT_MAX-1..INT_MAX. Row 0 holds each column's
    // key and row 1 its value.
    Variant info = kv::VarArrayCreate({0, 1, INT_MAX - 1, INT_MAX});
    info.Item(0, INT_MAX - 1) = "SYS001";
    info.Item(1, INT_MAX - 1) = "3";
    info.Item(0, INT_MAX) = "SYS002";
    info.Item(1, INT_MAX) = "-";
    host.SetSysInfoArray("C01", info);
    Bind();
    ASSERT_TRUE(broker->LoadSysParams());
    AnsiString value;
    broker->GetSysParam("SYS001", value);
    EXPECT_EQ(value, "3");
    broker->GetSysParam("SYS002", value);
    EXPECT_EQ(value, "-");
}

TEST_F(BrokerTest, LoadSysParamsFailsWithoutCounterOrSettings) {
    EXPECT_FALSE(broker->LoadSysParams()); // not bound
    Bind();
    // Fails with no settings scripted for the company, and also with an empty set.
    EXPECT_FALSE(broker->LoadSysParams()); // nothing for the company
    host.SetSysInfo("C01", {});
    EXPECT_FALSE(broker->LoadSysParams());
}

// --- Server data, product id --------------------------------------------------------------

TEST_F(BrokerTest, MaxRecordIsANumberOfAtMostForty) {
    // A missing, non-numeric or empty MAX_RECORD gives 0. Numbers above 40 are clamped, so "100"
    // gives 40.
    const std::pair<const char*, int> cases[] = {{nullptr, 0}, {"abc", 0}, {"", 0},    {"12", 12},
                                                 {"40", 40},   {"41", 40}, {"100", 40}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text ? text : "(missing)");
        broker->ServerData->Clear();
        if (text)
            broker->ServerData->Add(AnsiString("MAX_RECORD=") + text);
        EXPECT_EQ(broker->GetMaxRecord(), expected);
    }
}

TEST_F(BrokerTest, ProductIDComesFromTheHostAndRaisesWhenItCannotAnswer) {
    host.SetProductID(5);
    EXPECT_EQ(broker->GetProductID(), 5);
    host.Fail(kvtest::ScriptedHost::ManagerName, "ProductID");
    // ProductID raises EOleError both when the host member fails and when there is no manager.
    EXPECT_THROW(broker->GetProductID(), kv::EOleError);
    broker->Manager = Variant();
    EXPECT_THROW(broker->GetProductID(), kv::EOleError);
}

// --- Messages -----------------------------------------------------------------------------

TEST_F(BrokerTest, GetMessageAsksTheHostByKindAndCode) {
    host.SetMessage("E", "000032", "Error %s");
    AnsiString text;
    broker->GetMessage("E", "000032", text);
    EXPECT_EQ(text, "Error %s");
    broker->Manager = kv::Null();
    // GetMessage returns the host text as is, with %s left unfilled. A null manager gives empty
    // text.
    broker->GetMessage("E", "000032", text);
    EXPECT_EQ(text, "");
}

} // namespace

/*
 * Tests the single-header document module through a fixture over TdmSingle: carrying chosen fields
 * into the next new header, filling a new header from host parameters, storing and quoting key
 * values, numbering the last key automatically, sorting on title clicks, asking the server before
 * a second header level changes, logging a refused save, the selection column and export decimals.
 * The tests set the form's EditState and drive cdsMain directly, then check the module's public
 * state. Fake server, dialog, host and provider objects answer the module's outside calls.
 */
#include "testing/product/DocumentFixture.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using ::testing::HasSubstr;

namespace {

class SingleModuleTest : public DocumentFixture<TdmSingle> {
protected:
    // A new header 3501/`no` with these values, saved in the add state.
    bool SaveNew(const char* no, const char* supplier, const char* date) {
        // 2 is the add state; carried values are taken only from saves made in it.
        form->EditState = 2;
        dm->cdsMain->Append();
        H("TI001")->SetAsString("3501");
        H("TI002")->SetAsString(no);
        H("TI004")->SetAsString(supplier);
        // A null date leaves TI003 empty, so the carried value for TI003 is null.
        if (date)
            H("TI003")->SetAsString(date);
        else
            H("TI003")->Clear();
        // False means the save was refused.
        return dm->SaveDataSet(dm->cdsMain);
    }
};

TEST_F(SingleModuleTest, CarriedFieldsComeBackTrimmedInTheNextNewHeader) {
    // The list is split on commas and each name trimmed; every name starts with a value of one
    // space.
    dm->SetCarryOverFields(" TI004 , TI003 ");
    EXPECT_EQ(dm->CarryOverValues->Text(), "TI004= \r\nTI003= \r\n");
    // An empty list leaves the two names in place, so Count stays 2.
    dm->SetCarryOverFields("");
    EXPECT_EQ(dm->CarryOverValues->Count(), 2);

    ASSERT_TRUE(SaveNew("N1", " S009 ", nullptr));
    // The stored value is the field text plus one space: " S009 " becomes " S009  ". The next
    // Append trims it to "S009".
    EXPECT_EQ(dm->CarryOverValues->Values("TI004"), " S009  ");
    EXPECT_EQ(dm->CarryOverValues->Values("TI003"), " ");
    dm->cdsMain->Append();
    EXPECT_EQ(H("TI004")->AsString(), "S009");
    EXPECT_EQ(H("TI003")->AsString(), "");
    dm->cdsMain->Cancel();

    // A null carried value keeps its line.
    ASSERT_TRUE(SaveNew("N2", "S010", nullptr));
    // TI003 keeps index 1 even though its saved value was null.
    EXPECT_EQ(dm->CarryOverValues->IndexOfName("TI003"), 1);
    // Clearing sets every value back to one space but keeps the names.
    dm->ClearCarryOverValues();
    EXPECT_EQ(dm->CarryOverValues->Text(), "TI004= \r\nTI003= \r\n");

    // Nothing is carried from a save outside the add state.
    form->EditState = 1;
    // With EditState 1 the save succeeds, but TI004's carried value stays one space.
    dm->cdsMain->Edit();
    H("TI004")->SetAsString("S011");
    ASSERT_TRUE(dm->SaveDataSet(dm->cdsMain));
    EXPECT_EQ(dm->CarryOverValues->Values("TI004"), " ");
}

TEST_F(SingleModuleTest, TheHostsOpenParametersFillANewHeaderButNotItsAuditFields) {
    // The array has two rows and four columns: row 0 holds field names and row 1 their values.
    Variant params = kv::VarArrayCreate({0, 1, 0, 3});
    const char* names[] = {"TI004", "NOPE", "CREATOR", "FLAG"};
    const Variant values[] = {Variant("S777"), Variant("x"), Variant("HACK"), Variant(5)};
    for (int j = 0; j < 4; ++j) {
        kv::VarArrayPut(params, Variant(names[j]), 0, j);
        kv::VarArrayPut(params, values[j], 1, j);
    }
    dm->OpenParams = params;
    // The unknown name NOPE is skipped without raising. CREATOR keeps "DS" and FLAG shows -1, so
    // audit fields ignore the passed values.
    ASSERT_NO_THROW(dm->cdsMain->Append());
    EXPECT_EQ(H("TI004")->AsString(), "S777");
    EXPECT_EQ(H("CREATOR")->AsString(), "DS");
    EXPECT_EQ(H("FLAG")->AsString(), "-1");
}

TEST_F(SingleModuleTest, KeyValuesAreStoredForAtMostTenKeyFields) {
    dm->StoreKeyValues();
    EXPECT_EQ(dm->KeyValues[0], Variant("3501"));
    EXPECT_EQ(dm->KeyValues[1], Variant("20250415001"));
    // Eleven names are accepted here, but storing their values raises because at most ten are
    // kept.
    dm->SetKeyFields("TI001,TI002,TI003,TI004,TI010,CREATOR,FLAG,TI001,TI002,TI003,TI004");
    EXPECT_EQ(dm->KeyCount, 11);
    EXPECT_THROW(dm->StoreKeyValues(), kv::Exception);
}

TEST_F(SingleModuleTest, TheKeyConditionQuotesAllButNumbersAndUsesTheServersNumber) {
    AnsiString where;
    EXPECT_TRUE(dm->GetKeyWhere(where));
    EXPECT_EQ(where, "PURTI.TI001 = '3501' and PURTI.TI002 = '20250415001'");

    dm->cdsMain->Edit();
    // In edit state no condition is built, and the output is emptied.
    EXPECT_FALSE(dm->GetKeyWhere(where));
    EXPECT_EQ(where, "");
    H("TI004")->SetAsString("O'B");
    H("TI010")->SetAsFloat(2.5);
    dm->cdsMain->Post();

    // With no main table the field names get no table prefix. O'B has its quote doubled to 'O''B',
    // and the float 2.5 is written unquoted.
    dm->MainTable = "";
    dm->SetKeyFields("TI004,TI010");
    EXPECT_TRUE(dm->GetKeyWhere(where));
    EXPECT_EQ(where, "TI004 = 'O''B' and TI010 = 2.5");

    // Right after adding, the numbered key is the number the server gave.
    dm->MainTable = "PURTI";
    dm->SetKeyFields("TI001,TI002");
    // With auto-numbering in the add state, the last key takes form->ServerDocNo, not the value in
    // the record.
    dm->SetAutoNumber(true);
    form->EditState = 2;
    form->ServerDocNo = "20250415009";
    EXPECT_TRUE(dm->GetKeyWhere(where));
    EXPECT_EQ(where, "PURTI.TI001 = '3501' and PURTI.TI002 = '20250415009'");
}

TEST_F(SingleModuleTest, TheLastKeyIsNumberedAutomaticallyAndNotRequired) {
    H("TI002")->SetRequired(true);
    // Auto-numbering picks the last key field and clears its Required flag.
    dm->SetAutoNumber(true);
    EXPECT_EQ(dm->AutoNumberField, "TI002");
    EXPECT_FALSE(H("TI002")->Required());
    AnsiString name;
    dm->GetAutoNumberField(name);
    EXPECT_EQ(name, "TI002");
    dm->SetKeyFields("TI001,TI003"); // an auto-numbered field already set stays
    EXPECT_EQ(dm->AutoNumberField, "TI002");
    // A new record switches the numbering off and keeps the field.
    dm->cdsMain->Append();
    EXPECT_FALSE(dm->AutoNumber);
    EXPECT_EQ(dm->AutoNumberField, "TI002");
    dm->cdsMain->Cancel();
    // Re-enabled, numbering picks the new last key, TI003. Switching it off empties the name.
    dm->SetAutoNumber(true);
    EXPECT_EQ(dm->AutoNumberField, "TI003");
    dm->SetAutoNumber(false);
    EXPECT_EQ(dm->AutoNumberField, "");
}

TEST_F(SingleModuleTest, TitleClicksSortAscendingDescendingAscendingAndClearBack) {
    dm->DefaultIndexFieldNames = "TI001";
    auto firstNo = [this] {
        dm->cdsMain->First();
        return H("TI002")->AsString();
    };
    // The first click sorts ascending, the second sorts descending through the index named TI002,
    // and the third returns to ascending through IndexFieldNames.
    dm->SortMainByField("TI002");
    EXPECT_EQ(dm->SortField, H("TI002"));
    EXPECT_EQ(firstNo(), "20250415001");
    dm->SortMainByField("TI002");
    EXPECT_EQ(dm->cdsMain->IndexName(), "TI002");
    EXPECT_EQ(firstNo(), "20250415002");
    dm->SortMainByField("TI002");
    EXPECT_EQ(dm->cdsMain->IndexFieldNames(), "TI002");
    EXPECT_EQ(firstNo(), "20250415001");

    // Columns that cannot be sorted, and sorting outside browsing, change nothing.
    dm->SortMainByField("LINES");
    form->EditState = 1;
    dm->SortMainByField("TI004");
    form->EditState = 0;
    form->TitleSort = false;
    dm->SortMainByField("TI004");
    EXPECT_EQ(dm->SortField, H("TI002"));
    form->TitleSort = true;

    // An empty name clears SortField and restores DefaultIndexFieldNames.
    dm->SortMainByField("");
    EXPECT_EQ(dm->SortField, nullptr);
    EXPECT_EQ(dm->cdsMain->IndexFieldNames(), "TI001");
}

TEST_F(SingleModuleTest, ASecondHeaderLevelRefusedByTheServerStopsTheChange) {
    auto server = FakeServer::Create();
    dm->AppServer = AsVariant(server);
    // The second level is a nested dataset over the LINES field.
    auto* level = kv::NewComponent<kv::TClientDataSet>(*dm);
    level->SetName("cdsLevel2");
    level->SetDataSetField(static_cast<kv::TDataSetField*>(H("LINES")));
    level->Open();
    // No second level configured: nothing to ask.
    server->Fail("GetBaseLimitedRecs", "not asked");
    EXPECT_TRUE(dm->CanChangeDocument());

    broker->ServerData->SetText("H11_KEY=TJ001,TJ002,TJ003\r\nH11_TABLE=PURTJ\r\n");
    host.SetMessage("E", "200570", "all refused").SetMessage("E", "200571", "refused:%s");
    // A first element of 0 shows message 200570 and refuses the change. A first element of 1 fills
    // 200571's %s with the refused keys, and 2 allows the change.
    server->Answer("GetBaseLimitedRecs", VarArrayOf({0}));
    dialogs.Answer(kv::mrOk, "all refused");
    EXPECT_FALSE(dm->CanChangeDocument());

    server->Answer("GetBaseLimitedRecs", VarArrayOf({1, VarArrayOf({"3501-20250415001-0001"})}));
    dialogs.Answer(kv::mrOk, "refused:\r\n\r\n3501-20250415001-0003");
    EXPECT_FALSE(dm->CanChangeDocument());

    server->Answer("GetBaseLimitedRecs", VarArrayOf({2}));
    EXPECT_TRUE(dm->CanChangeDocument());
}

TEST_F(SingleModuleTest, ARefusedHeaderIsShownAndLogged) {
    // The provider refuses every row, so SaveDataSet returns false and the dialog shows the
    // provider's text.
    provider.FailRow([](const kv::TResolveRow&) { return true; }, "changed by another user");
    dialogs.Answer(kv::mrOk, "changed by another user");
    form->EditState = 1;
    dm->cdsMain->Edit();
    H("TI004")->SetAsString("S002");
    EXPECT_FALSE(dm->SaveDataSet(dm->cdsMain));
    // Both the Context and PreviousError entries start with the module name and the KV_T text.
    const std::string log = AlertLog("VORX52");
    EXPECT_THAT(log, HasSubstr(std::string("Single") + KV_T("保存失败") + "Context :"));
    EXPECT_THAT(log, HasSubstr(std::string("Single") + KV_T("保存失败") + "PreviousError :"));
}

TEST_F(SingleModuleTest, DeclaredHeaderFieldsGetTheSelectionColumnFirst) {
    kv::TClientDataSet* head = dm->cdsMain;
    head->Close();
    // The header fields are declared before opening, so the module must insert the selection
    // column among them.
    for (const char* name : {"TI001", "TI002"}) {
        auto* f = kv::NewComponent<kv::TStringField>(*head);
        f->SetFieldName(name);
        f->SetSize(11);
        f->SetDataSet(head);
    }
    dm->SetMultiSelectVisible(true);
    head->Open();
    ASSERT_NE(dm->MultiSelectedField, nullptr);
    EXPECT_EQ(head->Fields()[0], dm->MultiSelectedField);
    EXPECT_EQ(dm->MultiSelectedField->DisplayLabel(), KV_T("选定"));
    EXPECT_TRUE(dm->MultiSelectedField->Visible());
    EXPECT_EQ(dm->MultiSelectedField->DisplayText(), "N");
    dm->SetMultiSelectVisible(false);
    EXPECT_FALSE(dm->MultiSelectedField->Visible());
    // Reopened, the column is not made twice.
    head->Close();
    head->Open();
    // Three fields are two declared and one selection column.
    EXPECT_EQ(head->FieldCount(), 3);
}

TEST_F(SingleModuleTest, ExportDecimalsComeFromTheFirstGroupHoldingTheName) {
    // Groups are searched in the order they were set. The name TI010 is found in "TI010X", so the
    // first group wins with 3. TJ009 is in no group, so the default 7 is returned.
    dm->SetFixedDecimalFields(3, "cdsMain:TI010X");
    dm->SetFixedDecimalFields(5, "cdsMain:TI010");
    EXPECT_EQ(dm->GetExportDecimals("TI010", 7), 3); // a longer name holds it too
    EXPECT_EQ(dm->GetExportDecimals("TJ009", 7), 7);
}

} // namespace

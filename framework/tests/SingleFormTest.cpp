/*
 * Tests the single-header document form and its query dialog. TdmSingleTest replaces the server
 * connection with a fake application server and fixed server data. TfrmSingleTest wraps each typed
 * query condition in parentheses and counts the calls, so a test can tell which path a condition
 * took. TRefusingProvider throws for conditions that name bad, which drives the refusal paths.
 * SingleFormTest builds the form by hand in a fixed order: module and providers, a second edit
 * page, system parameters, the data connection, opening the main dataset, AfterInit, the user and
 * program ids, then one AfterScroll. Dialogs the code will show are answered ahead of time.
 */
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "framework/QBEForm.h"
#include "framework/SingleCF.h"
#include "framework/tests/FrameFixture.h"
#include "testing/FakeServer.h"
#include "testing/product/DocumentFixture.h"

#include "platform/rtl/DateUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

// A header module whose connection is a fake application server.
class TdmSingleTest : public TdmSingle {
    KV_CLASS(TdmSingleTest, TdmSingle)
public:
    using TdmSingle::TdmSingle;
    // Returning true accepts the connection. The server data gives the main table, its key fields
    // and the POWER_DATA text the rights are built from.
    bool ConnectServer() override {
        // The variant the fixture stored becomes the module's application server.
        AppServer = Server;
        Broker->ServerData->SetText("M11_TABLE=PURTI\r\nM11_KEY=TI001,TI002\r\n"
                                    "POWER_DATA=Y,N,YYYYYYYYYYYY,YYYYYYYYYYYY,YYYYYYYYYYYY\r\n");
        return true;
    }
    Variant Server;
};
KV_IMPLEMENT_CLASS(TdmSingleTest);

// The header form; its condition transform marks what passed through it.
class TfrmSingleTest : public TfrmSingle {
    KV_CLASS(TfrmSingleTest, TfrmSingle)
public:
    using TfrmSingle::TfrmSingle;
    int Transforms = 0;
    // Typed conditions pass through here, while saved plans and locate texts do not, so Transforms
    // and the parentheses show which path a condition took.
    void TransformCondition(const AnsiString& Where, AnsiString& Result) override {
        ++Transforms;
        Result = "(" + Where + ")";
    }
};
KV_IMPLEMENT_CLASS(TfrmSingleTest);

// Refuses any selection whose condition names the column "bad".
class TRefusingProvider : public kvtest::TMemoryProvider {
public:
    using TMemoryProvider::TMemoryProvider;

protected:
    std::unique_ptr<kv::TRowCursor> OpenRows(const kv::TRowQuery& Query) override {
        // A plain substring match on the whole condition text.
        if (Query.Where.find("bad") != AnsiString::npos)
            throw kv::Exception("no such column: bad");
        return TMemoryProvider::OpenRows(Query);
    }
};

kv::TFieldDescs PlanFields() {
    return {Desc("NCONDITION", kv::ftString, 20, true), Desc("CREATOR", kv::ftString, 10, true),
            Desc("PROGRAMME", kv::ftString, 10, true), Desc("VCONDITION", kv::ftMemo),
            Desc("ActivePage", kv::ftInteger)};
}

// A plan of the advanced header page: 100 rows, a condition, descending numbers.
kv::TPacketRows PlanRows() {
    const AnsiString content = AnsiString("100") + '\x07' + "PURTI.TI004 = 'S002'" + '\x03' + "No" +
                               '\t' + "PURTI.TI002" + '\x08' + "1" + '\x09' + '\x03' + "0" + '\x03';
    // The last column, 1, fills the ActivePage field of PlanFields.
    return {Row(
        {Variant("S002 only"), Variant("SA"), Variant("VORX52"), Variant(content), Variant(1)})};
}

// A header form with two edit pages (TI001 and TI003 on the first, TI004 on the
// second) before the user-field page and the browse page, connected and started
// as the host's Init does.
class SingleFormTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        for (const char* code : {"000001", "000008", "000033"}) {
            // Each message text is its kind and code, so expected dialogs can be matched by texts
            // like E/000008.
            standAloneHost.SetMessage("E", code, AnsiString("E/") + code);
            standAloneHost.SetMessage("W", code, AnsiString("W/") + code);
        }
        // SYS151 is the row limit of 300 that the query path later sends to SetTopRow for DBKind
        // 0.
        standAloneHost.SetSysInfo("SACO", {{"SYS001", "1"}, {"SYS151", "300"}});
        server->Answer("WhatIs", Variant(0));
        form = New<TfrmSingleTest>();
        dm = NewComponent<TdmSingleTest>(*form);
        // ConnectServer hands this variant on to AppServer.
        dm->Server = AsVariant(server);
        form->DataModule = dm;
        dm->MainTable = "PURTI";
        dm->SetKeyFields("TI001,TI002");
        dm->cdsMain->SetProvider(&provider);
        dm->cdsSaveCondition->SetProvider(&plans);
        // The extra page has to exist before AfterInit, which collects each edit page's last
        // control (checked later as edTI003,edTI004).
        AddSecondPage();
        form->Brokers->LoadSysParams();
        form->ConnectData();
        dm->cdsMain->Open();
        form->AfterInit();
        form->Brokers->UserID = "SA";
        form->Brokers->ProgramID = "VORX52";
        // Clears the forbidden bit of page index 1, so both edit pages can be entered by default.
        form->Rights.reset(PageForbiddenBit + 1);
        // Runs the scroll handling once for the first record, as a real scroll would after
        // opening.
        form->AfterScroll(dm->cdsMain);
    }
    // The text of the first alert log whose name holds `tag`, '' when none.
    std::string AlertLogText(const std::string& tag) const {
        const auto folder = Drive("c/Calvero/Log");
        // No log folder means no alert has been written yet.
        if (!std::filesystem::exists(folder))
            return {};
        // The first match is returned in directory order, which the standard leaves unspecified,
        // so each tag should match one log only.
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().find(tag) != std::string::npos)
                return ReadFile(e.path());
        return {};
    }

    void AddSecondPage() {
        tbsHead2 = NewComponent<TTabSheet>(*form);
        tbsHead2->SetName("tbsHead2");
        tbsHead2->SetPageControl(form->pgHead);
        // Page index 1 puts it right after the first edit page, ahead of the user-field and browse
        // pages.
        tbsHead2->SetPageIndex(1);
        edTI001 = Edit("edTI001", form->tbsHead1, "TI001", 0);
        edTI003 = Edit("edTI003", form->tbsHead1, "TI003", 1);
        edTI004 = Edit("edTI004", tbsHead2, "TI004", 0);
    }
    TDBEdit* Edit(const char* name, TWinControl* parent, const char* field, int order) {
        auto* e = NewComponent<TDBEdit>(*form);
        e->SetName(name);
        e->SetParent(parent);
        // Top and tab order both follow order, so the control with the highest order is a page's
        // last control.
        e->SetTop(10 + 30 * order);
        e->SetTabOrder(order);
        e->SetDataSource(dm->dsMain);
        e->SetDataField(field);
        return e;
    }
    TField* H(const char* name) const { return dm->cdsMain->FieldByName(name); }
    void SetKeys(const char* no) {
        H("TI001")->SetAsString("3501");
        H("TI002")->SetAsString(no);
    }
    // The query dialog, when it shows next, gets this condition and order and OK.
    void AnswerQuery(const char* where, const char* order = "") {
        // The handler runs when the query dialog shows and clicks OK after typing the condition
        // and the order.
        dialogs.OnForm("TQBEForm", [where, order](TCustomForm& f) {
            auto& qbe = dynamic_cast<TQBEForm&>(f);
            qbe.edCondition->SetText(where);
            qbe.edOrder->SetText(order);
            qbe.btnOK->Click();
        });
    }
    int TopRowCalls() const {
        int n = 0;
        for (const auto& c : server->Calls())
            n += SameText(c.member, "SetTopRow");
        return n;
    }

    kvtest::DialogScript dialogs;
    // Conditions naming bad fail here at OpenRows, while all others reach the memory rows.
    TRefusingProvider provider{"pvdMain", ReturnFields(), ReturnRows()};
    kvtest::TMemoryProvider plans{"pvdConSave", PlanFields(), PlanRows()};
    std::shared_ptr<FakeServer> server = FakeServer::Create();
    Owned<TfrmSingleTest> form;
    TdmSingleTest* dm = nullptr;
    TTabSheet* tbsHead2 = nullptr;
    TDBEdit* edTI001 = nullptr;
    TDBEdit* edTI003 = nullptr;
    TDBEdit* edTI004 = nullptr;
};

TEST_F(SingleFormTest, TheDescriptionAndStartPlacePagesGridAndCommands) {
    // Four pages: the two edit pages, the user-field page, and the browse page last.
    EXPECT_EQ(form->pgHead->PageCount(), 4);
    EXPECT_EQ(form->pgHead->Pages(3), form->tbsBrowse);
    EXPECT_EQ(form->gdHead->Parent(), form->tbsBrowse);
    EXPECT_EQ(form->gdHead->DataSource(), dm->dsMain);
    EXPECT_EQ(form->miOK->ShortCut(), VK_F12);
    // The user-field editors are created even though their page stays hidden.
    EXPECT_NE(form->FindComponent("edUDF62"), nullptr);
    EXPECT_FALSE(form->tbsUDF->TabVisible());
    // The colour and calculator buttons follow the separator, their images the bar's.
    EXPECT_EQ(form->ColorButton->Left(), form->ToolButton6->Left() + form->ToolButton6->Width());
    EXPECT_EQ(form->CalcButton->Left(), form->ColorButton->Left() + form->ColorButton->Width());
    EXPECT_EQ(form->CalcButton->ImageIndex() + 1, form->ColorButton->ImageIndex());
    EXPECT_EQ(form->SortMapList->Count(), 2);
    // Pages' last controls: one per edit page; the last one saves.
    EXPECT_EQ(form->PageLastControls->CommaText(), "edTI003,edTI004");
    EXPECT_EQ(form->LastControl, edTI004);
    ASSERT_NE(form->QueryDialog, nullptr);
    EXPECT_EQ(form->QueryDialog->HeadDataSet, dm->cdsMain);
    EXPECT_TRUE(form->TitleSortAllowed);
}

TEST_F(SingleFormTest, SavingANewHeaderGoesOnWithTheCarriedValuesOnlyWithKeepOnAdd) {
    struct Case {
        bool adding;
        bool keepOnAdd;
        std::uint8_t after;
    };
    // TI004 is carried over into the next new record when adding goes on.
    dm->SetCarryOverFields("TI004");
    int number = 0;
    for (const Case c :
         {Case{true, true, esAdd}, Case{true, false, esBrowse}, Case{false, true, esBrowse}}) {
        form->IsKeepOnAdd = c.keepOnAdd;
        ASSERT_TRUE(c.adding ? form->Add(true) : form->Modify());
        if (c.adding)
            SetKeys(("2025041509" + std::to_string(++number)).c_str());
        H("TI004")->SetAsString("S9");
        EXPECT_TRUE(form->Save()) << c.adding << c.keepOnAdd;
        EXPECT_FALSE(form->SaveFailed);
        EXPECT_EQ(form->EditState, c.after) << c.adding << c.keepOnAdd;
        if (c.after == esAdd) {
            EXPECT_EQ(dm->cdsMain->State(), dsInsert);
            EXPECT_EQ(H("TI004")->AsString(), "S9");
            EXPECT_EQ(H("TI002")->AsString(), "");
            // Cancel leaves the continued insert, so the next case starts from browse.
            form->Cancel(false);
        }
    }
    // The two adds reached the provider; the total of 4 includes the rows ReturnRows started with.
    EXPECT_EQ(provider.Rows().size(), 4u);
}

TEST_F(SingleFormTest, ARefusedSaveKeepsTheEditAndShowsItsMessageOnce) {
    // Every row resolve fails, so the save below is refused.
    provider.FailRow([](const kv::TResolveRow&) { return true; }, "Record changed by another user");
    ASSERT_TRUE(form->Modify());
    H("TI004")->SetAsString("S7");
    // Two dialogs in order, the provider's text and then E/000008; Done and the transcript size
    // show that each appeared once.
    dialogs.Answer(mrOk, "changed by another user").Answer(mrOk, "E/000008");
    EXPECT_FALSE(form->Save());
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(dialogs.Transcript().size(), 2u);
    EXPECT_TRUE(form->SaveFailed);
    EXPECT_EQ(form->EditState, esModify);
    EXPECT_EQ(dm->cdsMain->State(), dsEdit);
    EXPECT_EQ(H("TI004")->AsString(), "S7");
    // OK stays enabled, so another save can be tried from the same edit.
    EXPECT_TRUE(form->btnOK->Enabled());
}

TEST_F(SingleFormTest, TheParameterModesCloseAfterASaveWithResultCodeOne) {
    struct Case {
        std::uint8_t mode;
        bool save;
        int resultCode;
    };
    for (const Case c :
         {Case{7, true, 1}, Case{8, true, 1}, Case{7, false, 2}, Case{0, false, 2}}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " save " << c.save);
        Owned<TfrmSingleTest> f = New<TfrmSingleTest>();
        auto* m = NewComponent<TdmSingleTest>(*f);
        m->Server = AsVariant(server);
        f->DataModule = m;
        m->MainTable = "PURTI";
        m->SetKeyFields("TI001,TI002");
        m->cdsMain->SetProvider(&provider);
        f->ConnectData();
        m->cdsMain->Open();
        f->AfterScroll(m->cdsMain);
        f->OpenMode = c.mode;
        // A two-by-one array: item 0 holds the field name and item 1 its value, so in mode 7 the
        // new record gets TI004 = S777.
        Variant params = VarArrayCreate({0, 1, 0, 0});
        VarArrayPut(params, "TI004", 0, 0);
        VarArrayPut(params, "S777", 1, 0);
        f->OpenParam = params;
        // AfterShow starts the mode's command: 7 an add and 8 a modify, as the open-modes test
        // shows.
        f->AfterShow();
        if (c.mode == 7) {
            EXPECT_EQ(m->cdsMain->FieldByName("TI004")->AsString(), "S777");
        }
        if (c.save) {
            if (c.mode == 7) {
                // A new record needs its keys before it can be saved; mode 8 edits an existing row
                // that already has them.
                m->cdsMain->FieldByName("TI001")->SetAsString("3501");
                m->cdsMain->FieldByName("TI002")->SetAsString("20250415077");
            }
            EXPECT_TRUE(f->Save());
        } else {
            f->Cancel(false);
            f->Close();
        }
        EXPECT_EQ(f->ResultCode, c.resultCode);
        // The closed form frees itself.
        const HWND handle = f->Handle();
        // Gives up ownership because the closed form frees itself once its queued messages are
        // processed.
        f.release();
        Application->ProcessMessages();
        EXPECT_FALSE(IsWindow(handle));
    }
}

TEST_F(SingleFormTest, ClosedThroughTheControllerTheFormFreesItselfWithResultCodeTwo) {
    FormClassScope formClass{TfrmSingleTest::StaticClass()};
    Controller c = NewController();
    ASSERT_EQ(c->Open(Params()), 0);
    // Mode 7 after Open; closing the form with Cancel instead of saving gives ResultCode 2.
    ASSERT_EQ(c->SetMode(7, 0xFF, Variant()), 0);
    dialogs.CloseForm("TfrmSingleTest", mrCancel);
    Variant result;
    c->ShowModal(result);
    Application->ProcessMessages();
    // The controller is empty once the form has freed itself.
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_EQ(Mt(c).ResultCode, 2);
}

TEST_F(SingleFormTest, TheOpenModesStartTheirCommandOnceShown) {
    struct Case {
        std::uint8_t mode;
        std::uint8_t state;
        bool closeAfterSave;
    };
    // Modes 1 and 7 start an add, 3 and 8 a modify, and 5 stays browsing; only 7 and 8 set
    // CloseAfterSave.
    for (const Case c : {Case{1, esAdd, false}, Case{3, esModify, false}, Case{5, esBrowse, false},
                         Case{7, esAdd, true}, Case{8, esModify, true}}) {
        form->OpenMode = c.mode;
        form->CloseAfterSave = false;
        form->AfterShow();
        EXPECT_EQ(form->EditState, c.state) << int(c.mode);
        EXPECT_EQ(form->CloseAfterSave, c.closeAfterSave) << int(c.mode);
        form->Cancel(false);
        // Reopens the main dataset when the cancel left it closed, so the next mode starts from
        // open data.
        if (!dm->cdsMain->Active())
            dm->cdsMain->Open();
    }
}

TEST_F(SingleFormTest, ALocateConditionTheServerRefusesIsLoggedAndRaisedAtShow) {
    form->LocateText = "TI002='20250415002'";
    form->AfterShow();
    // A locate condition reaches the provider unchanged, without the transform, and is cleared
    // once used.
    EXPECT_EQ(provider.LastQuery().Where, "TI002='20250415002'");
    EXPECT_TRUE(form->RowColorsPending);
    EXPECT_TRUE(form->LocateText.empty());

    form->LocateText = "bad=1";
    // The refusal is written with the provider's text to the BaseCF-476 alert log and rethrown
    // from AfterShow.
    EXPECT_THROW(form->AfterShow(), kv::Exception);
    EXPECT_NE(AlertLogText("BaseCF-476").find("no such column: bad"), std::string::npos);
}

TEST_F(SingleFormTest, TheQueryDialogsConditionPassesThroughTheTransformAndTheRowLimit) {
    struct Case {
        std::uint8_t dbKind;
        int topRowCalls;
    };
    // DBKind 0 sends one SetTopRow with the SYS151 limit, while DBKind 1 sends none.
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        form->DBKind = c.dbKind;
        const int before = TopRowCalls();
        form->Transforms = 0;
        AnswerQuery("TI004 = 'S002'", "TI002");
        EXPECT_TRUE(form->Query());
        EXPECT_EQ(form->Transforms, 1);
        // The provider gets the condition as the transform left it, in parentheses, and the order
        // unchanged.
        EXPECT_EQ(provider.LastQuery().Where, "(TI004 = 'S002')");
        EXPECT_EQ(provider.LastQuery().OrderBy, "TI002");
        EXPECT_EQ(TopRowCalls() - before, c.topRowCalls) << int(c.dbKind);
        if (c.topRowCalls) {
            EXPECT_EQ(VarToInt(server->Last("SetTopRow").args[0]), 300);
        }
        EXPECT_EQ(form->pgHead->ActivePage(), form->tbsBrowse);
    }
}

TEST_F(SingleFormTest, ACancelledQueryStillShowsTheBrowsePage) {
    form->pgHead->SetActivePage(form->tbsHead1);
    // A cancelled dialog selects nothing, so the provider's selection count stays the same, yet
    // Query returns true and the browse page shows.
    const int selections = provider.Selections();
    dialogs.CloseForm("TQBEForm", mrCancel);
    EXPECT_TRUE(form->Query());
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsBrowse);
    EXPECT_EQ(provider.Selections(), selections);
}

// The clerk sees the program's message only (the server's text, which holds
// its statement, goes to the alert log), over the list as it was.
TEST_F(SingleFormTest, AConditionTheServerRefusesShowsW000001AndKeepsTheList) {
    AnswerQuery("TI004 = 'S002'", "TI002");
    ASSERT_TRUE(form->Query());
    // Field and row counts of the good result, compared after the refused query.
    const int fields = dm->cdsMain->FieldCount();
    const int rows = dm->cdsMain->RecordCount();
    ASSERT_GT(fields, 0);
    AnswerQuery("bad = 1");
    dialogs.Answer(mrOk, "W/000001");
    EXPECT_TRUE(form->Query());
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(form->EditState, esBrowse);
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsBrowse);
    ASSERT_TRUE(dm->cdsMain->Active());
    EXPECT_EQ(dm->cdsMain->FieldCount(), fields);
    EXPECT_EQ(dm->cdsMain->RecordCount(), rows);
    // The last query the provider kept is still the good one.
    EXPECT_EQ(provider.LastQuery().Where, "(TI004 = 'S002')");
    EXPECT_NE(AlertLogText("knlBase-103").find("no such column: bad"), std::string::npos);
}

TEST_F(SingleFormTest, ASavedPlanRunsItsConditionWithoutTheTransform) {
    // Builds one menu item per saved plan, named mnu plus its index, and makes the query button a
    // drop-down while there are plans.
    form->LoadSavedConditions();
    ASSERT_EQ(form->mnCondition->Items()->Count(), 1);
    TMenuItem* plan = form->mnCondition->Items()->Items(0);
    EXPECT_EQ(plan->Name(), "mnu0");
    EXPECT_EQ(plan->Caption(), "S002 only");
    EXPECT_EQ(form->btnQuery->Style(), tbsDropDown);
    EXPECT_NO_THROW(server->Last("LoadTable"));

    // Clicking the plan runs its stored condition and descending order directly, with the plan's
    // own row limit of 100, and skips TransformCondition.
    plan->Click();
    EXPECT_EQ(form->Transforms, 0);
    EXPECT_EQ(provider.LastQuery().Where, "PURTI.TI004 = 'S002'");
    EXPECT_EQ(provider.LastQuery().OrderBy, "PURTI.TI002 desc");
    EXPECT_EQ(VarToInt(server->Last("SetTopRow").args[0]), 100);

    // Without plans the query button is a plain one.
    plans.Rows().clear();
    form->LoadSavedConditions();
    EXPECT_EQ(form->mnCondition->Items()->Count(), 0);
    EXPECT_EQ(form->btnQuery->Style(), tbsButton);
}

TEST_F(SingleFormTest, CtrlPageDownWhileAddingWrapsToTheFirstPage) {
    ASSERT_TRUE(form->Add(true));
    EXPECT_EQ(form->pgHead->ActivePage(), form->tbsHead1);
    const TShiftState ctrl{ssCtrl};
    std::vector<TTabSheet*> seen;
    for (int i = 0; i < 3; ++i) {
        // Ctrl+PageDown is consumed (the key becomes 0) and moves only across the edit pages,
        // wrapping from the second back to the first.
        Word key = VK_NEXT;
        form->FormKeyDown(form.get(), key, ctrl);
        EXPECT_EQ(key, 0);
        seen.push_back(form->pgHead->ActivePage());
    }
    EXPECT_EQ(seen, (std::vector<TTabSheet*>{tbsHead2, form->tbsHead1, tbsHead2}));
    // Backwards from the first page while editing: the last edit page.
    form->pgHead->SetActivePage(form->tbsHead1);
    // Ctrl+PageUp from the first page wraps around to the last edit page.
    Word key = VK_PRIOR;
    form->FormKeyDown(form.get(), key, ctrl);
    EXPECT_EQ(form->pgHead->ActivePage(), tbsHead2);
}

TEST_F(SingleFormTest, EnterOnAPagesLastControlTurnsThePageAndOnTheLastOneSaves) {
    form->Show();
    ASSERT_TRUE(form->Modify());
    edTI003->SetFocus();
    char key = '\r';
    // edTI003 is the first page's last control, so Enter is consumed and turns to the next page
    // without saving.
    form->FormKeyPress(form.get(), key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(form->pgHead->ActivePage(), tbsHead2);
    EXPECT_EQ(form->EditState, esModify);

    H("TI004")->SetAsString("S5");
    edTI004->SetFocus();
    key = '\r';
    // edTI004 is the last edit page's last control, so Enter saves and the form goes back to
    // browse.
    form->FormKeyPress(form.get(), key);
    EXPECT_EQ(form->EditState, esBrowse);
    // Value 3 of the first stored row holds TI004.
    EXPECT_EQ(provider.Rows()[0].Values[3], Variant("S5"));
}

TEST_F(SingleFormTest, PageRightsEnableEditPagesAndForbidOpeningThem) {
    ASSERT_TRUE(form->Modify());
    EXPECT_TRUE(form->tbsHead1->Enabled());
    // While editing, the edit pages are enabled and the browse page is not.
    EXPECT_FALSE(form->tbsBrowse->Enabled());
    for (const bool forbidden : {false, true}) {
        form->Rights.set(PageForbiddenBit + 1, forbidden);
        form->pgHead->SetActivePage(form->tbsHead1);
        // Setting the forbidden bit for page index 1 blocks the move onto tbsHead2.
        form->pgHead->SelectNextPage(true, true);
        EXPECT_EQ(form->pgHead->ActivePage(), forbidden ? form->tbsHead1 : tbsHead2) << forbidden;
    }
    form->Rights.reset(0);
    // With bit 0 cleared, ShowState(2) disables the first edit page.
    form->ShowState(2);
    EXPECT_FALSE(form->tbsHead1->Enabled());
    form->Cancel(false);
    // After the cancel, the browse page is enabled again and the edit pages are disabled.
    EXPECT_TRUE(form->tbsBrowse->Enabled());
    EXPECT_FALSE(tbsHead2->Enabled());
}

TEST_F(SingleFormTest, ExportAndPrintNeedThePrintBitOfTheMask) {
    form->PrintKey = "PRT01";
    for (const bool printBit : {true, false}) {
        // Removing fmPrint from the mask turns off both exports and printing while browsing.
        form->FunctionMask = printBit ? fmAll : (fmAll & ~fmPrint);
        form->UpdateButtons();
        EXPECT_EQ(form->miTable2Excel->Enabled(), printBit);
        EXPECT_EQ(form->miTable2Excel2->Enabled(), printBit);
        EXPECT_EQ(form->miPrint->Enabled(), printBit);
    }
    form->FunctionMask = fmAll;
    ASSERT_TRUE(form->Modify());
    // In modify, the export is off, OK is on and the browse tab is hidden, whatever the mask.
    EXPECT_FALSE(form->miTable2Excel->Enabled());
    EXPECT_TRUE(form->miOK->Enabled());
    EXPECT_FALSE(form->tbsBrowse->TabVisible());
}

TEST_F(SingleFormTest, KeysAreRequiredBeforeTheOtherFields) {
    form->SetRequiredFields("cdsMain:TI004");
    // TI004 is listed as required, but the keys TI001 and TI002 are checked first, so filling
    // TI004 alone still fails.
    ASSERT_TRUE(form->Add(true));
    H("TI004")->SetAsString("S1");
    dialogs.Answer(mrOk);
    EXPECT_FALSE(form->ValidateRequired(dm->cdsMain));
    // The list stays as given after the failed check.
    EXPECT_EQ(form->RequiredFields, "cdsMain:TI004");
    SetKeys("20250415099");
    EXPECT_TRUE(form->ValidateRequired(dm->cdsMain));
    H("TI004")->Clear();
    dialogs.Answer(mrOk);
    EXPECT_FALSE(form->ValidateRequired(dm->cdsMain));
}

TEST_F(SingleFormTest, TitleClicksSortTheBrowseGridAndItsTitlesShowKeysAndOrder) {
    TField* supplier = H("TI004");
    const auto image = [&] {
        TwwTitleImageAttributes attributes;
        form->gdHeadCalcTitleImage(form->gdHead, supplier, attributes);
        return attributes.ImageIndex;
    };
    // -1 means no sort image before any title click.
    EXPECT_EQ(image(), -1);
    // Each click on the same title sorts by TI004 and switches the image between 0 and 1.
    for (const int expected : {0, 1, 0}) {
        form->gdHeadTitleButtonClick(form->gdHead, "TI004");
        EXPECT_EQ(dm->SortField, supplier);
        EXPECT_EQ(image(), expected);
    }
    form->TitleSortAllowed = false;
    // With title sorting off, a click leaves the sort field as it was.
    form->gdHeadTitleButtonClick(form->gdHead, "TI003");
    EXPECT_EQ(dm->SortField, supplier);

    Owned<TFont> font = New<TFont>();
    Owned<TBrush> brush = New<TBrush>();
    TAlignment alignment = taLeftJustify;
    for (const char* name : {"TI002", "TI00", "TI004"}) {
        brush->SetColor(clWhite);
        form->gdHeadCalcTitleAttributes(form->gdHead, name, font.get(), brush.get(), alignment);
        // Only the key TI002 gets KeyFieldColor; TI00, a prefix of the key names, does not.
        EXPECT_EQ(brush->Color() == KeyFieldColor, AnsiString(name) == "TI002") << name;
    }
}

TEST(DocNoDate, FollowsTheFieldKindAndTheDateType) {
    kvtest::TMemoryProvider dates{
        "pvdDates",
        {Desc("S", kv::ftString, 8), Desc("D", kv::ftDate), Desc("X", kv::ftString, 8)},
        {Row({Variant("20250415"), Variant(EncodeDate(2024, 2, 29)), Variant("soon")})}};
    Owned<TClientDataSet> ds = New<TClientDataSet>(nullptr);
    ds->SetProvider(&dates);
    ds->Open();
    const TDateTime today = EncodeDate(2026, 12, 15);
    struct Case {
        const char* field;
        int dateType;
        const char* text;
    };
    // A string field's text is read as a date and written per date type: 1 as year, month, day; 5
    // with 1911 taken from the year; 3 as day, month, year. A date field gives the eight-digit
    // year-first form even under type 5. With no field, today's date is used, and type 2 puts the
    // month first.
    const Case cases[] = {
        {"S", 1, "20250415"}, {"S", 5, "1140415"}, {"S", 3, "15042025"},
        {"D", 5, "20240229"}, {"", 1, "20261215"}, {"", 2, "12152026"},
    };
    for (const Case& c : cases) {
        TField* field = *c.field ? ds->FieldByName(c.field) : nullptr;
        EXPECT_EQ(DocNoDateText(field, c.dateType, today), c.text) << c.field << c.dateType;
    }
    // Text that is not a date raises EConvertError.
    EXPECT_THROW(DocNoDateText(ds->FieldByName("X"), 1, today), kv::EConvertError);
}

TEST_F(SingleFormTest, ANewNumberComesFromTheHostOrIsUnknown) {
    // The host answers this maximum number for PURTI; GetNewDocNo returns it and sends TI003's
    // text, chosen through NumberDateField, as the fourth argument.
    standAloneHost.OnQueryMaxSeq("PURTI", "20250415003");
    ASSERT_TRUE(form->Add(true));
    H("TI001")->SetAsString("3501");
    H("TI003")->SetAsString("20250415");
    dm->NumberDateField = "TI003";
    AnsiString no;
    form->GetNewDocNo(no);
    EXPECT_EQ(no, "20250415003");
    EXPECT_EQ(VarToStr(standAloneHost.LastCall("QueryMaxSeq").args[3]), "20250415");

    H("TI003")->SetAsString("soon");
    dialogs.Answer(mrOk, "E/000033");
    // A date text that does not parse shows E/000033 and gives the literal text unknown.
    form->GetNewDocNo(no);
    EXPECT_EQ(no, "unknown");
}

// With the row limit shown or hidden, every control of the dialog shows whole
// inside it, and no blank band is left where the row limit was.
TEST_F(SingleFormTest, TheQueryDialogShowsAllItsControlsWithOrWithoutTheRowLimit) {
    TQBEForm* qbe = form->QueryDialog;
    // Hide, show, then hide again, to check the layout recovers in both directions.
    for (const bool hide : {true, false, true}) {
        qbe->Init(dm->cdsMain, "PURTI", "TI001,TI002", AnsiString(), hide);
        EXPECT_EQ(qbe->cbTopRow->Visible(), !hide);
        int top = qbe->ClientHeight();
        for (int i = 0; i < qbe->ControlCount(); ++i) {
            const TControl* c = qbe->Controls(i);
            if (!c->Visible())
                continue;
            // Tracks the highest visible control; a top under 16 means no blank band is left above
            // the controls.
            top = std::min(top, c->Top());
            EXPECT_GE(c->Left(), 0) << c->Name();
            EXPECT_LE(c->Left() + c->Width(), qbe->ClientWidth()) << c->Name() << " hide " << hide;
            EXPECT_LE(c->Top() + c->Height(), qbe->ClientHeight()) << c->Name() << " hide " << hide;
        }
        EXPECT_LT(top, 16) << "hide " << hide;
    }
}

TEST_F(SingleFormTest, TheQueryDialogReturnsItsTextsAndKeepsItsRowLimit) {
    TQBEForm* qbe = form->QueryDialog;
    qbe->SetTopRowLimit(300);
    // The limit becomes the first item of the row-limit combo.
    EXPECT_EQ(qbe->cbTopRow->Items()->Strings(0), "300");
    EXPECT_EQ(qbe->GetTopRowLimit(), 300);
    qbe->cbTopRow->SetText("abc");
    // Text that is not a number reads as DefaultTopRowLimit.
    EXPECT_EQ(qbe->GetTopRowLimit(), DefaultTopRowLimit);
    // Typed as the clerk types it; without an order the keys order the list.
    dialogs.OnForm("TQBEForm", [](TCustomForm& f) {
        auto& dialog = dynamic_cast<TQBEForm&>(f);
        dialog.edCondition->SetFocus();
        Input::TypeText("TI003 > '2025'");
        dialog.btnOK->Click();
    });
    AnsiString where, order;
    EXPECT_TRUE(qbe->Execute(where, order));
    EXPECT_EQ(where, "TI003 > '2025'");
    // With no order typed, the key fields become the order.
    EXPECT_EQ(order, "TI001,TI002");
    EXPECT_EQ(dialogs.Transcript().back().Caption, KV_T("设置查询条件"));
    dialogs.CloseForm("TQBEForm", mrCancel);
    // Cancel returns false.
    EXPECT_FALSE(qbe->Execute(where, order));
}

} // namespace

/*
 * Tests the header-and-lines document form against an in-memory provider, a scripted host, a fake
 * server and scripted dialogs. The fixture wires a TfrmDoubleTest to a TdmDouble, opens the header
 * data from pvdMain and leaves the form browsing the first document. Tests cover buttons and
 * stamps driven by the confirm and sign-off fields, edit states and the body grid, saving with its
 * empty-body check, server numbering and failures, refresh conditions, keys, print parameters and
 * the status bar. DoubleStateTest adds a scripted transaction manager whose DoIt2 marks the stored
 * document confirmed, so each state change can be checked for re-reading the document. Dialog
 * answers are queued before the call that raises the dialog.
 */
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KVConfirmDate.h"
#include "framework/DoubleCF.h"
#include "framework/QBEForm.h"
#include "framework/StampImages.h"
#include "framework/tests/FrameFixture.h"
#include "testing/product/DocumentFixture.h"

#include "platform/automation/AutoObject.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using ::testing::HasSubstr;

namespace {

// Returns with a confirm field TI013 and a sign-off status TI014: 3501/20250415001
// (open) has the lines 0001 and 0002, 3501/20250415002 (confirmed) has none.
kv::TFieldDescs DoubleFields() {
    // The lines are a nested data set field; it sits at index 6 of the header, which is why stored
    // rows reach their lines through Detail(6).
    kv::TFieldDesc lines = Desc("LINES", kv::ftDataSet);
    lines.Fields = {Desc("TJ001", kv::ftString, 4, true), Desc("TJ002", kv::ftString, 11, true),
                    Desc("TJ003", kv::ftString, 4, true), Desc("TJ009", kv::ftFloat),
                    Desc("TJ011", kv::ftString, 10),      Desc("FLAG", kv::ftInteger)};
    // Header value indexes used by the tests: 1 TI002, 2 TI004, 3 TI013, 5 FLAG.
    return {Desc("TI001", kv::ftString, 4, true),
            Desc("TI002", kv::ftString, 11, true),
            Desc("TI004", kv::ftString, 10),
            Desc("TI013", kv::ftString, 1),
            Desc("TI014", kv::ftString, 1),
            Desc("FLAG", kv::ftInteger),
            lines};
}

// A line's values: keys at 0 to 2, quantity TJ009 at 3, FLAG at 5 starting at 1.
kv::TPacketRow DoubleLine(const char* doc, const char* no, double qty) {
    return Row(
        {Variant("3501"), Variant(doc), Variant(no), Variant(qty), Variant("L"), Variant(1)});
}

kv::TPacketRows DoubleRows() {
    // Index 6 stays empty here and is then filled with the two lines.
    kv::TPacketRow a = Row({Variant("3501"), Variant("20250415001"), Variant("S001"), Variant("N"),
                            Variant("0"), Variant(1), Variant()});
    a.Detail(6) = {DoubleLine("20250415001", "0001", 2), DoubleLine("20250415001", "0002", 3)};
    // The second document is confirmed ("Y") and has no lines.
    kv::TPacketRow b = Row({Variant("3501"), Variant("20250415002"), Variant("S002"), Variant("Y"),
                            Variant("0"), Variant(1), Variant()});
    return {a, b};
}

// A document form whose program may refuse the state actions.
class TfrmDoubleTest : public TfrmDouble {
    KV_CLASS(TfrmDoubleTest, TfrmDouble)
public:
    explicit TfrmDoubleTest(TComponent* AOwner) : TfrmDouble(AOwner) {}
    // When set, every state action is refused before the base form is asked.
    bool RefuseState = false;
    bool CanChangeState(std::uint8_t Action) override {
        return !RefuseState && TfrmDouble::CanChangeState(Action);
    }
};
KV_IMPLEMENT_CLASS(TfrmDoubleTest);

class DoubleFormTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        form = New<TfrmDoubleTest>();
        dm = NewComponent<TdmDouble>(*form);
        form->DataModule = dm;
        dm->Broker = form->Brokers;
        dm->AppServer = AsVariant(server);
        // A fixed answer for the server's base limited record request, so OpenData gets an answer
        // from the fake server.
        server->Answer("GetBaseLimitedRecs", VarArrayOf({Variant(), Variant()}));
        form->Brokers->ProgramID = "VORX52";
        // Names the header and line tables and their keys for the broker, matching the fields of
        // DoubleFields.
        form->Brokers->ServerData->SetText("M11_TABLE=PURTI\r\nM11_KEY=TI001,TI002\r\n"
                                           "D11_TABLE=PURTJ\r\nD11_KEY=TJ001,TJ002,TJ003\r\n");
        dm->MainTable = "PURTI";
        dm->SetKeyFields("TI001,TI002");
        dm->cdsMain->SetProvider(&provider);
        dm->cdsSaveCondition->SetProvider(&plans);
        // The data must be open before the grid is linked and the form set up on the first
        // document.
        ASSERT_TRUE(dm->OpenData());
        form->gdBody1->SetDataSource(dm->dsBody1);
        form->SetConfirmField("TI013");
        form->SetRights("Y,N,YYYYYYYYYYYY,YYYYYYYYYYYY,YYYYYYYYYYYY", "", "");
        form->IsKeepOnAdd = false;
        // Browse state, then AfterScroll, so the form's state reflects the first document before
        // each test starts.
        form->SetEditState(esBrowse);
        form->AfterScroll(dm->cdsMain);
    }
    TField* H(const char* name) const { return dm->cdsMain->FieldByName(name); }
    TField* L(const char* name) const { return dm->cdsBody1->FieldByName(name); }
    // Whether the body grid's keys may insert and delete lines now.
    bool LinesOpen() const {
        // Insert and delete are expected to be granted together, so one flag answers for both.
        const kv::TwwDBGridKeyOptions options = form->gdBody1->KeyOptions();
        EXPECT_EQ(options.Contains(kv::dgAllowInsert), options.Contains(kv::dgAllowDelete));
        return options.Contains(kv::dgAllowInsert);
    }

    // "kind/code" of every message asked of the host so far.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        // Each GetMessage call gives an entry such as "E/000032", in call order.
        for (const kvtest::HostCall& c : standAloneHost.CallsTo("GetMessage"))
            out.push_back(VarToStr(c.args.at(0)) + "/" + VarToStr(c.args.at(1)));
        return out;
    }
    int CountOf(const std::string& message) const {
        const std::vector<std::string> all = Messages();
        // Counts exact matches only.
        return static_cast<int>(std::count(all.begin(), all.end(), message));
    }
    // A new document 3501/20250415003 typed into the header.
    void AddDocument() {
        // ASSERT inside a helper only leaves the helper, so a failed Add lets the calling test
        // continue with the header untouched.
        ASSERT_TRUE(form->Add(true));
        H("TI001")->SetAsString("3501");
        H("TI002")->SetAsString("20250415003");
        H("TI004")->SetAsString("S003");
    }
    // The stored header rows' second keys.
    std::vector<std::string> StoredNumbers() const {
        std::vector<std::string> out;
        // Reads the second key of each header row the provider holds.
        for (const kv::TPacketRow& r : provider.Rows())
            out.push_back(VarToStr(r.Values.at(1)));
        return out;
    }

    kvtest::DialogScript dialogs;
    std::shared_ptr<FakeServer> server = FakeServer::Create();
    // Starts with the two documents of DoubleRows; saves write back into these rows.
    kvtest::TMemoryProvider provider{"pvdMain", DoubleFields(), DoubleRows()};
    // No saved query plans.
    kvtest::TMemoryProvider plans{
        "pvdConSave",
        {Desc("NCONDITION", kv::ftString, 20, true), Desc("CREATOR", kv::ftString, 10, true),
         Desc("PROGRAMME", kv::ftString, 10, true), Desc("VCONDITION", kv::ftMemo),
         Desc("ActivePage", kv::ftInteger)}};
    Owned<TfrmDoubleTest> form;
    // Owned by the form, being created with it as owner.
    TdmDouble* dm = nullptr;
};

TEST(StampImagesTest, EveryStampHasAChineseAndAnEnglishPicture) {
    for (std::string_view name : StampResourceNames) {
        // The English picture's name is the stamp's name with EnglishStampSuffix appended. The two
        // pictures must differ.
        const std::string english = std::string(name) + std::string(EnglishStampSuffix);
        ASSERT_TRUE(BitmapResourceExists(name)) << name;
        ASSERT_TRUE(BitmapResourceExists(english)) << english;
        EXPECT_FALSE(LoadBitmapResource(name)->Empty());
        EXPECT_NE(LoadBitmapResource(name)->Data(), LoadBitmapResource(english)->Data()) << name;
    }
}

TEST_F(DoubleFormTest, CreationPlacesTheBodyAndLoadsTheStamps) {
    EXPECT_EQ(form->ConfirmAfterAdd, 2);
    EXPECT_EQ(form->CopyUDFGroup, "F01");
    EXPECT_GT(form->HeadHeight, 0);
    ASSERT_NE(form->gdBody1, nullptr);
    EXPECT_EQ(form->gdBody1->Parent(), form->tbsBody1);
    EXPECT_EQ(form->tbsBody1->PageControl(), form->pgBody);
    EXPECT_FALSE(form->tbsBody1->TabVisible());
    EXPECT_EQ(form->ImgConfirm->Parent(), form->tbsHead1);
    ASSERT_NE(form->ConfirmStamp, nullptr);
    EXPECT_EQ(form->ConfirmStamp->Data(), LoadBitmapResource("CONFIRM")->Data());
    EXPECT_EQ(form->VoidStamp->Data(), LoadBitmapResource("INVALID")->Data());
    EXPECT_EQ(form->ProcessedStamp->Data(), LoadBitmapResource("NOGOOD")->Data());
    EXPECT_NE(form->FindComponent("miBodyToExcel2"), nullptr);
    EXPECT_EQ(form->miConfirm->Parent(), form->FindComponent("miFunction"));

    // Every tool button has its picture.
    for (int i = 0; i < form->ToolBar1->ButtonCount(); ++i) {
        const TToolButton* button = form->ToolBar1->Buttons(i);
        if (button->Style() != tbsSeparator) {
            EXPECT_GE(button->ImageIndex(), 0) << button->Name();
            EXPECT_LT(button->ImageIndex(), form->ImageList1->Count()) << button->Name();
        }
    }

    // A shown panel above the pages takes the stamp to its right edge.
    form->pnlHead->SetVisible(true);
    form->PlaceConfirmStamp();
    EXPECT_EQ(form->ImgConfirm->Parent(), form->pnlHead);
    EXPECT_EQ(form->ImgConfirm->Top(), 5);
    EXPECT_EQ(form->ImgConfirm->Left() + form->ImgConfirm->Width(), form->pnlHead->Width() - 5);
}

TEST_F(DoubleFormTest, StampAndStateCommandsFollowTheConfirmValueAndSignOffStatus) {
    struct Case {
        const char* confirm;
        const char* status; // "" without a sign-off status field
        TStamp stamp;
        bool confirmOn, unconfirmOn, voidOn, modifyOn;
        bool erpOn, updateOn;
    };
    // Worked rows: "N" or empty allows confirm, void and modify with no stamp. "U" shows Processed
    // and allows confirm and unconfirm. "Y" allows unconfirm only, "V" nothing, and an unknown "X"
    // only modify. Status 3 or 2 enables both sign-off commands where allowed; 0 enables only the
    // ERP one for "U" and "Y".
    const Case cases[] = {
        {"N", "", TStamp::None, true, false, true, true, false, false},
        {"", "", TStamp::None, true, false, true, true, false, false},
        {"U", "", TStamp::Processed, true, true, false, false, false, false},
        {"Y", "", TStamp::Confirmed, false, true, false, false, false, false},
        {"V", "", TStamp::Void, false, false, false, false, false, false},
        {"X", "", TStamp::None, false, false, false, true, false, false},
        {"N", "3", TStamp::None, true, false, true, true, true, true},
        {"N", "0", TStamp::None, true, false, true, true, false, false},
        {"U", "0", TStamp::Processed, true, true, false, false, true, false},
        {"U", "2", TStamp::Processed, true, true, false, false, true, true},
        {"Y", "0", TStamp::Confirmed, false, true, false, false, true, false},
        {"Y", "S", TStamp::Confirmed, false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.confirm) + "/" + c.status);
        // An empty status case runs without a sign-off field, so TI014's value plays no part.
        form->SetSignOffStatusField(*c.status ? "TI014" : "");
        dm->cdsMain->Edit();
        H("TI013")->SetAsString(c.confirm);
        H("TI014")->SetAsString(c.status);
        dm->cdsMain->Post();
        form->UpdateButtons();
        EXPECT_EQ(form->ShownStamp(), c.stamp);
        EXPECT_EQ(form->ImgConfirm->Picture()->Width() > 0, c.stamp != TStamp::None);
        EXPECT_EQ(form->btnConfirm->Enabled(), c.confirmOn);
        EXPECT_EQ(form->miConfirm->Enabled(), c.confirmOn);
        EXPECT_EQ(form->btnUnConfirm->Enabled(), c.unconfirmOn);
        EXPECT_EQ(form->btnInvalid->Enabled(), c.voidOn);
        EXPECT_EQ(form->btnEdit->Enabled(), c.modifyOn);
        EXPECT_EQ(form->btnDelete->Enabled(), c.modifyOn);
        // The sign-off commands are checked only when the form has a sign-off field.
        if (*c.status) {
            EXPECT_EQ(form->mConfirmErp->Enabled(), c.erpOn);
            EXPECT_EQ(form->mUpdateConfirm->Enabled(), c.updateOn);
        }
        // Every case posts to the first document, so its changes are undone before the next case.
        dm->cdsMain->CancelUpdates();
    }
}

TEST_F(DoubleFormTest, TheMaskAndRightsLimitTheStateCommands) {
    // Clearing fmConfirm from the mask disables only confirm. Removing the Void right disables
    // only void, and UpdateStateCommands alone re-evaluates it.
    form->FunctionMask = fmAll & ~fmConfirm;
    form->UpdateButtons();
    EXPECT_FALSE(form->btnConfirm->Enabled());
    EXPECT_TRUE(form->btnInvalid->Enabled());
    form->FunctionMask = fmAll;
    form->OperationRights.Void = false;
    form->UpdateStateCommands();
    EXPECT_TRUE(form->btnConfirm->Enabled());
    EXPECT_FALSE(form->btnInvalid->Enabled());
}

TEST_F(DoubleFormTest, AFinalDocumentCannotBeModified) {
    // The last document is the confirmed one. Modify is then refused without asking the host any
    // message.
    dm->cdsMain->Last(); // confirmed
    form->UpdateButtons();
    EXPECT_FALSE(form->btnEdit->Enabled());
    EXPECT_FALSE(form->Modify());
    EXPECT_EQ(form->EditState, esBrowse);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DoubleFormTest, EditStatesOpenAndCloseTheBodyGrid) {
    EXPECT_TRUE(form->gdBody1->ReadOnly());
    EXPECT_FALSE(form->pnlFoot->Enabled());
    EXPECT_FALSE(LinesOpen());
    ASSERT_TRUE(form->Modify());
    EXPECT_FALSE(form->gdBody1->ReadOnly());
    EXPECT_TRUE(form->pnlFoot->Enabled());
    EXPECT_TRUE(LinesOpen());
    // Enter-to-tab stays on in both edit and browse states.
    EXPECT_TRUE(form->gdBody1->KeyOptions().Contains(kv::dgEnterToTab));
    EXPECT_TRUE(dm->BodyClone->Active());

    // An unconfirmed cancel keeps everything typed.
    H("TI004")->SetAsString("S9");
    // Cancel(true) asks the C/000002 question first; a cancel answer keeps the modify state and
    // everything typed.
    standAloneHost.SetMessage("C", "000002", "C2");
    dialogs.Answer(mrCancel, "C2");
    EXPECT_FALSE(form->Cancel(true));
    EXPECT_EQ(form->EditState, esModify);
    EXPECT_EQ(H("TI004")->AsString(), "S9");
    EXPECT_TRUE(LinesOpen());

    dialogs.Answer(mrOk, "C2");
    EXPECT_TRUE(form->Cancel(true));
    EXPECT_EQ(form->EditState, esBrowse);
    EXPECT_EQ(H("TI004")->AsString(), "S001");
    EXPECT_TRUE(form->gdBody1->ReadOnly());
    EXPECT_FALSE(LinesOpen());
    EXPECT_TRUE(form->gdBody1->KeyOptions().Contains(kv::dgEnterToTab));
}

TEST_F(DoubleFormTest, TheSaveFollowsTheEmptyBodyCheck) {
    struct Case {
        int check;
        const char* change;  // "hide" the body page, make it "flat", or ""
        TModalResult answer; // of W/100079; 0 when no question
        bool saved;
        const char* message;
    };
    // Check 0 saves without lines. Check 1 asks W/100079 and saves only on OK. Check 2 refuses
    // with E/000032 unless the body page is hidden or flattened to 5 pixels, when the check is
    // skipped.
    const Case cases[] = {
        {0, "", 0, true, ""},
        {1, "", mrOk, true, "W/100079"},
        {1, "", mrCancel, false, "W/100079"},
        {2, "", 0, false, "E/000032"},
        {2, "hide", 0, true, ""},
        {2, "flat", 0, true, ""},
    };
    standAloneHost.SetMessage("E", "000032", "E32 %s");
    standAloneHost.SetMessage("W", "100079", "W79 %s");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.check) + c.change);
        // Cleared so CountOf sees only this case's messages.
        standAloneHost.ClearCalls();
        form->EmptyBodyCheck = static_cast<std::uint8_t>(c.check);
        AddDocument();
        if (std::string(c.change) == "hide")
            form->pgBody->SetVisible(false);
        if (std::string(c.change) == "flat") {
            form->pgBody->SetAlign(alNone);
            form->pgBody->SetHeight(5);
        }
        if (c.check == 1)
            dialogs.Answer(c.answer, "W79");
        if (c.check == 2 && !c.saved)
            dialogs.Answer(mrOk, "E32");
        EXPECT_EQ(form->Save(), c.saved);
        if (*c.message) {
            EXPECT_EQ(CountOf(c.message), 1);
            // Both questions carry the form's fixed empty-body text.
            EXPECT_THAT(dialogs.Transcript().back().Text, HasSubstr(KV_T("单身没有资料")));
        }
        const bool stored = std::ranges::count(StoredNumbers(), "20250415003") == 1;
        EXPECT_EQ(stored, c.saved);
        EXPECT_EQ(form->SaveFailed, !c.saved);
        if (c.saved) {
            EXPECT_EQ(form->EditState, esBrowse);
            // The stored new document is removed so the next case can add the same number again.
            provider.Rows().pop_back();
        } else {
            EXPECT_EQ(form->EditState, esAdd);
            EXPECT_EQ(dm->cdsMain->State(), dsEdit);
            EXPECT_TRUE(form->btnOK->Enabled());
            // A failed save leaves the form adding, so it is cancelled before the next case.
            form->Cancel(false);
        }
        // Restores the page that the hide and flat cases changed.
        form->pgBody->SetVisible(true);
        form->pgBody->SetAlign(alClient);
    }
}

TEST_F(DoubleFormTest, ANewDocumentGetsItsLinesKeysAndTheServersNumber) {
    standAloneHost.SetMessage("I", "000006", "I6 %s %s");
    server->Answer("WhatIs", Variant("20250415009"));
    AddDocument();
    // The document type numbers automatically (a new header starts without).
    dm->SetAutoNumber(true);
    // The display label fills the first placeholder of I/000006 below, giving "I6 No.
    // 20250415009".
    H("TI002")->SetDisplayLabel("No.");
    dm->cdsBody1->Append();
    L("TJ009")->SetAsFloat(4);
    dm->cdsBody1->Post();
    // Before saving, the new line's first key holds the first four characters of PlaceholderKey;
    // the save replaces it with the header's keys.
    EXPECT_EQ(L("TJ001")->AsString(), AnsiString(PlaceholderKey).substr(0, 4));
    dialogs.Answer(mrOk, "I6");
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(form->ProposedDocNo, "20250415003");
    EXPECT_EQ(form->ServerDocNo, "20250415009");
    EXPECT_THAT(dialogs.Transcript().back().Text, HasSubstr("I6 No. 20250415009"));
    // The save tells the server the document numbers itself.
    EXPECT_EQ(server->Last("SetIsSeq").args.at(0), Variant(true));
    // The line went with the head keys; the list reopens on the server's number.
    const kv::TPacketRows& lines = provider.Rows().back().Detail(6);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Values.at(0), Variant("3501"));
    // The stored line keeps the proposed number 20250415003, while the list is re-queried on the
    // server's number 20250415009.
    EXPECT_EQ(lines[0].Values.at(1), Variant("20250415003"));
    EXPECT_EQ(provider.LastQuery().Where, "PURTI.TI001='3501' and PURTI.TI002='20250415009' ");
    EXPECT_EQ(form->EditState, esBrowse);
    EXPECT_FALSE(LinesOpen());
    EXPECT_FALSE(form->RequeryFromCurrent);
}

// A save answered again after its first answer was lost tells the number it
// stored: the proposed one, or none from a server that kept no number. Neither
// is a change of number to tell the clerk about.
TEST_F(DoubleFormTest, AServerNumberThatIsTheProposedOneOrNoneShowsNoMessage) {
    standAloneHost.SetMessage("I", "000006", "I6 %s %s");
    // Neither answer differs from the proposed number in a way that needs telling, so I/000006
    // must not be asked.
    for (const char* answered : {"20250415003", ""}) {
        SCOPED_TRACE(answered);
        server->Answer("WhatIs", Variant(answered));
        AddDocument();
        dm->SetAutoNumber(true);
        dm->cdsBody1->Append();
        L("TJ009")->SetAsFloat(4);
        dm->cdsBody1->Post();
        ASSERT_TRUE(form->Save());
        EXPECT_EQ(form->ProposedDocNo, "20250415003");
        EXPECT_EQ(form->ServerDocNo, answered);
        EXPECT_EQ(CountOf("I/000006"), 0);
        EXPECT_EQ(form->EditState, esBrowse);
        // Removes the stored document so the next pass adds the same number.
        provider.Rows().pop_back();
    }
}

TEST_F(DoubleFormTest, KeepOnAddStartsTheNextDocument) {
    // After a save the form starts the next new document instead of returning to browse.
    form->IsKeepOnAdd = true;
    AddDocument();
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(form->EditState, esAdd);
    EXPECT_EQ(dm->cdsMain->State(), dsInsert);
    EXPECT_TRUE(LinesOpen()) << "the next document takes lines again";
    EXPECT_TRUE(form->RequeryFromCurrent);
}

TEST_F(DoubleFormTest, ARefusedSaveKeepsEverythingTypedForTheNextTry) {
    bool refuse = true;
    // The flag is captured by reference so the same provider accepts the second try.
    provider.FailRow([&](const kv::TResolveRow&) { return refuse; }, "changed by another user");
    standAloneHost.SetMessage("E", "000008", "E8");
    ASSERT_TRUE(form->Modify());
    H("TI004")->SetAsString("S9");
    dm->cdsBody1->First();
    dm->cdsBody1->Edit();
    L("TJ009")->SetAsFloat(7);
    // One OK for the provider's error box and one for E/000008.
    dialogs.Answer(mrOk, "changed by another user").Answer(mrOk, "E8");
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(CountOf("E/000008"), 1);
    EXPECT_EQ(form->EditState, esModify);
    EXPECT_TRUE(LinesOpen());
    EXPECT_EQ(dm->cdsMain->State(), dsEdit);
    EXPECT_TRUE(form->btnOK->Enabled());
    EXPECT_TRUE(form->miOK->Enabled());
    EXPECT_EQ(H("TI004")->AsString(), "S9");
    dm->cdsBody1->First();
    EXPECT_EQ(L("TJ009")->AsFloat(), 7);
    // The stored header still has its old TI004 after the refusal.
    EXPECT_EQ(VarToStr(provider.Rows()[0].Values.at(2)), "S001");

    refuse = false;
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(VarToStr(provider.Rows()[0].Values.at(2)), "S9");
    EXPECT_EQ(provider.Rows()[0].Detail(6)[0].Values.at(3), Variant(7.0));
    // One modification of the header and of the line, counted once each.
    EXPECT_EQ(provider.Rows()[0].Values.at(5), Variant(2));
    EXPECT_EQ(provider.Rows()[0].Detail(6)[0].Values.at(5), Variant(2));
    // The untouched second line keeps FLAG 1, so only changed rows are counted.
    EXPECT_EQ(provider.Rows()[0].Detail(6)[1].Values.at(5), Variant(1));
}

TEST_F(DoubleFormTest, AFailureAfterTheApplyIsReportedButTheSaveStands) {
    // The server fails only after the apply, so the document is stored and the save answers true.
    server->Fail("WhatIs", "the server went away");
    AddDocument();
    dialogs.Answer(mrOk, "the server went away");
    EXPECT_TRUE(form->Save());
    EXPECT_EQ(std::ranges::count(StoredNumbers(), "20250415003"), 1);
    EXPECT_EQ(form->EditState, esBrowse);
    EXPECT_FALSE(form->SaveFailed);
    // The failure is written to the "Radical" alert log with its message.
    EXPECT_THAT(AlertLog("Radical"), HasSubstr("DoubleCF-876 :the server went away"));
}

TEST_F(DoubleFormTest, AnExceptionInTheSaveIsLoggedAndRaised) {
    // Here the failure comes during the save itself and the exception escapes Save.
    server->Fail("SetIsSeq", "no server");
    ASSERT_TRUE(form->Modify());
    EXPECT_THROW(form->Save(), kv::Exception);
    EXPECT_THAT(AlertLog("Radical"), HasSubstr("DoubleCF-876 :no server"));
}

TEST_F(DoubleFormTest, RefreshReadsTheSavedDocumentThenTheListFromItOn) {
    ASSERT_TRUE(form->Modify());
    // A value with a quote is stored and shown as typed.
    H("TI004")->SetAsString("O'Neil");
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(H("TI004")->AsString(), "O'Neil");
    EXPECT_EQ(dm->cdsMain->ChangeCount(), 0);
    EXPECT_FALSE(form->RequeryFromCurrent);

    form->btnReFreshClick(nullptr);
    // A plain refresh reads only the current document by its exact keys, then sets
    // RequeryFromCurrent.
    EXPECT_EQ(provider.LastQuery().Where, "PURTI.TI001='3501' and PURTI.TI002='20250415001' ");
    EXPECT_TRUE(form->RequeryFromCurrent);

    // With a query dialog, the refresh reads from the current document onwards: the first key
    // equal, the rest and their concatenation at least the current values, then the dialog's own
    // condition and order.
    form->QueryDialog = NewComponent<TQBEForm>(*form);
    form->QueryDialog->HeadWhere = "PURTI.TI004<>'X'";
    form->QueryDialog->OrderBy = "TI001,TI002";
    form->btnReFreshClick(nullptr);
    EXPECT_EQ(provider.LastQuery().Where,
              "PURTI.TI001='3501' and PURTI.TI002>='20250415001' and "
              "PURTI.TI001+PURTI.TI002>='350120250415001' and PURTI.TI004<>'X'");
    EXPECT_EQ(provider.LastQuery().OrderBy, "TI001,TI002");
    EXPECT_EQ(dm->cdsBody1->IndexFieldNames(), "TJ003");
}

TEST(DoubleFormConditions, KeyConditionsFromTheCurrentDocument) {
    kvtest::TMemoryProvider kinds{
        "pvdKinds",
        {Desc("A", kv::ftString, 4), Desc("B", kv::ftString, 6), Desc("N", kv::ftInteger)},
        {Row({Variant("35"), Variant("O'N"), Variant(7)})}};
    Owned<TClientDataSet> ds = New<TClientDataSet>(nullptr);
    ds->SetProvider(&kinds);
    ds->Open();
    TField* a = ds->FieldByName("A");
    TField* b = ds->FieldByName("B");
    TField* n = ds->FieldByName("N");
    struct Case {
        std::vector<TField*> keys;
        const char* table;
        std::uint8_t dbKind;
        const char* extra;
        const char* want;
    };
    // Worked example: A is 4 wide and B 6, so "35" pads to "35  " and "O'N" to "O'N   " with the
    // quote doubled. dbKind 1 builds the concatenation with RPAD and ||. With a non-text key there
    // is no concatenation term and the number is unquoted. An extra condition follows " and " with
    // no trailing space.
    const Case cases[] = {
        {{a, b}, "T", 0, "", "T.A='35' and T.B>='O''N' and T.A+T.B>='35  O''N   ' "},
        {{a, b},
         "T",
         1,
         "X=1",
         "T.A='35' and T.B>='O''N' and RPAD(T.A,4,' ')||RPAD(T.B,6,' ')>='35  O''N   ' and X=1"},
        {{a, n}, "", 0, "", "A='35' and N>=7 "},
        {{n}, "T", 1, "X=1", "T.N>=7 and X=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromCurrentCondition(c.keys, c.table, c.dbKind, c.extra), c.want) << c.want;
    // KeyCondition makes every key an equality, whatever its type.
    EXPECT_EQ(KeyCondition({a, n, b}, "T"), "T.A='35' and T.N=7 and T.B='O''N' ");
}

TEST_F(DoubleFormTest, EnterOnTheLastHeadControlStartsTheFirstLine) {
    auto* edit = NewComponent<TDBEdit>(*form);
    edit->SetParent(form->tbsHead1);
    edit->SetDataSource(dm->dsMain);
    edit->SetDataField("TI004");
    // Enter is acted on only from the control set as LastControl.
    form->LastControl = edit;
    form->Show();
    AddDocument();
    form->pgHead->SetActivePage(form->tbsHead1);
    form->pgHeadChange(form->pgHead);
    edit->SetFocus();
    char key = '\r';
    form->FormKeyPress(form.get(), key);
    // The key is consumed, and focus moves to the now shown body grid.
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(form->pgBody->Visible());
    EXPECT_EQ(form->ActiveControl(), form->gdBody1);
    // Entering the empty body started a line with the next number.
    EXPECT_EQ(dm->cdsBody1->State(), dsInsert);
    EXPECT_EQ(L("TJ003")->AsString(), "0001");
    EXPECT_EQ(form->EditState, esAdd);
    form->Cancel(false);
}

TEST_F(DoubleFormTest, CtrlDelAsksBeforeDeletingALineAndOnlyWhileEditing) {
    standAloneHost.SetMessage("C", "000005", "C5");
    Word key = 46;
    // In browse, Ctrl with this key is consumed but asks and deletes nothing.
    form->gdBody1KeyDown(form->gdBody1, key, {ssCtrl});
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(Messages().empty()) << "browse asks nothing";
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 2);

    ASSERT_TRUE(form->Modify());
    // Each delete asks C/000005. The first answer refuses and the second deletes one line.
    dialogs.Answer(mrCancel, "C5").Answer(mrOk, "C5");
    key = 46;
    form->gdBody1KeyDown(form->gdBody1, key, {ssCtrl});
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 2);
    key = 46;
    form->gdBody1KeyDown(form->gdBody1, key, {ssCtrl});
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 1);
    EXPECT_EQ(CountOf("C/000005"), 2);
}

TEST_F(DoubleFormTest, ALineNeedsItsOwnKeys) {
    standAloneHost.SetMessage("E", "000003", "E3 %s");
    ASSERT_TRUE(form->Modify());
    dm->cdsBody1->First();
    dm->cdsBody1->Edit();
    L("TJ003")->SetDisplayLabel("Line");
    // An empty line key makes ValidateRequired show E/000003 with the field's display label.
    L("TJ003")->SetAsString("");
    dialogs.Answer(mrOk, "E3 Line");
    EXPECT_FALSE(form->ValidateRequired(dm->cdsBody1));
    L("TJ003")->SetAsString("0009");
    EXPECT_TRUE(form->ValidateRequired(dm->cdsBody1));
}

TEST_F(DoubleFormTest, PrintKeysOfANewDocumentEndWithTheServersNumber) {
    form->PrintKey = "PRT01";
    AddDocument();
    dm->SetAutoNumber(true);
    form->ServerDocNo = "20250415009";
    Variant identity, options;
    ASSERT_TRUE(form->BuildPrintParams(identity, options));
    EXPECT_EQ(VarArrayGet(identity, 2), Variant("PRT01"));
    EXPECT_EQ(VarArrayGet(options, 0), Variant(false));
    // For a new auto-numbered document, the print keys end with ServerDocNo rather than the typed
    // number.
    EXPECT_EQ(VarArrayGet(options, 1), VarArrayOf({"3501", "20250415009"}));
    form->Cancel(false);
    ASSERT_TRUE(form->BuildPrintParams(identity, options));
    // After the cancel the form is back on a stored document, and its own keys are used.
    EXPECT_EQ(VarArrayGet(options, 1), VarArrayOf({"3501", H("TI002")->AsString()}));
}

TEST_F(DoubleFormTest, TableFieldsOfHeaderAndLines) {
    EXPECT_EQ(form->FindTableField("PURTJ", "TJ009"), L("TJ009"));
    EXPECT_EQ(form->FindTableField("PURTX", "TJ009"), nullptr);
    // The qualified name takes the form "TABLE.FIELD]". An unknown table gives nullptr.
    EXPECT_EQ(form->FindQualifiedField("PURTI.TI004]"), H("TI004"));
    EXPECT_EQ(form->FindQualifiedField("PURTJ.TJ011]"), L("TJ011"));
    EXPECT_EQ(form->FindQualifiedField("OTHER.TJ011]"), nullptr);
}

TEST_F(DoubleFormTest, ShowingReadsTheLinkColumnsOfTheProgram) {
    // The quote in the program id must be doubled in the query sent through the host.
    form->Brokers->ProgramID = "VO'X";
    standAloneHost.OnCounter(
        "SimpleSql", VarArrayOf({VarArrayOf({"TI004", "TJ011"}), VarArrayOf({"TI004", ""})}));
    form->Show();
    kvtest::HostCall call;
    for (const kvtest::HostCall& c : standAloneHost.CallsTo("GETCOUNTER"))
        if (SameText(VarToStr(c.args.at(0)), "SimpleSql"))
            call = c;
    ASSERT_FALSE(call.args.empty());
    EXPECT_EQ(VarArrayGet(call.args.at(1), 0),
              Variant("SELECT MR004,MR005 FROM ADMMR WHERE MR001='VO''X'"));
    EXPECT_EQ(VarArrayGet(call.args.at(1), 1), Variant("MR004,MR005"));
    // LinkFields holds the first answer row's two columns joined by \x03.
    EXPECT_EQ(form->LinkFields, "TI004\x03TJ011");
    EXPECT_FALSE(form->LinkArmed);
}

TEST_F(DoubleFormTest, TheSlotsGiveTheirDefaults) {
    AnsiString name;
    form->TransactionClassName(name);
    // The default transaction class name; the next checks are the slots' default answers.
    EXPECT_EQ(name, "Didave.TxnManager");
    EXPECT_TRUE(form->ValidateConfirmDate("20250415"));
    EXPECT_TRUE(form->CanChangeState(saConfirm));
    EXPECT_FALSE(form->NeedSendDialog());
}

} // namespace

namespace {

TEST_F(DoubleFormTest, ASaveInAParameterModeClosesWithResultCodeOne) {
    // In open mode 8, ModifyWithParam enters modify directly.
    form->OpenMode = 8;
    form->ModifyWithParam(Variant());
    ASSERT_EQ(form->EditState, esModify);
    H("TI004")->SetAsString("S8");
    ASSERT_TRUE(form->Save());
    // The save closes the form with ResultCode 1.
    EXPECT_EQ(form->ResultCode, 1);
    EXPECT_EQ(form->EditState, esBrowse);
    // The closed form frees itself.
    const HWND handle = form->Handle();
    // The form frees itself once closed, so ownership is given up before the message loop runs the
    // free.
    form.release();
    Application->ProcessMessages();
    EXPECT_FALSE(IsWindow(handle));
}

} // namespace

namespace {

TEST_F(DoubleFormTest, TheStatusBarShowsTheLineKeysAndTheCountsOfThePageShown) {
    const auto panel = [&](int i) { return form->Status->Panels()->Items(i)->Text(); };
    form->BodyKeyDisplayFields = "TJ003,TJ011";
    dm->cdsBody1->Last();
    // Panel 1 shows the current line's BodyKeyDisplayFields values joined by a space.
    EXPECT_EQ(panel(1), "0002 L");

    form->pgHead->SetActivePage(form->tbsHead1);
    form->pgHeadChange(form->pgHead);
    EXPECT_TRUE(form->pgBody->Visible());
    EXPECT_EQ(form->pgHead->Height(), form->HeadHeight);
    EXPECT_EQ(panel(2), KV_T("单身笔数"));
    // Panel 3 gives the current line's position over the line count.
    EXPECT_EQ(panel(3), "2/2");

    // The browse page hides the body and its splitter, and panel 2 switches to the header count
    // label.
    form->pgHead->SetActivePage(form->tbsBrowse);
    form->pgHeadChange(form->pgHead);
    EXPECT_FALSE(form->pgBody->Visible());
    EXPECT_FALSE(form->sprBody->Visible());
    EXPECT_EQ(panel(2), KV_T("单头笔数"));
}

// A new document given up leaves the form without a document until a refresh
// (the new header's set is empty): the status bar says so. Giving up a
// modification leaves the document shown and says nothing.
TEST_F(DoubleFormTest, CancellingANewDocumentSaysInTheStatusBarHowTheDocumentsComeBack) {
    const auto panel = [&](int i) { return form->Status->Panels()->Items(i)->Text(); };
    const AnsiString said = KV_T("已放弃新增的单据，按[重取]显示单据");
    ASSERT_TRUE(form->Modify());
    ASSERT_TRUE(form->Cancel(false));
    EXPECT_FALSE(dm->cdsMain->IsEmpty());
    EXPECT_NE(panel(1), said);

    // Emptying the stored rows leaves the new header's re-read with nothing.
    provider.Rows().clear(); // what the server has for the new header's empty set
    ASSERT_TRUE(form->Add(true));
    ASSERT_TRUE(form->Cancel(false));
    EXPECT_TRUE(dm->cdsMain->IsEmpty());
    EXPECT_EQ(panel(1), said);
}

} // namespace

namespace {

// A transaction manager that answers as the test tells it and records what it was
// given and every call made on it, its release included.
struct TxnScript {
    // What DoIt2 returns when it does not raise.
    bool done = true;
    // Makes DoIt2 throw after recording its call, running onDo first.
    bool raise = false;
    // Values handed back by the four getters.
    Variant returnSeq, errorCode, resultDesc, errorDescript;
    // Runs inside DoIt2 so a test can change stored data as the server would.
    std::function<void()> onDo;
    // Every call in order, ending with "release" when the manager is destroyed.
    std::vector<std::string> calls;
    Variant params, identity;
    // How many managers the registered factory has made.
    int created = 0;
    // The screen cursor seen while DoIt2 runs.
    kv::TCursor cursorInCall = kv::crDefault;
};

// An automation object exposing DoIt2, four getters and CloseCOM, all recording into the shared
// TxnScript.
class FakeTxnManager : public kv::TAutoObject {
public:
    explicit FakeTxnManager(TxnScript& s) : s_(s) {
        ++s_.created;
        Method(
            "DoIt2",
            [this](kv::AutoArgs a) {
                s_.calls.push_back("DoIt2");
                s_.params = a[0];
                s_.identity = a[1];
                s_.cursorInCall = Screen->Cursor();
                if (s_.onDo)
                    s_.onDo();
                if (s_.raise)
                    throw Exception("the manager is down");
                return Variant(s_.done);
            },
            2, 2);
        Getter("ReturnSeq", s_.returnSeq);
        Getter("ErrorCode", s_.errorCode);
        Getter("ResultDesc", s_.resultDesc);
        Getter("ErrorDescript", s_.errorDescript);
        Method("CloseCOM", [this](kv::AutoArgs) {
            s_.calls.push_back("CloseCOM");
            return Variant();
        });
    }
    ~FakeTxnManager() override { s_.calls.push_back("release"); }

private:
    void Getter(const char* name, const Variant& value) {
        // The value is referred to, not copied, so a getter returns whatever the test sets in the
        // script after the manager was made.
        Method(name, [this, name, &value](kv::AutoArgs) {
            s_.calls.push_back(name);
            return value;
        });
    }
    TxnScript& s_;
};

class DoubleStateTest : public DoubleFormTest {
protected:
    void SetUp() override {
        DoubleFormTest::SetUp();
        form->Brokers->UserID = "CLERK";
        form->Brokers->CompanyID = "DEMO";
        // The program id VORX52 in the envelope comes from this module name.
        form->SetModuleFileName("/opt/krv/VORX52C.so");
        // The manager confirms the stored return, as the server would.
        txn.onDo = [this] { provider.Rows()[0].Values.at(3) = Variant("Y"); };
    }
    Variant Detail() const { return VarArrayGet(txn.params, 5); }
    std::string DetailAt(int i) const { return VarToStr(VarArrayGet(Detail(), i)); }

    TxnScript txn;
    // Every creation of this class name gets a new FakeTxnManager sharing txn.
    kv::ComFactoryRegistration txnFactory{"DidaveC.Class1",
                                          [this] { return std::make_shared<FakeTxnManager>(txn); }};
};

TEST_F(DoubleStateTest, TheEnvelopeCarriesIdentityKeysFlagDateAndProgram) {
    form->Brokers->ServerFlag = true;
    ASSERT_TRUE(form->ChangeDocState(saUnconfirm, false));
    // After DoIt2 the form reads the four results, closes the manager and releases it, in this
    // order.
    const std::vector<std::string> calls{"DoIt2",         "ReturnSeq", "ErrorCode", "ResultDesc",
                                         "ErrorDescript", "CloseCOM",  "release"};
    EXPECT_EQ(txn.calls, calls);
    EXPECT_EQ(txn.created, 1);
    EXPECT_EQ(txn.identity, VarArrayOf({"Didave.TxnManager", "VORX52"}));
    const Variant& p = txn.params;
    // Ten parameters: index 0 is "TXN" plus the program id, 1 the company, 3 the user, 6 and 7 the
    // code pages, and 8 follows ServerFlag. Index 5 is the detail array.
    ASSERT_EQ(VarArrayHighBound(p, 1), 9);
    EXPECT_EQ(VarToStr(VarArrayGet(p, 0)), "TXNVORX52");
    EXPECT_EQ(VarToStr(VarArrayGet(p, 1)), "DEMO");
    EXPECT_EQ(VarToStr(VarArrayGet(p, 2)), "S");
    EXPECT_EQ(VarToStr(VarArrayGet(p, 3)), "CLERK");
    EXPECT_EQ(VarToStr(VarArrayGet(p, 6)), form->GetUICodePage());
    EXPECT_EQ(VarToStr(VarArrayGet(p, 7)), form->GetOSCodePage());
    EXPECT_TRUE(VarToBool(VarArrayGet(p, 8)));
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(p, 9)));
    // Two keys: indexes 0 to 8.
    ASSERT_EQ(VarArrayHighBound(Detail(), 1), 8);
    // For unconfirm the action is "UNDO", followed by the two keys, with the program id last.
    const std::vector<std::string> detail{"",  "N", "UNDO", "3501",  "20250415001",
                                          "1", "",  "",     "VORX52"};
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(DetailAt(i), detail[static_cast<std::size_t>(i)]) << i;
    // A second call creates a new manager.
    ASSERT_TRUE(form->ChangeDocState(saUnconfirm, false));
    EXPECT_EQ(txn.created, 2);
}

TEST_F(DoubleStateTest, TheConfirmDateWithoutTheQuestionIsTheStoredDateAsItIs) {
    form->SetConfirmDateField("TI004");
    const AnsiString today = FormatDateTime("yyyymmdd", Date());
    struct Case {
        const char* mode;
        const char* stored;
        std::string expected;
    } cases[] = {{"1", "20250230", today.c_str()},
                 {"0", "20250416", "20250416"},
                 {"", "1140416", "0"},
                 {"0", "20250230", "0"},
                 {"0", "", "0"}};
    for (const Case& c : cases) {
        form->Brokers->SetSysParam("SYS025", c.mode);
        dm->cdsMain->Edit();
        H("TI004")->SetAsString(c.stored);
        dm->cdsMain->Post();
        Variant params, identity;
        ASSERT_TRUE(form->BuildTransactionParams(saConfirm, false, params, identity));
        EXPECT_EQ(VarToStr(VarArrayGet(VarArrayGet(params, 5), 7)), c.expected)
            << c.mode << " " << c.stored;
        // Confirm sends "DO" as the action.
        EXPECT_EQ(VarToStr(VarArrayGet(VarArrayGet(params, 5), 2)), "DO");
    }
}

TEST_F(DoubleStateTest, AConfirmOfANewDocumentSendsTheServersNumber) {
    AddDocument();
    dm->SetAutoNumber(true);
    form->ServerDocNo = "20250415009";
    Variant params, identity;
    ASSERT_TRUE(form->BuildTransactionParams(saConfirm, false, params, identity));
    // Confirm sends the server's number, while unconfirm below sends the typed one.
    EXPECT_EQ(VarToStr(VarArrayGet(VarArrayGet(params, 5), 4)), "20250415009");
    ASSERT_TRUE(form->BuildTransactionParams(saUnconfirm, false, params, identity));
    EXPECT_EQ(VarToStr(VarArrayGet(VarArrayGet(params, 5), 4)), "20250415003");
    form->Cancel(false);
}

TEST_F(DoubleStateTest, TheHourglassShowsDuringTheCallAndGoesOnEveryWayOut) {
    Screen->SetCursor(kv::crDefault);
    ASSERT_TRUE(form->ChangeDocState(saUnconfirm, false));
    EXPECT_EQ(txn.cursorInCall, kv::crHourGlass);
    EXPECT_EQ(Screen->Cursor(), kv::crDefault);

    txn.calls.clear();
    txn.raise = true;
    // Reset to unconfirmed and re-read, so the later "Y" shows that the document was read again
    // after the raise.
    provider.Rows()[0].Values.at(3) = Variant("N");
    form->Requery();
    ASSERT_EQ(H("TI013")->AsString(), "N");
    EXPECT_THROW(form->ChangeDocState(saUnconfirm, false), Exception);
    EXPECT_EQ(Screen->Cursor(), kv::crDefault);
    // A raising DoIt2 skips the getters, but the manager is still closed and released.
    const std::vector<std::string> calls{"DoIt2", "CloseCOM", "release"};
    EXPECT_EQ(txn.calls, calls);
    // The document was read again all the same.
    EXPECT_EQ(H("TI013")->AsString(), "Y");
}

TEST_F(DoubleStateTest, EveryAnswerOfTheManagerIsShownAndTheDocumentReadAgain) {
    const Variant args = VarArrayOf({"3401", "0002"});
    struct Case {
        const char* name;
        bool done;
        Variant returnSeq, resultDesc, errorDescript;
        std::vector<std::string> messages; // kind/code asked of the host
        std::string plain;                 // the plain box's text
        bool aborts;
        bool answer;
    } cases[] = {
        {"success", true, Variant("SEQ-7"), Variant(), Variant(), {}, "SEQ-7", false, true},
        {"success, no sequence", true, Variant(""), Variant(), Variant(), {}, "", false, true},
        {"kind E",
         false,
         Variant(),
         VarArrayOf({"Error", "100016", args}),
         Variant("plain"),
         {"E/100016"},
         "",
         true,
         false},
        {"kind W",
         false,
         Variant(),
         VarArrayOf({"W", "100017", args}),
         Variant("plain"),
         {"W/100017"},
         "",
         false,
         false},
        {"kind I, no arguments",
         false,
         Variant(),
         VarArrayOf({"I", "100018"}),
         Variant("plain"),
         {"I/100018"},
         "",
         false,
         false},
        {"short array",
         false,
         Variant(),
         VarArrayOf({"E"}),
         Variant("changed elsewhere"),
         {},
         "changed elsewhere",
         false,
         false},
        {"empty kind",
         false,
         Variant(),
         VarArrayOf({"", "100016"}),
         Variant("changed elsewhere"),
         {},
         "changed elsewhere",
         false,
         false},
        {"description only",
         false,
         Variant(),
         Variant(),
         Variant("changed elsewhere"),
         {},
         "changed elsewhere",
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a stored, re-read unconfirmed document.
        provider.Rows()[0].Values.at(3) = Variant("N");
        form->Requery();
        ASSERT_EQ(H("TI013")->AsString(), "N");
        standAloneHost.ClearCalls();
        txn.done = c.done;
        txn.returnSeq = c.returnSeq;
        txn.resultDesc = c.resultDesc;
        txn.errorDescript = c.errorDescript;
        // One OK is queued for each expected host message and for the plain box, if any.
        for (std::size_t i = 0; i < c.messages.size() + (c.plain.empty() ? 0 : 1); ++i)
            dialogs.Answer(kv::mrOk);
        const std::size_t seen = dialogs.Transcript().size();
        const std::size_t selections = static_cast<std::size_t>(provider.Selections());
        if (c.aborts) {
            EXPECT_THROW(form->ChangeDocState(saConfirm, false), EAbort);
        } else {
            EXPECT_EQ(form->ChangeDocState(saConfirm, false), c.answer);
        }
        EXPECT_EQ(Messages(), c.messages);
        std::vector<std::string> plain;
        for (std::size_t i = seen; i < dialogs.Transcript().size(); ++i)
            if (dialogs.Transcript()[i].Text == c.plain)
                plain.push_back(dialogs.Transcript()[i].Text);
        EXPECT_EQ(plain,
                  c.plain.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.plain});
        // More selections than before show that the document was read again.
        EXPECT_GT(static_cast<std::size_t>(provider.Selections()), selections);
        EXPECT_EQ(H("TI013")->AsString(), "Y");
        EXPECT_TRUE(form->btnUnConfirm->Enabled());
    }
}

TEST_F(DoubleStateTest, ARefusalBeforeTheCallAnswersFalseAndSendsNothing) {
    form->RefuseState = true;
    EXPECT_FALSE(form->ChangeDocState(saConfirm, false));
    EXPECT_TRUE(txn.calls.empty());
}

TEST_F(DoubleStateTest, TheDateQuestionGivesTheDateOrStopsTheAction) {
    form->SetConfirmDateField("TI004");
    form->Brokers->SetSysParam("SYS025", "0");
    provider.Rows()[0].Values.at(2) = Variant("20250416");
    form->Requery();
    // Cancelling the date question stops the action before any manager is made.
    dialogs.CloseForm("TKVConfirmDateForm", kv::mrCancel);
    EXPECT_FALSE(form->ChangeDocState(saConfirm, true));
    EXPECT_TRUE(txn.calls.empty());
    kv::TCustomForm* dialog = form->ConfirmDateDialog;
    ASSERT_NE(dialog, nullptr);

    dialogs.OnForm("TKVConfirmDateForm", [](kv::TCustomForm& f) {
        auto& d = dynamic_cast<TKVConfirmDateForm&>(f);
        d.btnOK->Click();
    });
    EXPECT_TRUE(form->ChangeDocState(saConfirm, true));
    // The date confirmed in the dialog is sent as detail element 7, and the same dialog object is
    // reused.
    EXPECT_EQ(DetailAt(7), "20250416");
    EXPECT_EQ(form->ConfirmDateDialog, dialog);
}

} // namespace

/*
 * Tests the shared document form TfrmBase and the helpers beside it: required-field lists, command
 * enabling, edit states, closing, deleting, key conditions, validation, user options, field
 * rights, help keys, F11 input and SQL operands. BaseFormTest builds a TfrmBaseTest with a TdmBase
 * data module whose cdsMain reads two rows from an in-memory provider. DialogScript answers the
 * form's message boxes in the order the answers were queued, so each test queues answers before
 * the call that asks. Most tests move the form between browse, add and modify through Add, Modify
 * and Cancel, then check the dataset state, pending changes and EditState.
 */
#include "controls/KrvEdit.h"
#include "framework/BaseCF.h"
#include "framework/KnlRights.h"
#include "framework/tests/FrameFixture.h"
#include "testing/product/DocumentFixture.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Shell.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Menus.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

// Entries are "dataSet:fields" separated by ';'. Spaces are trimmed, empty names and repeats are
// dropped, entries lacking a data set or fields are skipped, and entries for the same data set
// merge case-insensitively under the first spelling.
TEST(RequiredFieldList, IsMergedTrimmedAndFreeOfRepeats) {
    // E.g. "cdsMain:TI004,TI005;cdsMain:TI005,TI006" merges into one entry with TI005 once;
    // "CDSMAIN" and "cdsMain" merge under "CDSMAIN".
    const std::pair<const char*, const char*> cases[] = {
        {"cdsMain:TI004,TI005;cdsMain:TI005,TI006", "cdsMain:TI004,TI005,TI006"},
        {" cdsMain : TI004 , ,TI004 ; cdsBody:TJ001", "cdsMain:TI004;cdsBody:TJ001"},
        {"CDSMAIN:TI001;cdsMain:TI002", "CDSMAIN:TI001,TI002"},
        {";:TI001;cdsMain:;cdsMain;cdsBody:TJ004", "cdsBody:TJ004"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizeFieldList(in), out) << in;
}

// Removal matches the data set case-insensitively ("cdsmain" removes from cdsMain) and compares
// whole field names, so TI0041 survives removing TI004. Entries of other data sets are untouched,
// and removing from an absent data set changes nothing.
TEST(RequiredFieldList, RemovalTakesWholeNamesOfTheSameDataSetOnly) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"cdsMain:TI004,TI005,TI006", "cdsMain:TI005", "cdsMain:TI004,TI006"},
        // A name that only begins another name leaves that name alone.
        {"cdsMain:TI0041,TI004", "cdsMain:TI004", "cdsMain:TI0041"},
        {"cdsMain:TI004;cdsBody:TI004", "cdsmain:TI004", "cdsBody:TI004"},
        {"cdsMain:TI004", "cdsBody:TI004", "cdsMain:TI004"},
    };
    for (const auto& [required, removed, out] : cases)
        EXPECT_EQ(RemoveFromFieldList(required, removed), out) << required << " - " << removed;
}

// CommandStatesOf combines the rights flags, the function mask, the editing flag, whether the data
// set has rows and whether documents exist into eight enable states.
TEST(CommandEnabling, FollowsStateFlagsAndMask) {
    TOperationRights all{true, true, true, true, true, true, true, true};
    TOperationRights none{};
    struct Case {
        TOperationRights flags;
        std::uint16_t mask;
        bool editing, notEmpty, docs;
        TCommandStates want;
    };
    // Reading the cases: editing turns all eight off. An empty data set keeps only the first,
    // second and seventh. With no rights only the sixth and seventh stay on. The eighth needs
    // documents and a row. Masking out fmModify clears only the third. With fmAdd|fmPrint the
    // first and fifth stay on, while the second, third and fourth go off.
    const Case cases[] = {
        {all, fmAll, false, true, true, {true, true, true, true, true, true, true, true}},
        {all, fmAll, true, true, false, {false, false, false, false, false, false, false, false}},
        {all, fmAll, false, false, true, {true, true, false, false, false, false, true, false}},
        {none, fmAll, false, true, false, {false, false, false, false, false, true, true, false}},
        {all,
         static_cast<std::uint16_t>(fmAll & ~fmModify),
         false,
         true,
         false,
         {true, true, false, true, true, true, true, false}},
        {all,
         fmAdd | fmPrint,
         false,
         true,
         false,
         {true, false, false, false, true, true, true, false}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(CommandStatesOf(c.flags, c.mask, c.editing, c.notEmpty, c.docs), c.want)
            << "case " << i;
    }
}

// A document form whose save posts and applies the header.
class TfrmBaseTest : public TfrmBase {
    KV_CLASS(TfrmBaseTest, TfrmBase)
public:
    explicit TfrmBaseTest(TComponent* AOwner) : TfrmBase(AOwner) {}
    // Counts Save calls so the close-protocol test can tell whether answering Yes saved.
    int Saves = 0;
    // A grid whose layout the user's settings give, as a descendant's would.
    TDBGrid* LaidOutGrid = nullptr;
    // The base layout runs first, then the grid layout; LaidOutGrid stays null unless a test sets
    // it, as FieldRightsTest does.
    void ApplyLayout() override {
        TfrmBase::ApplyLayout();
        ApplyGridLayout(LaidOutGrid);
    }
    // A pending insert or edit is posted first, because ApplyUpdates sends only the change log and
    // an unposted record is not in it; the form then returns to browse, and true reports success.
    bool Save() override {
        ++Saves;
        TClientDataSet* main = BaseModule()->cdsMain;
        if (main->State() != dsBrowse)
            main->Post();
        main->ApplyUpdates(0);
        SetEditState(esBrowse);
        return true;
    }
};
KV_IMPLEMENT_CLASS(TfrmBaseTest);

class BaseFormTest : public FrameFixture {
protected:
    // Order matters: the broker is set from the form before the key fields, and the provider
    // before Open. AfterScroll runs on the first row so the status panels and buttons match it,
    // e.g. position "1/2".
    void SetUp() override {
        FrameFixture::SetUp();
        form = New<TfrmBaseTest>();
        dm = NewComponent<TdmBase>(*form);
        form->DataModule = dm;
        dm->Broker = form->Brokers;
        dm->SetKeyFields("TI001,TI002");
        dm->cdsMain->SetProvider(&provider);
        dm->cdsMain->Open();
        // Rights under which Add and Modify succeed in the tests below.
        form->SetRights("Y,N,YYYYYYYYYYYY,YYYYYYYYYYYY,YYYYYYYYYYYY", "", "");
        form->AfterScroll(dm->cdsMain);
    }
    // Shortcut for a field of the header data set cdsMain.
    TField* H(const char* name) const { return dm->cdsMain->FieldByName(name); }
    // A control on the form, bound to the header's field when one is named.
    template <class T> T* Place(const char* name, const char* field = nullptr) {
        T* c = NewComponent<T>(*form);
        c->SetName(name);
        c->SetParent(form.get());
        // The requires-expression lets the same template place controls without a data field, such
        // as grids; binding happens only when a field name is given.
        if constexpr (requires { c->SetDataField(field); })
            if (field) {
                c->SetDataSource(dm->dsMain);
                c->SetDataField(field);
            }
        return c;
    }

    // Answers queued here are taken by the form's message boxes in order; Transcript records what
    // each box showed.
    kvtest::DialogScript dialogs;
    // Two rows, as the "1/2" panel and RecordCount 2 expect; the first has TI004 "S001".
    kvtest::TMemoryProvider provider{"pvdMain", ReturnFields(), ReturnRows()};
    Owned<TfrmBaseTest> form;
    TdmBase* dm = nullptr;
};

TEST_F(BaseFormTest, TheDescriptionPlacesTheCommandsAndStatusPanels) {
    ASSERT_NE(form->Status, nullptr);
    // Panel 3 shows the position: row 1 of the provider's 2 rows.
    EXPECT_EQ(form->Status->Panels()->Count(), 5);
    EXPECT_EQ(form->Status->Panels()->Items(3)->Text(), "1/2");
    ASSERT_NE(form->miAdd, nullptr);
    EXPECT_EQ(form->miAdd->ShortCut(), VK_F5);
    EXPECT_EQ(form->Menu(), form->MainMenu);
    EXPECT_TRUE(form->btnEdit->Enabled());
}

// The add-state text depends on the UI code page: the Chinese code pages 936 and 950 give the
// Chinese text, any other gives "Insert"; the test accepts whichever the machine uses.
TEST_F(BaseFormTest, StateTextsFollowTheUICodePage) {
    form->SetEditState(esAdd);
    EXPECT_EQ(form->EditState, esAdd);
    const AnsiString shown = form->Status->Panels()->Items(0)->Text();
    if (form->GetUICodePage() == "936" || form->GetUICodePage() == "950")
        EXPECT_EQ(shown, KV_T("新增"));
    else
        EXPECT_EQ(shown, "Insert");
}

TEST_F(BaseFormTest, TheMaskAndExPowerNeverEnableARefusedCommand) {
    form->FunctionMask = fmAll & ~fmModify;
    // The entries cover one that is allowed but masked (btnEdit), one refused, one allowed, an
    // empty name, an unknown control and a bare name without '='. The unknown and empty names are
    // ignored without error.
    form->ExPower = "btnEdit=Y;btnPrint=N;miExit=Y;=Y;btnNoSuch=N;btnFirst";
    form->UpdateButtons();
    // The mask wins over ExPower: "btnEdit=Y" cannot enable a command whose fmModify bit is
    // cleared.
    EXPECT_FALSE(form->btnEdit->Enabled());
    EXPECT_FALSE(form->btnPrint->Enabled());
    // The bare name btnFirst also leaves its command disabled.
    EXPECT_FALSE(form->btnFirst->Enabled());
    EXPECT_TRUE(form->miExit->Enabled());
    EXPECT_TRUE(form->btnDelete->Enabled());
    // The host's mask holds for the operation itself, not just its button.
    EXPECT_FALSE(form->Modify());
    // The refused Modify leaves the form in browse.
    EXPECT_EQ(form->EditState, esBrowse);
}

// Esc in add state asks first: the Cancel answer keeps the insert and the typed value; the OK
// answer cancels the insert, leaving browse and a ChangeCount of 0, so nothing stays pending.
TEST_F(BaseFormTest, EscInAddStateAsksAndKeepsTheRecordOnCancel) {
    ASSERT_TRUE(form->Add(true));
    EXPECT_EQ(dm->cdsMain->State(), dsInsert);
    H("TI004")->SetAsString("S9");
    dialogs.Answer(mrCancel);
    Word key = VK_ESCAPE;
    form->FormKeyDown(form.get(), key, {});
    EXPECT_EQ(dm->cdsMain->State(), dsInsert);
    EXPECT_EQ(H("TI004")->AsString(), "S9");
    EXPECT_EQ(form->EditState, esAdd);

    dialogs.Answer(mrOk);
    form->FormKeyDown(form.get(), key, {});
    EXPECT_EQ(form->EditState, esBrowse);
    EXPECT_EQ(dm->cdsMain->ChangeCount(), 0);
}

// With SaveFailed set, Cancel(true) asks for confirmation; the Cancel answer makes it return false
// and keeps modify state and the typed value.
TEST_F(BaseFormTest, AnUnconfirmedCancelAfterAFailedSaveKeepsTheChanges) {
    ASSERT_TRUE(form->Modify());
    H("TI004")->SetAsString("S7");
    form->SaveFailed = true;
    dialogs.Answer(mrCancel);
    EXPECT_FALSE(form->Cancel(true));
    EXPECT_EQ(form->EditState, esModify);
    EXPECT_EQ(H("TI004")->AsString(), "S7");
}

TEST_F(BaseFormTest, TheCloseProtocolFollowsTheAnswer) {
    struct Case {
        TModalResult answer;
        bool closes;
        int saves;
        std::uint8_t state;
    };
    // Cancel refuses the close and keeps modify state; Yes saves once and closes in browse; No
    // closes in browse without calling Save.
    for (const Case c : {Case{mrCancel, false, 0, esModify}, Case{mrYes, true, 1, esBrowse},
                         Case{mrNo, true, 0, esBrowse}}) {
        form->Saves = 0;
        ASSERT_TRUE(form->Modify());
        H("TI004")->SetAsString("S8");
        dialogs.Answer(c.answer);
        bool canClose = true;
        form->FormCloseQuery(form.get(), canClose);
        EXPECT_EQ(canClose, c.closes) << c.answer;
        EXPECT_EQ(form->Saves, c.saves) << c.answer;
        EXPECT_EQ(form->EditState, c.state) << c.answer;
        // Returns each case to browse, so the next Modify starts from it; no answer is queued for
        // this call.
        form->Cancel(false);
    }
    // Browse asks nothing.
    bool canClose = true;
    form->FormCloseQuery(form.get(), canClose);
    EXPECT_TRUE(canClose);
}

TEST_F(BaseFormTest, ARefusedDeleteLeavesTheDocumentAndNothingPending) {
    // The provider refuses every row, so applying the delete fails.
    provider.FailRow([](const kv::TResolveRow&) { return true; }, "the row is locked");
    // The first answer goes to the delete confirmation, whose default button the transcript check
    // reads.
    dialogs.Answer(mrOk).Answer(mrOk);
    EXPECT_FALSE(form->Delete(true));
    ASSERT_GE(dialogs.Transcript().size(), 1u);
    // The confirmation defaults to its cancel button, so Enter does not delete.
    EXPECT_EQ(dialogs.Transcript()[0].DefaultButton, std::string(KV_T("取消")));
    // Both rows remain and ChangeCount 0 shows the local delete was undone, not left pending.
    EXPECT_EQ(dm->cdsMain->RecordCount(), 2);
    EXPECT_EQ(dm->cdsMain->ChangeCount(), 0);
    EXPECT_EQ(form->EditState, esBrowse);
}

// The condition uses the server's table name and the key fields in their listed order: text is
// quoted with single quotes doubled ('O''Neil'), the float stays bare (1.5), and TI001 keeps the
// provider's '3501'.
TEST_F(BaseFormTest, KeyConditionsQuoteTextAndLeaveNumbersBare) {
    form->Brokers->ServerData->SetValues("M11_TABLE", "PURTI");
    dm->SetKeyFields("TI001,TI010,TI002");
    ASSERT_TRUE(form->Modify());
    H("TI002")->SetAsString("O'Neil");
    H("TI010")->SetAsFloat(1.5);
    EXPECT_EQ(form->CurrentKeyWhere(),
              "PURTI.TI001='3501' and PURTI.TI010=1.5 and PURTI.TI002='O''Neil'");
}

// The edit of the required field sits on the second page while the first is active.
TEST_F(BaseFormTest, ABlankRequiredFieldIsRefusedAndItsPageShown) {
    auto* pages = NewComponent<TPageControl>(*form);
    pages->SetParent(form.get());
    auto* first = NewComponent<TTabSheet>(*form);
    first->SetPageControl(pages);
    auto* second = NewComponent<TTabSheet>(*form);
    second->SetPageControl(pages);
    auto* edit = NewComponent<TDBEdit>(*form);
    edit->SetParent(second);
    edit->SetDataSource(dm->dsMain);
    edit->SetDataField("TI004");
    pages->SetActivePage(first);

    form->SetRequiredFields("cdsMain:TI004");
    ASSERT_TRUE(form->Add(true));
    dialogs.Answer(mrOk, "");
    // On a form not yet shown, a failed check only switches to the page that holds the field's
    // control.
    EXPECT_FALSE(form->ValidateRequired(dm->cdsMain));
    EXPECT_EQ(pages->ActivePage(), second);
    EXPECT_EQ(form->ControlOfField(H("TI004")), edit);
    // On a shown form the field's control takes the focus.
    pages->SetActivePage(first);
    form->Show();
    dialogs.Answer(mrOk, "");
    EXPECT_FALSE(form->ValidateRequired(dm->cdsMain));
    // Once the form is shown, the field's control also takes the focus.
    EXPECT_EQ(form->ActiveControl(), edit);
    H("TI004")->SetAsString("S1");
    EXPECT_TRUE(form->ValidateRequired(dm->cdsMain));
}

// A present key reads true only for exactly "True": "False" and lowercase "true" read false even
// with the fallback set. A missing key or an empty answer gives the fallback, and the broken
// document with fallback false reads false.
TEST_F(BaseFormTest, UserOptionsReadTrueOnlyFromTheirKeyAndFallBackOnAnythingElse) {
    struct Case {
        const char* answer;
        bool fallback;
        bool want;
    };
    const Case cases[] = {
        {"<MT><IsKeepOnAdd>True</IsKeepOnAdd></MT>", false, true},
        {"<MT><IsKeepOnAdd>False</IsKeepOnAdd></MT>", true, false},
        {"<MT><IsKeepOnAdd>true</IsKeepOnAdd></MT>", true, false},
        {"<MT><Other>True</Other></MT>", true, true},
        {"<MT><Other>True</Other></MT>", false, false},
        {"", true, true},
        {"<MT><broken", false, false},
    };
    for (const Case& c : cases) {
        standAloneHost.OnCounter("GetUserDefine", Variant(AnsiString(c.answer)));
        EXPECT_EQ(form->GetUserDefineFlag("InputSettings002", "IsKeepOnAdd", c.fallback), c.want)
            << c.answer << " / " << c.fallback;
    }
}

// Both cases leave ViewDocument returning true without invoking the shell recorder.
TEST_F(BaseFormTest, TheViewerOpensOnlyAnExistingDocumentFile) {
    form->DocumentFields = "cdsMain:TI004";
    kv::ShellRecorder shell;
    // Not in the document store.
    EXPECT_TRUE(form->ViewDocument());
    // In the store, but the store's server is not there.
    standAloneHost.OnCheckValue("INVMB", "12", Variant(), VarArrayOf({"STORE", "DOC1"}));
    EXPECT_TRUE(form->ViewDocument());
    EXPECT_TRUE(shell.Calls().empty());
}

TEST_F(BaseFormTest, FieldStatesMakeFieldsReadOnlyOrHideThem) {
    // The unknown field NOSUCH and the unknown data set cdsNone are skipped without error.
    form->SetFieldsState("cdsMain:TI003,NOSUCH;cdsNone:TI004", "ReadOnly");
    form->SetFieldsState("cdsMain:TI004", "Disabled");
    EXPECT_TRUE(H("TI003")->ReadOnly());
    // "Disabled" hides the field, while "ReadOnly" only stops edits.
    EXPECT_TRUE(H("TI004")->Visible() == false);
    // Fields not named keep their defaults.
    EXPECT_FALSE(H("TI002")->ReadOnly());
    EXPECT_TRUE(H("TI002")->Visible());
}

// The price field TI010 in an edit and in a grid; a settings document that binds a
// second edit to it and tries to make it writable, enabled and shown everywhere.
class FieldRightsTest : public BaseFormTest {
protected:
    // The settings document binds edOther to TI010 as well and asks for both edits to be writable,
    // enabled and visible; AfterInit and AfterShow then run the form's start-up steps over these
    // settings.
    void StartWithPriceRights(bool readOnly) {
        form->PriceFields = "cdsMain:TI010";
        form->Rights.reset(rbPriceShown);
        // rbPriceShown is cleared in both tests; the outcome then follows rbPriceReadOnly: set
        // shows the price read-only, cleared hides it.
        form->Rights.set(rbPriceReadOnly, readOnly);
        edPrice = Place<TDBEdit>("edPrice", "TI010");
        edOther = Place<TDBEdit>("edOther", "TI003");
        form->LaidOutGrid = Place<TDBGrid>("gdPrices");
        form->LaidOutGrid->SetDataSource(dm->dsMain);
        form->UserSettingsDoc = New<TMT_Doc>(AnsiString(R"(<MT_User><Components>
<Component ID="edPrice"><DataField>TI010</DataField><ReadOnly>N</ReadOnly><Enabled>Y</Enabled><Visible>Y</Visible></Component>
<Component ID="edOther"><DataField>TI010</DataField><ReadOnly>N</ReadOnly><Enabled>Y</Enabled><Visible>Y</Visible></Component>
</Components><gdPrices><Field ID="TI010"><ReadOnly>N</ReadOnly><Visible>Y</Visible></Field></gdPrices></MT_User>)"));
        form->AfterInit();
        form->AfterShow();
    }
    TDBEdit* edPrice = nullptr;
    TDBEdit* edOther = nullptr;
};

// Even edOther, rebound to the price by the settings, ends read-only with the field.
TEST_F(FieldRightsTest, TheUserSettingsCannotMakeAReadOnlyPriceWritable) {
    StartWithPriceRights(true);
    EXPECT_TRUE(H("TI010")->ReadOnly());
    for (TDBEdit* edit : {edPrice, edOther}) {
        EXPECT_EQ(edit->DataField(), "TI010") << edit->Name();
        EXPECT_TRUE(edit->ReadOnly()) << edit->Name();
    }
}

// Both edits lose their data field and are disabled, so the hidden price cannot be reached through
// either.
TEST_F(FieldRightsTest, TheUserSettingsCannotShowAHiddenPrice) {
    StartWithPriceRights(false);
    EXPECT_FALSE(H("TI010")->Visible());
    for (TDBEdit* edit : {edPrice, edOther}) {
        EXPECT_EQ(edit->DataField(), "") << edit->Name();
        EXPECT_FALSE(edit->Enabled()) << edit->Name();
    }
}

// In browse, the key is the form number followed by "0000", whatever HelpContext the focused edit
// has.
TEST_F(BaseFormTest, HelpInBrowseStateIsTheFormsWhateverHasTheFocus) {
    auto* edit = Place<TDBEdit>("edTI004", "TI004");
    form->Show();
    edit->SetFocus();
    AnsiString key;
    form->GetHelpKey("1112", key);
    EXPECT_EQ(key, "11120000");
    edit->SetHelpContext(321);
    form->GetHelpKey("1112", key);
    EXPECT_EQ(key, "11120000");
    edit->SetHelpContext(0);
    ASSERT_TRUE(form->Modify());
    form->GetHelpKey("1112", key);
    // In modify state the key ends in "1004" for this focused field, not "0000".
    EXPECT_EQ(key, "11121004");
}

// F11 on the controls of document fields: the host's character window, whose first
// character goes into the field while adding or modifying.
TEST_F(BaseFormTest, F11WritesTheHostsCharacterIntoADocumentField) {
    // The spaces around " TI004 " are trimmed, so the entry still matches TI004.
    form->DocumentFields = "cdsMain: TI004 ,TI003";
    auto* edDoc = Place<TDBEdit>("edDoc", "TI004");
    auto* edOther = Place<TDBEdit>("edOther", "TI010");
    auto* edReadOnly = Place<TKvBtnDBEdit>("edReadOnly", "TI003");
    edReadOnly->SetReadOnly(true);
    // A two-character answer; the first, "DOC-7", is what goes into the field.
    standAloneHost.SetCharacters(VarArrayOf({"DOC-7", "x"}));
    form->Show();
    // Returns how many times this one press asked the host's character window, since earlier calls
    // are cleared first.
    auto pressF11 = [&](TWinControl* control) {
        control->SetFocus();
        standAloneHost.ClearCalls();
        Input::PressKey(VK_F11);
        return standAloneHost.CallCount("ShowCharaters");
    };

    // Browsing: the window is asked, nothing is written.
    EXPECT_EQ(pressF11(edDoc), 1);
    // In browse the window is asked but the field and the dataset state stay unchanged.
    EXPECT_EQ(H("TI004")->AsString(), "S001");
    EXPECT_EQ(dm->cdsMain->State(), dsBrowse);
    const auto& args = standAloneHost.LastCall("ShowCharaters").args;
    EXPECT_EQ(VarToStr(args.at(0)), form->Brokers->UserID);
    EXPECT_EQ(VarToInt(args.at(2)), 2);
    EXPECT_FALSE(VarToBool(args.at(3)));

    ASSERT_TRUE(form->Modify());
    EXPECT_EQ(pressF11(edDoc), 1);
    EXPECT_EQ(H("TI004")->AsString(), "DOC-7");
    // Not a document field; a read-only button edit.
    EXPECT_EQ(pressF11(edOther), 0);
    EXPECT_EQ(pressF11(edReadOnly), 0);
    EXPECT_EQ(H("TI003")->AsString(), "20250415");
    // Cancelled: the field keeps its text.
    standAloneHost.SetCharacters(Variant());
    H("TI004")->SetAsString("S002");
    EXPECT_EQ(pressF11(edDoc), 1);
    EXPECT_EQ(H("TI004")->AsString(), "S002");
}

// Integers stay bare ("-42"), a null float becomes the empty string literal "''", a date is quoted
// as its display text, and a string is quoted with its quote doubled ("'a''b'").
TEST_F(BaseFormTest, SqlOperandsQuoteDatesAndNullNumbers) {
    kvtest::TMemoryProvider kinds{
        "pvdKinds",
        {Desc("N", kv::ftInteger), Desc("F", kv::ftFloat), Desc("DT", kv::ftDate),
         Desc("S", kv::ftString, 10)},
        {Row({Variant(-42), Variant(), Variant(EncodeDate(2025, 4, 15)), Variant("a'b")})}};
    Owned<TClientDataSet> ds = New<TClientDataSet>(nullptr);
    ds->SetProvider(&kinds);
    ds->Open();
    EXPECT_EQ(SqlValueOf(*ds->FieldByName("N")), "-42");
    EXPECT_EQ(SqlValueOf(*ds->FieldByName("F")), "''");
    EXPECT_EQ(SqlValueOf(*ds->FieldByName("DT")), QuotedStr(ds->FieldByName("DT")->AsString()));
    EXPECT_EQ(SqlValueOf(*ds->FieldByName("S")), "'a''b'");
}

TEST_F(BaseFormTest, LeavingAnEmptyDateEditClearsOnlyAMaskedDateField) {
    form->DateSign = "/";
    AnsiString mask;
    // The mask is built with the "/" date separator set just above.
    dm->DateFieldEditMask(mask);
    auto* edit = NewComponent<TDBEdit>(*form);
    edit->SetParent(form.get());
    edit->SetDataSource(dm->dsMain);
    edit->SetDataField("TI003");
    struct Case {
        const char* text;
        bool masked;
        bool cleared;
    };
    // Only an all-blank date " / / " under the date mask clears the field; partly typed text, or
    // the same blanks under another mask ("!99"), leaves the field's value.
    for (const Case c :
         {Case{" / / ", true, true}, Case{"2025/ / ", true, false}, Case{" / / ", false, false}}) {
        ASSERT_TRUE(form->Modify());
        H("TI003")->SetEditMask(c.masked ? mask : AnsiString("!99"));
        H("TI003")->SetAsString("20250415");
        edit->SetText(c.text);
        form->DateFieldDBComboDlgExit(edit);
        EXPECT_EQ(H("TI003")->IsNull(), c.cleared) << c.text << " " << c.masked;
        form->Cancel(false);
    }
}

// The search item is enabled only when a grid has the focus, not an edit.
TEST_F(BaseFormTest, QuickLocateIsOfferedOnlyInAGrid) {
    auto* grid = NewComponent<TDBGrid>(*form);
    grid->SetParent(form.get());
    grid->SetDataSource(dm->dsMain);
    auto* edit = NewComponent<TDBEdit>(*form);
    edit->SetParent(form.get());
    form->Show();
    edit->SetFocus();
    form->MenuItem11Click(nullptr);
    EXPECT_FALSE(form->mnSearch->Enabled());
    grid->SetFocus();
    form->MenuItem11Click(nullptr);
    EXPECT_TRUE(form->mnSearch->Enabled());
}

} // namespace

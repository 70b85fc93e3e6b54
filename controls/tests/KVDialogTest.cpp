/*
 * Tests a dialog base class that has to be owned by a business form. The test dialog places its
 * edits, masked edit, memo, grid, labels and button on itself in a fixed order, and records each
 * F2, F3 and F4 action before passing it on. The fixture sets up a stand-alone client, a scripted
 * automation host registered under the host manager's ProgID and a scripted message-box responder.
 * It then builds the owner form and a shown dialog from it. Tests drive the dialog, then read back
 * the host's recorded calls and the controls' texts, focus and captions.
 */
#include "controls/KVDialogCF.h"
#include "framework/RadicalCF.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/StdCtrls.h"
#include "services/HostAutomation.h"
#include "testing/DialogScript.h"
#include "testing/ScriptedHost.h"
#include "testing/product/MachineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

// A dialog with a labelled edit, a masked edit, two more edits, a memo, a grid, a
// label and a button; it records its function-key actions.
class TfrmDialogTest : public TfrmKVDialog {
    KV_CLASS(TfrmDialogTest, TfrmKVDialog)
public:
    // Controls are created in this order, and the Enter test relies on it: focus moves from edCode
    // to edMask to edName as they follow one another here.
    explicit TfrmDialogTest(TComponent* AOwner) : TfrmKVDialog(AOwner) {
        edCode = Place<TEdit>("edCode");
        edMask = Place<TMaskEdit>("edMask");
        edName = Place<TEdit>("edName");
        edNote = Place<TEdit>("edNote");
        edMemo = Place<TMemo>("edMemo");
        grid = Place<TStringGrid>("grid");
        // Editing lets Enter in the grid open its in-place editor, which is why the Enter test
        // accepts either the grid or a child of it as the active control.
        grid->SetOptions(grid->Options() + TGridOptions{goEditing});
        lblCode = Place<TLabel>("lblCode");
        lblCode->SetCaption(KV_T("供应商"));
        // This link gives edCode a caption through its label, which GetControlCaption and the
        // refused-check messages use; lblName has no focus control, so edName has no caption.
        lblCode->SetFocusControl(edCode);
        lblName = Place<TLabel>("lblName");
        btnOK = Place<TButton>("btnOK");
        btnOK->SetCaption("OK");
    }

    // One recorded action: the key code as the handler received it and the control it was for.
    struct Action {
        Word key;
        TWinControl* control;
    };
    std::vector<Action> actions;

    // Each override records first and then calls the base, whose default action gives the control
    // the focus unless it is disabled, as the function-key test checks.
    void DoF2Key(Word& Key, TWinControl* Control) override {
        actions.push_back({Key, Control});
        TfrmKVDialog::DoF2Key(Key, Control);
    }
    void DoF3Key(Word& Key, TWinControl* Control) override {
        actions.push_back({Key, Control});
        TfrmKVDialog::DoF3Key(Key, Control);
    }
    void DoF4Key(Word& Key, TWinControl* Control) override {
        actions.push_back({Key, Control});
        TfrmKVDialog::DoF4Key(Key, Control);
    }

    TEdit* edCode;
    TMaskEdit* edMask;
    TEdit* edName;
    TEdit* edNote;
    TMemo* edMemo;
    TStringGrid* grid;
    TLabel* lblCode;
    TLabel* lblName;
    TButton* btnOK;

private:
    // The dialog owns each control, so they go with it; parenting to the dialog makes the control
    // shown and able to take the focus.
    template <class T> T* Place(const char* name) {
        T* c = NewComponent<T>(*this);
        c->SetName(name);
        c->SetParent(this);
        return c;
    }
};

KV_IMPLEMENT_CLASS(TfrmDialogTest);

// A one-dimensional array of texts with the given low bound.
Variant Texts(std::initializer_list<const char*> texts, int low = 0) {
    // The bounds run from low to low + n - 1, so Texts({"a", "b"}, 1) has items 1 and 2; the
    // lookup tests use low bound 1 to see that a row is read from its own low bound and not from
    // 0.
    Variant a = VarArrayCreate({low, low + static_cast<int>(texts.size()) - 1});
    int i = low;
    for (const char* t : texts)
        a.Item(i++) = AnsiString(t);
    return a;
}

// A business form started stand-alone on a scripted host is the dialogs' owner.
class KVDialogTest : public MachineFixture {
protected:
    // The ini section and the host's system info for company SACO hold what the first test expects
    // back as DateType 1 and DateSign '/'. The owner has to exist before NewDialog because a
    // dialog refuses any other owner.
    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        "[StandAlone]\r\nUserID=SA\r\nCompanyID=SACO\r\nDBName=SADB\r\n");
        host.SetSysInfo("SACO", {{"SYS001", "1"}, {"SYS002", "/"}});
        owner = New<TfrmRadical>(nullptr);
        owner->SetCaption(KV_T("采购退货单[演示公司]"));
        dialog = NewDialog();
    }
    // The dialog is released while its owner still exists, then queued messages are handled before
    // the next test.
    void TearDown() override {
        dialog.reset();
        owner.reset();
        Application->ProcessMessages();
    }
    // A dialog takes the owner's DateType and DateSign when it is created, so tests that change
    // them build a fresh dialog afterwards.
    Owned<TfrmDialogTest> NewDialog() {
        Owned<TfrmDialogTest> d = New<TfrmDialogTest>(owner.get());
        d->Show();
        return d;
    }
    // The "yyyymmdd" text the date picker was opened on, and its ROC flag.
    AnsiString PickerSeed() const { return VarToStr(host.LastCall("ShowInputDay").args.at(0)[1]); }
    // Both read the first argument of the latest ShowInputDay call as a pair, index 0 the flag and
    // index 1 the yyyymmdd seed; at(0) throws if that call had no arguments.
    bool PickerROC() const { return VarToBool(host.LastCall("ShowInputDay").args.at(0)[0]); }

    kvtest::ScriptedHost host;
    // Code that creates an object from the host manager's ProgID during a test gets the scripted
    // host's manager; the registration lasts as long as the fixture.
    kv::ComFactoryRegistration factory{HostManagerProgID,
                                       [this] { return kv::VarToDispatch(host.Manager()); }};
    // Answers message boxes in the order queued and keeps a transcript of what was shown.
    kvtest::DialogScript dialogs;
    Owned<TfrmRadical> owner;
    Owned<TfrmDialogTest> dialog;
};

TEST_F(KVDialogTest, TakesItsOwnersBrokerDateFormatAndCaption) {
    // Broker, date settings and caption are all taken from the owner configured in SetUp.
    EXPECT_EQ(dialog->Broker, owner->Brokers);
    EXPECT_EQ(dialog->DateType, 1);
    EXPECT_EQ(dialog->DateSign, "/");
    EXPECT_EQ(dialog->Caption(), KV_T("采购退货单[演示公司]"));
    // The form description's defaults.
    EXPECT_EQ(dialog->BorderStyle(), bsDialog);
    EXPECT_EQ(dialog->ClientWidth(), 394);
    EXPECT_EQ(dialog->ClientHeight(), 322);
    // Key preview gives the form key events before the focused control, which the function-key and
    // Enter tests rely on.
    EXPECT_TRUE(dialog->KeyPreview());
    EXPECT_EQ(dialog->Font()->Name(), KV_T("宋体"));
}

TEST_F(KVDialogTest, RefusesAnOwnerThatIsNoBusinessForm) {
    Owned<TForm> plain = New<TForm>();
    Owned<TKVForm> root = New<TKVForm>(nullptr);
    const struct {
        TComponent* owner;
        const char* named;
    } cases[] = {{nullptr, "none"}, {plain.get(), "TForm"}, {root.get(), "TKVForm"}};
    // Each owner is refused with an EComponentError whose message names both TfrmRadical and what
    // was given, 'none' standing for a null owner.
    for (const auto& c : cases) {
        try {
            // If construction succeeds, ADD_FAILURE reports that owner and the loop goes on to the
            // next.
            New<TfrmDialogTest>(c.owner);
            ADD_FAILURE() << c.named << " was taken as an owner";
        } catch (const EComponentError& e) {
            EXPECT_NE(std::string(e.Message()).find("TfrmRadical"), std::string::npos);
            EXPECT_NE(std::string(e.Message()).find(c.named), std::string::npos) << e.Message();
        }
    }
    // The refused dialog leaves nothing behind: the plain form holds no components and the root
    // form has no frmDialogTest.
    EXPECT_EQ(plain->ComponentCount(), 0);
    EXPECT_EQ(root->FindComponent("frmDialogTest"), nullptr);
}

TEST_F(KVDialogTest, FunctionKeysAndLookupMessagesReachTheirActionsWithTheControl) {
    const struct {
        Word key;
        UINT message;
    } cases[] = {{VK_F2, WM_F2WINDOW}, {VK_F3, WM_F3WINDOW}, {VK_F4, WM_F4WINDOW}};
    for (const auto& c : cases) {
        dialog->edCode->SetFocus();
        dialog->actions.clear();
        // The key held with Shift still reaches the action, with the focused edCode as the
        // control; the matching message then names edNote through lParam, so two actions are
        // recorded per key.
        Input::PressKey(c.key, {ssShift});
        SendMessage(dialog->Handle(), c.message, 0, reinterpret_cast<LPARAM>(dialog->edNote));
        ASSERT_EQ(dialog->actions.size(), 2u) << c.key;
        EXPECT_EQ(dialog->actions[0].key, c.key);
        EXPECT_EQ(dialog->actions[0].control, dialog->edCode);
        EXPECT_EQ(dialog->actions[1].key, c.key);
        EXPECT_EQ(dialog->actions[1].control, dialog->edNote);
        // The default action gives the control asked for the focus.
        EXPECT_EQ(dialog->ActiveControl(), dialog->edNote) << c.key;
    }
    // A disabled control is not focused; F11 is not a dialog's key.
    dialog->edCode->SetFocus();
    dialog->edNote->SetEnabled(false);
    dialog->actions.clear();
    // The single action recorded below is this F2 message, taken even though edNote is disabled;
    // the F11 message and key add none.
    SendMessage(dialog->Handle(), WM_F2WINDOW, 0, reinterpret_cast<LPARAM>(dialog->edNote));
    SendMessage(dialog->Handle(), WM_F11WINDOW, 0, reinterpret_cast<LPARAM>(dialog->edName));
    Input::PressKey(VK_F11);
    EXPECT_EQ(dialog->actions.size(), 1u);
    EXPECT_EQ(dialog->ActiveControl(), dialog->edCode);
}

TEST_F(KVDialogTest, EnterMovesOnExceptInMemosAndGrids) {
    dialog->edCode->SetFocus();
    // Enter moves on to the next control, and a masked edit counts like a plain one: edCode to
    // edMask to edName.
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(dialog->ActiveControl(), dialog->edMask);
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(dialog->ActiveControl(), dialog->edName);

    dialog->edMemo->SetFocus();
    // In the memo, Enter stays with the memo: typing a, Enter, b gives two lines and the focus
    // does not move.
    Input::TypeText("a");
    Input::PressKey(VK_RETURN);
    Input::TypeText("b");
    EXPECT_EQ(dialog->ActiveControl(), dialog->edMemo);
    EXPECT_EQ(dialog->edMemo->Lines()->Count(), 2);

    dialog->grid->SetFocus();
    Input::PressKey(VK_RETURN);
    // Enter may open the grid's in-place editor, a child of the grid, so either counts as staying
    // in it.
    TWinControl* active = dialog->ActiveControl();
    EXPECT_TRUE(active == dialog->grid || active->Parent() == dialog->grid);
}

TEST(BlankDateText, LeavesRoomForTheDigitsOfEachDateType) {
    const struct {
        int type;
        const char* sign;
        const char* blank;
    } cases[] = {{1, "/", "    /  /  "}, {2, "/", "  /  /    "}, {3, "-", "  -  -    "},
                 {4, "/", "  /  /  "},   {5, "/", "   /  /  "},  {0, "/", "/  /  "},
                 {1, "", "        "}};
    // Each field is blanks as wide as its digits, joined by the sign. Type 1 is year 4, month 2,
    // day 2; types 2 and 3 put the 4-wide year last; type 4 has three 2-wide fields and type 5 a
    // 3-wide year first. Type 0 gives no room before the first sign, and an empty sign leaves 4 +
    // 2 + 2 = 8 blanks.
    for (const auto& c : cases)
        EXPECT_EQ(BlankDateText(c.type, c.sign), c.blank) << c.type << " '" << c.sign << "'";
}

TEST_F(KVDialogTest, PickDateOpensOnTheDateTheEditShowsAndWritesTheDateChosen) {
    // Edit text that cannot be read, or an empty edit, seeds the picker with today.
    const AnsiString today = FormatDateTime("yyyymmdd", Date());
    const struct {
        int type;
        const char* sign;
        const char* text;
        AnsiString seed;
        const char* picked;
        const char* shown; // the edit's text afterwards
    } cases[] = {
        {1, "/", "2001/12/07", "20011207", "20250102", "2025/01/02"},
        {2, "-", "12-07-2001", "20011207", "20250102", "01-02-2025"},
        {3, ".", "07.12.2001", "20011207", "20250102", "02.01.2025"},
        {5, "/", "090/12/07", "20011207", "20250102", "114/01/02"},
        {1, "/", "20011207", "20011207", "20250102", "2025/01/02"},
        {1, "/", "abc", today, "20250102", "2025/01/02"},
        {1, "/", "", today, "20250102", "2025/01/02"},
        {1, "/", "2001/12/07", "20011207", "", "2001/12/07"},
    };
    // The text is read in the dialog's date type and sign and passed on as yyyymmdd, and the pick
    // is written back in the same format. For type 5 the year differs by 1911, so 090 reads as
    // 2001 and 2025 shows as 114. Eight plain digits are taken as they are, and an empty pick
    // leaves the text unchanged.
    for (const auto& c : cases) {
        owner->DateType = c.type;
        owner->DateSign = c.sign;
        Owned<TfrmDialogTest> d = NewDialog();
        d->edCode->SetText(c.text);
        host.SetInputDay(c.picked);
        d->PickDate(d->edCode);
        EXPECT_EQ(PickerSeed(), c.seed) << c.text;
        // The picker's flag is set for types 4 and 5 and clear for 1 to 3.
        EXPECT_EQ(PickerROC(), c.type > 3) << c.text;
        EXPECT_EQ(d->edCode->Text(), c.shown) << c.text;
    }
    // Round trip: the picker opens on the date it wrote.
    owner->DateType = 1;
    Owned<TfrmDialogTest> d = NewDialog();
    host.SetInputDay("20240229");
    d->PickDate(d->edCode);
    // The empty second pick leaves the text as the first wrote it, so its seed is that date read
    // back; a leap day checks that the day comes through whole.
    host.SetInputDay("");
    d->PickDate(d->edCode);
    EXPECT_EQ(PickerSeed(), "20240229");
}

TEST_F(KVDialogTest, LookupFillWritesTheChosenRowIntoEditsAndLabels) {
    auto& d = *dialog;
    // Controls of any kind are listed; each item of the chosen row goes to the control at the same
    // place, except the button, which keeps OK and passes its item over.
    const std::vector<TControl*> controls{d.edCode, d.lblName, d.btnOK, d.edName, d.edNote};
    const auto state = [&] {
        return std::string(d.edCode->Text()) + "|" + d.lblName->Caption() + "|" +
               d.btnOK->Caption() + "|" + d.edName->Text() + "|" + d.edNote->Text();
    };
    // A short row fills only as many controls as it has items. A row with low bound 1 is read from
    // that bound. An empty answer, or a flat array of texts instead of an array holding a row,
    // changes nothing and leaves seed in the edit.
    const struct {
        const char* what;
        Variant answer;
        std::string after;
    } cases[] = {
        {"a full row", VarArrayOf({Texts({"S1", "Name1", "skip", "N1", "x1"})}),
         "S1|Name1|OK|N1|x1"},
        {"a short row", VarArrayOf({Texts({"S2", "Name2", "skip"})}), "S2|Name2|OK|n|x"},
        {"a row from low bound 1", VarArrayOf({Texts({"S3", "Name3"}, 1)}), "S3|Name3|OK|n|x"},
        {"no row chosen", Variant(), "seed|l|OK|n|x"},
        {"a flat answer", Texts({"S4", "Name4"}), "seed|l|OK|n|x"},
    };
    for (const auto& c : cases) {
        d.edCode->SetText("seed");
        d.lblName->SetCaption("l");
        d.edName->SetText("n");
        d.edNote->SetText("x");
        host.QueueF2Data(c.answer);
        d.LookupFill(controls, "PURMA", "01", VarArrayOf({"P"}));
        // F2GetData receives the table, the code, the parameters and, as its fifth argument, the
        // first edit's current text.
        const auto& args = host.LastCall("F2GetData").args.at(0);
        EXPECT_EQ(VarToStr(args[0]), "PURMA");
        EXPECT_EQ(VarToStr(args[1]), "01");
        EXPECT_EQ(args[2], VarArrayOf({"P"}));
        EXPECT_EQ(VarToStr(args[4]), "seed");
        EXPECT_EQ(state(), c.after) << c.what;
    }
    // LookupEdit: the edit alone.
    host.QueueF2Data(VarArrayOf({Texts({"S9", "more"})}));
    // LookupEdit puts the row's first item into the given edit only; a masked edit takes it like a
    // plain one.
    d.LookupEdit(d.edMask, "PURMA", "01", Variant());
    EXPECT_EQ(d.edMask->Text(), "S9");
}

TEST_F(KVDialogTest, CheckAndFillChecksTheFirstEditAndFillsTheControlsAfterIt) {
    auto& d = *dialog;
    // The host answers by table, code and parameter array. With no parameters (empty, blank text
    // or Null) the array is the first edit's text alone; given parameters are sent as they are, so
    // S3 matches only together with X.
    host.OnCheckValue("PURMA", "01", VarArrayOf({"S1"}), Texts({"Name1", "skip", "N1"}));
    host.OnCheckValue("PURMA", "01", VarArrayOf({"S2"}), Texts({"Name2"}));
    host.OnCheckValue("PURMA", "01", VarArrayOf({"S3", "X"}), Texts({"Name3"}, 1));
    const std::vector<TControl*> controls{d.edCode, d.lblName, d.btnOK, d.edName};
    const auto state = [&] {
        return std::string(d.lblName->Caption()) + "|" + d.btnOK->Caption() + "|" +
               d.edName->Text();
    };
    const struct {
        const char* text;
        Variant params;
        bool result;
        std::string after;
    } cases[] = {
        {"S1", Variant(), true, "Name1|OK|N1"},
        {"S2", Variant(AnsiString("  ")), true, "Name2|OK|N1"}, // a short row
        {"S3", VarArrayOf({"S3", "X"}), true, "Name3|OK|N1"},   // from the low bound
        {"S2", Null(), true, "Name2|OK|N1"},
    };
    for (const auto& c : cases) {
        d.edCode->SetText(c.text);
        // The answer fills the controls after the first edit, lblName, btnOK and edName, one item
        // each, and btnOK keeps OK. edName is not reset between cases, so a short row leaves the
        // N1 from the first case.
        EXPECT_EQ(d.CheckAndFill(controls, "PURMA", "01", c.params, "E"), c.result) << c.text;
        EXPECT_EQ(state(), c.after) << c.text;
    }
    // A scalar parameter is wrapped into an array.
    host.OnCheckValue("PURMA", "01", VarArrayOf({7}), Texts({"Seven"}));
    d.edCode->SetText("S1");
    EXPECT_TRUE(d.CheckAndFill(controls, "PURMA", "01", Variant(7), "E"));
    EXPECT_EQ(d.lblName->Caption(), "Seven");

    // A masked edit is checked too; an empty edit is not checked; a first control
    // that is no edit fails without a lookup.
    host.ClearCalls();
    d.edMask->SetText("S2");
    EXPECT_TRUE(d.CheckAndFill({d.edMask, d.edNote}, "PURMA", "01", Variant(), "E"));
    EXPECT_EQ(d.edNote->Text(), "Name2");
    d.edCode->SetText("");
    // Skipping the check of an empty edit still counts as success.
    EXPECT_TRUE(d.CheckAndFill(controls, "PURMA", "01", Variant(), "E"));
    EXPECT_FALSE(d.CheckAndFill({d.lblName, d.edCode}, "PURMA", "01", Variant(), "E"));
    // An empty control list fails too.
    EXPECT_FALSE(d.CheckAndFill({}, "PURMA", "01", Variant(), "E"));
    // ClearCalls above makes this count only the calls since then: the masked edit's one check.
    EXPECT_EQ(host.CallCount("CheckValue"), 1);
}

TEST_F(KVDialogTest, ARefusedCheckIsReportedByTheMessageKindWithTheControlsCaption) {
    auto& d = *dialog;
    // Kind E uses the first template and W the second; %s receives the first edit's caption, here
    // its label's text.
    host.SetMessage("E", "000001", "E1 %s").SetMessage("W", "000004", "W4 %s");
    const std::vector<TControl*> controls{d.edCode, d.lblName};
    d.lblName->SetCaption("before");
    const AnsiString label = KV_T("供应商");

    // "E": the message names the edit's label and the focus returns to the edit.
    d.edCode->SetText("NOPE");
    d.edNote->SetFocus();
    // The box is answered OK; nothing is filled, so lblName keeps 'before'.
    dialogs.Answer(mrOk, "E1 " + std::string(label));
    EXPECT_FALSE(d.CheckAndFill(controls, "PURMA", "01", Variant(), "E"));
    EXPECT_EQ(d.ActiveControl(), d.edCode);
    EXPECT_EQ(d.lblName->Caption(), "before");

    // "W": answered OK it fails; refused it aborts the caller silently.
    d.edNote->SetFocus();
    dialogs.Answer(mrOk, "W4 " + std::string(label));
    EXPECT_FALSE(d.CheckAndFill(controls, "PURMA", "01", Variant(), "W"));
    // Unlike E, a W answered OK leaves the focus where it was.
    EXPECT_EQ(d.ActiveControl(), d.edNote);
    dialogs.Answer(mrCancel, "W4");
    EXPECT_THROW(d.CheckAndFill(controls, "PURMA", "01", Variant(), "W"), EAbort);

    // Any other kind fails without a message; an edit without a label has no caption.
    EXPECT_FALSE(d.CheckAndFill(controls, "PURMA", "01", Variant(), "I"));
    d.edName->SetText("NOPE");
    dialogs.Answer(mrOk, "E1 ");
    EXPECT_FALSE(d.CheckAndFill({d.edName}, "PURMA", "01", Variant(), "E"));
    EXPECT_EQ(dialogs.Transcript().size(), 4u);
    EXPECT_EQ(Trim(dialogs.Transcript().back().Text), "E1");
}

TEST_F(KVDialogTest, ControlCaptionIsItsOwnElseItsLabels) {
    // A control with a caption of its own gives it, an edit gives its linked label's caption, and
    // an unlinked edit or null gives empty.
    EXPECT_EQ(dialog->GetControlCaption(dialog->btnOK), "OK");
    EXPECT_EQ(dialog->GetControlCaption(dialog->edCode), KV_T("供应商"));
    EXPECT_EQ(dialog->GetControlCaption(dialog->edName), "");
    EXPECT_EQ(dialog->GetControlCaption(nullptr), "");
}

} // namespace

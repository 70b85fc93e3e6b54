/*
 * Tests the form layer of the toolkit through the ControlsTest fixture: activation and placement
 * when forms show and hide, the route a key press takes through form preview, controls, Tab, Enter
 * and Escape, modal loops with their close queries and close actions, application exception and
 * timer handling, and building forms and data modules from descriptions. Input is driven through
 * Input::PressKey, TypeText and Click, and modal dialogs are answered by a DialogScript whose
 * transcript records what it handled. Form and control logs hold event names in firing order, so
 * most checks compare whole sequences. Tests that change shared Application state (title,
 * OnException, tick source) reset it before they return.
 */
#include "platform/vcl/Graphics.h"
#include "platform/vcl/tests/ControlFixtures.h"
#include "testing/DialogScript.h"

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- Showing, activation ------------------------------------------------------------

TEST_F(ControlsTest, ShowingAFormActivatesItAndHidingGivesTheActivationBack) {
    auto first = NewForm(false);
    Add<TTestEdit>(*first, "a");
    // Logging starts before Show so the expected list captures the whole show sequence, ending
    // with the first control receiving focus.
    first->LogAll();
    first->Show();
    EXPECT_THAT(first->log, ElementsAre("form.Show", "form.Activate", "a.Enter"));

    auto second = NewForm(false);
    second->SetName("second");
    Add<TTestEdit>(*second, "b");
    second->LogAll();
    first->log.clear();
    // Showing a second form takes activation away from the first, which only logs Deactivate; its
    // own focus is not exited.
    second->Show();
    EXPECT_THAT(first->log, ElementsAre("form.Deactivate"));
    EXPECT_THAT(second->log, ElementsAre("second.Show", "second.Activate", "b.Enter"));
    EXPECT_EQ(Screen->ActiveForm(), second.get());
    EXPECT_EQ(Screen->CustomForms(0), second.get()) << "most recently active first";

    first->log.clear();
    second->log.clear();
    // Hiding the active form hands activation back to the previously active form, whose
    // ActiveControl is restored without a new Enter event.
    second->Hide();
    EXPECT_THAT(second->log, ElementsAre("second.Hide", "second.Deactivate"));
    EXPECT_THAT(first->log, ElementsAre("form.Activate")) << "its focus stayed where it was";
    EXPECT_EQ(Screen->ActiveControl()->Name(), "a");
}

TEST_F(ControlsTest, PositionCentresOnTheScreenOrTheOwnerForm) {
    auto owner = NewForm(false);
    // Owner occupies 100..500 horizontally and 100..400 vertically.
    owner->SetBounds(100, 100, 400, 300);
    auto* dialog = NewComponent<TForm>(*owner);
    dialog->SetBounds(0, 0, 200, 100);
    dialog->SetPosition(poOwnerFormCenter);
    // Owner-centred: left = 100 + (400 - 200) / 2 = 200 and top = 100 + (300 - 100) / 2 = 200, as
    // the next check expects.
    dialog->Show();
    EXPECT_EQ(dialog->BoundsRect(), Bounds(200, 200, 200, 100));
    // Position is applied when the form is shown, so it is hidden first for the new setting to
    // take effect on the next Show.
    dialog->Hide();
    dialog->SetPosition(poScreenCenter);
    dialog->Show();
    EXPECT_EQ(dialog->BoundsRect(),
              Bounds((Screen->Width() - 200) / 2, (Screen->Height() - 100) / 2, 200, 100));
}

// ---- The key pipeline -----------------------------------------------------------------

struct KeyCase {
    // Used both as the printed parameter and, through the name generator at the end of the suite,
    // as the test name.
    const char* name;
    // Whether the form sees key events before the focused control; when false the expected logs
    // contain no form.* entries.
    bool keyPreview;
    bool defaultButton;
    // Component name of the control given focus before the key is pressed; it must name a
    // TWinControl on the test form.
    const char* focus;
    Word key;
    TShiftState shift;
    // Passed to the form as swallowKey; the expected logs show the form's OnKeyDown clearing this
    // key code so the control's KeyDown never runs.
    Word swallowKey;
    // Passed to the form as swallowChar; the expected logs show the form's OnKeyPress clearing
    // this character so the control's KeyPress never runs.
    char swallowChar;
    // Every logged event of the form and its controls, in order, for one press and release.
    std::vector<std::string> log;
    const char* focusAfter;
    const char* textAfter; // of the control focused before
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

// Parameterised over the KeyCase table below, each case building the same form from scratch.
class KeyPipelineTest : public ControlsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyPipelineTest, RoutesTheKeyAsTheToolkitDoes) {
    const KeyCase& c = GetParam();
    auto form = NewForm(false);
    form->SetKeyPreview(c.keyPreview);
    form->swallowKey = c.swallowKey;
    form->swallowChar = c.swallowChar;
    Add<TTestEdit>(*form, "a");
    Add<TTestEdit>(*form, "b");
    Add<TTestMemo>(*form, "m");
    // Controls are added in this order, which is also the Tab order the cases rely on: a, b, m,
    // ok, cancel.
    auto* ok = Add<TTestButton>(*form, "ok");
    ok->ModalResult = mrOk;
    ok->SetDefault(c.defaultButton);
    auto* cancel = Add<TTestButton>(*form, "cancel");
    cancel->Cancel = true;
    cancel->ModalResult = mrCancel;
    form->Show();
    // The cast relies on every case naming an edit, memo or button.
    auto* focus = static_cast<TWinControl*>(form->FindComponent(c.focus));
    focus->SetFocus();
    // Logging is switched on only after focus is set, so the Enter and Exit events caused by
    // SetFocus stay out of the expected log.
    form->LogAll();

    Input::PressKey(c.key, c.shift);
    EXPECT_EQ(form->log, c.log);
    EXPECT_EQ(Screen->ActiveControl()->Name(), c.focusAfter);
    // Checks the control that had focus before the key, even when the key moved focus elsewhere.
    EXPECT_EQ(focus->Text(), c.textAfter);
}

// Key codes in the logs are the numeric Word values: 'X' is 88, its lowercase character 'x' is
// 120, and VK_TAB and VK_RETURN log as 9 and 13.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPipelineTest,
    ::testing::Values(
        KeyCase{"F2WithPreview",
                true,
                false,
                "a",
                VK_F2,
                {},
                0,
                0,
                {"form.KeyDown 113", "a.KeyDown 113", "form.KeyUp 113", "a.KeyUp 113"},
                "a",
                ""},
        KeyCase{"F2WithoutPreview",
                false,
                false,
                "a",
                VK_F2,
                {},
                0,
                0,
                {"a.KeyDown 113", "a.KeyUp 113"},
                "a",
                ""},
        KeyCase{"LetterTyped",
                true,
                false,
                "a",
                'X',
                {ssShift},
                0,
                0,
                {"form.KeyDown 88", "a.KeyDown 88", "form.KeyPress 88", "a.KeyPress 88",
                 "form.KeyUp 88", "a.KeyUp 88"},
                "a",
                "X"},
        // Clearing the key in OnKeyDown does not stop the character.
        KeyCase{"KeyZeroInPreview",
                true,
                false,
                "a",
                'X',
                {},
                'X',
                0,
                {"form.KeyDown 88", "form.KeyPress 120", "a.KeyPress 120", "form.KeyUp 88",
                 "a.KeyUp 88"},
                "a",
                "x"},
        KeyCase{
            "CharZeroInPreview",
            true,
            false,
            "a",
            'X',
            {},
            0,
            'x',
            {"form.KeyDown 88", "a.KeyDown 88", "form.KeyPress 120", "form.KeyUp 88", "a.KeyUp 88"},
            "a",
            ""},
        // Tab moves the focus before anybody sees the key; the key-up goes to the new focus.
        KeyCase{"Tab",
                true,
                false,
                "a",
                VK_TAB,
                {},
                0,
                0,
                {"a.Exit", "b.Enter", "form.KeyUp 9", "b.KeyUp 9"},
                "b",
                ""},
        KeyCase{"ShiftTab",
                true,
                false,
                "b",
                VK_TAB,
                {ssShift},
                0,
                0,
                {"b.Exit", "a.Enter", "form.KeyUp 9", "a.KeyUp 9"},
                "a",
                ""},
        KeyCase{"TabWrapsAround",
                false,
                false,
                "cancel",
                VK_TAB,
                {},
                0,
                0,
                {"cancel.Exit", "a.Enter", "a.KeyUp 9"},
                "a",
                ""},
        KeyCase{"TabKeptByMemo",
                true,
                false,
                "m",
                VK_TAB,
                {},
                0,
                0,
                {"form.KeyDown 9", "m.KeyDown 9", "form.KeyPress 9", "m.KeyPress 9", "form.KeyUp 9",
                 "m.KeyUp 9"},
                "m",
                "\t"},
        KeyCase{"EnterPressesTheDefaultButton",
                true,
                true,
                "a",
                VK_RETURN,
                {},
                0,
                0,
                {"ok.Click", "form.KeyUp 13", "a.KeyUp 13"},
                "a",
                ""},
        KeyCase{"EnterWithoutDefaultButton",
                true,
                false,
                "a",
                VK_RETURN,
                {},
                0,
                0,
                {"form.KeyDown 13", "a.KeyDown 13", "form.KeyPress 13", "a.KeyPress 13",
                 "form.KeyUp 13", "a.KeyUp 13"},
                "a",
                ""},
        KeyCase{"EnterKeptByMemo",
                false,
                true,
                "m",
                VK_RETURN,
                {},
                0,
                0,
                {"m.KeyDown 13", "m.KeyPress 13", "m.KeyUp 13"},
                "m",
                "\r\n"},
        // A focused button is the one Enter presses.
        KeyCase{"EnterOnAFocusedButton",
                false,
                true,
                "cancel",
                VK_RETURN,
                {},
                0,
                0,
                {"cancel.Click", "cancel.KeyUp 13"},
                "cancel",
                ""},
        KeyCase{"EscapePressesTheCancelButton",
                false,
                false,
                "a",
                VK_ESCAPE,
                {},
                0,
                0,
                {"cancel.Click", "a.KeyUp 27"},
                "a",
                ""},
        KeyCase{"ArrowsMoveAmongButtons",
                false,
                false,
                "ok",
                VK_RIGHT,
                {},
                0,
                0,
                {"ok.Exit", "cancel.Enter", "cancel.KeyUp 39"},
                "cancel",
                ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Verifies the simulated keyboard state is consistent while handlers run and released afterwards.
TEST_F(ControlsTest, KeysAreDownWhileTheirEventsRun) {
    auto form = NewForm(false);
    auto* edit = Add<TTestEdit>(*form, "edit");
    form->Show();
    std::vector<bool> seen;
    edit->SetMessageHandler(WM_KEYDOWN, [&](TMessage&) {
        // A negative GetKeyState value means the key is held, so this records F2, Shift and Ctrl
        // as seen inside the key-down handler.
        seen = {GetKeyState(VK_F2) < 0, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0};
    });
    Input::PressKey(VK_F2, {ssShift});
    EXPECT_THAT(seen, ElementsAre(true, true, false));
    // After PressKey returns, both the key and its modifier have been released.
    EXPECT_GE(GetKeyState(VK_F2), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    {
        // Holds Ctrl for the lifetime of this scope only; the check after the block shows it is
        // released on destruction.
        const kvtest::KeysDown held({VK_CONTROL});
        EXPECT_TRUE(KeyboardShiftState().Contains(ssCtrl));
    }
    EXPECT_TRUE(KeyboardShiftState().Empty());
}

// The way dialogs turn Enter into "next field".
struct TEnterMovesOn : TObject {
    TCustomForm* form = nullptr;
    // Turns Enter into a move to the next control: zeroing Key stops the character reaching the
    // focused edit, then WM_NEXTDLGCTL with zero arguments advances the focus.
    void KeyPress(TObject*, char& Key) {
        if (Key == '\r') {
            Key = 0;
            // form must be set before this handler is attached, because it is dereferenced without
            // a check.
            form->Perform(WM_NEXTDLGCTL, 0, 0);
        }
    }
};

TEST_F(ControlsTest, NextDialogControlMessageMovesTheFocus) {
    auto form = NewForm(false);
    auto* a = Add<TTestEdit>(*form, "a");
    auto* b = Add<TTestEdit>(*form, "b");
    auto* c = Add<TTestEdit>(*form, "c");
    form->Show();
    // WParam 0 with LParam 0 moves forward from a to b.
    form->Perform(WM_NEXTDLGCTL, 0, 0);
    EXPECT_TRUE(b->Focused());
    // WParam 1 with LParam 0 moves back from b to a.
    form->Perform(WM_NEXTDLGCTL, 1, 0);
    EXPECT_TRUE(a->Focused());
    // With LParam 1 the WParam is taken as the window handle to focus, so c is focused directly.
    form->Perform(WM_NEXTDLGCTL, c->Handle(), 1);
    EXPECT_TRUE(c->Focused());

    TEnterMovesOn mover;
    mover.form = form.get();
    form->SetKeyPreview(true);
    // Needs KeyPreview, set just above, for the form's OnKeyPress to see keys typed into the
    // edits.
    form->OnKeyPress = {&mover, &TEnterMovesOn::KeyPress};
    a->SetFocus();
    Input::PressKey(VK_RETURN);
    EXPECT_TRUE(b->Focused());
    // "ok" lands in b, then the trailing carriage return is swallowed by the handler and moves on
    // to c.
    Input::TypeText("ok\r");
    EXPECT_EQ(b->Text(), "ok");
    EXPECT_TRUE(c->Focused());
}

// ---- Modal forms --------------------------------------------------------------------

struct TCloseQueryCounter : TObject {
    int asked = 0;
    int refuse = 0;     // refuse this many times
    bool abort = false; // refuse silently with EAbort instead
    bool fail = false;  // raise an error instead
    // Refuses the first refuse calls and allows every call after that; asked counts all calls,
    // including allowed ones.
    void Query(TObject*, bool& CanClose) {
        ++asked;
        // Leaving CanClose untouched lets the close go ahead.
        if (asked > refuse)
            return;
        // Abort raises EAbort, so the fail and CanClose branches below are never reached in this
        // case.
        if (abort)
            Abort();
        if (fail)
            throw EConvertError("Not a date");
        CanClose = false;
    }
    TCloseAction action = caHide;
    // Reports the configured action back to the form's close processing; caHide is the default.
    void Close(TObject*, TCloseAction& Action) { Action = action; }
};

TEST_F(ControlsTest, ShowModalEndsWhenModalResultIsSetAndReactivatesTheOpener) {
    auto opener = NewForm();
    auto* field = Add<TTestEdit>(*opener, "field");
    field->SetFocus();
    auto dialog = New<TLogForm>();
    dialog->SetName("dialog");
    dialog->SetCaption("Options");
    auto* edit = Add<TTestEdit>(*dialog, "edit");
    auto* ok = Add<TTestButton>(*dialog, "ok");
    ok->ModalResult = mrOk;

    kvtest::DialogScript script;
    // Handlers registered for the same form class run in registration order, one per event the
    // script waits for: the first types into the dialog, the second closes it.
    script.OnForm("TLogForm", [&](TCustomForm& f) {
        EXPECT_TRUE(f.Modal());
        EXPECT_EQ(Screen->ActiveForm(), &f);
        // Text goes to the dialog's focused edit, which the check after ShowModal reads back.
        Input::TypeText("abc");
    });
    // Clicking a button whose ModalResult is mrOk ends the modal loop with that result.
    script.OnForm("TLogForm", [&](TCustomForm&) { Input::Click(*ok); });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(edit->Text(), "abc");
    EXPECT_FALSE(dialog->Visible());
    EXPECT_FALSE(dialog->Modal());
    // Ending the modal loop hides the dialog and returns activation and focus to the opener's
    // field.
    EXPECT_EQ(Screen->ActiveForm(), opener.get());
    EXPECT_TRUE(field->Focused());
    ASSERT_EQ(script.Transcript().size(), 2u);
    EXPECT_EQ(script.Transcript()[0].Caption, "Options");
    EXPECT_EQ(script.Transcript()[1].Result, mrOk);

    dialog->Show();
    // A form that is already visible cannot be made modal.
    EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
    // Hidden again so the dialog does not stay visible for the rest of the fixture.
    dialog->Hide();
}

TEST_F(ControlsTest, CloseQueryThatRefusesKeepsTheModalLoopGoing) {
    struct Case {
        const char* name;
        bool abort;
        bool fail;
    };
    // Three ways of refusing: setting CanClose to false, EAbort, and a conversion error.
    for (const Case c : {Case{"refused", false, false}, Case{"silent abort", true, false},
                         Case{"error", false, true}}) {
        SCOPED_TRACE(c.name);
        auto dialog = NewForm(false);
        TCloseQueryCounter counter;
        // Only the first close attempt is refused, so the second scripted close succeeds.
        counter.refuse = 1;
        counter.abort = c.abort;
        counter.fail = c.fail;
        dialog->OnCloseQuery = {&counter, &TCloseQueryCounter::Query};
        kvtest::DialogScript script;
        script.CloseForm("", mrOk);
        // The error reaches the application's exception dialog, which the script must answer
        // before its next step.
        if (c.fail) // the error is shown; the silent abort shows nothing
            script.Answer(mrOk, "Not a date.");
        script.CloseForm("", mrYes);
        // The refused mrOk attempt leaves the loop running, so the result is the second attempt's
        // mrYes, and OnCloseQuery was asked exactly twice.
        EXPECT_EQ(dialog->ShowModal(), mrYes);
        EXPECT_EQ(counter.asked, 2);
    }
}

// With no script, the headless driver ends the modal loop with mrCancel after asking OnCloseQuery
// only once, although the handler would refuse up to 100 times.
TEST_F(ControlsTest, HeadlessDriverClosesModalFormsWithCancelEvenWhenRefused) {
    auto dialog = NewForm(false);
    TCloseQueryCounter counter;
    counter.refuse = 100;
    dialog->OnCloseQuery = {&counter, &TCloseQueryCounter::Query};
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(counter.asked, 1);
    EXPECT_FALSE(dialog->Visible());
}

TEST_F(ControlsTest, ModalFormsNestAndTerminateEndsThem) {
    auto outer = NewForm(false);
    outer->SetName("outer");
    auto inner = New<TForm>();
    kvtest::DialogScript script;
    // This handler runs while outer is modal and opens inner modally inside that loop.
    script.OnForm("TLogForm", [&](TCustomForm& f) {
        EXPECT_EQ(inner->ShowModal(), mrNo);
        EXPECT_EQ(Screen->ActiveForm(), &f) << "back to the outer dialog";
        f.SetModalResult(mrYes);
    });
    // Answers the nested inner form, so inner->ShowModal returns mrNo before outer is given mrYes.
    script.CloseForm("TForm", mrNo);
    EXPECT_EQ(outer->ShowModal(), mrYes);

    // Terminate inside a modal loop ends it with mrCancel and leaves the application marked as
    // terminated.
    script.OnForm("", [](TCustomForm&) { Application->Terminate(); });
    EXPECT_EQ(outer->ShowModal(), mrCancel);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(ControlsTest, FreeingCloseActionReleasesTheFormAfterTheLoop) {
    auto owner = New<TComponent>();
    auto* dialog = NewComponent<TLogForm>(*owner);
    TCloseQueryCounter counter;
    // caFree makes Close free the form, but only once queued messages are processed.
    counter.action = caFree;
    dialog->OnClose = {&counter, &TCloseQueryCounter::Close};
    kvtest::DialogScript script;
    script.CloseForm("", mrOk);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    // The form stays owned until ProcessMessages, so ShowModal's caller can still read it after
    // the loop ends.
    EXPECT_EQ(owner->ComponentCount(), 1) << "still there while the caller reads it";
    Application->ProcessMessages();
    EXPECT_EQ(owner->ComponentCount(), 0);
}

TEST_F(ControlsTest, CloseActsAsTheCloseActionSays) {
    struct Case {
        TCloseAction action;
        bool visible;
        TWindowState state;
        bool freed;
    };
    // Each row gives the expected visibility, window state and whether the owner has lost the form
    // after messages are processed.
    for (const Case c :
         {Case{caNone, true, wsNormal, false}, Case{caHide, false, wsNormal, false},
          Case{caMinimize, true, wsMinimized, false}, Case{caFree, true, wsNormal, true}}) {
        SCOPED_TRACE(c.action);
        auto owner = New<TComponent>();
        auto* form = NewComponent<TLogForm>(*owner);
        TCloseQueryCounter counter;
        counter.action = c.action;
        form->OnClose = {&counter, &TCloseQueryCounter::Close};
        form->Show();
        // Close consults OnClose, which answers with the row's action.
        form->Close();
        EXPECT_EQ(form->Visible(), c.visible);
        EXPECT_EQ(form->WindowState(), c.state);
        // Processing messages is what performs a caFree release; the other actions leave the form
        // owned.
        Application->ProcessMessages();
        EXPECT_EQ(owner->ComponentCount(), c.freed ? 0 : 1);
    }
}

// CreateForm makes the first form created this way the application's main form.
TEST_F(ControlsTest, ClosingTheMainFormTerminatesTheApplication) {
    auto* main = Application->CreateForm<TLogForm>();
    EXPECT_EQ(Application->MainForm(), main);
    main->Show();
    // Closing the main form posts a quit request instead of terminating at once.
    main->Perform(WM_CLOSE);
    EXPECT_FALSE(Application->Terminated()) << "once the quit message is handled";
    Application->ProcessMessages();
    EXPECT_TRUE(Application->Terminated());
    // Freeing the main form clears Application->MainForm.
    main->Free();
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// ---- Application --------------------------------------------------------------------

struct TErrorSink : TObject {
    std::vector<std::string> seen;
    // Collects each exception message handed to Application->OnException.
    void OnError(TObject*, const Exception* E) { seen.push_back(E->Message()); }
};

TEST_F(ControlsTest, HandleExceptionIsSilentForAbortAndShowsOthers) {
    auto form = NewForm(false);
    // WParam 0 raises a silent EAbort; any other value raises a conversion error.
    form->SetMessageHandler(WM_USER, [](TMessage& m) {
        if (m.WParam == 0)
            Abort();
        throw EConvertError("'x' is not a valid integer value");
    });
    Application->SetTitle("Returns");
    {
        kvtest::DialogScript script;
        script.Answer(mrOk);
        PostMessage(form->Handle(), WM_USER, 0, 0);
        PostMessage(form->Handle(), WM_USER, 1, 0);
        // Both posted messages are handled here; only the conversion error produces a dialog, so
        // the transcript has one entry.
        Application->ProcessMessages();
        ASSERT_EQ(script.Transcript().size(), 1u);
        EXPECT_EQ(script.Transcript()[0].Kind, "Exception");
        // The shown text gains a final period that the exception's own message does not have.
        EXPECT_EQ(script.Transcript()[0].Text, "'x' is not a valid integer value.");
        // The dialog caption is the application title set above.
        EXPECT_EQ(script.Transcript()[0].Caption, "Returns");
        EXPECT_EQ(script.Transcript()[0].Type, mtError);
    }
    TErrorSink sink;
    // With OnException assigned, the exception goes to the handler with its message unchanged and
    // no dialog is shown.
    Application->OnException = {&sink, &TErrorSink::OnError};
    PostMessage(form->Handle(), WM_USER, 1, 0);
    Application->ProcessMessages();
    // Application is shared by the tests, so the handler and title are reset here.
    Application->OnException = nullptr;
    Application->SetTitle("");
    EXPECT_THAT(sink.seen, ElementsAre("'x' is not a valid integer value"));
}

TEST_F(ControlsTest, TimersQueueOneMessageWhenDue) {
    std::uint64_t now = 1000;
    // The tick source replaces the clock, so time only moves when now is assigned.
    Application->SetTickSource([&] { return now; });
    auto form = NewForm(false);
    int ticks = 0;
    // Adds 1 for timer id 7 and 100 for any other id, so a stray id shows up as a jump in ticks.
    form->SetMessageHandler(WM_TIMER, [&](TMessage& m) { ticks += m.WParam == 7 ? 1 : 100; });
    // Due every 100 ticks from now = 1000, first at 1100.
    Application->SetTimer(form->Handle(), 7, 100);
    // 1050 is before the first due time, so nothing is queued.
    now = 1050;
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 0);
    now = 1100;
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 1);
    now = 1450; // overdue by several periods: still one message
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 2);
    // Returns true for a running timer and false once it has been removed, as the second call
    // below shows.
    EXPECT_TRUE(Application->KillTimer(form->Handle(), 7));
    now = 5000;
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(Application->KillTimer(form->Handle(), 7));
    Application->SetTickSource(nullptr);
}

// ---- Construction, data modules, screen ----------------------------------------------

// A form whose description hook adds a control and asks to be shown.
class TDescribedForm : public TForm {
    // Registered by class name, so the FindClass call in the test below can find and create it.
    KV_CLASS(TDescribedForm, TForm)
public:
    using TForm::TForm;
    std::vector<std::string> steps;
    // Records the number of owned components and the visibility at the moment OnCreate runs.
    void Created(TObject*) {
        steps.push_back("create:" + std::to_string(ComponentCount()) +
                        (Visible() ? ":visible" : ":hidden"));
    }

protected:
    // Stands in for reading a description: it creates one edit, hooks OnCreate and asks to be
    // visible.
    bool ReadDescriptions() override {
        auto* edit = NewComponent<TTestEdit>(*this);
        edit->SetParent(this);
        OnCreate = {this, &TDescribedForm::Created};
        SetVisible(true);
        steps.push_back("read");
        return true;
    }
};
KV_IMPLEMENT_CLASS(TDescribedForm);

TEST_F(ControlsTest, FormsReadTheirDescriptionsThenRunOnCreateThenShow) {
    TClassRef<TForm> cls = FindClass("TDescribedForm");
    auto owned = cls.Create();
    auto* form = static_cast<TDescribedForm*>(owned.get());
    // "create:1:hidden" shows OnCreate runs after the description is read, with the edit already
    // owned, and before the requested visibility is applied.
    EXPECT_THAT(form->steps, ElementsAre("read", "create:1:hidden"));
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(Screen->ActiveForm(), form);
}

struct TModuleLog : TObject {
    std::vector<std::string> log;
    // Logs how many data modules the screen lists when OnCreate runs; 1 shows the module is
    // already registered.
    void Created(TObject*) { log.push_back("create " + std::to_string(Screen->DataModuleCount())); }
    // Logs how many components Sender still owns when OnDestroy runs.
    void Destroyed(TObject* Sender) {
        log.push_back("destroy " +
                      std::to_string(static_cast<TComponent*>(Sender)->ComponentCount()));
    }
};

class TLoggedModule : public TDataModule {
    KV_CLASS(TLoggedModule, TDataModule)
public:
    explicit TLoggedModule(TComponent* AOwner) : TDataModule(AOwner) {}
    TModuleLog* sink = nullptr;

protected:
    // sink must already be set when this runs, because it is read to bind OnCreate and OnDestroy.
    bool ReadDescriptions() override {
        NewComponent<TComponent>(*this);
        OnCreate = {sink, &TModuleLog::Created};
        OnDestroy = {sink, &TModuleLog::Destroyed};
        return true;
    }
};
KV_IMPLEMENT_CLASS(TLoggedModule);

TEST_F(ControlsTest, DataModulesRunTheirEventsWithTheirComponentsAlive) {
    TModuleLog sink;
    {
        // Constructed directly, so AfterConstruction is called explicitly once sink is set; it is
        // what reads the descriptions and fires OnCreate.
        Owned<TLoggedModule> dm(new TLoggedModule(nullptr));
        dm->sink = &sink;
        dm->AfterConstruction();
        EXPECT_EQ(Screen->DataModules(0), dm.get());
    }
    // "destroy 1" shows the owned component is still alive when OnDestroy runs.
    EXPECT_THAT(sink.log, ElementsAre("create 1", "destroy 1"));
    EXPECT_EQ(Screen->DataModuleCount(), 0);
}

TEST_F(ControlsTest, ScreenCursorGuardAndFonts) {
    {
        // Shows the hourglass for the lifetime of the guard and restores the default cursor when
        // it leaves scope.
        const TScreenCursor wait;
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_GE(Screen->Fonts()->IndexOf("SimSun"), 0);
    EXPECT_FALSE(Screen->HintFont()->Name().empty());
}

TEST_F(ControlsTest, FontsFollowTheParentUntilChanged) {
    auto form = NewForm(false);
    form->Font()->SetName("SimSun");
    form->Font()->SetHeight(-13);
    auto* panel = Add<TTestPanel>(*form, "panel");
    auto* label = Add<TTestLabel>(*panel, "label");
    // The label gets its font through the panel from the form, while ParentFont is still set.
    EXPECT_EQ(label->Font()->Name(), "SimSun");
    form->Font()->SetCharset(GB2312_CHARSET);
    EXPECT_EQ(label->Font()->Charset(), GB2312_CHARSET);
    EXPECT_TRUE(label->ParentFont());
    // Changing any property of the control's own font turns ParentFont off.
    label->Font()->SetHeight(-20);
    EXPECT_FALSE(label->ParentFont());
    form->Font()->SetName("Arial");
    // The label keeps "SimSun" after the form changes font name because it no longer follows its
    // parent; the panel still does.
    EXPECT_EQ(label->Font()->Name(), "SimSun");
    EXPECT_EQ(panel->Font()->Name(), "Arial");
    // Turning ParentFont back on copies the parent's whole font, so the height returns to -13.
    label->SetParentFont(true);
    EXPECT_EQ(label->Font()->Height(), -13);

    // Painting hands the control's font to its canvas.
    label->Repaint();
    EXPECT_EQ(label->Canvas()->Font()->Name(), "Arial");
}

} // namespace
} // namespace ctltest

namespace ctltest {
namespace {

// ---- Forms built from their descriptions ---------------------------------------------

class TfrmSample : public TForm {
    KV_CLASS(TfrmSample, TForm)
public:
    using TForm::TForm;
    TTestPanel* pnlMain = nullptr;
    TTestEdit* edFirst = nullptr;
    TTestEdit* edSecond = nullptr;
    TMainMenu* mnuMain = nullptr;
    TMenuItem* miSave = nullptr;
    std::vector<std::string> log;
    // Logs the component count and ActiveControl name when OnCreate runs, or "-" when no control
    // is active.
    void FormCreate(TObject*) {
        log.push_back("create " + std::to_string(ComponentCount()) + " " +
                      (ActiveControl() ? ActiveControl()->Name() : "-"));
    }
    void miSaveClick(TObject*) { log.push_back("save"); }
    void FormKeyDown(TObject*, Word& Key, TShiftState) {
        log.push_back("key " + std::to_string(Key));
    }
};
// Fields registered here are filled from components of the same name in the description, and
// methods are what OnCreate, OnKeyDown and OnClick names resolve to.
KV_IMPLEMENT_CLASS(TfrmSample, [](auto& c) {
    c.Field("pnlMain", &TfrmSample::pnlMain);
    c.Field("edFirst", &TfrmSample::edFirst);
    c.Field("edSecond", &TfrmSample::edSecond);
    c.Field("mnuMain", &TfrmSample::mnuMain);
    c.Field("miSave", &TfrmSample::miSave);
    c.Method("FormCreate", &TfrmSample::FormCreate);
    c.Method("miSaveClick", &TfrmSample::miSaveClick);
    c.Method("FormKeyDown", &TfrmSample::FormKeyDown);
});

// Six components are declared (pnlMain, edFirst, edSecond, mnuMain, miFile, miSave), the count
// FormCreate is expected to log.
constexpr const char* SampleText = R"(object frmSample: TfrmSample
  BorderStyle = bsDialog
  Caption = 'Sample'
  ClientHeight = 120
  ClientWidth = 300
  KeyPreview = True
  Menu = mnuMain
  ActiveControl = edSecond
  OnCreate = FormCreate
  OnKeyDown = FormKeyDown
  Visible = True
  object pnlMain: TTestPanel
    Align = alClient
    object edFirst: TTestEdit
      Left = 8
      TabOrder = 1
    end
    object edSecond: TTestEdit
      Left = 8
      Top = 40
      TabOrder = 0
    end
  end
  object mnuMain: TMainMenu
    object miFile: TMenuItem
      Caption = '&File'
      object miSave: TMenuItem
        Caption = '&Save'
        ShortCut = 16467
        OnClick = miSaveClick
      end
    end
  end
end
)";

TEST_F(ControlsTest, FormsAreBuiltFromTheirDescriptions) {
    // Links the class name to the description text for the duration of this test.
    const FormDescriptionRegistration registration("TfrmSample", "frmSample.kfm", SampleText);
    auto owned = TClassRef<TForm>(FindClass("TfrmSample")).Create();
    auto* form = static_cast<TfrmSample*>(owned.get());

    // ActiveControl from the description is already in place when OnCreate runs.
    EXPECT_THAT(form->log, ElementsAre("create 6 edSecond")) << "OnCreate after loading";
    EXPECT_TRUE(form->Visible()) << "shown after OnCreate";
    EXPECT_EQ(form->ClientWidth(), 300) << "client size applied with the dialog border";
    EXPECT_EQ(form->ClientHeight(), 120);
    EXPECT_EQ(form->pnlMain->Parent(), form);
    EXPECT_EQ(form->pnlMain->BoundsRect(), Bounds(0, 0, 300, 120)) << "aligned once loaded";
    EXPECT_EQ(form->edFirst->Parent(), form->pnlMain);
    EXPECT_EQ(form->edSecond->TabOrder(), 0) << "tab orders as written";
    EXPECT_EQ(form->edFirst->TabOrder(), 1);
    EXPECT_TRUE(form->edSecond->Focused());
    ASSERT_EQ(form->mnuMain->Items()->Count(), 1);
    EXPECT_EQ(form->mnuMain->Items()->Items(0)->Items(0), form->miSave);

    // KeyPreview sends F5 to FormKeyDown, logged as "key 116".
    Input::PressKey(VK_F5);
    // The expected log has no key entry for this press, so the menu shortcut takes Ctrl+S before
    // the form's OnKeyDown and runs miSaveClick.
    Input::PressKey('S', {ssCtrl});
    EXPECT_THAT(form->log, ElementsAre("create 6 edSecond", "key 116", "save"));
    // edSecond has TabOrder 0 and edFirst 1, so Tab from edSecond moves to edFirst.
    Input::PressKey(VK_TAB);
    EXPECT_TRUE(form->edFirst->Focused());
}

} // namespace
} // namespace ctltest

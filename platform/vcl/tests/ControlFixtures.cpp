/*
 * Registers the test controls' reflected members and implements their behaviour. TTestEdit builds
 * its text from key presses. TTestMemo takes carriage return and tab before handing other keys to
 * the edit. TTestButton keeps `active_` up to date through CM_FOCUSCHANGED and clicks itself on
 * CM_DIALOGKEY. TLogForm's handlers turn events into "name.event" lines through Note. LogAll wires
 * those handlers to whatever windowed controls exist when it runs, so it must come after the
 * controls are added. The fixture drains the message queue and clears key state around each test,
 * so no test sees another's leftovers.
 */
#include "platform/vcl/tests/ControlFixtures.h"

using namespace kv;

namespace ctltest {

KV_IMPLEMENT_CLASS(TTestEdit,
                   [](auto& c) { c.Property("Text", &TTestEdit::Text, &TTestEdit::SetText); });
KV_IMPLEMENT_CLASS(TTestMemo);
KV_IMPLEMENT_CLASS(TTestButton, [](auto& c) {
    c.Property("Caption", &TTestButton::Caption, &TTestButton::SetCaption);
    c.Property("ModalResult", &TTestButton::ModalResult);
    c.Property("Default", &TTestButton::Default, &TTestButton::SetDefault);
    c.Property("Cancel", &TTestButton::Cancel);
});
KV_IMPLEMENT_CLASS(TTestPanel);
KV_IMPLEMENT_CLASS(TTestLabel);
KV_IMPLEMENT_CLASS(TLogForm, [](auto& c) {
    c.Method("Enter", &TLogForm::Enter);
    c.Method("Exit", &TLogForm::Exit);
    c.Method("Clicked", &TLogForm::Clicked);
});

TTestEdit::TTestEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
}

void TTestEdit::DefaultKeyDown(Word, TShiftState) {
    ++keyDowns;
}

void TTestEdit::DefaultKeyPress(char Key) {
    // Key 8 (backspace) drops the last character; on empty text it still calls SetText with the
    // empty string. Other codes below 32 are ignored. The unsigned cast keeps bytes 128–255 from
    // comparing as negative, so they are appended rather than dropped.
    if (Key == 8) {
        AnsiString t = Text();
        if (!t.empty())
            t.pop_back();
        SetText(t);
    } else if (static_cast<unsigned char>(Key) >= 32)
        SetText(Text() + Key);
}

// Carriage return becomes a CR LF pair and tab is inserted literally; every other key takes the
// edit's path. These keys only arrive here because DialogCode asks for all keys and tab.
void TTestMemo::DefaultKeyPress(char Key) {
    if (Key == '\r')
        SetText(Text() + "\r\n");
    else if (Key == '\t')
        SetText(Text() + "\t");
    else
        TTestEdit::DefaultKeyPress(Key);
}

TTestButton::TTestButton(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
}

// Inside a form, the form re-sends CM_FOCUSCHANGED with its current active control, so WndProc
// recomputes `active_` from the new `default_`. Without a form there is no focus to consult, so
// `active_` simply follows Value.
void TTestButton::SetDefault(bool Value) {
    default_ = Value;
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
    else
        active_ = Value;
}

void TTestButton::Click() {
    // The modal result is set before the base Click runs, so anything it triggers already sees the
    // form's new result.
    if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(ModalResult);
    TWinControl::Click();
}

void TTestButton::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGKEY:
        // Enter clicks only while the button is active, Escape only when Cancel is set. Any held
        // modifier, or a button that cannot take focus, leaves the key to the base class. Result 1
        // marks the key as consumed, and the early return skips the base WndProc.
        if (((Message.WParam == VK_RETURN && active_) || (Message.WParam == VK_ESCAPE && Cancel)) &&
            KeyboardShiftState().Empty() && CanFocus()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    case CM_FOCUSCHANGED: {
        auto* sender = reinterpret_cast<TControl*>(Message.LParam);
        // Focus on another button makes only that button active. Focus on anything else, or none,
        // makes the default button active. Example: OK is default and Cancel is not; focus in an
        // edit gives OK true and Cancel false; focus on Cancel gives OK false and Cancel true.
        active_ = dynamic_cast<TTestButton*>(sender) ? sender == this : default_;
        break;
    }
    default:
        break;
    }
    TWinControl::WndProc(Message);
}

TLogForm::TLogForm(TComponent* AOwner) : TForm(AOwner) {}

void TLogForm::Note(TObject* Sender, const char* what) {
    // A Sender that is not a component is logged as "?", so a control named "a" entering gives
    // "a.Enter" and an anonymous sender gives "?.Enter".
    const auto* c = dynamic_cast<TComponent*>(Sender);
    log.push_back((c ? c->Name() : std::string("?")) + "." + what);
}

void TLogForm::Exit(TObject* Sender) {
    Note(Sender, "Exit");
    // This reads the screen's active control at the moment OnExit fires and stores an empty name
    // when there is none.
    TWinControl* now = Screen->ActiveControl();
    exitSawNewFocus = now ? now->Name() : "";
}

void TLogForm::KeyDownLogged(TObject* Sender, Word& Key, TShiftState) {
    Note(Sender, ("KeyDown " + std::to_string(Key)).c_str());
    // Zero disables swallowing. Only the form's own OnKeyDown clears the key, so a control's
    // handler logs it unchanged and the form's handler sees it later.
    if (swallowKey && Key == swallowKey && Sender == this)
        Key = 0;
}

void TLogForm::KeyPressLogged(TObject* Sender, char& Key) {
    Note(Sender, ("KeyPress " + std::to_string(static_cast<unsigned char>(Key))).c_str());
    if (swallowChar && Key == swallowChar && Sender == this)
        Key = 0;
}

void TLogForm::KeyUpLogged(TObject* Sender, Word& Key, TShiftState) {
    Note(Sender, ("KeyUp " + std::to_string(Key)).c_str());
}

// This overwrites any handlers already assigned. GetTabOrderList yields only windowed controls, so
// graphic controls such as labels get no handlers.
void TLogForm::LogAll() {
    OnCreate = {this, &TLogForm::Created};
    OnShow = {this, &TLogForm::Shown};
    OnHide = {this, &TLogForm::Hidden};
    OnActivate = {this, &TLogForm::Activated};
    OnDeactivate = {this, &TLogForm::Deactivated};
    OnKeyDown = {this, &TLogForm::KeyDownLogged};
    OnKeyPress = {this, &TLogForm::KeyPressLogged};
    OnKeyUp = {this, &TLogForm::KeyUpLogged};
    std::vector<TWinControl*> all;
    GetTabOrderList(all);
    for (TWinControl* c : all) {
        c->OnEnter = {this, &TLogForm::Enter};
        c->OnExit = {this, &TLogForm::Exit};
        c->OnKeyDown = {this, &TLogForm::KeyDownLogged};
        c->OnKeyPress = {this, &TLogForm::KeyPressLogged};
        c->OnKeyUp = {this, &TLogForm::KeyUpLogged};
        c->OnClick = {this, &TLogForm::Clicked};
    }
}

void ControlsTest::SetUp() {
    // Key state is cleared before pending messages run, so no queued input from an earlier test is
    // processed with stale modifiers.
    ClearKeyStates();
    Application->ProcessMessages();
    Application->ResetTerminated();
    HeadlessWidgetset().ClearCalls();
    HeadlessModalDriver().ClearLog();
}

void ControlsTest::TearDown() {
    Application->ProcessMessages();
    Application->ResetTerminated();
    ClearKeyStates();
    // Forms from NewForm are owned by the test body's locals and are destroyed before TearDown, so
    // any form still counted escaped that ownership.
    EXPECT_EQ(Screen->CustomFormCount(), 0) << "a test left a form behind";
}

Owned<TLogForm> ControlsTest::NewForm(bool show) {
    auto form = New<TLogForm>();
    // The fixed name makes form events appear as "form.Show", "form.Activate" in the log.
    form->SetName("form");
    if (show)
        form->Show();
    return form;
}

} // namespace ctltest

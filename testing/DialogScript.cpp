/*
 * Runs the scripted modal driver: construction installs the script in place of the previous
 * driver, and destruction puts that driver back. Answer, OnForm, ChooseFile and the other builders
 * append steps. Each dialog hook calls Take, which hands out the next step only if its kind
 * matches and otherwise records a test failure, so the hook falls back to a default answer. Every
 * hook appends one DialogRecord to the transcript, whether or not a step matched.
 */
#include "testing/DialogScript.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"

#include <gtest/gtest.h>

namespace kvtest {

using namespace kv;

namespace {

const char* SourceName(TMessageBoxSource source) {
    switch (source) {
    case TMessageBoxSource::MessageDlg:
        return "MessageDlg";
    case TMessageBoxSource::MessageBox:
        return "MessageBox";
    case TMessageBoxSource::ShowMessage:
        return "ShowMessage";
    case TMessageBoxSource::Exception:
        return "Exception";
    }
    return "?";
}

// Searches depth first, children before later siblings, so the first matching item in menu order
// wins.
TMenuItem* FindItemNamed(TMenuItem* root, const std::string& name) {
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (SameName(item->Name(), name))
            return item;
        if (TMenuItem* found = FindItemNamed(item, name))
            return found;
    }
    return nullptr;
}

} // namespace

// SetModalDriver returns the driver it replaces, which the destructor restores.
DialogScript::DialogScript() : previous_(SetModalDriver(this)) {}

DialogScript::~DialogScript() {
    SetModalDriver(previous_);
    // Steps from next_ on were never reached; each is reported by its one-based number, kind and
    // text.
    for (std::size_t i = next_; i < steps_.size(); ++i)
        ADD_FAILURE() << "dialog script step " << i + 1 << " (" << KindName(steps_[i].kind) << " "
                      << steps_[i].text << ") was never used";
}

const char* DialogScript::KindName(StepKind kind) {
    switch (kind) {
    case StepKind::Box:
        return "message box";
    case StepKind::Form:
        return "modal form";
    case StepKind::File:
        return "file dialog";
    case StepKind::Popup:
        return "popup menu";
    }
    return "?";
}

DialogScript& DialogScript::Answer(TModalResult result, std::string textPart) {
    // ok stays true; it matters only for file steps.
    steps_.push_back({StepKind::Box, result, std::move(textPart), {}, true});
    return *this;
}

DialogScript& DialogScript::OnForm(std::string formClass,
                                   std::function<void(TCustomForm&)> action) {
    steps_.push_back({StepKind::Form, 0, std::move(formClass), std::move(action), true});
    return *this;
}

DialogScript& DialogScript::CloseForm(std::string formClass, TModalResult result) {
    // The action only sets the modal result, so the form's loop decides when it closes.
    return OnForm(std::move(formClass), [result](TCustomForm& f) { f.SetModalResult(result); });
}

DialogScript& DialogScript::ChooseFile(std::string fileName) {
    steps_.push_back({StepKind::File, 0, std::move(fileName), {}, true});
    return *this;
}

DialogScript& DialogScript::CancelFile() {
    // A cancelled file step has an empty name and ok false.
    steps_.push_back({StepKind::File, 0, {}, {}, false});
    return *this;
}

DialogScript& DialogScript::ChooseMenuItem(std::string itemName) {
    steps_.push_back({StepKind::Popup, 0, std::move(itemName), {}, true});
    return *this;
}

const DialogScript::Step* DialogScript::Take(StepKind kind, const std::string& what) {
    // next_ stays at the end, so every later dialog fails as well.
    if (next_ >= steps_.size()) {
        ADD_FAILURE() << "unexpected " << KindName(kind) << ": " << what;
        return nullptr;
    }
    const Step& step = steps_[next_];
    // A kind mismatch does not use up the step, so the dialog it expects can still take it later.
    if (step.kind != kind) {
        ADD_FAILURE() << "expected a " << KindName(step.kind) << " (" << step.text << ") but got a "
                      << KindName(kind) << ": " << what;
        return nullptr;
    }
    ++next_;
    return &step;
}

TModalResult DialogScript::MessageBox(const TMessageBoxRequest& Box) {
    DialogRecord record;
    record.Kind = SourceName(Box.Source);
    record.Type = Box.DlgType;
    record.Text = Box.Text;
    record.Caption = Box.Caption;
    if (Box.Font) {
        record.FontName = Box.Font->Name();
        record.FontCharset = Box.Font->Charset();
    }
    for (const TMessageBoxButton& b : Box.Buttons) {
        record.Buttons.push_back(b.Caption);
        // The first button whose result equals DefaultResult is the default; later buttons with
        // the same result do not replace it.
        if (b.ModalResult == Box.DefaultResult && record.DefaultButton.empty())
            record.DefaultButton = b.Caption;
    }
    if (const Step* step = Take(StepKind::Box, Box.Text)) {
        // An empty text part accepts any box text.
        if (!step->text.empty()) {
            EXPECT_NE(Box.Text.find(step->text), std::string::npos)
                << "message box text \"" << Box.Text << "\" lacks \"" << step->text << "\"";
        }
        record.Result = step->result;
    } else {
        // Without a matching step the box gets its default button's result, or mrCancel when it
        // has none.
        record.Result = Box.DefaultResult != mrNone ? Box.DefaultResult : mrCancel;
    }
    transcript_.push_back(record);
    return record.Result;
}

bool DialogScript::ModalTurn(TCustomForm& Form) {
    DialogRecord record;
    record.Kind = "Form";
    record.Caption = Form.Caption();
    record.FormClass = Form.ClassName();
    const Step* step = Take(StepKind::Form, Form.ClassName() + " \"" + Form.Caption() + "\"");
    // A step naming another class is reported and treated as no step, so its action does not run
    // and the turn returns false.
    if (step && !step->text.empty() && !SameName(step->text, Form.ClassName())) {
        ADD_FAILURE() << "expected modal form " << step->text << " but got " << Form.ClassName();
        step = nullptr;
    }
    if (step && step->action)
        step->action(Form);
    // Read after the action, so the record holds the result the action set.
    record.Result = Form.ModalResult();
    transcript_.push_back(record);
    return step != nullptr;
}

bool DialogScript::ExecuteFileDialog(TOpenDialog& Dialog) {
    DialogRecord record;
    record.Kind = Dialog.Kind();
    record.Caption = Dialog.Title();
    const Step* step = Take(StepKind::File, std::string(Dialog.Kind()) + " " + Dialog.Title());
    // An unmatched dialog and a cancel step both give false and leave the dialog's file name as it
    // was.
    const bool ok = step && step->ok;
    if (ok)
        Dialog.SetFileName(step->text);
    record.Text = ok ? step->text : std::string();
    record.Result = ok ? 1 : 0;
    transcript_.push_back(record);
    return ok;
}

TMenuItem* DialogScript::TrackPopupMenu(TPopupMenu& Menu, int, int) {
    DialogRecord record;
    record.Kind = "Popup";
    record.FormClass = Menu.Name();
    const Step* step = Take(StepKind::Popup, Menu.Name());
    TMenuItem* chosen = nullptr;
    // An empty item name, like an unmatched step, returns null, meaning no item was chosen.
    if (step && !step->text.empty()) {
        chosen = FindItemNamed(Menu.Items(), step->text);
        if (!chosen)
            ADD_FAILURE() << "popup menu " << Menu.Name() << " has no item " << step->text;
    }
    record.Text = chosen ? chosen->Name() : std::string();
    transcript_.push_back(record);
    return chosen;
}

// The keys read as down until the destructor releases the same keys.
KeysDown::KeysDown(std::initializer_list<int> keys) : keys_(keys) {
    for (int k : keys_)
        SetKeyState(k, true);
}

KeysDown::~KeysDown() {
    for (int k : keys_)
        SetKeyState(k, false);
}

} // namespace kvtest

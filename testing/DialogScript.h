#pragma once
// A modal driver for tests: answers message boxes, modal forms, file dialogs
// and popup menus from a script, in order, and keeps a transcript of what was
// shown. A dialog the script does not expect fails the test with its text and
// gets the default answer (message boxes: their default button; forms: closed
// with Cancel; file dialogs: Cancel; popups: no item).
//
//     kvtest::DialogScript script;                 // installed until it goes out of scope
//     script.Answer(mrYes, "Save changes")          // next box; its text must contain this
//           .OnForm("TfrmOptions", [](TCustomForm& f) { f.SetModalResult(mrOk); })
//           .OpenFile("/tmp/a.txt");
//     ... code under test ...
//     EXPECT_EQ(script.Transcript()[0].Text, "...");
// Steps left unused when the script is destroyed fail the test as well.
#include "platform/vcl/ModalDriver.h"

#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// What one dialog looked like and how it was answered.
struct DialogRecord {
    std::string Kind; // "MessageDlg", "MessageBox", "ShowMessage", "Exception", "Form",
                      // "Open", "Save", "Popup"
    kv::TMsgDlgType Type = kv::mtCustom;
    std::string Text;
    std::string Caption;              // box caption; form caption; file dialog title
    std::vector<std::string> Buttons; // box buttons' captions in tab order
    std::string DefaultButton;        // caption of the default button ('' when none)
    std::string FontName;             // the box's font name ('' when none)
    int FontCharset = -1;             // the box's font character set (-1 when none)
    std::string FormClass;            // forms: the form's class name; popups: the menu's name
    int Result = 0;                   // the modal result given; file dialogs 1/0
};

class DialogScript : public kv::TModalDriver {
public:
    DialogScript();
    ~DialogScript() override;
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // The next message box is answered with `result`; when `textPart` is given
    // the box's text must contain it.
    DialogScript& Answer(kv::TModalResult result, std::string textPart = {});
    // The next turn of a modal form (of class `formClass` unless empty) runs
    // `action` on it. Each turn of the loop takes one step.
    DialogScript& OnForm(std::string formClass, std::function<void(kv::TCustomForm&)> action);
    // The next turn of a modal form sets its ModalResult.
    DialogScript& CloseForm(std::string formClass, kv::TModalResult result);
    // The next file dialog chooses `fileName` / is cancelled.
    DialogScript& ChooseFile(std::string fileName);
    DialogScript& CancelFile();
    // The next popup menu chooses the item named `itemName` ('' chooses none).
    DialogScript& ChooseMenuItem(std::string itemName);

    const std::vector<DialogRecord>& Transcript() const { return transcript_; }
    // Whether every step was used.
    bool Done() const { return next_ == steps_.size(); }

    kv::TModalResult MessageBox(const kv::TMessageBoxRequest& Box) override;
    bool ModalTurn(kv::TCustomForm& Form) override;
    bool ExecuteFileDialog(kv::TOpenDialog& Dialog) override;
    kv::TMenuItem* TrackPopupMenu(kv::TPopupMenu& Menu, int X, int Y) override;

private:
    enum class StepKind { Box, Form, File, Popup };
    struct Step {
        StepKind kind;
        kv::TModalResult result = 0;
        std::string text; // box: text part; form: class; file: name; popup: item name
        std::function<void(kv::TCustomForm&)> action;
        bool ok = true; // file: chosen or cancelled
    };
    // The next step when it is of `kind`; null (and a test failure naming
    // `what`) otherwise.
    const Step* Take(StepKind kind, const std::string& what);
    static const char* KindName(StepKind kind);

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<DialogRecord> transcript_;
    kv::TModalDriver* previous_;
};

// Holds keys down (GetKeyState) for its lifetime.
class KeysDown {
public:
    KeysDown(std::initializer_list<int> keys);
    ~KeysDown();
    KeysDown(const KeysDown&) = delete;
    KeysDown& operator=(const KeysDown&) = delete;

private:
    std::vector<int> keys_;
};

} // namespace kvtest

#pragma once
// Small controls for the tests of controls and forms: an edit that takes typed
// characters, a memo that keeps Enter and Tab, a button with default/cancel
// behaviour, a panel, a painted label, and a form that logs its events.
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Widgetset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ctltest {

class TTestEdit : public kv::TWinControl {
    KV_CLASS(TTestEdit, TWinControl)
public:
    explicit TTestEdit(TComponent* AOwner);
    int keyDowns = 0; // keys that reached the control's own handling

protected:
    void DefaultKeyDown(kv::Word Key, kv::TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;
};

class TTestMemo : public TTestEdit {
    KV_CLASS(TTestMemo, TTestEdit)
public:
    using TTestEdit::TTestEdit;

protected:
    kv::LRESULT DialogCode() const override { return kv::DLGC_WANTALLKEYS | kv::DLGC_WANTTAB; }
    void DefaultKeyPress(char Key) override;
};

class TTestButton : public kv::TWinControl {
    KV_CLASS(TTestButton, kv::TWinControl)
public:
    explicit TTestButton(kv::TComponent* AOwner);
    kv::TModalResult ModalResult = kv::mrNone;
    bool Default() const { return default_; }
    void SetDefault(bool Value);
    bool Cancel = false;
    void Click() override;

protected:
    void WndProc(kv::TMessage& Message) override;

private:
    bool default_ = false;
    bool active_ = false;
};

class TTestPanel : public kv::TCustomControl {
    KV_CLASS(TTestPanel, TCustomControl)
public:
    using TCustomControl::TCustomControl;
};

class TTestLabel : public kv::TGraphicControl {
    KV_CLASS(TTestLabel, TGraphicControl)
public:
    using TGraphicControl::TGraphicControl;
    int painted = 0;

protected:
    void Paint() override { ++painted; }
};

// A form whose handlers write "<component>.<event>" lines into log.
class TLogForm : public kv::TForm {
    KV_CLASS(TLogForm, TForm)
public:
    explicit TLogForm(TComponent* AOwner);
    std::vector<std::string> log;

    void Note(TObject* Sender, const char* what);
    void Enter(TObject* Sender) { Note(Sender, "Enter"); }
    void Exit(TObject* Sender);
    void Created(TObject* Sender) { Note(Sender, "Create"); }
    void Shown(TObject* Sender) { Note(Sender, "Show"); }
    void Hidden(TObject* Sender) { Note(Sender, "Hide"); }
    void Activated(TObject* Sender) { Note(Sender, "Activate"); }
    void Deactivated(TObject* Sender) { Note(Sender, "Deactivate"); }
    void Clicked(TObject* Sender) { Note(Sender, "Click"); }
    void KeyDownLogged(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void KeyPressLogged(TObject* Sender, char& Key);
    void KeyUpLogged(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    // Hooks every log handler of the form and of its windowed controls.
    void LogAll();

    // What OnExit saw as the control that gains the focus.
    std::string exitSawNewFocus;
    // Keys the form swallows in OnKeyDown / OnKeyPress.
    kv::Word swallowKey = 0;
    char swallowChar = 0;
};

// Resets the application between tests: the queue, keys, the widgetset log.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A form with a log, shown unless `show` is false.
    kv::Owned<TLogForm> NewForm(bool show = true);
    template <class T> T* Add(kv::TWinControl& parent, const char* name) {
        kv::TComponent* owner = GetParentForm(&parent)
                                    ? static_cast<kv::TComponent*>(GetParentForm(&parent))
                                    : static_cast<kv::TComponent*>(&parent);
        T* c = NewComponent<T>(*owner);
        c->SetName(name);
        c->SetParent(&parent);
        return c;
    }
};

} // namespace ctltest

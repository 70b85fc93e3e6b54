#pragma once
// The one place where the program waits for the user: every message box, every
// modal form's loop, every file dialog and every popup menu asks the current
// modal driver. Tests install a script (testing/DialogScript.h), the desktop
// host installs its widgetset's driver; without either, the headless driver
// answers: message boxes with their default button (each one logged), modal
// forms by closing them with mrCancel, file dialogs with Cancel, popups with
// no choice.
#include "platform/vcl/Controls.h"

#include <vector>

namespace kv {

class TCustomForm;
class TOpenDialog;
class TPopupMenu;
class TMenuItem;
class TFont;

// Modal results: what a modal form or a message box ended with.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// Kinds of message dialogs (icon and default caption).
KV_ENUM(TMsgDlgType, mtWarning, mtError, mtInformation, mtConfirmation, mtCustom);
// Buttons of message dialogs.
KV_ENUM(TMsgDlgBtn, mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll,
        mbYesToAll, mbHelp);
KV_SET(TMsgDlgButtons, TMsgDlgBtn);

// Where a message box comes from.
enum class TMessageBoxSource {
    MessageDlg,  // MessageDlg, CreateMessageDialog + ShowModal
    MessageBox,  // Application->MessageBox
    ShowMessage, // ShowMessage
    Exception    // Application->ShowException
};

struct TMessageBoxButton {
    TModalResult ModalResult = mrNone;
    AnsiString Caption; // as shown, "&Yes" style accelerators kept
    AnsiString Name;    // the button's component name ("Yes", "OK"...) when it has one
};

// A message box as the user would see it.
struct TMessageBoxRequest {
    TMessageBoxSource Source = TMessageBoxSource::MessageDlg;
    TMsgDlgType DlgType = mtCustom;
    AnsiString Text;
    AnsiString Caption;
    // In tab order (the order Tab walks them).
    std::vector<TMessageBoxButton> Buttons;
    // The button Enter presses (mrNone when none); Esc gives CancelResult.
    TModalResult DefaultResult = mrNone;
    TModalResult CancelResult = mrNone;
    // The dialog's font (null when the box has none of its own).
    const TFont* Font = nullptr;
    THelpContext HelpContext = 0;
    // The message dialog form when the box is one (CreateMessageDialog).
    TCustomForm* Form = nullptr;
};

class TModalDriver {
public:
    virtual ~TModalDriver();

    // The modal result of the button the user chose in the box.
    virtual TModalResult MessageBox(const TMessageBoxRequest& Box) = 0;
    // One turn of a modal form's loop, while its ModalResult is mrNone: act on
    // the form like a user (type, press keys, click, set ModalResult). Return
    // false when there is nothing more to do for this form: the loop then closes
    // it with mrCancel, asking OnCloseQuery once and ending even when it refuses.
    virtual bool ModalTurn(TCustomForm& Form) = 0;
    // A file dialog: set the dialog's FileName (and Files) and return true, or
    // return false for Cancel.
    virtual bool ExecuteFileDialog(TOpenDialog& Dialog) = 0;
    // A popup menu at screen point (X, Y): the item chosen, or null. The default
    // chooses nothing.
    virtual TMenuItem* TrackPopupMenu(TPopupMenu& Menu, int X, int Y);
};

// The driver used when no other is installed (see above). Every message box
// it answers is kept in Log() as "Caption: Text -> result".
class THeadlessModalDriver : public TModalDriver {
public:
    TModalResult MessageBox(const TMessageBoxRequest& Box) override;
    bool ModalTurn(TCustomForm& Form) override;
    bool ExecuteFileDialog(TOpenDialog& Dialog) override;

    const std::vector<AnsiString>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }

private:
    std::vector<AnsiString> log_;
};

// The current driver.
TModalDriver& ModalDriver();
// The driver used when none is installed.
THeadlessModalDriver& HeadlessModalDriver();
// Installs `driver` (null: the headless one); returns the one installed before.
TModalDriver* SetModalDriver(TModalDriver* driver);

// Installs a driver for its lifetime.
class [[nodiscard]] TModalDriverScope {
public:
    explicit TModalDriverScope(TModalDriver& driver) : previous_(SetModalDriver(&driver)) {}
    ~TModalDriverScope() { SetModalDriver(previous_); }
    TModalDriverScope(const TModalDriverScope&) = delete;
    TModalDriverScope& operator=(const TModalDriverScope&) = delete;

private:
    TModalDriver* previous_;
};

// The text of a modal result for logs and messages: "mrOk", "mrYes", "7".
AnsiString ModalResultName(TModalResult Result);

} // namespace kv

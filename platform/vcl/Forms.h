#pragma once
// Forms, data modules, the application and the screen.
//
// A form class with controls and handlers:
//
//     class TfrmOptions : public TForm {
//         KV_CLASS(TfrmOptions, TForm)
//     public:
//         using TForm::TForm;
//         TButton* btnOK = nullptr;            // published fields: set from the description
//         void FormCreate(TObject* Sender);
//         void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
//     protected:
//         void WndProc(TMessage& Message) override {
//             if (Message.Msg == WM_F2WINDOW) { ...; return; }
//             inherited::WndProc(Message);
//         }
//     };
//     KV_IMPLEMENT_CLASS(TfrmOptions, [](auto& c) {
//         c.Field("btnOK", &TfrmOptions::btnOK);
//         c.Method("FormCreate", &TfrmOptions::FormCreate);
//         c.Method("FormKeyDown", &TfrmOptions::FormKeyDown);
//     });
//
//     auto* f = NewComponent<TfrmOptions>(*owner);   // or a class reference's Create
//     if (f->ShowModal() == mrOk) ...
//     f->Free();
//
// Construction: once the object is complete (AfterConstruction), the form reads
// the descriptions of its class chain (ReadDescriptions), then runs OnCreate;
// a form that a description made Visible is shown after that. Destruction runs
// OnDestroy while all components still exist. Create and free forms through
// New / NewComponent / class references and Free, so that both hooks run.
//
// The key pipeline. Input enters the focused control of the active form (or the
// active form itself) through the Input functions below, as a window's key
// messages:
//   key down: the popup menus of the control and its parents and the form's menu
//     take their shortcuts (IsShortCut); then Tab, Enter, Esc and the arrows,
//     unless the control keeps them (DialogCode), go to the form as dialog keys:
//     Tab moves the focus in tab order (Shift+Tab backwards), arrows move it
//     among siblings, Enter and Esc are offered to every control (a default or
//     cancel button presses itself); a key taken here ends the press. Otherwise
//     the form's OnKeyDown when KeyPreview is set, then the control's OnKeyDown
//     (Key = 0 in either ends the key-down part), then the control's own
//     handling (DefaultKeyDown).
//   character (when the key gives one, even if OnKeyDown cleared the key): the
//     form's OnKeyPress when KeyPreview, then the control's OnKeyPress (Key = 0
//     swallows it), then the control's own handling (DefaultKeyPress).
//   key up: the form's OnKeyUp when KeyPreview, then the control's.
#include "platform/vcl/Controls.h"
#include "platform/vcl/ModalDriver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

namespace kv {

class TMainMenu;
class TStrings;

// ---- Types ----------------------------------------------------------------------

KV_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
        poDesktopCenter, poMainFormCenter, poOwnerFormCenter);
KV_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized);
KV_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp);
KV_SET(TBorderIcons, TBorderIcon);
KV_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop);
KV_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize);

KV_EVENT(TCloseEvent, void(TObject* Sender, TCloseAction& Action));
KV_EVENT(TCloseQueryEvent, void(TObject* Sender, bool& CanClose));
KV_EVENT(TExceptionEvent, void(TObject* Sender, const Exception* E));

// ---- Scrolling containers -------------------------------------------------------

// A windowed container whose content may be larger than itself.
class TScrollingWinControl : public TWinControl {
    KV_CLASS(TScrollingWinControl, TWinControl)
public:
    explicit TScrollingWinControl(TComponent* AOwner);
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool Value) { autoScroll_ = Value; }

private:
    bool autoScroll_ = true;
};

class TScrollBox : public TScrollingWinControl {
    KV_CLASS(TScrollBox, TScrollingWinControl)
public:
    explicit TScrollBox(TComponent* AOwner);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle Value) { borderStyle_ = Value; }

private:
    TBorderStyle borderStyle_ = bsSingle;
};

// ---- Forms ----------------------------------------------------------------------

class TCustomForm : public TScrollingWinControl {
    KV_CLASS(TCustomForm, TScrollingWinControl)
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // -- Showing and closing --
    // Makes the form visible and active (OnShow, then OnActivate, then the focus
    // goes to ActiveControl or the first control in tab order).
    void Show();
    // Hides the form (OnHide); the next visible form becomes active.
    void Hide();
    void SetVisible(bool Value) override;
    // Shows the form modally and returns its ModalResult. The loop handles the
    // application's queue and asks the modal driver (ModalDriver.h) to act;
    // once ModalResult is set, OnCloseQuery and OnClose decide: refusing (or a
    // silent EAbort) sets ModalResult back to mrNone and the loop goes on.
    // EInvalidOperation "Cannot make a visible window modal" when visible,
    // disabled or already modal.
    TModalResult ShowModal();
    // Non-modal: OnCloseQuery, then OnClose with caHide (caMinimize for MDI
    // children), then hides, minimizes or releases as the action says; closing
    // the main form terminates the application. Modal: ModalResult = mrCancel.
    void Close();
    // OnCloseQuery: whether the form may close.
    virtual bool CloseQuery();
    // Frees the form once the messages queued before are handled.
    void Release();

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult Value) { modalResult_ = Value; }
    bool Modal() const { return modal_; }
    bool Active() const { return active_; }

    // -- Focus --
    // The control that has (or will get, when the form is activated) the focus.
    TWinControl* ActiveControl() const { return activeControl_; }
    // EInvalidOperation "Cannot focus a disabled or invisible window" for a
    // control of another form or one that cannot take the focus (not checked
    // while the form is loading).
    void SetActiveControl(TWinControl* Control);
    // ActiveControl, and the focus when the form is active.
    void FocusControl(TWinControl* Control);
    void SetFocus() override;
    bool CanFocus() const override;

    // -- Appearance --
    TPosition Position() const { return position_; }
    void SetPosition(TPosition Value) { position_ = Value; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState Value);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons Value) { borderIcons_ = Value; }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle Value) { formStyle_ = Value; }
    // Where OnPaint draws (see TCustomControl::Canvas).
    TCanvas* Canvas() const { return canvas_.get(); }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool Value) { keyPreview_ = Value; }
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* Value);
    // While the form is read from a description the client size is kept and
    // applied in Loaded, once the border is known.
    int FormClientWidth() const { return ClientWidth(); }
    int FormClientHeight() const { return ClientHeight(); }
    void SetFormClientWidth(int Value);
    void SetFormClientHeight(int Value);
    // The window class name FindWindow looks for; the class name by default.
    const AnsiString& WindowClassName() const;
    void SetWindowClassName(const AnsiString& Value) { windowClassName_ = Value; }

    // -- Keys --
    // The form's menu takes a shortcut: true when an item had it.
    virtual bool IsShortCut(Word Key, TShiftState Shift);

    // -- Events --
    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnPaint;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

protected:
    // Reads the descriptions of the class chain into the form (the first step of
    // construction, before OnCreate; FormReader.h) and makes the form known to
    // references of other descriptions. Returns whether any was read.
    virtual bool ReadDescriptions();
    void WndProc(TMessage& Message) override;
    void Loaded() override;
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& Action);
    virtual void Activate();
    virtual void Deactivate();
    // One turn of the modal loop: asks the modal driver to act on the form.
    // Returns the driver's answer (false: nothing more to do).
    virtual bool ModalTurn(TModalDriver& Driver);
    void PaintControl() override;
    TRect NonClientInsets() const override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TWinControl;
    friend class TScreen;
    friend class TApplication;
    // The focus change of the form: OnExit up the old chain, OnEnter down the
    // new one. False when a handler moved the focus elsewhere meanwhile.
    bool SetFocusedControl(TWinControl* Control);
    void DefocusControl(TWinControl* Control, bool Removing);
    void SetWindowFocus();
    void SetActive(bool Value);
    void CloseModal();
    void ApplyPosition();
    void ShowingChanged(bool showing);
    bool DialogKey(Word Key, TShiftState Shift);

    TWinControl* activeControl_ = nullptr;
    TWinControl* focusedControl_ = nullptr;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool active_ = false;
    bool created_ = false;
    bool visibleAfterCreate_ = false;
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    TFormStyle formStyle_ = fsNormal;
    bool keyPreview_ = false;
    TMainMenu* menu_ = nullptr;
    AnsiString windowClassName_;
    int loadedClientWidth_ = -1;
    int loadedClientHeight_ = -1;
    Owned<TCanvas> canvas_;
};

class TForm : public TCustomForm {
    KV_CLASS(TForm, TCustomForm)
public:
    explicit TForm(TComponent* AOwner);
};

// A non-visual container of components (datasets, connections) with its own
// description.
class TDataModule : public TComponent {
    KV_CLASS(TDataModule, TComponent)
public:
    explicit TDataModule(TComponent* AOwner);
    ~TDataModule() override;
    // Reads the descriptions of the class chain, then OnCreate.
    void AfterConstruction() override;
    // OnDestroy while all components still exist.
    void BeforeDestruction() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

protected:
    // As TCustomForm::ReadDescriptions.
    virtual bool ReadDescriptions();
    virtual void DoCreate();
    virtual void DoDestroy();

private:
    bool created_ = false;
};

// ---- Screen ---------------------------------------------------------------------

// The display: forms, the active form and control, the cursor.
class TScreen : public TComponent {
    KV_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* AOwner);
    ~TScreen() override;

    // Forms, most recently active first.
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TForm* Forms(int Index) const;
    int CustomFormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* CustomForms(int Index) const;
    int DataModuleCount() const { return static_cast<int>(dataModules_.size()); }
    TDataModule* DataModules(int Index) const;

    // The active form and its focused control; null when none.
    TForm* ActiveForm() const;
    TCustomForm* ActiveCustomForm() const { return activeForm_; }
    TWinControl* ActiveControl() const { return activeControl_; }

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor Value);
    // The fonts of the desktop (the widgetset may change them).
    TFont* IconFont() const { return iconFont_.get(); }
    TFont* HintFont() const { return hintFont_.get(); }
    TFont* MenuFont() const { return menuFont_.get(); }
    // The names of the installed fonts, sorted.
    TStrings* Fonts() const { return fonts_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The display size (the widgetset sets the real one).
    void SetSize(int AWidth, int AHeight);

private:
    friend class TCustomForm;
    friend class TDataModule;
    friend class TWinControl;
    friend HWND GetFocus();
    void AddForm(TCustomForm* Form);
    void RemoveForm(TCustomForm* Form);
    bool HasForm(const TCustomForm* Form) const;
    void MoveToFront(TCustomForm* Form);
    TCustomForm* NextFormToActivate(const TCustomForm* except) const;
    // Makes Form the active window (null: none): OnDeactivate of the one before,
    // then OnActivate and the focus of the new one.
    void ActivateForm(TCustomForm* Form);
    // The window with the keyboard focus changes (WM_KILLFOCUS, WM_SETFOCUS).
    void SetRealFocus(TWinControl* Control);
    // A control that goes away stops being referenced.
    void ControlDestroyed(TWinControl* Control);

    std::vector<TCustomForm*> forms_;
    // Raised on every focus change of a form, so a change started in OnExit or
    // OnEnter makes the outer one stop.
    int focusCount_ = 0;
    TWinControl* focusedWindow_ = nullptr;
    std::vector<TDataModule*> dataModules_;
    TCustomForm* activeForm_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    TCursor cursor_ = crDefault;
    Owned<TFont> iconFont_;
    Owned<TFont> hintFont_;
    Owned<TFont> menuFont_;
    Owned<TStrings> fonts_;
    int width_ = 1024;
    int height_ = 768;
};

// Sets Screen->Cursor for its lifetime (crHourGlass by default).
class [[nodiscard]] TScreenCursor {
public:
    explicit TScreenCursor(TCursor cursor = crHourGlass);
    ~TScreenCursor();
    TScreenCursor(const TScreenCursor&) = delete;
    TScreenCursor& operator=(const TScreenCursor&) = delete;

private:
    TCursor previous_;
};

// ---- Application ----------------------------------------------------------------

// MessageBox flags.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_TOPMOST = 0x40000;
// MessageBox answers (the same numbers as the modal results).
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class TApplication : public TComponent {
    KV_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& Value) { title_ = Value; }
    // The application's own window handle.
    HWND Handle() const { return handle_; }
    // The first form created through CreateForm (or set here).
    TForm* MainForm() const { return mainForm_; }
    void SetMainForm(TForm* Value) { mainForm_ = Value; }
    // Creates a form owned by the application; the first becomes MainForm.
    TForm* CreateForm(TClassRef<TForm> FormClass);
    template <class T> T* CreateForm() { return static_cast<T*>(CreateForm(T::StaticClass())); }

    // -- The queue --
    // Handles every queued message (also those posted meanwhile), fires due
    // timers, then paints what waits for painting. Exceptions of handlers go to
    // HandleException.
    void ProcessMessages();
    // Handles one queued message; false when the queue was empty.
    bool HandleOneMessage();
    int QueuedMessageCount() const { return static_cast<int>(queue_.size()); }
    // Posts WM_QUIT; Terminated is true once it is handled.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Clears Terminated (a host that runs several sessions in one process).
    void ResetTerminated() { terminated_ = false; }

    // -- Timers (WM_TIMER through the queue) --
    // Starts or restarts timer `Id` of window `Wnd`: every ElapseMs milliseconds
    // of the tick source a WM_TIMER is queued (not more than one waiting).
    UINT SetTimer(HWND Wnd, UINT Id, UINT ElapseMs);
    bool KillTimer(HWND Wnd, UINT Id);
    // Milliseconds for the timers; GetTickCount unless replaced (null restores).
    void SetTickSource(std::function<std::uint64_t()> Source);

    // -- Hints --
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool Value) { showHint_ = Value; }
    int HintPause() const { return hintPause_; }
    void SetHintPause(int Value) { hintPause_ = Value; }
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int Value) { hintHidePause_ = Value; }

    // -- Messages and errors --
    // A message box through the modal driver; the ID of the chosen button.
    int MessageBox(const AnsiString& Text, const AnsiString& Caption, UINT Flags = MB_OK);
    // Called inside a catch block: a silent EAbort does nothing; another
    // exception goes to OnException when assigned, else to ShowException.
    void HandleException(TObject* Sender);
    // Shows the error's message in a message box (error icon, OK).
    void ShowException(const Exception* E);
    TExceptionEvent OnException;

private:
    friend bool PostMessage(HWND, UINT, WPARAM, LPARAM);
    struct Timer {
        HWND wnd;
        UINT id;
        UINT elapse;
        std::uint64_t due;
        bool queued;
    };
    void Post(const TMsg& Message);
    void DispatchQueued(const TMsg& Message);
    void FireTimers();
    void PaintPending();
    std::uint64_t Ticks() const;

    AnsiString title_;
    HWND handle_ = 0;
    TForm* mainForm_ = nullptr;
    std::deque<TMsg> queue_;
    std::vector<Timer> timers_;
    std::function<std::uint64_t()> tickSource_;
    bool terminated_ = false;
    bool showHint_ = true;
    int hintPause_ = 500;
    int hintHidePause_ = 2500;
};

// The application and the screen: one of each for the process.
extern TApplication* const Application;
extern TScreen* const Screen;

// ---- Input ----------------------------------------------------------------------

// User input as the widgetset peers, the host's script mode and tests feed it:
// to the focused control of the active form, or to the active form itself; no
// effect without an active form. See the key pipeline above.
namespace Input {
// The window that receives keys now (0 when none).
HWND KeyTarget();
// Key down, with the character it gives (see KeyChar); Shift, Ctrl and Alt of
// `Shift` are down meanwhile (GetKeyState). Returns whether a shortcut or
// dialog key took it.
bool KeyDown(Word Key, TShiftState Shift = {});
void KeyUp(Word Key, TShiftState Shift = {});
// Down and up.
void PressKey(Word Key, TShiftState Shift = {});
// The characters of the text (code-page bytes) as typed, one WM_CHAR each.
void TypeText(std::string_view Bytes);
// The character a key gives: letters, digits, blank, Enter (13), Esc (27),
// Tab (9), Backspace (8); Ctrl+letter gives 1..26; Alt gives none. 0 when none.
char KeyChar(Word Key, TShiftState Shift);
// A click with the left button at (X, Y) in the control's client coordinates:
// mouse down, mouse up (OnClick for controls that click), as the widgetset does.
void Click(TControl& Control, int X = 0, int Y = 0);
} // namespace Input

} // namespace kv

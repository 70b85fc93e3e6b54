/*
 * Implements forms, data modules, the global Screen and Application, and an Input helper for the
 * headless windows. Forms and data modules read their descriptions after construction and then run
 * OnCreate. Screen keeps forms in most-recently-activated order and tracks the active form, the
 * active control and the focused window; Screen->ActivateForm deactivates the old form, activates
 * the new one and passes real focus on through SetRealFocus. Application queues posted messages,
 * turns due timers into queued WM_TIMER messages by polling a tick source, and paints pending
 * controls on each ProcessMessages pass, which ShowModal repeats until the form agrees to close.
 * Input sends keys, typed text and clicks through the same message paths and reports handler
 * exceptions to Application->HandleException.
 */
#include "platform/vcl/Forms.h"

#include "platform/classes/FormReader.h"
#include "platform/rtl/Environment.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Widgetset.h"

#include <algorithm>

namespace kv {

// Each class is registered with getter/setter pairs under the names used in form descriptions;
// event properties are registered with no setter.
KV_IMPLEMENT_CLASS(TScrollingWinControl, [](auto& c) {
    c.Property("AutoScroll", &TScrollingWinControl::AutoScroll,
               &TScrollingWinControl::SetAutoScroll);
});

KV_IMPLEMENT_CLASS(TScrollBox, [](auto& c) {
    c.Property("BorderStyle", &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle);
});

KV_IMPLEMENT_CLASS(TCustomForm, [](auto& c) {
    c.Property("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
    // ClientWidth and ClientHeight go through the FormClient setters, which hold the value back
    // while loading so that Loaded can apply it later.
    c.Property("ClientWidth", &TCustomForm::FormClientWidth, &TCustomForm::SetFormClientWidth);
    c.Property("ClientHeight", &TCustomForm::FormClientHeight, &TCustomForm::SetFormClientHeight);
    c.Property("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
    c.Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition);
    c.Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState);
    c.Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle);
    c.Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons);
    c.Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle);
    c.Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
    c.Property("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
    c.Property("ModalResult", &TCustomForm::ModalResult, &TCustomForm::SetModalResult);
    c.Property("OnCreate", &TCustomForm::OnCreate);
    c.Property("OnShow", &TCustomForm::OnShow);
    c.Property("OnHide", &TCustomForm::OnHide);
    c.Property("OnClose", &TCustomForm::OnClose);
    c.Property("OnCloseQuery", &TCustomForm::OnCloseQuery);
    c.Property("OnDestroy", &TCustomForm::OnDestroy);
    c.Property("OnPaint", &TCustomForm::OnPaint);
    c.Property("OnActivate", &TCustomForm::OnActivate);
    c.Property("OnDeactivate", &TCustomForm::OnDeactivate);
});

KV_IMPLEMENT_CLASS(TForm);

KV_IMPLEMENT_CLASS(TDataModule, [](auto& c) {
    c.Property("OnCreate", &TDataModule::OnCreate);
    c.Property("OnDestroy", &TDataModule::OnDestroy);
});

KV_IMPLEMENT_CLASS(TScreen);
KV_IMPLEMENT_CLASS(TApplication);

namespace {

// Message of the EInvalidOperation thrown by SetActiveControl and SetFocus.
const char* const CannotFocus = "Cannot focus a disabled or invisible window";

// Frame metrics of the headless windows: border width and caption height.
constexpr int CaptionHeight = 19;
constexpr int ToolCaptionHeight = 16;
constexpr int MenuHeight = 19;

} // namespace

// ---- Scrolling containers ---------------------------------------------------------

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner) : TWinControl(AOwner) {}

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
}

// ---- TCustomForm ------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner)
    : TScrollingWinControl(AOwner), canvas_(New<TCanvas>()) {
    // The base SetVisible is called by name because this class's SetVisible only records a pending
    // show while the form is not yet created; a new form starts hidden and has no pending show.
    TWinControl::SetVisible(false);
    SetParentFont(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    // Forms join Screen's list as soon as they are built, before AfterConstruction. RemoveForm is
    // called again in the destructor, and a second removal of a form that is no longer listed
    // finds nothing to erase.
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    Screen->RemoveForm(this);
}

// Descriptions are read first so that OnCreate sees the loaded children and properties. created_
// is set before DoCreate so that a Show inside OnCreate takes effect. A Visible=true read from the
// description, or set while not created, is only recorded, and the form is shown here.
void TCustomForm::AfterConstruction() {
    TScrollingWinControl::AfterConstruction();
    ReadDescriptions();
    created_ = true;
    DoCreate();
    if (visibleAfterCreate_) {
        visibleAfterCreate_ = false;
        Show();
    }
}

bool TCustomForm::ReadDescriptions() {
    // When ReadFormDescriptions reports false, the component is not registered as a reference
    // root.
    if (!ReadFormDescriptions(this))
        return false;
    RegisterReferenceRoot(this);
    return true;
}

// The teardown runs only while the component is not yet marked csDestroying. Activation is handed
// to the first other eligible form before OnDestroy runs. The form then leaves Screen and stops
// being MainForm, all before the base class tears down the children.
void TCustomForm::BeforeDestruction() {
    if (!ComponentState().Contains(csDestroying)) {
        Destroying();
        if (Screen->ActiveCustomForm() == this)
            Screen->ActivateForm(Screen->NextFormToActivate(this));
        DoDestroy();
        Screen->RemoveForm(this);
        if (Application->MainForm() == this)
            Application->SetMainForm(nullptr);
    }
    TScrollingWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
    // Exceptions from OnCreate and OnDestroy are reported and then swallowed, so construction and
    // destruction carry on. The OnShow, OnHide, OnClose, OnActivate and OnDeactivate wrappers
    // below let exceptions propagate.
    try {
        CallEvent(OnCreate, this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::DoDestroy() {
    try {
        CallEvent(OnDestroy, this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::DoShow() {
    CallEvent(OnShow, this);
}

void TCustomForm::DoHide() {
    CallEvent(OnHide, this);
}

void TCustomForm::DoClose(TCloseAction& Action) {
    // Action is passed by reference. OnClose may change it, and Close and CloseModal act on the
    // changed value.
    CallEvent(OnClose, this, Action);
}

void TCustomForm::Activate() {
    CallEvent(OnActivate, this);
}

void TCustomForm::Deactivate() {
    CallEvent(OnDeactivate, this);
}

// A client size captured during loading is applied only after the base Loaded, once the rest of
// the loaded state is in place. The value -1 means none was given, and both fields are reset so
// that a later load does not reapply them.
void TCustomForm::Loaded() {
    TScrollingWinControl::Loaded();
    if (loadedClientWidth_ >= 0)
        SetClientWidth(loadedClientWidth_);
    if (loadedClientHeight_ >= 0)
        SetClientHeight(loadedClientHeight_);
    loadedClientWidth_ = loadedClientHeight_ = -1;
}

void TCustomForm::SetFormClientWidth(int Value) {
    // While loading, the value is only stored for Loaded. Otherwise the client width is set at
    // once.
    if (InLoading())
        loadedClientWidth_ = Value;
    else
        SetClientWidth(Value);
}

void TCustomForm::SetFormClientHeight(int Value) {
    if (InLoading())
        loadedClientHeight_ = Value;
    else
        SetClientHeight(Value);
}

// -- Showing --

void TCustomForm::SetVisible(bool Value) {
    // Before AfterConstruction finishes, or while loading, only the wanted visibility is recorded.
    // A false here also cancels a show recorded earlier.
    if (!created_ || InLoading()) {
        visibleAfterCreate_ = Value;
        return;
    }
    // An unchanged value returns early, so OnShow and OnHide run once for each real change.
    if (Value == Visible())
        return;
    ShowingChanged(Value);
}

void TCustomForm::ShowingChanged(bool showing) {
    // Position is applied first, so centring uses the current size before the form appears. After
    // OnShow, the form is activated only if the handler left it visible.
    if (showing) {
        ApplyPosition();
        TScrollingWinControl::SetVisible(true);
        HandleNeeded();
        DoShow();
        if (Visible())
            Screen->ActivateForm(this);
    } else {
        TScrollingWinControl::SetVisible(false);
        DoHide();
        // After OnHide, activation passes to the first other visible, enabled form in Screen's
        // order. If there is none, focus is cleared.
        if (Screen->ActiveCustomForm() == this)
            Screen->ActivateForm(Screen->NextFormToActivate(this));
    }
}

void TCustomForm::Show() {
    // When the form is already visible, SetVisible changes nothing, so this activation is what
    // brings the form to the front. Before creation, the call only records the request.
    SetVisible(true);
    if (created_ && Visible())
        Screen->ActivateForm(this);
}

void TCustomForm::Hide() {
    SetVisible(false);
}

void TCustomForm::ApplyPosition() {
    // Centres using the current Width and Height. For example, a 320x240 form on a 1024x768 screen
    // gets left (1024-320)/2 = 352 and top (768-240)/2 = 264.
    auto centerOn = [this](int l, int t, int w, int h) {
        SetBounds(l + (w - Width()) / 2, t + (h - Height()) / 2, Width(), Height());
    };
    // Falls back to the screen when the reference form is null or is this form itself.
    auto centerOnForm = [&](const TCustomForm* f) {
        if (f && f != this)
            centerOn(f->Left(), f->Top(), f->Width(), f->Height());
        else
            centerOn(0, 0, Screen->Width(), Screen->Height());
    };
    switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
        centerOn(0, 0, Screen->Width(), Screen->Height());
        break;
    case poMainFormCenter:
        centerOnForm(Application->MainForm());
        break;
    case poOwnerFormCenter: {
        // An owner that is not a form, or no owner at all, means the main form is used.
        const auto* owner = ClassCast<TCustomForm>(Owner());
        centerOnForm(owner ? owner : Application->MainForm());
        break;
    }
    // Other positions leave the bounds as they are.
    default:
        break;
    }
}

TModalResult TCustomForm::ShowModal() {
    // A modal form must start hidden, enabled, not already modal and not an MDI child.
    if (Visible() || !Enabled() || modal_ || formStyle_ == fsMDIChild)
        throw EInvalidOperation("Cannot make a visible window modal");
    // The form active before the modal one, given activation back when the modal loop ends.
    TCustomForm* previous = Screen->ActiveCustomForm();
    modal_ = true;
    // The destructor runs on every way out, including exceptions from Show or from handlers. It
    // clears modal_, tells the peer, hides the form, and reactivates the previous form only if
    // Screen still lists it and it is visible.
    struct EndModal {
        TCustomForm* form;
        TCustomForm* previous;
        ~EndModal() {
            form->modal_ = false;
            if (auto* p = dynamic_cast<TCustomFormPeer*>(form->Peer()))
                p->ModalChanged(false);
            if (form->Visible())
                form->Hide();
            if (previous && previous != form && Screen->HasForm(previous) && previous->Visible())
                Screen->ActivateForm(previous);
        }
    } endModal{this, previous};

    Show();
    if (auto* p = dynamic_cast<TCustomFormPeer*>(Peer()))
        p->ModalChanged(true);
    // Cleared after Show, so the loop starts with no result whatever OnShow did.
    modalResult_ = mrNone;
    TModalDriver& driver = ModalDriver();
    // Each turn processes queued messages and gives up with Cancel once the application has
    // terminated. When a result has been set, it asks the form to close; CloseModal resets the
    // result to mrNone on refusal, which keeps the loop running. The modal driver gets its turn
    // last.
    for (;;) {
        Application->ProcessMessages();
        if (Application->Terminated()) {
            modalResult_ = mrCancel;
            break;
        }
        if (modalResult_ != mrNone) {
            CloseModal();
            if (modalResult_ != mrNone)
                break;
        }
        if (!ModalTurn(driver)) {
            // The driver has nothing more to do: close with Cancel, and end even
            // when the form refuses.
            Application->ProcessMessages();
            // A last pass lets queued messages set a result, and Cancel is used when none did. If
            // the form then refuses and CloseModal clears the result, Cancel is set again, so this
            // path never returns mrNone.
            if (modalResult_ == mrNone)
                modalResult_ = mrCancel;
            CloseModal();
            if (modalResult_ == mrNone)
                modalResult_ = mrCancel;
            break;
        }
    }
    return modalResult_;
}

bool TCustomForm::ModalTurn(TModalDriver& Driver) {
    return Driver.ModalTurn(*this);
}

// A refusal from OnCloseQuery, or an OnClose that sets caNone, clears the result so the modal loop
// goes on. caFree posts a release. caHide and caMinimize keep the result, so the loop ends and
// EndModal hides the form. An exception counts as a refusal and is reported.
void TCustomForm::CloseModal() {
    try {
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        if (action == caNone)
            modalResult_ = mrNone;
        else if (action == caFree)
            Release();
    } catch (...) {
        modalResult_ = mrNone;
        Application->HandleException(this);
    }
}

bool TCustomForm::CloseQuery() {
    // Closing is allowed unless an OnCloseQuery handler sets canClose to false.
    bool canClose = true;
    CallEvent(OnCloseQuery, this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    // For a modal form, Close only sets Cancel. The modal loop then runs CloseQuery and OnClose
    // through CloseModal.
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    // An MDI child is minimized by default if it has a minimize icon; otherwise the default
    // refuses to close.
    if (formStyle_ == fsMDIChild)
        action = borderIcons_.Contains(biMinimize) ? caMinimize : caNone;
    DoClose(action);
    if (action == caNone)
        return;
    // Closing the main form terminates the application whatever non-None action OnClose chose.
    if (Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

void TCustomForm::Release() {
    // The form is freed later, when the queue delivers CM_RELEASE to WndProc, after the current
    // handler has returned.
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

// -- Focus --

void TCustomForm::SetActiveControl(TWinControl* Control) {
    if (activeControl_ == Control)
        return;
    // A non-null control must not be the form itself, must have this form as its parent form, and
    // must be focusable unless the form is loading. A null control is always accepted and clears
    // the active control.
    if (Control && !(Control != this && GetParentForm(Control) == this &&
                     (InLoading() || Control->CanFocus())))
        throw EInvalidOperation(CannotFocus);
    activeControl_ = Control;
    // Real focus moves only when the form is the active one and not loading.
    if (!InLoading() && active_)
        SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* Control) {
    const bool wasActive = active_;
    SetActiveControl(Control);
    // An inactive form is activated through SetFocus, and SetActive then focuses activeControl_.
    // An active form already moved focus inside SetActiveControl.
    if (!wasActive)
        SetFocus();
}

void TCustomForm::SetFocus() {
    if (active_)
        return;
    // Only a created, visible and enabled form can be activated. Activation goes through Screen so
    // the previously active form is deactivated first.
    if (!created_ || !Visible() || !Enabled())
        throw EInvalidOperation(CannotFocus);
    Screen->ActivateForm(this);
}

bool TCustomForm::CanFocus() const {
    return Visible() && Enabled();
}

void TCustomForm::SetWindowFocus() {
    // With no active control, the form itself takes real focus.
    Screen->SetRealFocus(activeControl_ ? activeControl_ : this);
}

void TCustomForm::SetActive(bool Value) {
    if (active_ == Value)
        return;
    // The flag is set and the peer told before CM_ACTIVATE runs OnActivate. If OnActivate
    // activates another form, the nested ActivateForm clears active_ again.
    active_ = Value;
    if (auto* p = dynamic_cast<TCustomFormPeer*>(Peer()))
        p->ActiveChanged(Value);
    if (Value) {
        Perform(CM_ACTIVATE);
        if (!active_)
            return; // another form took over in OnActivate
        // With no active control yet, FindNextControl picks one, starting from no control.
        if (!activeControl_)
            activeControl_ = FindNextControl(nullptr, true, true, false);
        SetWindowFocus();
    } else
        Perform(CM_DEACTIVATE);
}

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
    // focusing_ blocks re-entry for a control already being focused. focusCount_ lets each step
    // below detect that an exit or enter handler started another focus change; in that case this
    // call gives up and returns false.
    if (ComponentState().Contains(csDestroying) || Control->focusing_)
        return false;
    const int count = ++Screen->focusCount_;
    // When the form itself is focused, it has no active control.
    activeControl_ = Control != this ? Control : nullptr;
    Screen->activeControl_ = Control;
    struct Focusing {
        TWinControl* c;
        explicit Focusing(TWinControl* control) : c(control) { c->focusing_ = true; }
        ~Focusing() { c->focusing_ = false; }
    } focusing(Control);
    // A form with no focused control starts the walk from itself.
    if (!focusedControl_)
        focusedControl_ = this;
    if (focusedControl_ == Control)
        return true;
    // Leave the controls that do not contain the new one, innermost first...
    while (focusedControl_ && !focusedControl_->ContainsControl(Control)) {
        // Example: moving from Edit1 in Panel1 to Edit2 in Panel2 sends CM_EXIT to Edit1, then to
        // Panel1, and stops at the form, which contains Edit2. The loop below then enters Panel2,
        // then Edit2.
        TWinControl* leaving = focusedControl_;
        focusedControl_ = leaving->Parent();
        leaving->Perform(CM_EXIT);
        if (Screen->focusCount_ != count)
            return false;
    }
    // ...then enter those down to it, outermost first.
    while (focusedControl_ != Control) {
        TWinControl* entering = Control;
        // Climbs from the target to the child of focusedControl_ on the path, so each pass enters
        // exactly one level.
        while (entering->Parent() != focusedControl_)
            entering = entering->Parent();
        focusedControl_ = entering;
        entering->Perform(CM_ENTER);
        if (Screen->focusCount_ != count)
            return false;
    }
    // Reached only when the whole path was entered without a nested focus change.
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
    return true;
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
    // During the form's destruction, references into the removed control's tree are only dropped,
    // and no messages are sent.
    if (ComponentState().Contains(csDestroying)) {
        if (Control->ContainsControl(activeControl_))
            activeControl_ = nullptr;
        if (Control->ContainsControl(focusedControl_))
            focusedControl_ = nullptr;
        return;
    }
    // When the control is being removed and holds the focus, the focus position steps out to its
    // parent. Clearing the active control through SetActiveControl may move real focus to the
    // form.
    if (Removing && Control->ContainsControl(focusedControl_))
        focusedControl_ = Control->Parent();
    if (Control->ContainsControl(activeControl_))
        SetActiveControl(nullptr);
}

// -- Keys and messages --

bool TCustomForm::IsShortCut(Word Key, TShiftState Shift) {
    // Shortcuts are looked up only in the form's main menu.
    return menu_ && menu_->IsShortCut(Key, Shift);
}

bool TCustomForm::DialogKey(Word Key, TShiftState Shift) {
    // Alt combinations are never handled here. Returning true marks the key as used.
    if (Shift.Contains(ssAlt))
        return false;
    switch (Key) {
    case VK_TAB:
        if (Shift.Contains(ssCtrl))
            return false;
        // Tab and Shift+Tab move through the form's tab order, while Ctrl+Tab is left to others.
        SelectNext(activeControl_, !Shift.Contains(ssShift), true);
        return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        if (!activeControl_ || !activeControl_->Parent())
            return false;
        // Arrow keys move among the controls of the active control's parent, forward for Right and
        // Down, backward for Left and Up.
        activeControl_->Parent()->SelectNext(activeControl_, Key == VK_RIGHT || Key == VK_DOWN,
                                             false);
        return true;
    default:
        return false;
    }
}

void TCustomForm::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGKEY:
        if (DialogKey(static_cast<Word>(Message.WParam), KeyboardShiftState())) {
            Message.Result = 1;
            return;
        }
        break;
    case WM_NEXTDLGCTL:
        // A nonzero LParam means WParam is the handle of the window to focus. Otherwise a zero
        // WParam moves to the next control and a nonzero one to the previous.
        if (Message.LParam != 0) {
            if (TWinControl* c = FindControl(static_cast<HWND>(Message.WParam)))
                c->SetFocus();
        } else
            SelectNext(activeControl_, Message.WParam == 0, true);
        return;
    case WM_CLOSE:
        // WM_CLOSE takes the same path as a call to Close, including CloseQuery and OnClose.
        Close();
        return;
    case CM_RELEASE:
        Free(); // nothing of this object may be touched from here on
        return;
    case CM_ACTIVATE:
        Activate();
        return;
    case CM_DEACTIVATE:
        Deactivate();
        return;
    default:
        break;
    }
    TScrollingWinControl::WndProc(Message);
}

void TCustomForm::PaintControl() {
    // The form's canvas is prepared before OnPaint so handlers draw with the current state.
    PrepareCanvas(*canvas_, *this);
    CallEvent(OnPaint, this);
}

// -- Appearance --

void TCustomForm::SetWindowState(TWindowState Value) {
    // Only the peer is told of the new state; no bounds change here.
    if (windowState_ == Value)
        return;
    windowState_ = Value;
    if (auto* p = dynamic_cast<TCustomFormPeer*>(Peer()))
        p->WindowStateChanged();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
    if (borderStyle_ == Value)
        return;
    borderStyle_ = Value;
    if (auto* p = dynamic_cast<TCustomFormPeer*>(Peer()))
        p->BorderChanged();
}

TRect TCustomForm::NonClientInsets() const {
    // Example: a sizeable form with a main menu gets 4 on the left, right and bottom, and 4 + 19 +
    // 19 = 42 on top.
    int border = 0;
    int caption = 0;
    switch (borderStyle_) {
    case bsNone:
        break;
    case bsSingle:
    case bsDialog:
        border = 3;
        caption = CaptionHeight;
        break;
    case bsToolWindow:
        border = 3;
        caption = ToolCaptionHeight;
        break;
    case bsSizeable:
        border = 4;
        caption = CaptionHeight;
        break;
    case bsSizeToolWin:
        border = 4;
        caption = ToolCaptionHeight;
        break;
    }
    const int menu = menu_ ? MenuHeight : 0;
    return {border, border + caption + menu, border, border};
}

void TCustomForm::SetMenu(TMainMenu* Value) {
    if (menu_ == Value)
        return;
    // The old menu's free notification is removed and the new one's added, so Notification can
    // clear menu_ when the menu is freed elsewhere.
    if (menu_)
        menu_->RemoveFreeNotification(this);
    menu_ = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
    TScrollingWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && menu_ && AComponent == menu_)
        menu_ = nullptr;
}

const AnsiString& TCustomForm::WindowClassName() const {
    // An empty stored name falls back to the class name.
    return windowClassName_.empty() ? ClassName() : windowClassName_;
}

TForm::TForm(TComponent* AOwner) : TCustomForm(AOwner) {}

// ---- TDataModule ------------------------------------------------------------------

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {
    // Data modules join Screen's list when constructed and leave it in BeforeDestruction or in the
    // destructor, whichever runs first; erasing an absent entry does nothing.
    Screen->dataModules_.push_back(this);
}

TDataModule::~TDataModule() {
    auto& list = Screen->dataModules_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Same order as a form's AfterConstruction, but with no visibility step.
void TDataModule::AfterConstruction() {
    TComponent::AfterConstruction();
    ReadDescriptions();
    created_ = true;
    DoCreate();
}

void TDataModule::BeforeDestruction() {
    if (!ComponentState().Contains(csDestroying)) {
        Destroying();
        // OnDestroy runs only if construction got as far as marking the module created.
        if (created_)
            DoDestroy();
        auto& list = Screen->dataModules_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    TComponent::BeforeDestruction();
}

bool TDataModule::ReadDescriptions() {
    if (!ReadFormDescriptions(this))
        return false;
    RegisterReferenceRoot(this);
    return true;
}

void TDataModule::DoCreate() {
    try {
        CallEvent(OnCreate, this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TDataModule::DoDestroy() {
    try {
        CallEvent(OnDestroy, this);
    } catch (...) {
        Application->HandleException(this);
    }
}

// ---- TScreen ----------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner)
    : TComponent(AOwner), iconFont_(New<TFont>()), hintFont_(New<TFont>()), menuFont_(New<TFont>()),
      fonts_(New<TStringList>()) {
    iconFont_->SetName("Tahoma");
    hintFont_->SetName("Tahoma");
    hintFont_->SetColor(clInfoText);
    menuFont_->SetName("Tahoma");
    // fonts_ is held as a more general type, so the cast reaches the TStringList made in the
    // initializer. It is sorted before the adds, so each name goes to its sorted place.
    auto* fonts = static_cast<TStringList*>(fonts_.get());
    fonts->SetSorted(true);
    for (const char* name : {"Arial", "Courier New", "MS Sans Serif", "SimSun", "Tahoma"})
        fonts->Add(name);
    fonts->Add("\xCB\xCE\xCC\xE5"); // SimSun's own name in code page 936
}

TScreen::~TScreen() = default;

// Index counts only the entries that are TForm, not positions in forms_. With forms_ = [form A, a
// TCustomForm-only B, form C], Forms(1) returns C; with fewer matches, the call throws.
TForm* TScreen::Forms(int Index) const {
    int i = 0;
    for (TCustomForm* f : forms_)
        if (auto* form = dynamic_cast<TForm*>(f); form && i++ == Index)
            return form;
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

TCustomForm* TScreen::CustomForms(int Index) const {
    if (Index < 0 || Index >= CustomFormCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return forms_[static_cast<std::size_t>(Index)];
}

TDataModule* TScreen::DataModules(int Index) const {
    if (Index < 0 || Index >= DataModuleCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return dataModules_[static_cast<std::size_t>(Index)];
}

// Null when the active form is not a TForm.
TForm* TScreen::ActiveForm() const {
    return dynamic_cast<TForm*>(activeForm_);
}

void TScreen::SetCursor(TCursor Value) {
    cursor_ = Value;
}

void TScreen::SetSize(int AWidth, int AHeight) {
    width_ = AWidth;
    height_ = AHeight;
}

void TScreen::AddForm(TCustomForm* Form) {
    // A duplicate add is ignored, so forms_ holds each form once.
    if (!HasForm(Form))
        forms_.push_back(Form);
}

bool TScreen::HasForm(const TCustomForm* Form) const {
    return std::find(forms_.begin(), forms_.end(), Form) != forms_.end();
}

void TScreen::RemoveForm(TCustomForm* Form) {
    // Also drops every Screen pointer that leads into the removed form, so none outlives it.
    forms_.erase(std::remove(forms_.begin(), forms_.end(), Form), forms_.end());
    if (activeForm_ == Form)
        activeForm_ = nullptr;
    if (activeControl_ && Form->ContainsControl(activeControl_))
        activeControl_ = nullptr;
    if (focusedWindow_ && Form->ContainsControl(focusedWindow_))
        focusedWindow_ = nullptr;
}

void TScreen::MoveToFront(TCustomForm* Form) {
    const auto it = std::find(forms_.begin(), forms_.end(), Form);
    // Moves the form to index 0 and keeps the order of the rest: with [A, B, C], moving C gives
    // [C, A, B]. forms_ thus lists forms from most to least recently activated.
    if (it != forms_.end())
        std::rotate(forms_.begin(), it, it + 1);
}

TCustomForm* TScreen::NextFormToActivate(const TCustomForm* except) const {
    // The first match is the most recently activated other form that is visible, enabled and not
    // being destroyed.
    for (TCustomForm* f : forms_)
        if (f != except && f->Visible() && f->Enabled() &&
            !f->ComponentState().Contains(csDestroying))
            return f;
    return nullptr;
}

void TScreen::ActivateForm(TCustomForm* Form) {
    if (activeForm_ == Form)
        return;
    TCustomForm* old = activeForm_;
    // activeForm_ is updated before the old form is deactivated, so re-entrant calls see the new
    // state.
    activeForm_ = Form;
    if (Form)
        MoveToFront(Form);
    if (old)
        old->SetActive(false);
    // When the old form's OnDeactivate activated yet another form, activeForm_ no longer matches
    // and this call stops.
    if (activeForm_ != Form)
        return; // OnDeactivate activated another form
    if (Form)
        Form->SetActive(true);
    else
        SetRealFocus(nullptr);
}

void TScreen::SetRealFocus(TWinControl* Control) {
    if (focusedWindow_ == Control)
        return;
    TWinControl* old = focusedWindow_;
    // The field is set before any message goes out. If a WM_KILLFOCUS handler moves focus
    // elsewhere, the check below keeps the superseded control from being told it gained focus.
    focusedWindow_ = Control;
    const HWND newHandle = Control ? Control->Handle() : 0;
    if (old) {
        if (old->Peer())
            old->Peer()->FocusChanged(false);
        old->Perform(WM_KILLFOCUS, newHandle);
    }
    if (Control && focusedWindow_ == Control) {
        if (Control->Peer())
            Control->Peer()->FocusChanged(true);
        // The old handle is passed only when it is allocated; otherwise 0.
        Control->Perform(WM_SETFOCUS, old && old->HandleAllocated() ? old->Handle() : 0);
    }
}

void TScreen::ControlDestroyed(TWinControl* Control) {
    // Only clears the pointers; no focus messages are sent for a control that is going away.
    if (focusedWindow_ == Control)
        focusedWindow_ = nullptr;
    if (activeControl_ == Control)
        activeControl_ = nullptr;
}

HWND GetFocus() {
    TWinControl* c = Screen->focusedWindow_;
    // Returns 0 when nothing is focused or the focused control has no allocated handle.
    return c && c->HandleAllocated() ? c->Handle() : 0;
}

// Sets the cursor for the object's lifetime and restores the one seen at construction. Nested
// instances restore in reverse order.
TScreenCursor::TScreenCursor(TCursor cursor) : previous_(Screen->Cursor()) {
    Screen->SetCursor(cursor);
}

TScreenCursor::~TScreenCursor() {
    Screen->SetCursor(previous_);
}

// ---- TApplication -----------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner), handle_(detail::AllocateWindowHandle()) {}

TApplication::~TApplication() = default;

TForm* TApplication::CreateForm(TClassRef<TForm> FormClass) {
    // Forms are owned by Application, and the first one created becomes the main form.
    TForm* form = FormClass.Create(this);
    if (!mainForm_)
        mainForm_ = form;
    return form;
}

void TApplication::Post(const TMsg& Message) {
    queue_.push_back(Message);
}

void TApplication::ProcessMessages() {
    // Due timers are queued first, so their WM_TIMER messages are handled in this same pass. The
    // loop drains the queue, including messages that handlers post during it, and painting comes
    // last.
    FireTimers();
    while (HandleOneMessage()) {
    }
    PaintPending();
}

bool TApplication::HandleOneMessage() {
    if (queue_.empty())
        return false;
    const TMsg message = queue_.front();
    // The message is popped before dispatch, so a nested ProcessMessages in a handler does not see
    // it again. A handler's exception is reported and the loop goes on.
    queue_.pop_front();
    try {
        DispatchQueued(message);
    } catch (...) {
        HandleException(this);
    }
    return true;
}

void TApplication::DispatchQueued(const TMsg& Message) {
    // WM_QUIT for no window or for the application handle only sets the terminated flag.
    if (Message.message == WM_QUIT && (Message.hwnd == 0 || Message.hwnd == handle_)) {
        terminated_ = true;
        return;
    }
    // Delivering a WM_TIMER re-arms its timer from now, so at most one WM_TIMER per timer waits in
    // the queue. Example: with a 100 ms elapse, delivery at tick 1050 sets the next due tick to
    // 1150.
    if (Message.message == WM_TIMER) {
        for (Timer& t : timers_)
            if (t.wnd == Message.hwnd && t.id == Message.wParam) {
                t.queued = false;
                t.due = Ticks() + t.elapse;
            }
    }
    if (TWinControl* target = FindControl(Message.hwnd))
        target->Perform(Message.message, Message.wParam, Message.lParam);
}

void TApplication::Terminate() {
    // Termination takes effect when the queue reaches WM_QUIT, after messages posted earlier.
    Post({0, WM_QUIT, 0, 0});
}

UINT TApplication::SetTimer(HWND Wnd, UINT Id, UINT ElapseMs) {
    // An elapse of 0 becomes 1. Setting a (window, id) pair that already exists re-arms that timer
    // instead of adding a second one.
    const UINT elapse = std::max<UINT>(ElapseMs, 1);
    for (Timer& t : timers_)
        if (t.wnd == Wnd && t.id == Id) {
            t.elapse = elapse;
            t.due = Ticks() + elapse;
            return Id;
        }
    timers_.push_back({Wnd, Id, elapse, Ticks() + elapse, false});
    return Id;
}

bool TApplication::KillTimer(HWND Wnd, UINT Id) {
    // Returns false when no such timer exists. A WM_TIMER already queued for it is still delivered
    // to the window.
    const auto it = std::find_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.wnd == Wnd && t.id == Id; });
    if (it == timers_.end())
        return false;
    timers_.erase(it);
    return true;
}

void TApplication::SetTickSource(std::function<std::uint64_t()> Source) {
    tickSource_ = std::move(Source);
}

std::uint64_t TApplication::Ticks() const {
    // Uses the supplied clock when one is set, otherwise GetTickCount.
    return tickSource_ ? tickSource_() : GetTickCount();
}

void TApplication::FireTimers() {
    if (timers_.empty())
        return;
    const std::uint64_t now = Ticks();
    // Timers whose window no longer exists are dropped before any is posted.
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [](const Timer& t) { return !IsWindow(t.wnd); }),
                  timers_.end());
    for (Timer& t : timers_)
        if (!t.queued && now >= t.due) {
            t.queued = true;
            Post({t.wnd, WM_TIMER, t.id, 0});
        }
}

void TApplication::PaintPending() {
    struct Painter {
        static void Paint(TControl* c) {
            // A hidden control skips its whole subtree. Visible ones are painted before their
            // children, and forms in Screen's order.
            if (!c->Visible())
                return;
            if (c->PaintPending())
                c->PaintNow();
            if (auto* w = ClassCast<TWinControl>(c))
                for (int i = 0; i < w->ControlCount(); ++i)
                    Paint(w->Controls(i));
        }
    };
    for (int i = 0; i < Screen->CustomFormCount(); ++i)
        Painter::Paint(Screen->CustomForms(i));
}

namespace {

struct BoxButtons {
    UINT type;
    std::vector<TMessageBoxButton> buttons;
};

std::vector<TMessageBoxButton> MessageBoxButtons(UINT type) {
    const TMessageBoxButton ok{IDOK, "OK", "OK"}, cancel{IDCANCEL, "Cancel", "Cancel"},
        abort{IDABORT, "&Abort", "Abort"}, retry{IDRETRY, "&Retry", "Retry"},
        ignore{IDIGNORE, "&Ignore", "Ignore"}, yes{IDYES, "&Yes", "Yes"}, no{IDNO, "&No", "No"};
    // The low four bits choose the button set. MB_OK and any unknown value give a single OK
    // button.
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
        return {abort, retry, ignore};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    default:
        return {ok};
    }
}

TMsgDlgType MessageBoxType(UINT flags) {
    // Bits 4 to 7 choose the dialog type; any other value gives mtCustom.
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        return mtError;
    case MB_ICONQUESTION:
        return mtConfirmation;
    case MB_ICONEXCLAMATION:
        return mtWarning;
    case MB_ICONASTERISK:
        return mtInformation;
    default:
        return mtCustom;
    }
}

} // namespace

int TApplication::MessageBox(const AnsiString& Text, const AnsiString& Caption, UINT Flags) {
    TMessageBoxRequest box;
    box.Source = TMessageBoxSource::MessageBox;
    box.DlgType = MessageBoxType(Flags);
    box.Text = Text;
    box.Caption = Caption;
    box.Buttons = MessageBoxButtons(Flags);
    // Bits 8 to 11 choose the default button, clamped to the last one. Example: MB_YESNO |
    // MB_DEFBUTTON3 gives index 2, clamped to 1, so the default is IDNO.
    const std::size_t def = std::min<std::size_t>((Flags >> 8) & 0x0F, box.Buttons.size() - 1);
    box.DefaultResult = box.Buttons[def].ModalResult;
    for (const auto& b : box.Buttons)
        if (b.ModalResult == IDCANCEL)
            box.CancelResult = IDCANCEL;
    // A Cancel button, when present, is the result of cancelling. A one-button box cancels to its
    // only button.
    if (box.Buttons.size() == 1)
        box.CancelResult = box.Buttons[0].ModalResult;
    return ModalDriver().MessageBox(box);
}

void TApplication::HandleException(TObject* Sender) {
    // Classifies the exception by rethrowing the current one, so it does its work only when called
    // from inside a catch block; otherwise it returns. EAbort is silent. Other exceptions go to
    // OnException, or to ShowException when none is set, and non-Exception types are wrapped
    // first.
    if (!std::current_exception())
        return;
    try {
        throw;
    } catch (const EAbort&) {
        return;
    } catch (const Exception& e) {
        if (OnException)
            OnException(Sender, &e);
        else
            ShowException(&e);
    } catch (const std::exception& e) {
        const Exception wrapped(e.what());
        if (OnException)
            OnException(Sender, &wrapped);
        else
            ShowException(&wrapped);
    } catch (...) {
        const Exception wrapped("Unknown exception");
        if (OnException)
            OnException(Sender, &wrapped);
        else
            ShowException(&wrapped);
    }
}

void TApplication::ShowException(const Exception* E) {
    AnsiString text = E->Message();
    // Adds a period when the last byte sorts above '.'. "File missing" becomes "File missing.",
    // while text ending in '.', '!' or a space stays as it is.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    TMessageBoxRequest box;
    box.Source = TMessageBoxSource::Exception;
    box.DlgType = mtError;
    box.Text = text;
    box.Caption = title_;
    box.Buttons = {{mrOk, "OK", "OK"}};
    box.DefaultResult = mrOk;
    box.CancelResult = mrOk;
    ModalDriver().MessageBox(box);
}

// ---- The globals ------------------------------------------------------------------

// Created when the platform library loads and kept for the whole process.
TApplication* const Application = new TApplication(nullptr);
TScreen* const Screen = new TScreen(nullptr);

// ---- Input ------------------------------------------------------------------------

namespace Input {

namespace {

// Shift, Ctrl and Alt down for the lifetime, as the shift state says.
class TModifiersDown {
public:
    // A modifier is pressed only when it is wanted and not already down, since GetKeyState is
    // negative while a key is down. The destructor releases only the modifiers pressed here, so
    // keys the caller holds stay down.
    explicit TModifiersDown(TShiftState shift) {
        Hold(VK_SHIFT, shift.Contains(ssShift), 0);
        Hold(VK_CONTROL, shift.Contains(ssCtrl), 1);
        Hold(VK_MENU, shift.Contains(ssAlt), 2);
    }
    ~TModifiersDown() {
        for (int i = 0; i < 3; ++i)
            if (held_[i])
                SetKeyState(keys_[i], false);
    }
    TModifiersDown(const TModifiersDown&) = delete;
    TModifiersDown& operator=(const TModifiersDown&) = delete;

private:
    void Hold(int key, bool down, int slot) {
        keys_[slot] = key;
        held_[slot] = down && GetKeyState(key) >= 0;
        if (held_[slot])
            SetKeyState(key, true);
    }
    // Slots 0, 1 and 2 hold Shift, Ctrl and Alt.
    int keys_[3] = {};
    bool held_[3] = {};
};

// Runs a step of input the way the message loop runs a message: errors of
// handlers are the application's to show.
template <class F> void AsMessage(F&& step) {
    try {
        step();
    } catch (...) {
        Application->HandleException(Application);
    }
}

} // namespace

HWND KeyTarget() {
    // Keys go to the focused window, else to the active form, else nowhere (0).
    if (const HWND focus = GetFocus())
        return focus;
    TCustomForm* form = Screen->ActiveCustomForm();
    return form ? form->Handle() : 0;
}

char KeyChar(Word Key, TShiftState Shift) {
    // Alt gives no character. Ctrl with a letter gives its control code, so Ctrl+C gives 3.
    if (Shift.Contains(ssAlt))
        return 0;
    if (Shift.Contains(ssCtrl))
        return Key >= 'A' && Key <= 'Z' ? static_cast<char>(Key - 'A' + 1) : 0;
    const bool shift = Shift.Contains(ssShift);
    if (Key >= 'A' && Key <= 'Z')
        return static_cast<char>(shift ? Key : Key + ('a' - 'A'));
    if (Key >= '0' && Key <= '9')
        return shift ? ")!@#$%^&*("[Key - '0'] : static_cast<char>(Key);
    if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9)
        return static_cast<char>('0' + (Key - VK_NUMPAD0));
    switch (Key) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_ESCAPE:
        return 27;
    case VK_TAB:
        return '\t';
    case VK_BACK:
        return 8;
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_DECIMAL:
        return '.';
    case VK_DIVIDE:
        return '/';
    default:
        return 0;
    }
}

bool KeyDown(Word Key, TShiftState Shift) {
    const HWND target = KeyTarget();
    if (!target)
        return false;
    // Modifier and key states are set before any message, so handlers that read the keyboard state
    // see them. The key stays down after return until KeyUp.
    const TModifiersDown modifiers(Shift);
    SetKeyState(Key, true);
    bool taken = false;
    AsMessage([&] {
        const UINT msg = Shift.Contains(ssAlt) ? WM_SYSKEYDOWN : WM_KEYDOWN;
        // A nonzero result means the key was handled, and no WM_CHAR follows.
        taken = SendMessage(target, msg, Key, 0) != 0;
        if (taken)
            return;
        if (const char c = KeyChar(Key, Shift))
            SendMessage(target, WM_CHAR, static_cast<unsigned char>(c), 0);
    });
    return taken;
}

void KeyUp(Word Key, TShiftState Shift) {
    // The key is released even when there is no target, so its state never stays down.
    SetKeyState(Key, false);
    const HWND target = KeyTarget();
    if (!target)
        return;
    const TModifiersDown modifiers(Shift);
    AsMessage([&] { SendMessage(target, Shift.Contains(ssAlt) ? WM_SYSKEYUP : WM_KEYUP, Key, 0); });
}

void PressKey(Word Key, TShiftState Shift) {
    KeyDown(Key, Shift);
    KeyUp(Key, Shift);
}

void TypeText(std::string_view Bytes) {
    for (const char c : Bytes) {
        // The target is looked up again for each byte, so a focus change made by a WM_CHAR handler
        // sends the later bytes elsewhere. Typing stops when nothing can take keys.
        const HWND target = KeyTarget();
        if (!target)
            return;
        AsMessage([&] { SendMessage(target, WM_CHAR, static_cast<unsigned char>(c), 0); });
    }
}

void Click(TControl& Control, int X, int Y) {
    AsMessage([&] {
        // A focusable tab-stop control is focused first, as a real click would do. The button down
        // and up follow at the same point, with no mouse move in between.
        if (auto* w = ClassCast<TWinControl>(&Control); w && w->TabStop() && w->CanFocus()) {
            w->SetFocus();
            if (!w->Focused())
                return; // the focus was kept elsewhere (e.g. by OnExit)
        }
        Control.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(X, Y));
        Control.Perform(WM_LBUTTONUP, 0, MakeLParam(X, Y));
    });
}

} // namespace Input

} // namespace kv

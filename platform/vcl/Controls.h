#pragma once
// Controls: TControl (geometry, alignment, visibility, text, colour, hints, mouse
// events, messages), TWinControl (children, tab order, focus, keys, window
// handles), TCustomControl and TGraphicControl (painting), and the window
// functions on integer handles (SendMessage, PostMessage, FindWindow).
//
// A control keeps all its state itself; a widgetset peer (Widgetset.h) only
// mirrors it. Everything here runs without any peer.
//
// Declaring a control class:
//
//     class TMyPanel : public TCustomControl {
//         KV_CLASS(TMyPanel, TCustomControl)
//     public:
//         explicit TMyPanel(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(false); }
//     protected:
//         void Paint() override;                   // draw on Canvas()
//         void WndProc(TMessage& Message) override {  // messages by number
//             if (Message.Msg == CM_DIALOGKEY && ...) { ...; Message.Result = 1; return; }
//             inherited::WndProc(Message);
//         }
//     };
//     KV_IMPLEMENT_CLASS(TMyPanel, [](auto& c) { c.Property("Caption", ...); });
//
// Placing controls: a control is owned by a component (usually the form, which
// destroys it) and shown inside its Parent (a TWinControl). Destroying a parent
// destroys nothing: its children only leave its list (their owner destroys them).
//
//     auto* edit = NewComponent<TMyEdit>(*form);
//     edit->SetParent(form);
//     edit->SetBounds(8, 8, 120, 21);
//
// Messages: Perform(msg, w, l) gives the message to the control at once:
// first to a handler registered for the number on this instance
// (SetMessageHandler), otherwise to the virtual WndProc, which descendants
// override for the numbers they handle and pass the rest to inherited::WndProc.
//
// What control classes build on:
// - Text: SetText sends CM_TEXTCHANGED after a change (an edit's OnChange);
//   CM_ENABLEDCHANGED, CM_VISIBLECHANGED, CM_FONTCHANGED, CM_COLORCHANGED likewise.
// - Keys: DialogCode() says which of Tab, arrows, Enter/Esc the control keeps
//   (memos, grids); DefaultKeyDown / DefaultKeyPress receive what the events
//   left (an edit inserts the character). See the key pipeline in Forms.h.
// - Buttons: Enter and Esc that no control keeps are offered to every control
//   as CM_DIALOGKEY (WParam = key; set Result to 1 when taken). After every
//   focus change the form broadcasts CM_FOCUSCHANGED with LParam = the control
//   that has the focus, so a default button knows whether Enter is its own
//   (the focused button's, else the default one's). A button's Click is to set
//   the parent form's ModalResult, then run OnClick.
// - Accelerators: Alt with a letter or digit that the key events left is offered
//   to every control of the form as CM_DIALOGCHAR (WParam = the upper-case
//   character; set Result to 1 when taken): a label focuses its FocusControl.
// - Mouse: a left button down and up inside the control runs Click; a right
//   button up opens the PopupMenu of the control or of the nearest parent.
// - Painting: TCustomControl / TGraphicControl override Paint and draw on Canvas.
// - Widgetset: a class with state of its own gets its own abstract peer class in
//   Widgetset.h (replaying that state) and tells the peer about changes.
#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"
#include "platform/vcl/Geometry.h"
#include "platform/vcl/IdentTypes.h"
#include "platform/vcl/Messages.h"

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;
class TControlPeer;
class TFont;
class TCanvas;

// ---- Types ----------------------------------------------------------------------

KV_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom);
KV_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom);
KV_SET(TAnchors, TAnchorKind);
KV_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle);
// Borders of forms; controls with a border use the first two (TBorderStyle).
KV_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin);
using TBorderStyle = TFormBorderStyle;
// A tab position among the siblings; -1 for a control without parent.
using TTabOrder = int;
using TCaption = AnsiString;
// A help topic number.
using THelpContext = int;

KV_EVENT(TMouseEvent, void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y));
KV_EVENT(TMouseMoveEvent, void(TObject* Sender, TShiftState Shift, int X, int Y));
// Key may be changed; 0 swallows the key.
KV_EVENT(TKeyEvent, void(TObject* Sender, Word& Key, TShiftState Shift));
// Key is a byte of the program code page; 0 swallows it.
KV_EVENT(TKeyPressEvent, void(TObject* Sender, char& Key));

// A handler of one message number on one control (SetMessageHandler).
using TMessageHandler = std::function<void(TMessage& Message)>;

// ---- TControl -------------------------------------------------------------------

class TControl : public TComponent, public IDescriptionChild {
    KV_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    void BeforeDestruction() override;

    // -- Parent --
    TWinControl* Parent() const { return parent_; }
    // Moves the control into AParent's controls (null: out of any). A control
    // cannot be its own parent or an ancestor's (EInvalidOperation).
    virtual void SetParent(TWinControl* AParent);
    // The description reader's way of placing a control: a TWinControl becomes the
    // parent; other components are ignored.
    void SetParentComponent(TComponent* Value) override;

    // -- Geometry (relative to the parent's client area; forms: the screen) --
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int Value) { SetBounds(Value, top_, width_, height_); }
    void SetTop(int Value) { SetBounds(left_, Value, width_, height_); }
    void SetWidth(int Value) { SetBounds(left_, top_, Value, height_); }
    void SetHeight(int Value) { SetBounds(left_, top_, width_, Value); }
    // Moves and sizes the control; OnResize when the size changed; the parent
    // realigns its aligned children.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
    // The client area in its own coordinates: (0, 0, ClientWidth, ClientHeight).
    TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
    int ClientWidth() const;
    int ClientHeight() const;
    // Sizes the control so that its client area gets the size.
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    // The screen position of the client area's top left corner.
    TPoint ClientOrigin() const;
    TPoint ClientToScreen(TPoint P) const;
    TPoint ScreenToClient(TPoint P) const;

    // -- Alignment --
    TAlign Align() const { return align_; }
    void SetAlign(TAlign Value);
    // Kept for the widgetset; the headless layout does not move anchored controls.
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors Value) { anchors_ = Value; }

    // -- Visibility and state --
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool Value);
    void Show();
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool Value);
    // Visible itself and every parent up to the top.
    bool IsVisibleUpward() const;

    // -- Text (bytes of the program code page; Caption and Text are one value) --
    // Setting a different text sends CM_TEXTCHANGED (descendants react in WndProc).
    const AnsiString& Caption() const { return text_; }
    void SetCaption(const AnsiString& Value) { SetText(Value); }
    const AnsiString& Text() const { return text_; }
    virtual void SetText(const AnsiString& Value);

    // -- Hints --
    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& Value) { hint_ = Value; }
    bool ShowHint() const { return showHint_; }
    // Also makes ParentShowHint false.
    void SetShowHint(bool Value);
    bool ParentShowHint() const { return parentShowHint_; }
    // True: ShowHint follows the parent's.
    void SetParentShowHint(bool Value);

    // -- Font --
    // The control's font (never null). Changing it makes ParentFont false.
    TFont* Font() const { return font_.get(); }
    // Copies the values of Value.
    void SetFont(TFont* Value);
    bool ParentFont() const { return parentFont_; }
    // True: the font follows the parent's.
    void SetParentFont(bool Value);

    // -- Colour --
    TColor Color() const { return color_; }
    // Also makes ParentColor false.
    void SetColor(TColor Value);
    bool ParentColor() const { return parentColor_; }
    // True: Color follows the parent's.
    void SetParentColor(bool Value);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor Value);
    THelpContext HelpContext() const { return helpContext_; }
    void SetHelpContext(THelpContext Value) { helpContext_ = Value; }
    // The menu shown on a right click; cleared when the menu is destroyed.
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* Value);

    // -- Actions --
    // OnClick (descendants such as buttons do more).
    virtual void Click();
    virtual void DblClick();

    // -- Messages --
    // Gives the message to the control now and returns its Result.
    LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
    void Dispatch(TMessage& Message);
    // A handler for one message number on this control, tried before WndProc;
    // an empty handler removes it.
    void SetMessageHandler(UINT Msg, TMessageHandler Handler);

    // -- Painting --
    // Records that the control needs painting; the application paints pending
    // controls when its queue is empty (ProcessMessages) or on Update.
    virtual void Invalidate();
    // Paints now when a repaint is pending.
    void Update();
    void Repaint();
    bool PaintPending() const { return paintPending_; }
    // How often the control was painted (what a repaint request led to).
    int PaintCount() const { return paintCount_; }

    // -- Widgetset --
    // The peer mirroring this control; null until its window exists.
    TControlPeer* Peer() const { return peer_.get(); }
    // The class whose kind of window the control has: the widgetset finds its
    // peer by this class (and its parents). A control that shows as another
    // class's window (a button control that is a radio button) names that class.
    virtual TClass WindowClass() const { return ClassType(); }

    // -- Events --
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnResize;

    void Loaded() override;

protected:
    // Handles the messages of this class; descendants call the inherited one for
    // the numbers they leave.
    virtual void WndProc(TMessage& Message);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    // OnResize.
    virtual void Resize();
    // Draws the control: descendants with a canvas paint there. The default does nothing.
    virtual void PaintControl();
    // Insets of the client area inside the bounds (forms: borders and caption).
    virtual TRect NonClientInsets() const { return {}; }
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Peers: creates or drops the mirror of this control (and of its children).
    virtual void CreatePeer();
    virtual void DestroyPeer();
    // Inherits colour and hint flag from a new parent.
    virtual void ParentChanged();
    // What changed is mirrored by the peer, when there is one.
    void NotifyPeerBounds();
    void NotifyPeerInvalidate();

    bool InLoading() const { return ComponentState().Contains(csLoading); }
    void RequestParentRealign();

    AnsiString text_;

private:
    friend class TWinControl;
    friend class TApplication;
    void PaintNow();
    void DetachForDestruction();
    void ApplyParentColor();
    void ApplyParentShowHint();
    void ApplyParentFont();
    void ApplyParentProps();
    void FontChanged(TObject* Sender);

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    TAnchors anchors_{akLeft, akTop};
    bool visible_ = true;
    bool enabled_ = true;
    AnsiString hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    TColor color_ = clWindow;
    bool parentColor_ = false;
    Owned<TFont> font_;
    bool parentFont_ = true;
    bool takingParentFont_ = false;
    TCursor cursor_ = crDefault;
    THelpContext helpContext_ = 0;
    TPopupMenu* popupMenu_ = nullptr;
    bool paintPending_ = false;
    bool clicked_ = false;
    int paintCount_ = 0;
    std::vector<std::pair<UINT, TMessageHandler>> handlers_;
    std::unique_ptr<TControlPeer> peer_;
};

// ---- TWinControl ----------------------------------------------------------------

// A control with a window: children, focus, keys and a handle.
class TWinControl : public TControl {
    KV_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    void BeforeDestruction() override;

    // -- Children (in the order they were inserted) --
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    // EListError "List index out of bounds (N)".
    TControl* Controls(int Index) const;
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    // This control or one of its descendants.
    bool ContainsControl(const TControl* Control) const;

    // -- Tab order --
    // Position among the parent's windowed children when tabbing; setting it
    // moves the siblings after it (values are clamped to the list).
    TTabOrder TabOrder() const;
    void SetTabOrder(TTabOrder Value);
    // Whether Tab stops at the control (false by default; edits and buttons set it).
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool Value) { tabStop_ = Value; }
    // Every windowed descendant in tab order (depth first).
    void GetTabOrderList(std::vector<TWinControl*>& List) const;
    // The next (or previous) control after CurControl in tab order that can take
    // the focus, wrapping around; with CheckTabStop only tab stops, with
    // CheckParent only direct children. Null when there is none.
    TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                 bool CheckParent) const;
    // Focuses FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop).
    void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);

    // -- Focus --
    // Visible and enabled, and so is every parent up to a visible, enabled form.
    virtual bool CanFocus() const;
    // Gives this control the focus of its form. EInvalidOperation "Cannot focus a
    // disabled or invisible window" when it cannot take it; "Control 'X' has no
    // parent window" outside a form.
    virtual void SetFocus();
    // Whether the control has the keyboard focus now.
    bool Focused() const;

    // -- Window handle --
    // The window's handle, created on first use (with those of its parents and
    // children); the peer appears with it.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    void HandleNeeded() { Handle(); }
    // Visible and on a parent that shows (a form: shown).
    bool Showing() const;

    // -- Alignment --
    // Lays the aligned children out again (unless alignment is disabled).
    void Realign();
    void DisableAlign();
    void EnableAlign();
    bool AlignDisabled() const { return alignDisabled_ > 0; }

    // -- Events --
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void SetVisible(bool Value) override;
    void SetEnabled(bool Value) override;
    void Loaded() override;

protected:
    void WndProc(TMessage& Message) override;
    virtual void DoEnter();
    virtual void DoExit();
    // OnKeyDown / OnKeyPress / OnKeyUp of this control.
    virtual void KeyDown(Word& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void KeyUp(Word& Key, TShiftState Shift);
    // What is left of a key after the events: descendants act on it (an edit
    // moves its caret, inserts a character). The defaults do nothing.
    virtual void DefaultKeyDown(Word Key, TShiftState Shift);
    virtual void DefaultKeyPress(char Key);
    // The WM_GETDLGCODE answer: which dialog keys (DLGC_WANTTAB, DLGC_WANTARROWS,
    // DLGC_WANTALLKEYS) the control keeps for itself. Default 0.
    virtual LRESULT DialogCode() const { return 0; }
    // Lays out aligned children inside Rect (the client rectangle after
    // AdjustClientRect): top, bottom, left, right, then client, each kind in the
    // order of position.
    virtual void AlignControls(TControl* AControl, TRect& Rect);
    // Shrinks the rectangle available to aligned children (borders, tabs).
    virtual void AdjustClientRect(TRect& Rect) const;
    virtual void CreateHandle();
    virtual void DestroyHandle();
    void CreatePeer() override;
    void DestroyPeer() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TControl;
    friend class TCustomForm;
    // The key path inside the control (see Forms.h for the whole pipeline).
    bool IsDialogKey(Word Key, TShiftState Shift);
    bool IsMenuKey(Word Key, TShiftState Shift);
    // Alt with a letter or digit: offered to the form's controls as CM_DIALOGCHAR
    // (caption accelerators); true when one took it.
    bool DialogChar(Word Key, TShiftState Shift);
    void HandleKeyDown(TMessage& Message);
    void HandleChar(TMessage& Message);
    void HandleKeyUp(TMessage& Message);
    bool DoKeyDown(Word& Key, TShiftState Shift);
    bool DoKeyPress(char& Key);
    bool DoKeyUp(Word& Key, TShiftState Shift);
    void BroadcastDialogKey(TMessage& Message);
    // Leaves the focus chain of the form when hidden, disabled or removed.
    void RemoveFocus(bool Removing);
    void AddTab(TWinControl* c);
    void RemoveTab(TWinControl* c);
    void FixupTabList();
    void UpdateTabOrder(TTabOrder Value);
    void DoAlign();
    // The client area grew by the deltas: children that are not aligned keep
    // their distances to the sides their Anchors name (without akLeft nor
    // akRight a child keeps its place relative to the middle; likewise up and
    // down).
    void AnchorControls(int DeltaWidth, int DeltaHeight);
    void PropagateParentProps();

    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    TTabOrder loadedTabOrder_ = -1;
    bool tabStop_ = false;
    HWND handle_ = 0;
    int alignDisabled_ = 0;
    bool alignPending_ = false;
    bool aligning_ = false;
    bool focusing_ = false;
};

// Turns alignment off for its lifetime (DisableAlign ... EnableAlign).
class [[nodiscard]] TAlignDisabled {
public:
    explicit TAlignDisabled(TWinControl& control) : control_(control) { control_.DisableAlign(); }
    ~TAlignDisabled() { control_.EnableAlign(); }
    TAlignDisabled(const TAlignDisabled&) = delete;
    TAlignDisabled& operator=(const TAlignDisabled&) = delete;

private:
    TWinControl& control_;
};

// ---- Painted controls -----------------------------------------------------------

// A windowed control that paints itself (Paint) on its canvas.
class TCustomControl : public TWinControl {
    KV_CLASS(TCustomControl, TWinControl)
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;
    // Where Paint draws (a canvas that can record what was drawn). It takes the
    // control's font and colour (as brush) before each Paint.
    TCanvas* Canvas() const { return canvas_.get(); }

protected:
    // Draws the control. The default does nothing.
    virtual void Paint();
    void PaintControl() override;

private:
    Owned<TCanvas> canvas_;
};

// A control without a window (labels, images, shapes) that paints itself.
class TGraphicControl : public TControl {
    KV_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    // As TCustomControl::Canvas.
    TCanvas* Canvas() const { return canvas_.get(); }

protected:
    virtual void Paint();
    void PaintControl() override;

private:
    Owned<TCanvas> canvas_;
};

// Prepares a control's canvas for painting: its font and its colour as brush.
void PrepareCanvas(TCanvas& Canvas, const TControl& Control);

// ---- Helpers --------------------------------------------------------------------

// The form that holds the control (through its parents); null when none.
TCustomForm* GetParentForm(const TControl* Control);
// The same; EInvalidOperation "Control 'X' has no parent window" when none.
TCustomForm* ValidParentForm(const TControl* Control);

// ---- Window functions on handles --------------------------------------------------

// The control whose window has this handle; null when none (or 0).
TWinControl* FindControl(HWND Handle);
// Whether the handle names an existing window.
bool IsWindow(HWND Handle);
// Gives the message to the window now and returns its result; 0 when the
// handle names no window.
LRESULT SendMessage(HWND Handle, UINT Msg, WPARAM WParam, LPARAM LParam);
// Puts the message into the application's queue; it is handled by the next
// ProcessMessages (or the modal loop). False when the handle names no window.
// A message whose window is gone by then is dropped.
bool PostMessage(HWND Handle, UINT Msg, WPARAM WParam, LPARAM LParam);
// The first form (most recently active first) whose window class name
// (TCustomForm::WindowClassName) and caption match; an empty text matches any.
// Names are compared without regard to case, captions exactly. 0 when none.
HWND FindWindow(std::string_view ClassName, std::string_view WindowName);
// The window with the keyboard focus; 0 when none.
HWND GetFocus();

namespace detail {
// A new handle that names no control (the application's window).
HWND AllocateWindowHandle();
} // namespace detail

} // namespace kv

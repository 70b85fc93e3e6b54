/*
 * Implements the base control layer. TControl holds geometry, alignment, visibility, font, colour
 * and hint state, and turns raw mouse and text messages into events. TWinControl adds a child
 * list, a per-parent tab list, focus, keyboard routing and simulated window handles.
 * TCustomControl and TGraphicControl paint through an owned canvas. Handles are numbers from a
 * process-wide counter, mapped in a table to their controls, so SendMessage reaches a control's
 * Perform and PostMessage queues on the application. Messages flow Perform → Dispatch → a
 * registered handler or WndProc, and setters send their CM_ notifications the same way. Parenting
 * goes through InsertControl and RemoveControl, which keep children, tab list, handles, peers and
 * inherited props in step.
 */
#include "platform/vcl/Controls.h"

#include "platform/rtl/NumConv.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Widgetset.h"

#include <algorithm>
#include <unordered_map>

namespace kv {

// Registers the published properties so they can be read and written by name; event entries pass
// only the member and no setter.
KV_IMPLEMENT_CLASS(TControl, [](auto& c) {
    c.Property("Left", &TControl::Left, &TControl::SetLeft);
    c.Property("Top", &TControl::Top, &TControl::SetTop);
    c.Property("Width", &TControl::Width, &TControl::SetWidth);
    c.Property("Height", &TControl::Height, &TControl::SetHeight);
    c.Property("Align", &TControl::Align, &TControl::SetAlign);
    c.Property("Anchors", &TControl::Anchors, &TControl::SetAnchors);
    c.Property("Visible", &TControl::Visible, &TControl::SetVisible);
    c.Property("Enabled", &TControl::Enabled, &TControl::SetEnabled);
    c.Property("Hint", &TControl::Hint, &TControl::SetHint);
    c.Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    c.Property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
    c.Property("Font", &TControl::Font, &TControl::SetFont);
    c.Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
    c.Property("Color", &TControl::Color, &TControl::SetColor);
    c.Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
    c.Property("Cursor", &TControl::Cursor, &TControl::SetCursor);
    c.Property("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext);
    c.Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    c.Property("OnClick", &TControl::OnClick);
    c.Property("OnDblClick", &TControl::OnDblClick);
    c.Property("OnMouseDown", &TControl::OnMouseDown);
    c.Property("OnMouseUp", &TControl::OnMouseUp);
    c.Property("OnMouseMove", &TControl::OnMouseMove);
    c.Property("OnResize", &TControl::OnResize);
});

// Adds the tab-order, focus and keyboard event properties of windowed controls.
KV_IMPLEMENT_CLASS(TWinControl, [](auto& c) {
    c.Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    c.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    c.Property("OnEnter", &TWinControl::OnEnter);
    c.Property("OnExit", &TWinControl::OnExit);
    c.Property("OnKeyDown", &TWinControl::OnKeyDown);
    c.Property("OnKeyPress", &TWinControl::OnKeyPress);
    c.Property("OnKeyUp", &TWinControl::OnKeyUp);
});

// Registered with no extra properties.
KV_IMPLEMENT_CLASS(TCustomControl);
KV_IMPLEMENT_CLASS(TGraphicControl);

// ---- Window handles ---------------------------------------------------------------

namespace {

// Maps each live handle to its control; next is the last number issued and only grows, so the
// first handle is one above its initial value and numbers are never reused.
struct WindowTable {
    std::unordered_map<HWND, TWinControl*> windows;
    HWND next = 0x10000;
};

WindowTable& Windows() {
    // Never deleted, so controls destroyed late in shutdown can still unregister their handles.
    static WindowTable* table = new WindowTable(); // lives as long as the process
    return *table;
}

// Pre-increments the shared counter and records the control under the new number; emplace cannot
// collide because no number is issued twice.
HWND RegisterWindow(TWinControl* control) {
    WindowTable& t = Windows();
    const HWND h = ++t.next;
    t.windows.emplace(h, control);
    return h;
}

// Erasing an unknown handle does nothing, so unregistering twice is a no-op.
void UnregisterWindow(HWND h) {
    Windows().windows.erase(h);
}

// The message carries the offending index, e.g. "List index out of bounds (5)".
[[noreturn]] void ListIndexError(int index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

} // namespace

namespace detail {
// Draws from the same counter without registering a control, so the number never clashes with a
// control handle but FindControl will not resolve it.
HWND AllocateWindowHandle() {
    return ++Windows().next;
}
} // namespace detail

// Handle 0 means no window and returns nullptr without a lookup; unknown or already unregistered
// handles also give nullptr.
TWinControl* FindControl(HWND Handle) {
    if (Handle == 0)
        return nullptr;
    const auto& w = Windows().windows;
    const auto it = w.find(Handle);
    return it == w.end() ? nullptr : it->second;
}

bool IsWindow(HWND Handle) {
    return FindControl(Handle) != nullptr;
}

// Runs synchronously through the control's Perform; an unknown handle returns 0, which callers
// cannot tell apart from a handler that returned 0.
LRESULT SendMessage(HWND Handle, UINT Msg, WPARAM WParam, LPARAM LParam) {
    TWinControl* control = FindControl(Handle);
    return control ? control->Perform(Msg, WParam, LParam) : 0;
}

// Accepts a registered control handle or the application's own handle; anything else returns false
// and queues nothing. The message is only queued here, not handled.
bool PostMessage(HWND Handle, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (!IsWindow(Handle) && Handle != Application->Handle())
        return false;
    Application->Post({Handle, Msg, WParam, LParam});
    return true;
}

// Linear search over the screen's forms in list order; an empty ClassName or WindowName matches
// anything, so with both empty the first form wins. Returns 0 when nothing matches.
HWND FindWindow(std::string_view ClassName, std::string_view WindowName) {
    for (int i = 0; i < Screen->CustomFormCount(); ++i) {
        TCustomForm* f = Screen->CustomForms(i);
        if (!ClassName.empty() && !SameName(f->WindowClassName(), ClassName))
            continue;
        if (!WindowName.empty() && f->Caption() != WindowName)
            continue;
        return f->Handle();
    }
    return 0;
}

// ---- Helpers ----------------------------------------------------------------------

TCustomForm* GetParentForm(const TControl* Control) {
    // Walks Parent links to the topmost control and returns it only if that root is a form; a tree
    // whose root is not a form gives nullptr.
    if (!Control)
        return nullptr;
    while (Control->Parent())
        Control = Control->Parent();
    return ClassCast<TCustomForm>(const_cast<TControl*>(Control));
}

// Same lookup, but a missing form throws an error naming the control instead of returning nullptr.
TCustomForm* ValidParentForm(const TControl* Control) {
    TCustomForm* form = GetParentForm(Control);
    if (!form)
        throw EInvalidOperation("Control '" + Control->Name() + "' has no parent window");
    return form;
}

// ---- TControl ---------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(New<TFont>()) {
    // Colour follows the parent by default; the flag is set directly because there is no parent
    // yet to copy from.
    parentColor_ = true;
    // Every font change, from outside or from ApplyParentFont, comes back through FontChanged.
    font_->OnChange = {this, &TControl::FontChanged};
}

TControl::~TControl() {
    // Also covers objects destroyed without BeforeDestruction; repeating is harmless since
    // RemoveControl clears parent_ and resetting an empty peer does nothing.
    DetachForDestruction();
}

void TControl::BeforeDestruction() {
    DetachForDestruction();
    TComponent::BeforeDestruction();
}

// Unlinking from the parent already drops the peer of a plain control; the reset covers controls
// with no parent.
void TControl::DetachForDestruction() {
    if (parent_)
        parent_->RemoveControl(this);
    peer_.reset();
}

// Rejects self-parenting and cycles: for a windowed control ContainsControl walks up from the new
// parent, so if A contains B, A->SetParent(B) throws before anything changes. The old parent
// removes the child before the new one inserts it.
void TControl::SetParent(TWinControl* AParent) {
    if (parent_ == AParent)
        return;
    if (AParent) {
        const auto* self = ClassCast<TWinControl>(this);
        if (static_cast<TControl*>(AParent) == this || (self && self->ContainsControl(AParent)))
            throw EInvalidOperation("A control cannot have itself or a child as its parent");
    }
    if (parent_)
        parent_->RemoveControl(this);
    if (AParent)
        AParent->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* Value) {
    if (auto* w = ClassCast<TWinControl>(Value))
        SetParent(w);
}

// Negative sizes clamp to 0, e.g. SetBounds(10,10,-5,20) stores width 0. An unchanged rectangle
// returns early with no peer update, realign or Resize. A pure move notifies the peer and realigns
// an aligned control but skips Resize, which is also held back while loading.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (AWidth < 0)
        AWidth = 0;
    if (AHeight < 0)
        AHeight = 0;
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_)
        return;
    const bool sized = AWidth != width_ || AHeight != height_;
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    NotifyPeerBounds();
    if (align_ != alNone)
        RequestParentRealign();
    if (sized && !InLoading())
        Resize();
}

// Outer size minus the non-client insets, never below 0: width 100 with insets 2 and 2 gives 96,
// width 3 gives 0.
int TControl::ClientWidth() const {
    const TRect i = NonClientInsets();
    return std::max(0, width_ - i.Left - i.Right);
}

int TControl::ClientHeight() const {
    const TRect i = NonClientInsets();
    return std::max(0, height_ - i.Top - i.Bottom);
}

// Inverse of ClientWidth: the insets are added back, so 96 with insets 2+2 sets Width 100.
void TControl::SetClientWidth(int Value) {
    const TRect i = NonClientInsets();
    SetWidth(Value + i.Left + i.Right);
}

void TControl::SetClientHeight(int Value) {
    const TRect i = NonClientInsets();
    SetHeight(Value + i.Top + i.Bottom);
}

// Adds each ancestor's client origin recursively. Example: a child at (10,5) with no insets inside
// a parent whose client origin is (100,50) gives (110,55).
TPoint TControl::ClientOrigin() const {
    const TRect i = NonClientInsets();
    TPoint p{left_ + i.Left, top_ + i.Top};
    if (parent_) {
        const TPoint o = parent_->ClientOrigin();
        p.X += o.X;
        p.Y += o.Y;
    }
    return p;
}

TPoint TControl::ClientToScreen(TPoint P) const {
    const TPoint o = ClientOrigin();
    return {P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P) const {
    const TPoint o = ClientOrigin();
    return {P.X - o.X, P.Y - o.Y};
}

// Switching to or from alNone both realign, so siblings reflow when a control joins or leaves
// alignment.
void TControl::SetAlign(TAlign Value) {
    if (align_ == Value)
        return;
    const TAlign old = align_;
    align_ = Value;
    if (old != alNone || Value != alNone)
        RequestParentRealign();
}

// Skipped while the parent is inside DoAlign, so the SetBounds calls made by an alignment pass do
// not start another pass.
void TControl::RequestParentRealign() {
    if (parent_ && !parent_->aligning_)
        parent_->Realign();
}

// The peer hears first, then CM_VISIBLECHANGED goes out with WParam 1 or 0; an aligned control
// realigns its parent because AlignControls skips hidden children.
void TControl::SetVisible(bool Value) {
    if (visible_ == Value)
        return;
    visible_ = Value;
    if (peer_)
        peer_->VisibleChanged();
    Perform(CM_VISIBLECHANGED, Value ? 1 : 0);
    if (align_ != alNone)
        RequestParentRealign();
}

void TControl::Show() {
    SetVisible(true);
}

void TControl::SetEnabled(bool Value) {
    if (enabled_ == Value)
        return;
    enabled_ = Value;
    if (peer_)
        peer_->EnabledChanged();
    Perform(CM_ENABLEDCHANGED);
}

// True only if this control and every ancestor are visible; handles and forms are not checked.
bool TControl::IsVisibleUpward() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_)
            return false;
    return true;
}

// Equal text returns early, so WM_SETTEXT with the same string sends no CM_TEXTCHANGED.
void TControl::SetText(const AnsiString& Value) {
    if (text_ == Value)
        return;
    text_ = Value;
    if (peer_)
        peer_->TextChanged();
    Perform(CM_TEXTCHANGED);
}

// Setting ShowHint explicitly always ends inheritance from the parent, even when the value is
// unchanged.
void TControl::SetShowHint(bool Value) {
    parentShowHint_ = false;
    if (showHint_ == Value)
        return;
    showHint_ = Value;
    Perform(CM_SHOWHINTCHANGED);
}

// Turning inheritance on copies the parent's value at once; turning it off keeps the current
// value.
void TControl::SetParentShowHint(bool Value) {
    if (parentShowHint_ == Value)
        return;
    parentShowHint_ = Value;
    if (Value)
        ApplyParentShowHint();
}

// Copies only when inheriting, parented and different, so repeated calls send no redundant
// CM_SHOWHINTCHANGED.
void TControl::ApplyParentShowHint() {
    if (!parentShowHint_ || !parent_ || showHint_ == parent_->showHint_)
        return;
    showHint_ = parent_->showHint_;
    Perform(CM_SHOWHINTCHANGED);
}

// Copies into the owned font rather than keeping the pointer; the font's OnChange then runs
// FontChanged, which ends font inheritance.
void TControl::SetFont(TFont* Value) {
    font_->Assign(Value);
}

// An outside font change clears ParentFont; takingParentFont_ marks the copy made by
// ApplyParentFont so inheriting keeps the flag set.
void TControl::FontChanged(TObject*) {
    if (!takingParentFont_)
        parentFont_ = false;
    if (peer_)
        peer_->FontChanged();
    Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool Value) {
    if (parentFont_ == Value)
        return;
    parentFont_ = Value;
    if (Value)
        ApplyParentFont();
}

// The guard is cleared on both the normal and the exception path, so a throwing Assign cannot
// leave later outside changes treated as inherited.
void TControl::ApplyParentFont() {
    if (!parentFont_ || !parent_)
        return;
    takingParentFont_ = true;
    try {
        font_->Assign(parent_->font_.get());
    } catch (...) {
        takingParentFont_ = false;
        throw;
    }
    takingParentFont_ = false;
}

// As with ShowHint, an explicit colour ends inheritance even when it is unchanged.
void TControl::SetColor(TColor Value) {
    parentColor_ = false;
    if (color_ == Value)
        return;
    color_ = Value;
    if (peer_)
        peer_->ColorChanged();
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
    if (parentColor_ == Value)
        return;
    parentColor_ = Value;
    if (Value)
        ApplyParentColor();
}

// Copies only when inheriting, parented and different, then tells the peer and sends
// CM_COLORCHANGED.
void TControl::ApplyParentColor() {
    if (!parentColor_ || !parent_ || color_ == parent_->color_)
        return;
    color_ = parent_->color_;
    if (peer_)
        peer_->ColorChanged();
    Perform(CM_COLORCHANGED);
}

void TControl::SetCursor(TCursor Value) {
    if (cursor_ == Value)
        return;
    cursor_ = Value;
    Perform(CM_CURSORCHANGED);
}

// The old menu's free notification is dropped and the new one registered, so Notification can
// clear the pointer if the menu is destroyed first.
void TControl::SetPopupMenu(TPopupMenu* Value) {
    if (popupMenu_ == Value)
        return;
    if (popupMenu_)
        popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = Value;
    if (Value)
        Value->FreeNotification(this);
}

// Only the popup menu is watched here; everything else is left to the base class.
void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && popupMenu_ && AComponent == popupMenu_)
        popupMenu_ = nullptr;
}

void TControl::Click() {
    CallEvent(OnClick, this);
}

void TControl::DblClick() {
    CallEvent(OnDblClick, this);
}

// Result starts at 0, so a message no one handles returns 0.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage message{Msg, WParam, LParam, 0};
    Dispatch(message);
    return message.Result;
}

// A handler registered for the message replaces WndProc entirely; only the first matching entry
// runs.
void TControl::Dispatch(TMessage& Message) {
    for (const auto& [msg, handler] : handlers_)
        if (msg == Message.Msg) {
            const TMessageHandler call = handler; // may unregister itself
            call(Message);
            return;
        }
    WndProc(Message);
}

// Keeps at most one handler per message: an empty handler removes it, an existing entry is
// replaced in place, otherwise one is appended.
void TControl::SetMessageHandler(UINT Msg, TMessageHandler Handler) {
    const auto it = std::find_if(handlers_.begin(), handlers_.end(),
                                 [Msg](const auto& h) { return h.first == Msg; });
    if (!Handler) {
        if (it != handlers_.end())
            handlers_.erase(it);
    } else if (it != handlers_.end())
        it->second = std::move(Handler);
    else
        handlers_.emplace_back(Msg, std::move(Handler));
}

void TControl::WndProc(TMessage& Message) {
    // Unpacked for every message; signed halves let positions left of or above the client area
    // come out negative.
    const int x = LoWordSigned(Message.LParam);
    const int y = HiWordSigned(Message.LParam);
    switch (Message.Msg) {
    // Only a left press arms clicked_. Example: in a 100×20 control, press and release at (5,5)
    // fires Click; release at (150,5) does not.
    case WM_LBUTTONDOWN:
        clicked_ = true;
        MouseDown(mbLeft, KeysToShiftState(Message.WParam) + TShiftState{ssLeft}, x, y);
        break;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, KeysToShiftState(Message.WParam) + TShiftState{ssRight}, x, y);
        break;
    case WM_MBUTTONDOWN:
        MouseDown(mbMiddle, KeysToShiftState(Message.WParam) + TShiftState{ssMiddle}, x, y);
        break;
    // Adds ssDouble and calls DblClick but does not arm clicked_, so the following button-up fires
    // no Click.
    case WM_LBUTTONDBLCLK:
        MouseDown(mbLeft, KeysToShiftState(Message.WParam) + TShiftState{ssLeft, ssDouble}, x, y);
        DblClick();
        break;
    case WM_LBUTTONUP: {
        // Read and cleared before MouseUp, so each press yields at most one Click.
        const bool click = clicked_;
        clicked_ = false;
        MouseUp(mbLeft, KeysToShiftState(Message.WParam), x, y);
        if (click && ClientRect().Contains({x, y}))
            Click();
        break;
    }
    // After the up event the point is converted to screen coordinates and sent to this control as
    // WM_CONTEXTMENU.
    case WM_RBUTTONUP: {
        MouseUp(mbRight, KeysToShiftState(Message.WParam), x, y);
        const TPoint p = ClientToScreen({x, y});
        Perform(WM_CONTEXTMENU, 0, MakeLParam(p.X, p.Y));
        break;
    }
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, KeysToShiftState(Message.WParam), x, y);
        break;
    case WM_MOUSEMOVE:
        MouseMove(KeysToShiftState(Message.WParam), x, y);
        break;
    // LParam holds screen coordinates here. An auto-popup menu pops up and reports 1; otherwise
    // the request bubbles to the parent and its result is returned. With neither, Result stays 0.
    case WM_CONTEXTMENU:
        if (popupMenu_ && popupMenu_->AutoPopup()) {
            popupMenu_->SetPopupComponent(this);
            popupMenu_->Popup(x, y);
            Message.Result = 1;
        } else if (parent_)
            Message.Result = parent_->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam);
        break;
    // LParam is read as a null-terminated C string; 0 sets empty text.
    case WM_SETTEXT:
        SetText(Message.LParam ? AnsiString(reinterpret_cast<const char*>(Message.LParam))
                               : AnsiString());
        Message.Result = 1;
        break;
    // Paints synchronously and clears the pending flag.
    case WM_PAINT:
        PaintNow();
        break;
    case CM_ENABLEDCHANGED:
        Invalidate(); // a disabled control draws greyed
        break;
    default:
        break;
    }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    CallEvent(OnMouseDown, this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    CallEvent(OnMouseUp, this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    CallEvent(OnMouseMove, this, Shift, X, Y);
}

void TControl::Resize() {
    CallEvent(OnResize, this);
}

void TControl::PaintControl() {}

// Only marks a paint as pending and tells the peer; painting happens on WM_PAINT or Update.
void TControl::Invalidate() {
    paintPending_ = true;
    NotifyPeerInvalidate();
}

// Paints only if Invalidate ran since the last paint.
void TControl::Update() {
    if (paintPending_)
        PaintNow();
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

// paintCount_ counts every paint, whichever path triggered it.
void TControl::PaintNow() {
    paintPending_ = false;
    ++paintCount_;
    PaintControl();
}

// Inherited props are applied only now because parent and values are set during loading; aligned
// controls ask for the realign their parent deferred.
void TControl::Loaded() {
    TComponent::Loaded();
    ApplyParentProps();
    if (align_ != alNone)
        RequestParentRealign();
}

// Creates a peer at most once and a new peer replays current state; the widgetset may return none,
// and then peer notifications are skipped.
void TControl::CreatePeer() {
    if (!peer_) {
        peer_ = Widgetset().CreatePeer(*this);
        if (peer_)
            peer_->Replay();
    }
}

void TControl::DestroyPeer() {
    peer_.reset();
}

// Called by InsertControl after parent_ is set, so inherited values come from the new parent
// before the peer hears of the move.
void TControl::ParentChanged() {
    ApplyParentProps();
    if (peer_)
        peer_->ParentChanged();
}

// Each step does nothing unless its Parent flag is set and a parent exists.
void TControl::ApplyParentProps() {
    ApplyParentFont();
    ApplyParentColor();
    ApplyParentShowHint();
}

void TControl::NotifyPeerBounds() {
    if (peer_)
        peer_->BoundsChanged();
}

void TControl::NotifyPeerInvalidate() {
    if (peer_)
        peer_->Invalidate();
}

// ---- TWinControl ------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Focus is given up and children unparented from the back before the handle goes; children are
    // detached, not freed.
    RemoveFocus(true);
    while (!controls_.empty())
        RemoveControl(controls_.back());
    DestroyHandle();
    Screen->ControlDestroyed(this);
}

void TWinControl::BeforeDestruction() {
    RemoveFocus(true);
    while (!controls_.empty())
        RemoveControl(controls_.back());
    DestroyHandle();
    Screen->ControlDestroyed(this);
    TControl::BeforeDestruction();
}

// An out-of-range Index throws EListError naming the index.
TControl* TWinControl::Controls(int Index) const {
    if (Index < 0 || Index >= ControlCount())
        ListIndexError(Index);
    return controls_[static_cast<std::size_t>(Index)];
}

// A null control or an existing child does nothing. Otherwise the control leaves any old parent,
// joins the child and tab lists, takes inherited props, and, if this control already has a handle,
// gets its own handle or peer at once.
void TWinControl::InsertControl(TControl* AControl) {
    if (!AControl || AControl->parent_ == this)
        return;
    if (AControl->parent_)
        AControl->parent_->RemoveControl(AControl);
    controls_.push_back(AControl);
    AControl->parent_ = this;
    if (auto* w = ClassCast<TWinControl>(AControl))
        AddTab(w);
    AControl->ParentChanged();
    if (handle_) {
        if (auto* w = ClassCast<TWinControl>(AControl))
            w->CreateHandle();
        else
            AControl->CreatePeer();
    }
    if (auto* p = dynamic_cast<TWinControlPeer*>(Peer()))
        p->ChildrenChanged();
    if (AControl->align_ != alNone)
        Realign();
}

// An absent control is ignored. The child's focus and handle or peer are torn down before
// unlinking; the realign is skipped while this control is being destroyed.
void TWinControl::RemoveControl(TControl* AControl) {
    const auto it = std::find(controls_.begin(), controls_.end(), AControl);
    if (it == controls_.end())
        return;
    auto* w = ClassCast<TWinControl>(AControl);
    if (w) {
        w->RemoveFocus(true);
        w->DestroyHandle();
    } else
        AControl->DestroyPeer();
    controls_.erase(std::find(controls_.begin(), controls_.end(), AControl));
    if (w)
        RemoveTab(w);
    AControl->parent_ = nullptr;
    if (auto* p = dynamic_cast<TWinControlPeer*>(Peer()))
        p->ChildrenChanged();
    if (AControl->align_ != alNone && !ComponentState().Contains(csDestroying))
        Realign();
}

// True for this control itself and for any descendant, by walking Parent links up from Control.
bool TWinControl::ContainsControl(const TControl* Control) const {
    for (; Control; Control = Control->parent_)
        if (Control == this)
            return true;
    return false;
}

// -- Tab order --

void TWinControl::AddTab(TWinControl* c) {
    tabList_.push_back(c);
}

void TWinControl::RemoveTab(TWinControl* c) {
    const auto it = std::find(tabList_.begin(), tabList_.end(), c);
    if (it != tabList_.end())
        tabList_.erase(it);
}

// The position in the parent's tab list; without a parent it is the value stored while loading, or
// -1.
TTabOrder TWinControl::TabOrder() const {
    const TWinControl* p = Parent();
    if (!p)
        return InLoading() ? loadedTabOrder_ : -1;
    const auto& list = p->tabList_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

// While loading the value is only stored; FixupTabList applies it once all siblings exist.
void TWinControl::SetTabOrder(TTabOrder Value) {
    if (InLoading()) {
        loadedTabOrder_ = Value;
        return;
    }
    UpdateTabOrder(Value);
}

// Clamps into the tab list's range, e.g. 10 among 3 siblings becomes 2, then moves the control by
// erase and insert, shifting those in between by one.
void TWinControl::UpdateTabOrder(TTabOrder Value) {
    TWinControl* p = Parent();
    if (!p)
        return;
    auto& list = p->tabList_;
    const int current = TabOrder();
    const int count = static_cast<int>(list.size());
    Value = std::clamp(Value, 0, count - 1);
    if (Value == current)
        return;
    list.erase(list.begin() + current);
    list.insert(list.begin() + Value, this);
    if (auto* peer = dynamic_cast<TWinControlPeer*>(p->Peer()))
        peer->TabOrderChanged();
}

void TWinControl::FixupTabList() {
    // Tab orders read from a description are applied once all siblings exist:
    // every child goes to the place it asked for, in ascending order.
    std::vector<TWinControl*> wins;
    for (TControl* c : controls_)
        if (auto* w = ClassCast<TWinControl>(c))
            wins.push_back(w);
    // Example: children A, B, C loaded with orders 2, 0, 1 give byOrder [B, C, A]; placing B at 0,
    // C at 1, then A at 2 never disturbs slots already filled. On a duplicate request the later
    // child wins the slot; out-of-range requests are not placed.
    const int count = static_cast<int>(wins.size());
    std::vector<TWinControl*> byOrder(wins.size(), nullptr);
    for (TWinControl* w : wins) {
        const int j = w->loadedTabOrder_;
        if (j >= 0 && j < count)
            byOrder[static_cast<std::size_t>(j)] = w;
    }
    for (int i = 0; i < count; ++i)
        if (TWinControl* w = byOrder[static_cast<std::size_t>(i)]) {
            w->UpdateTabOrder(i);
            w->loadedTabOrder_ = -1;
        }
}

// Depth-first pre-order: each child is followed by its own descendants before its next sibling.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) const {
    for (TWinControl* c : tabList_) {
        List.push_back(c);
        c->GetTabOrderList(List);
    }
}

// Steps cyclically through the flattened tab list from CurControl, skipping controls that cannot
// focus, lack TabStop when checked, or are not direct children when CheckParent is set. An unknown
// CurControl makes the search begin at the first (forward) or last (backward) entry. Example: [A,
// B, C] from B forward tries C, A, then B itself last; nullptr after a full lap.
TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward,
                                          bool CheckTabStop, bool CheckParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    const int count = static_cast<int>(list.size());
    int start = static_cast<int>(std::find(list.begin(), list.end(), CurControl) - list.begin());
    if (start == count)
        start = GoForward ? count - 1 : 0;
    int i = start;
    do {
        if (GoForward)
            i = (i + 1) % count;
        else
            i = (i == 0 ? count : i) - 1;
        TWinControl* c = list[static_cast<std::size_t>(i)];
        if (c->CanFocus() && (!CheckTabStop || c->TabStop()) &&
            (!CheckParent || c->Parent() == this))
            return c;
    } while (i != start);
    return nullptr;
}

// CheckParent is the opposite of CheckTabStop, so a search that ignores tab stops stays among
// direct children.
void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
    if (TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop))
        next->SetFocus();
}

// -- Focus --

bool TWinControl::CanFocus() const {
    const TCustomForm* form = GetParentForm(this);
    if (!form)
        return false;
    for (const TControl* c = this; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

void TWinControl::SetFocus() {
    ValidParentForm(this)->FocusControl(this);
}

// False without a handle, since GetFocus is compared with handle_.
bool TWinControl::Focused() const {
    return handle_ != 0 && GetFocus() == handle_;
}

// Asks the parent form to drop focus from this control; a form never does this for itself.
void TWinControl::RemoveFocus(bool Removing) {
    if (TCustomForm* form = GetParentForm(this); form && form != this)
        form->DefocusControl(this, Removing);
}

// Focus is taken away only on a visible-to-hidden change of a parented control.
void TWinControl::SetVisible(bool Value) {
    const bool was = Visible();
    TControl::SetVisible(Value);
    if (was && !Value && Parent())
        RemoveFocus(false);
}

void TWinControl::SetEnabled(bool Value) {
    const bool was = Enabled();
    TControl::SetEnabled(Value);
    if (was && !Value && Parent())
        RemoveFocus(false);
}

// -- Handles and peers --

HWND TWinControl::Handle() {
    // Created lazily; if asking the parent did not set handle_, e.g. with no parent, the handle is
    // created directly.
    if (!handle_) {
        if (TWinControl* p = Parent())
            p->HandleNeeded(); // creates ours with the parent's children
        if (!handle_)
            CreateHandle();
    }
    return handle_;
}

// Needs a handle and visibility up the whole chain.
bool TWinControl::Showing() const {
    return handle_ != 0 && IsVisibleUpward();
}

// A second call is a no-op. The handle is registered before the peer, then every descendant gets a
// handle or peer.
void TWinControl::CreateHandle() {
    if (handle_)
        return;
    handle_ = RegisterWindow(this);
    CreatePeer();
    for (TControl* c : controls_) {
        if (auto* w = ClassCast<TWinControl>(c))
            w->CreateHandle();
        else
            c->CreatePeer();
    }
}

// Children go first, so descendants are unregistered before this handle; the screen is told before
// the handle number is released.
void TWinControl::DestroyHandle() {
    if (!handle_)
        return;
    for (TControl* c : controls_) {
        if (auto* w = ClassCast<TWinControl>(c))
            w->DestroyHandle();
        else
            c->DestroyPeer();
    }
    Screen->ControlDestroyed(this);
    UnregisterWindow(handle_);
    handle_ = 0;
    DestroyPeer();
}

void TWinControl::CreatePeer() {
    TControl::CreatePeer();
}

void TWinControl::DestroyPeer() {
    TControl::DestroyPeer();
}

void TWinControl::PropagateParentProps() {
    // A child whose value changes tells its own children in turn.
    for (TControl* c : controls_)
        c->ApplyParentProps();
}

void TWinControl::Notification(TComponent* AComponent, TOperation Operation) {
    TControl::Notification(AComponent, Operation);
}

// -- Alignment --

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // The old client size is captured before the base call so anchors follow the client-area
    // change, e.g. width 200 to 250 with fixed insets gives delta 50. A move without resize skips
    // anchoring and realign.
    const bool sized = AWidth != Width() || AHeight != Height();
    const int clientWidth = ClientWidth();
    const int clientHeight = ClientHeight();
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (sized) {
        AnchorControls(ClientWidth() - clientWidth, ClientHeight() - clientHeight);
        Realign();
    }
}

namespace {

// The new start and size of a child on one axis when its parent grew by
// `delta`, by whether it is anchored to the start and to the end.
void Anchor(int& start, int& size, int delta, bool toStart, bool toEnd) {
    if (toStart && toEnd)
        size = std::max(0, size + delta);
    else if (toEnd)
        start += delta;
    else if (!toStart)
        start += delta / 2;
}

} // namespace

// Iterates a copy so changes to controls_ during SetBounds do not disturb the loop; aligned and
// loading children and the default left+top anchors are skipped.
void TWinControl::AnchorControls(int DeltaWidth, int DeltaHeight) {
    if ((DeltaWidth == 0 && DeltaHeight == 0) || InLoading())
        return;
    const std::vector<TControl*> children = controls_;
    for (TControl* c : children) {
        const TAnchors a = c->Anchors();
        if (c->Align() != alNone || c->InLoading() || a == TAnchors{akLeft, akTop})
            continue;
        int left = c->Left(), top = c->Top(), width = c->Width(), height = c->Height();
        Anchor(left, width, DeltaWidth, a.Contains(akLeft), a.Contains(akRight));
        Anchor(top, height, DeltaHeight, a.Contains(akTop), a.Contains(akBottom));
        c->SetBounds(left, top, width, height);
    }
}

// Deferred while disabled or loading; EnableAlign or Loaded picks up the pending flag.
void TWinControl::Realign() {
    if (alignDisabled_ > 0 || InLoading()) {
        alignPending_ = true;
        return;
    }
    DoAlign();
}

void TWinControl::DisableAlign() {
    ++alignDisabled_;
}

// Only the call that brings the count to 0 realigns, and only if something was deferred; a call at
// 0 is ignored.
void TWinControl::EnableAlign() {
    if (alignDisabled_ > 0 && --alignDisabled_ == 0 && alignPending_)
        Realign();
}

// The pending flag clears even on re-entry, which returns at once; the guard is reset if alignment
// throws.
void TWinControl::DoAlign() {
    alignPending_ = false;
    if (aligning_)
        return;
    aligning_ = true;
    try {
        TRect r = ClientRect();
        AdjustClientRect(r);
        AlignControls(nullptr, r);
    } catch (...) {
        aligning_ = false;
        throw;
    }
    aligning_ = false;
}

void TWinControl::AdjustClientRect(TRect&) const {}

// Docks children in passes of top, bottom, left, right, then client, each shrinking Rect. Example:
// client 200×100, a top bar 20 high and a left panel 50 wide give bar (0,0,200,20), panel
// (0,20,50,80), client child (50,20,150,80). Hidden children are ignored.
void TWinControl::AlignControls(TControl*, TRect& Rect) {
    static constexpr TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
    std::vector<TControl*> list;
    for (TAlign a : order) {
        list.clear();
        for (TControl* c : controls_)
            if (c->Align() == a && c->Visible())
                list.push_back(c);
        // Bottom and right keys are negated far edges, so the child nearest the far edge sorts
        // first; stable_sort keeps list order on ties.
        auto key = [a](const TControl* c) {
            switch (a) {
            case alTop:
                return c->Top();
            case alBottom:
                return -(c->Top() + c->Height());
            case alLeft:
                return c->Left();
            case alRight:
                return -(c->Left() + c->Width());
            default:
                return 0;
            }
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const TControl* x, const TControl* y) { return key(x) < key(y); });
        for (TControl* c : list) {
            // Clamped so a rectangle already used up yields zero-size children, not negative ones.
            const int w = std::max(0, Rect.Width());
            const int h = std::max(0, Rect.Height());
            switch (a) {
            case alTop:
                c->SetBounds(Rect.Left, Rect.Top, w, c->Height());
                Rect.Top += c->Height();
                break;
            case alBottom:
                c->SetBounds(Rect.Left, Rect.Bottom - c->Height(), w, c->Height());
                Rect.Bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(Rect.Left, Rect.Top, c->Width(), h);
                Rect.Left += c->Width();
                break;
            case alRight:
                c->SetBounds(Rect.Right - c->Width(), Rect.Top, c->Width(), h);
                Rect.Right -= c->Width();
                break;
            default:
                c->SetBounds(Rect.Left, Rect.Top, w, h);
                break;
            }
        }
    }
}

// Tab orders are fixed first; realign runs if one was deferred or any child is aligned.
void TWinControl::Loaded() {
    TControl::Loaded();
    FixupTabList();
    if (alignPending_ || std::any_of(controls_.begin(), controls_.end(),
                                     [](const TControl* c) { return c->Align() != alNone; }))
        Realign();
}

// -- Keys --

void TWinControl::WndProc(TMessage& Message) {
    // Keyboard, focus and dialog messages end here and never reach TControl::WndProc; colour, font
    // and hint changes reach the children and then fall through to the base handling.
    switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        HandleKeyDown(Message);
        return;
    case WM_CHAR:
        HandleChar(Message);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        HandleKeyUp(Message);
        return;
    case WM_GETDLGCODE:
        Message.Result = DialogCode();
        return;
    // Records this control as its form's focused control.
    case WM_SETFOCUS:
        if (TCustomForm* form = GetParentForm(this))
            form->SetFocusedControl(this);
        return;
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED:
        BroadcastDialogKey(Message);
        return;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_SHOWHINTCHANGED:
        PropagateParentProps();
        break;
    default:
        break;
    }
    TControl::WndProc(Message);
}

void TWinControl::BroadcastDialogKey(TMessage& Message) {
    // Offered to every child in turn until one answers.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        // Windowed children handle these by broadcasting in turn, so the message goes through the
        // whole subtree depth-first.
        controls_[i]->Dispatch(Message);
        if (Message.Result != 0)
            return;
    }
}

// Checks popup menus from this control up to the root, then the form's own shortcuts.
bool TWinControl::IsMenuKey(Word Key, TShiftState Shift) {
    for (TControl* c = this; c; c = c->Parent())
        if (c->PopupMenu() && c->PopupMenu()->IsShortCut(Key, Shift))
            return true;
    TCustomForm* form = GetParentForm(this);
    return form && form->IsShortCut(Key, Shift);
}

// Maps the key to the dialog-code bit a control sets to keep it; other keys are never dialog keys.
// If the control claims the key, it stays; otherwise the form gets CM_DIALOGKEY. Example: VK_TAB
// on a control without DLGC_WANTTAB goes to the form.
bool TWinControl::IsDialogKey(Word Key, TShiftState) {
    LRESULT mask = 0;
    switch (Key) {
    case VK_TAB:
        mask = DLGC_WANTTAB;
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        mask = DLGC_WANTARROWS;
        break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL:
        mask = DLGC_WANTALLKEYS;
        break;
    default:
        return false;
    }
    if (Perform(CM_WANTSPECIALKEY, Key) != 0 || (Perform(WM_GETDLGCODE) & mask) != 0)
        return false;
    TCustomForm* form = GetParentForm(this);
    return form && form->Perform(CM_DIALOGKEY, Key) != 0;
}

// Order: menu shortcuts, dialog keys, key preview and OnKeyDown, Alt accelerators, then default
// handling; the possibly changed key is written back to WParam.
void TWinControl::HandleKeyDown(TMessage& Message) {
    Word key = static_cast<Word>(Message.WParam);
    const TShiftState shift = KeyboardShiftState();
    if (IsMenuKey(key, shift) || IsDialogKey(key, shift)) {
        Message.Result = 1;
        return;
    }
    if (!DoKeyDown(key, shift)) {
        if (DialogChar(key, shift)) {
            Message.Result = 1;
            return;
        }
        DefaultKeyDown(key, shift);
    }
    Message.WParam = key;
}

// Only Alt without Ctrl with a letter or digit key code counts, e.g. Alt+S; the form decides
// through CM_DIALOGCHAR.
bool TWinControl::DialogChar(Word Key, TShiftState Shift) {
    if (!Shift.Contains(ssAlt) || Shift.Contains(ssCtrl))
        return false;
    const bool letter = Key >= 'A' && Key <= 'Z';
    const bool digit = Key >= '0' && Key <= '9';
    if (!letter && !digit)
        return false;
    TCustomForm* form = GetParentForm(this);
    return form && form->Perform(CM_DIALOGCHAR, Key) != 0;
}

// Handlers may change or zero the char; it is written back as unsigned so a high character stays
// in 0–255.
void TWinControl::HandleChar(TMessage& Message) {
    char key = static_cast<char>(Message.WParam);
    if (!DoKeyPress(key))
        DefaultKeyPress(key);
    Message.WParam = static_cast<unsigned char>(key);
}

void TWinControl::HandleKeyUp(TMessage& Message) {
    Word key = static_cast<Word>(Message.WParam);
    DoKeyUp(key, KeyboardShiftState());
    Message.WParam = key;
}

// Each returns true when the key was swallowed (set to 0) on the way.
bool TWinControl::DoKeyDown(Word& Key, TShiftState Shift) {
    // With KeyPreview the form sees the key first and can swallow it before the control's own
    // event; a form does not preview its own keys.
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyDown(Key, Shift))
        return true;
    KeyDown(Key, Shift);
    return Key == 0;
}

bool TWinControl::DoKeyPress(char& Key) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyPress(Key))
        return true;
    KeyPress(Key);
    return Key == 0;
}

bool TWinControl::DoKeyUp(Word& Key, TShiftState Shift) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyUp(Key, Shift))
        return true;
    KeyUp(Key, Shift);
    return Key == 0;
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
    CallEvent(OnKeyDown, this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
    CallEvent(OnKeyPress, this, Key);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
    CallEvent(OnKeyUp, this, Key, Shift);
}

void TWinControl::DefaultKeyDown(Word, TShiftState) {}
void TWinControl::DefaultKeyPress(char) {}

// Reached through CM_ENTER in WndProc.
void TWinControl::DoEnter() {
    CallEvent(OnEnter, this);
}

void TWinControl::DoExit() {
    CallEvent(OnExit, this);
}

// ---- Painted controls -------------------------------------------------------------

void PrepareCanvas(TCanvas& Canvas, const TControl& Control) {
    // Applies the control's font and colour to the canvas before each paint.
    Canvas.SetFont(Control.Font());
    Canvas.Brush()->SetColor(Control.Color());
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), canvas_(New<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint() {}

// Reached through PaintNow: canvas setup, then the overridable Paint.
void TCustomControl::PaintControl() {
    PrepareCanvas(*canvas_, *this);
    Paint();
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), canvas_(New<TCanvas>()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Paint() {}

// Same as TCustomControl: canvas setup, then Paint.
void TGraphicControl::PaintControl() {
    PrepareCanvas(*canvas_, *this);
    Paint();
}

} // namespace kv

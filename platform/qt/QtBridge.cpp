/*
 * Connects Qt widgets to the model's controls: peers reparent and style their widgets through the
 * peer helpers, and the widgetset keeps a table from widgets to peers. An application-wide event
 * filter catches input and window events on peer widgets, turns keys, typed text and mouse actions
 * into model messages (key down, character, key up), and lets a native widget edit with only what
 * the model's handlers left of a key. A 15 ms timer pumps the application's queue and refreshes
 * each peer. The flags pumping_, syncingFocus_ and resending_ stop this work from re-entering
 * itself while it runs.
 */
#include "platform/qt/QtBridge.h"
#include "platform/vcl/DisplayCodePage.h"

#include "platform/qt/QtFormPeer.h"
#include "platform/qt/QtHints.h"
#include "platform/qt/QtKeys.h"

#include <QApplication>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

namespace kv::qt {

// ---- Peers ----------------------------------------------------------------------

IQtPeer::~IQtPeer() = default;

// Does nothing when either widget is missing or the child already sits in this container; after a
// real reparent the child's peer is resynced, since Qt hides a widget whose parent changes.
void IQtPeer::AdoptChild(IQtPeer& Child) {
    QWidget* w = Child.Widget();
    QWidget* into = Container();
    if (!w || !into || w->parentWidget() == into)
        return;
    w->setParent(into);
    Child.Resync();
}

// Null for a null control, for a control without a peer, and for a peer that is not a Qt peer.
IQtPeer* QtPeerOf(const TControl* Control) {
    return Control && Control->Peer() ? dynamic_cast<IQtPeer*>(Control->Peer()) : nullptr;
}

namespace peer {

// Walks from the control up through its parents and returns the first published Font property that
// is a TFont; null when no control in the chain has one. The const is cast away because the
// property lookup takes a mutable object.
const TFont* FontOf(const TControl& Control) {
    for (const TControl* c = &Control; c; c = c->Parent()) {
        auto* object = const_cast<TControl*>(c);
        if (IsPublishedProp(object, "Font"))
            if (auto* font =
                    dynamic_cast<TFont*>(GetObjectProp(object, "Font", TFont::StaticClass())))
                return font;
    }
    return nullptr;
}

// Without a font anywhere up the chain, the widget keeps its font and palette; otherwise the font
// colour is set on all three text roles, so labels, editors and buttons show it alike.
void ApplyFont(QWidget& Widget, const TControl& Control) {
    const TFont* font = FontOf(Control);
    if (!font)
        return;
    Widget.setFont(ToQFont(font->Data()));
    QPalette palette = Widget.palette();
    const QColor text = ToQColor(font->Color());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    Widget.setPalette(palette);
}

// For the Window role the widget must also fill its background automatically, or Qt would not
// paint the window colour behind it.
void ApplyColor(QWidget& Widget, const TControl& Control, QPalette::ColorRole Role) {
    QPalette palette = Widget.palette();
    palette.setColor(Role, ToQColor(Control.Color()));
    Widget.setPalette(palette);
    if (Role == QPalette::Window)
        Widget.setAutoFillBackground(true);
}

// A null widget is ignored; hiding it right away keeps it off screen until the event loop deletes
// it.
void Dispose(QWidget* Widget) {
    if (!Widget)
        return;
    Widget->hide();
    Widget->deleteLater(); // it may be handling the event that destroyed its control
}

void Attach(TQtWidgetset& Widgetset, QWidget* Widget, IQtPeer* Peer) {
    Widgetset.Attach(Widget, Peer);
}

void Detach(TQtWidgetset& Widgetset, IQtPeer* Peer) {
    Widgetset.Detach(Peer);
}

// Returns true when no focus change is needed (not a windowed control, no tab stop, cannot focus,
// already focused); otherwise it asks for focus and reports whether the control really got it,
// since a handler may refuse.
bool FocusOnClick(TControl& Control) {
    auto* w = dynamic_cast<TWinControl*>(&Control);
    if (!w || !w->TabStop() || !w->CanFocus() || w->Focused())
        return true;
    w->SetFocus();
    return w->Focused();
}

} // namespace peer

// ---- The widgetset ----------------------------------------------------------------

namespace {

// One pointer for the whole process, null until SetActiveQtWidgetset sets it.
TQtWidgetset*& ActiveWidgetset() {
    static TQtWidgetset* active = nullptr;
    return active;
}

// Shift, Ctrl and Alt down as the event says for its lifetime.
class [[nodiscard]] TModifiersHeld {
public:
    // Slot 0 is Shift, 1 Ctrl, 2 Alt; the destructor puts each key back to the state recorded
    // before, so the model's key state matches the event only while it is handled.
    explicit TModifiersHeld(TShiftState shift) {
        Hold(0, VK_SHIFT, shift.Contains(ssShift));
        Hold(1, VK_CONTROL, shift.Contains(ssCtrl));
        Hold(2, VK_MENU, shift.Contains(ssAlt));
    }
    ~TModifiersHeld() {
        for (int i = 0; i < 3; ++i)
            SetKeyState(keys_[i], before_[i]);
    }
    TModifiersHeld(const TModifiersHeld&) = delete;
    TModifiersHeld& operator=(const TModifiersHeld&) = delete;

private:
    // A negative GetKeyState means the key was down, which is what the destructor restores.
    void Hold(int slot, int key, bool down) {
        keys_[slot] = key;
        before_[slot] = GetKeyState(key) < 0;
        SetKeyState(key, down);
    }
    int keys_[3] = {};
    bool before_[3] = {};
};

// The code page of what is typed into the window: that of its control's font.
int TypingCodePage(HWND target) {
    // A handle without a control falls back to the UI code page.
    const TWinControl* control = FindControl(target);
    return control ? ControlCodePage(*control) : UiCodePage();
}

// The characters a key gives, as bytes of the code page: what Qt typed,
// Ctrl+letter as a control character, none with Alt.
AnsiString CharsOf(const QKeyEvent& event, Word key, TShiftState shift, int codePage) {
    // Any Alt combination yields no characters at all, so Alt+letter reaches the model only as a
    // key message.
    if (shift.Contains(ssAlt))
        return {};
    if (!shift.Contains(ssCtrl)) {
        const QString text = event.text();
        // Qt's text is used only when its first character is printable; a text starting below 0x20
        // or with 0x7F, like every Ctrl combination, takes its single byte from Input::KeyChar
        // instead, and none when that gives 0.
        if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F)
            return FromQt(text, codePage);
    }
    const char c = Input::KeyChar(key, shift);
    return c ? AnsiString(1, c) : AnsiString();
}

// F10 and Alt+letter that no handler took open the form's main menu (the
// first entry, the entry of that accelerator).
bool OpenMenuByKey(HWND target, Word key, TShiftState shift) {
    // F10 counts only without any modifier, Alt only alone and only with a letter or digit key
    // code ('A' to 'Z', '0' to '9').
    const bool f10 = key == VK_F10 && shift.Empty();
    const bool alt = shift.Contains(ssAlt) && !shift.Contains(ssCtrl) && !shift.Contains(ssShift) &&
                     ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'));
    if (!f10 && !alt)
        return false;
    TCustomForm* form = GetParentForm(FindControl(target));
    auto* peer = dynamic_cast<TQtFormPeer*>(QtPeerOf(form));
    // 0 asks the form peer for the first menu entry, any other value for the entry with that
    // accelerator; false when the target has no form or the form has no Qt form peer.
    return peer && peer->OpenMenu(f10 ? 0 : static_cast<char>(key));
}

// Gives a message to the window with the handle, when it still exists.
void Deliver(HWND target, TMessage& message) {
    // The control is looked up at delivery time, so a message for a window destroyed meanwhile is
    // dropped.
    peer::AsMessage([&] {
        if (TWinControl* c = FindControl(target))
            c->Dispatch(message);
    });
}

// Gives a character to the control with the keyboard focus now (else to the
// key's target): the first byte of a double-byte character or of committed
// text may open a grid's cell editor, which takes the rest.
void DeliverChar(HWND target, TMessage& message) {
    // The focus is read again for every byte, because the previous byte may have moved it to a
    // newly opened cell editor.
    const HWND focused = Input::KeyTarget();
    Deliver(focused ? focused : target, message);
}

} // namespace

TQtWidgetset* ActiveQtWidgetset() {
    return ActiveWidgetset();
}

void SetActiveQtWidgetset(TQtWidgetset* Widgetset) {
    ActiveWidgetset() = Widgetset;
}

// Sees every event of the application and hands each to FilterEvent; its return value decides
// whether Qt stops the event there.
class TQtWidgetset::TInputFilter : public QObject {
public:
    explicit TInputFilter(TQtWidgetset& ws) : ws_(ws) {}
    bool eventFilter(QObject* receiver, QEvent* event) override {
        return ws_.FilterEvent(receiver, event);
    }

private:
    TQtWidgetset& ws_;
};

// Without a QCoreApplication no filter is installed and no input reaches the model, though the
// pump timer still starts.
TQtWidgetset::TQtWidgetset() : filter_(std::make_unique<TInputFilter>(*this)) {
    RegisterQtPeers(*this);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(filter_.get());
    pump_.setInterval(15);
    QObject::connect(&pump_, &QTimer::timeout, [this] { Pump(); });
    pump_.start();
}

// The pump is stopped and the filter removed before the peers drop their widgets, so neither runs
// on a widgetset being torn down.
TQtWidgetset::~TQtWidgetset() {
    pump_.stop();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(filter_.get());
    DropAll();
}

// Fonts are cached in a linear list compared by equality; a font not seen yet is appended with its
// metrics. Width is the horizontal advance of the converted text, height the font's line height,
// and the result is always true.
bool TQtWidgetset::MeasureText(const TFontData& Font, std::string_view Text, TSize& Size) const {
    auto it = std::find_if(metrics_.begin(), metrics_.end(),
                           [&](const auto& m) { return m.first == Font; });
    if (it == metrics_.end())
        it = metrics_.insert(metrics_.end(), {Font, QFontMetrics(ToQFont(Font))});
    Size = {it->second.horizontalAdvance(ToQtText(Font, Text)), it->second.height()};
    return true;
}

void TQtWidgetset::Attach(QWidget* Widget, IQtPeer* Peer) {
    // QHash::insert replaces the peer of a widget attached before.
    widgets_.insert(Widget, Peer);
    peers_.push_back(Peer);
}

// Removes every widget mapped to the peer and every copy of the peer in peers_.
void TQtWidgetset::Detach(IQtPeer* Peer) {
    for (auto it = widgets_.begin(); it != widgets_.end();)
        it = it.value() == Peer ? widgets_.erase(it) : std::next(it);
    peers_.erase(std::remove(peers_.begin(), peers_.end(), Peer), peers_.end());
}

IQtPeer* TQtWidgetset::PeerOfWidget(QObject* Object) const {
    if (!Object || !Object->isWidgetType())
        return nullptr;
    // Climbs from the receiver to the nearest ancestor with a peer, but stops at the first window,
    // so a popup never borrows its owner's peer.
    for (auto* w = static_cast<QWidget*>(Object); w; w = w->parentWidget()) {
        if (IQtPeer* p = widgets_.value(w, nullptr))
            return p;
        if (w->isWindow())
            break; // popups and dialogs of a widget are not the widget
    }
    return nullptr;
}

void TQtWidgetset::DropAll() {
    // The list is copied and both tables cleared first, so DropWidget may detach or change them
    // without breaking this loop.
    const std::vector<IQtPeer*> peers = peers_;
    widgets_.clear();
    peers_.clear();
    for (IQtPeer* p : peers)
        p->DropWidget();
}

void TQtWidgetset::Pump() {
    // ProcessMessages can run Qt's event loop and fire this timer again; the flag makes such a
    // nested turn return at once.
    if (pumping_)
        return;
    TApplying pumping(pumping_);
    peer::AsMessage([] { Application->ProcessMessages(); });
    // Indexed loop that re-reads the size, so a peer attached during a refresh is still reached
    // and no iterator is left dangling by a push_back.
    for (std::size_t i = 0; i < peers_.size(); ++i)
        peers_[i]->Refresh();
}

void TQtWidgetset::FocusModelControl() {
    if (IQtPeer* p = QtPeerOf(FindControl(GetFocus())))
        if (QWidget* w = p->FocusWidget(); w && !w->hasFocus()) {
            // With the flag set, the FocusIn this setFocus raises is ignored instead of being fed
            // back to the model.
            TApplying syncing(syncingFocus_);
            w->setFocus(Qt::OtherFocusReason);
        }
}

// ---- Input --------------------------------------------------------------------------

bool TQtWidgetset::FilterEvent(QObject* Receiver, QEvent* Event) {
    // Events re-sent by KeyPressed or InputMethod go straight to the widget.
    if (resending_)
        return false;
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
    case QEvent::FocusIn:
    case QEvent::Close:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
    case QEvent::ToolTip:
        break;
    default:
        return false;
    }
    IQtPeer* peer = PeerOfWidget(Receiver);
    // Events of a widget without a peer, or that its peer takes itself, are left to Qt.
    if (!peer || peer->OwnInput(Receiver))
        return false;

    switch (Event->type()) {
    case QEvent::ShortcutOverride:
        // Every key goes through the model's pipeline; Qt's shortcuts never see it.
        Event->accept();
        return true;
    case QEvent::KeyPress: {
        auto& key = static_cast<QKeyEvent&>(*Event);
        const TModifiersHeld held(ShiftOf(key.modifiers()));
        return KeyPressed(*peer, Receiver, key);
    }
    case QEvent::KeyRelease: {
        auto& key = static_cast<QKeyEvent&>(*Event);
        const TModifiersHeld held(ShiftOf(key.modifiers()));
        return KeyReleased(*peer, key);
    }
    case QEvent::InputMethod:
        return InputMethod(*peer, static_cast<QInputMethodEvent&>(*Event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto& mouse = static_cast<QMouseEvent&>(*Event);
        // Qt passes an event the widget ignored on to its parents: fed once.
        const auto stamp = static_cast<ulong>(mouse.timestamp());
        const int type = static_cast<int>(mouse.type());
        if (stamp != 0 && stamp == lastMouseTime_ && type == lastMouseType_)
            return false;
        lastMouseTime_ = stamp;
        lastMouseType_ = type;
        const TModifiersHeld held(ShiftOf(mouse.modifiers()));
        return peer->MouseEvent(static_cast<QWidget*>(Receiver), mouse);
    }
    case QEvent::ContextMenu:
        return true; // the right button's messages already reached the model
    case QEvent::FocusIn:
        FocusIn(*peer);
        return false;
    case QEvent::ToolTip:
        return ShowHintTip(*peer, *static_cast<QWidget*>(Receiver),
                           static_cast<QHelpEvent&>(*Event));
    default:
        // Close, move, resize, window state and activation events go to the peer only when they
        // hit the peer's own top widget, not an inner one.
        return Receiver == peer->Widget() && peer->WindowEvent(*Event);
    }
}

bool TQtWidgetset::KeyPressed(IQtPeer& Peer, QObject* Receiver, QKeyEvent& Event) {
    const Word key = VirtualKeyOf(Event.key(), Event.modifiers());
    // An unmapped key is swallowed unless the peer's widget edits natively.
    if (key == 0)
        return !Peer.NativeKeys();
    const HWND target = Input::KeyTarget();
    if (!target)
        return true;
    const bool native = Peer.NativeKeys() && FindControl(target) == &Peer.Model();
    const TShiftState shift = ShiftOf(Event.modifiers());
    // The key is marked down before delivery so handlers that query key state see it pressed.
    SetKeyState(key, true);

    TMessage down{shift.Contains(ssAlt) ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 0, 0};
    Deliver(target, down);
    if (down.Result != 0)
        return true; // a shortcut or a dialog key took it
    // A handler that zeroed WParam has eaten the key, and then it cannot open the menu either.
    if (down.WParam != 0 && OpenMenuByKey(target, key, shift))
        return true;
    const int codePage = TypingCodePage(target);
    const AnsiString chars = CharsOf(Event, key, shift, codePage);
    AnsiString passed;
    for (const char c : chars) {
        TMessage ch{WM_CHAR, static_cast<unsigned char>(c), 0, 0};
        DeliverChar(target, ch);
        if (ch.WParam != 0)
            passed += static_cast<char>(ch.WParam);
    }
    // The target is looked up again because a handler may have destroyed its control.
    if (!native || !FindControl(target))
        return true;
    // The widget edits natively with what the handlers left of the key.
    const bool keyKept = down.WParam != 0;
    // Both the key and every byte untouched: Qt handles the original event. Otherwise only the
    // bytes handlers left are re-sent; for example a handler changing 'a' to 'A' yields a new key
    // event with text "A", and an empty result sends nothing.
    if (keyKept && passed == chars)
        return false;
    if (!passed.empty()) {
        QKeyEvent again(QEvent::KeyPress, Event.key(), Event.modifiers(), ToQt(passed, codePage));
        TApplying resending(resending_);
        QCoreApplication::sendEvent(Receiver, &again);
    }
    return true;
}

bool TQtWidgetset::KeyReleased(IQtPeer& Peer, QKeyEvent& Event) {
    const Word key = VirtualKeyOf(Event.key(), Event.modifiers());
    if (key == 0)
        return !Peer.NativeKeys();
    // Qt reports a release for each auto-repeat, but the key must stay down in the model until the
    // real release.
    if (Event.isAutoRepeat())
        return true; // a held key repeats its key down only
    SetKeyState(key, false);
    const HWND target = Input::KeyTarget();
    if (!target)
        return true;
    const bool native = Peer.NativeKeys() && FindControl(target) == &Peer.Model();
    TMessage up{ShiftOf(Event.modifiers()).Contains(ssAlt) ? WM_SYSKEYUP : WM_KEYUP, key, 0, 0};
    Deliver(target, up);
    // Passed to Qt only for a native target whose control still exists and whose handlers kept the
    // key.
    return !(native && up.WParam != 0 && FindControl(target));
}

bool TQtWidgetset::InputMethod(IQtPeer& Peer, QInputMethodEvent& Event) {
    const QString commit = Event.commitString();
    // An empty commit string is still being composed.
    if (commit.isEmpty())
        return !Peer.NativeKeys(); // composing: the widget shows it
    const HWND target = Input::KeyTarget();
    if (!target)
        return true;
    const bool native = Peer.NativeKeys() && FindControl(target) == &Peer.Model();
    // A double-byte character comes as its two bytes, one character message each.
    const int codePage = TypingCodePage(target);
    const AnsiString chars = FromQt(commit, codePage);
    AnsiString passed;
    for (const char c : chars) {
        TMessage ch{WM_CHAR, static_cast<unsigned char>(c), 0, 0};
        DeliverChar(target, ch);
        if (ch.WParam != 0)
            passed += static_cast<char>(ch.WParam);
    }
    if (!native || !FindControl(target))
        return true;
    // When every byte came through unchanged the widget gets the original event; otherwise the
    // remaining bytes are committed again to the peer's focus widget.
    if (passed == chars)
        return false;
    if (!passed.empty()) {
        QInputMethodEvent again;
        again.setCommitString(ToQt(passed, codePage));
        TApplying resending(resending_);
        QCoreApplication::sendEvent(Peer.FocusWidget(), &again);
    }
    return true;
}

void TQtWidgetset::FocusIn(IQtPeer& Peer) {
    // Focus set by FocusModelControl, or during this method's own SetFocus, is not fed back to the
    // model.
    if (syncingFocus_)
        return;
    auto* control = dynamic_cast<TWinControl*>(&Peer.Model());
    // Forms and controls the model already focuses are skipped.
    if (!control || dynamic_cast<TCustomForm*>(control) || control->Focused())
        return;
    {
        TApplying syncing(syncingFocus_);
        peer::AsMessage([&] {
            if (control->CanFocus())
                control->SetFocus();
        });
    }
    // When the model's focus ended on another control, for example because the click target
    // refused it, a zero-delay timer later gives Qt focus to that control, looking up the active
    // widgetset only when the timer fires instead of keeping this.
    if (GetFocus() != 0 && FindControl(GetFocus()) != control)
        QTimer::singleShot(0, [] {
            if (TQtWidgetset* ws = ActiveQtWidgetset())
                ws->FocusModelControl();
        });
}

} // namespace kv::qt

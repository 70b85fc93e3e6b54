#pragma once
// The Qt widgetset's peers: each mirrors one control in one Qt widget.
//
// A peer is made when the control's window comes into being and first replays
// the control's whole state; afterwards the control tells it every change and
// the peer sets the widget at once. What the user does in the widget goes into
// the model (TQtWidgetset's input filter); the widget itself changes only when
// the model tells its peer, so handlers see and decide everything.
//
// A peer for a new control class:
//
//     class TQtThingPeer : public TQtPeer<TWinControlPeer> {
//     public:
//         TQtThingPeer(TControl& c, TQtWidgetset& ws) : TQtPeer(c, ws, new QThing) {}
//         void TextChanged() override {
//             Thing()->setText(ToQt(Model().Text(), ControlCodePage(Model())));
//         }
//     };
//     ws.RegisterPeer(TThing::StaticClass(), Make<TQtThingPeer>(ws));   // QtRegistration.cpp
#include "platform/qt/QtKeys.h"
#include "platform/qt/QtText.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgetset.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kv::qt {

class TQtWidgetset;
class TCanvasMirror;

// What every Qt peer offers, whatever its model class.
class IQtPeer {
public:
    virtual ~IQtPeer();

    virtual TControl& Model() const = 0;
    // The outer widget, placed inside the parent's container.
    virtual QWidget* Widget() const = 0;
    // The widget the children's widgets go into (the client area).
    virtual QWidget* Container() const { return Widget(); }
    // The widget that takes the keyboard focus for the control.
    virtual QWidget* FocusWidget() const { return Widget(); }
    // Places a child's widget in this one (into Container() by default) and
    // shows it where and as the child is.
    virtual void AdoptChild(IQtPeer& Child);
    // A child's bounds or visibility changed.
    virtual void ChildGeometryChanged() {}
    // Mirrors the control's bounds, visibility and state again.
    virtual void Resync() = 0;
    // Catches up with what the model does not announce (menus, drawing outside
    // painting), each pump turn.
    virtual void Refresh() {}
    // What the control last drew on its canvas, for peers that replay it.
    virtual const TCanvasMirror* CanvasMirror() const { return nullptr; }

    // Input. Each returns whether the event was taken (the widget does not see it).
    virtual bool MouseEvent(QWidget* Receiver, QMouseEvent& Event) = 0;
    // Events of the outer widget other than input (forms: close, move, ...).
    virtual bool WindowEvent(QEvent& /*Event*/) { return false; }
    // Whether keys and characters the model left alone go on to the widget,
    // which then edits natively (and tells the model what changed).
    virtual bool NativeKeys() const { return false; }
    // Whether a mouse event goes on to the widget after the model saw it.
    virtual bool NativeMouse(const QMouseEvent& /*Event*/) const { return false; }
    // Whether the receiver is a part of the widget that the model has no
    // control for (a form's menu bar): its input stays its own.
    virtual bool OwnInput(const QObject* /*Receiver*/) const { return false; }

    // The session ends: the widget goes, the peer stays inert.
    virtual void DropWidget() = 0;
};

// The Qt peer of a control (null when it has none or another widgetset's).
IQtPeer* QtPeerOf(const TControl* Control);

// Helpers shared by all peers.
namespace peer {
// The control's font: its published Font, else the parent's, else none.
const TFont* FontOf(const TControl& Control);
// Font and colours of the control on the widget; `role` takes the
// background colour (QPalette::Window for containers, Base for edits).
void ApplyFont(QWidget& Widget, const TControl& Control);
void ApplyColor(QWidget& Widget, const TControl& Control, QPalette::ColorRole Role);
// Hides the widget and deletes it once Qt is done with its events.
void Dispose(QWidget* Widget);
// Runs a step of input like the message loop runs a message: a handler's
// exception goes to the application.
template <class F> void AsMessage(F&& Step) {
    try {
        Step();
    } catch (...) {
        Application->HandleException(Application);
    }
}
// The widgetset's registration of a widget with its peer.
void Attach(TQtWidgetset& Widgetset, QWidget* Widget, IQtPeer* Peer);
void Detach(TQtWidgetset& Widgetset, IQtPeer* Peer);
// Clicking a control that takes the focus focuses it first (like Input::Click);
// false when the focus stayed elsewhere.
bool FocusOnClick(TControl& Control);
} // namespace peer

// Sets a flag for its lifetime (while the peer applies the model to the widget,
// the widget's own signals are not fed back).
class [[nodiscard]] TApplying {
public:
    explicit TApplying(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~TApplying() { flag_ = previous_; }
    TApplying(const TApplying&) = delete;
    TApplying& operator=(const TApplying&) = delete;

private:
    bool& flag_;
    bool previous_;
};

// The peer of a control of model peer class Base, mirrored in `widget`.
template <class Base> class TQtPeer : public Base, public IQtPeer {
public:
    TQtPeer(TControl& control, TQtWidgetset& ws, QWidget* widget)
        : Base(control), ws_(&ws), widget_(widget) {
        widget->setFocusPolicy(Qt::NoFocus);
        widget->setMouseTracking(true);
        widget->hide();
        peer::Attach(ws, widget, this);
    }
    ~TQtPeer() override {
        guard_.reset(); // the widget's signals reach this peer no more
        if (ws_)
            peer::Detach(*ws_, this);
        peer::Dispose(widget_.data());
    }

    TControl& Model() const override { return this->Control(); }
    QWidget* Widget() const override { return widget_.data(); }

    void DropWidget() override {
        delete widget_.data();
        ws_ = nullptr;
    }

    void BoundsChanged() override {
        if (QWidget* w = Widget()) {
            const TControl& c = Model();
            TApplying applying(applying_);
            w->setGeometry(c.Left(), c.Top(), c.Width(), c.Height());
            NotifyParentGeometry();
        }
    }
    void VisibleChanged() override {
        // A widget is shown only inside its parent's: a control on a form
        // without a window of its own (a message dialog) stays off the screen.
        if (QWidget* w = Widget()) {
            w->setVisible(Model().Visible() && w->parentWidget() != nullptr);
            NotifyParentGeometry();
        }
    }
    void EnabledChanged() override {
        if (QWidget* w = Widget())
            w->setEnabled(Model().Enabled());
    }
    void FocusChanged(bool Focused) override {
        QWidget* w = FocusWidget();
        if (Focused && w && !w->hasFocus())
            w->setFocus(Qt::OtherFocusReason);
    }
    // The texts are in the code page of the font (DisplayCodePage.h): a new
    // character set shows them anew.
    void FontChanged() override {
        if (QWidget* w = Widget()) {
            peer::ApplyFont(*w, Model());
            this->TextChanged();
        }
    }
    void ColorChanged() override {
        if (QWidget* w = Widget())
            peer::ApplyColor(*w, Model(), BackgroundRole());
    }
    void ParentChanged() override {
        if (IQtPeer* parent = QtPeerOf(Model().Parent()))
            parent->AdoptChild(*this);
    }
    void Invalidate() override {
        if (QWidget* w = Widget())
            w->update();
    }
    void Resync() override {
        BoundsChanged();
        EnabledChanged();
        VisibleChanged();
    }

    bool MouseEvent(QWidget* Receiver, QMouseEvent& Event) override {
        if (Receiver != Widget() && Receiver->inherits("QScrollBar"))
            return false; // scrolling is the widget's own
        QWidget* client = Container();
        if (!client || (Receiver != client && !client->isAncestorOf(Receiver)))
            client = Widget();
        if (!client || (Receiver != client && !client->isAncestorOf(Receiver)))
            return false;
        const QPoint p = Receiver->mapTo(client, Event.position().toPoint());
        const bool take = !NativeMouse(Event);
        FeedMouse(Event, p.x(), p.y());
        return take; // `this` may be gone by now: nothing of it is touched after the feed
    }

protected:
    // The palette role that shows the control's Color.
    virtual QPalette::ColorRole BackgroundRole() const { return QPalette::Window; }
    // Whether the peer is setting the widget from the model now.
    bool Applying() const { return applying_; }
    bool& ApplyingFlag() { return applying_; }
    TQtWidgetset* Widgetset() const { return ws_; }
    // The context of every connection from a widget's signal to this peer:
    // they end before the peer does.
    QObject* Guard() const { return guard_.get(); }

    // Feeds a mouse event into the control as its messages.
    void FeedMouse(QMouseEvent& Event, int X, int Y) {
        TControl& control = Model();
        const TShiftState shift = ShiftOf(Event.modifiers(), Event.buttons());
        TMouseButton button = mbLeft;
        const bool known = MouseButtonOf(Event.button(), button);
        peer::AsMessage([&] {
            switch (Event.type()) {
            case QEvent::MouseButtonPress:
                if (known && (button != mbLeft || peer::FocusOnClick(control)))
                    this->FeedMouseDown(button, shift, X, Y);
                break;
            case QEvent::MouseButtonRelease:
                if (known)
                    this->FeedMouseUp(button, shift, X, Y);
                break;
            case QEvent::MouseButtonDblClick:
                if (known && button == mbLeft)
                    control.Perform(WM_LBUTTONDBLCLK, MK_LBUTTON | ShiftKeys(shift),
                                    MakeLParam(X, Y));
                else if (known)
                    this->FeedMouseDown(button, shift, X, Y);
                break;
            case QEvent::MouseMove:
                this->FeedMouseMove(shift, X, Y);
                break;
            default:
                break;
            }
        });
    }

private:
    static WPARAM ShiftKeys(TShiftState shift) {
        return (shift.Contains(ssShift) ? MK_SHIFT : 0) | (shift.Contains(ssCtrl) ? MK_CONTROL : 0);
    }
    void NotifyParentGeometry() {
        if (IQtPeer* parent = QtPeerOf(Model().Parent()))
            parent->ChildGeometryChanged();
    }

    TQtWidgetset* ws_;
    QPointer<QWidget> widget_;
    std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
    bool applying_ = false;
};

// A factory for RegisterPeer that makes peers of class P.
template <class P> TPeerFactory Make(TQtWidgetset& ws) {
    return
        [&ws](TControl& c) -> std::unique_ptr<TControlPeer> { return std::make_unique<P>(c, ws); };
}

} // namespace kv::qt

/*
 * Shows the short part of a control's hint as a Qt tooltip. ShowHintTip maps the help event's
 * position into the peer's client widget. HintControlAt then picks the painted child there, or
 * else the control itself, and climbs to the first one that shows hints. ShownHint takes the text
 * of that control or of its nearest parent with a hint.
 */
#include "platform/qt/QtHints.h"

#include "platform/qt/QtPeer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DisplayCodePage.h"

#include <QHelpEvent>
#include <QToolTip>

namespace kv::qt {

namespace {

// The painted child (one without a window of its own) at Point, the topmost
// first; null when none is there.
TControl* PaintedChildAt(const TWinControl& Parent, TPoint Point) {
    // Walks from the last child to the first, so the last one in the list is taken as the topmost
    // where children overlap.
    for (int i = Parent.ControlCount() - 1; i >= 0; --i) {
        TControl* child = Parent.Controls(i);
        if (child && child->Visible() && !dynamic_cast<TWinControl*>(child) &&
            child->BoundsRect().Contains(Point))
            return child;
    }
    return nullptr;
}

} // namespace

TControl* HintControlAt(TControl& Control, TPoint Point) {
    TControl* at = &Control;
    if (auto* parent = dynamic_cast<TWinControl*>(&Control))
        if (TControl* child = PaintedChildAt(*parent, Point))
            at = child;
    while (at && !at->ShowHint())
        at = at->Parent();
    return at;
}

AnsiString ShownHint(const TControl& Control) {
    for (const TControl* c = &Control; c; c = c->Parent()) {
        if (c->Hint().empty())
            continue;
        const AnsiString hint = c->Hint();
        // With no '|' the find gives npos and substr keeps the whole hint: "Open|Opens a file" and
        // "Open" both give "Open".
        const AnsiString shortPart = hint.substr(0, hint.find('|'));
        // The first nonempty hint ends the search even when its short part is blank, so a " |long
        // text" hint hides any parent's hint.
        return Trim(shortPart).empty() ? AnsiString() : shortPart;
    }
    return {};
}

bool ShowHintTip(IQtPeer& Peer, QWidget& Receiver, QHelpEvent& Event) {
    QWidget* client = Peer.Container();
    // The position is mapped into the container only when the receiver lies inside it; otherwise
    // the peer's own widget is the frame of reference.
    if (!client || (client != &Receiver && !client->isAncestorOf(&Receiver)))
        client = Peer.Widget();
    TControl* control = nullptr;
    if (client && Application->ShowHint()) {
        const QPoint p = Receiver.mapTo(client, Event.pos());
        control = HintControlAt(Peer.Model(), {p.x(), p.y()});
    }
    const AnsiString hint = control ? ShownHint(*control) : AnsiString();
    if (hint.empty()) {
        QToolTip::hideText();
        Event.ignore();
        return true;
    }
    // The tip stays while the pointer is over the control that gave it.
    QRect area = Receiver.rect();
    // A direct child's bounds are in the model control's client coordinates, so only then can the
    // area shrink to the child; any other case keeps the whole receiver.
    if (control != &Peer.Model() && control->Parent() == &Peer.Model()) {
        const TRect r = control->BoundsRect();
        area = QRect(Receiver.mapFrom(client, QPoint(r.Left, r.Top)), QSize(r.Width(), r.Height()));
    }
    QToolTip::showText(Event.globalPos(), ToQt(hint, HintCodePage()), &Receiver, area);
    return true;
}

} // namespace kv::qt

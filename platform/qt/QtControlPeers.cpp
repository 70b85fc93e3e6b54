#include "platform/qt/QtControlPeers.h"

#include <QScrollArea>

#include <algorithm>

namespace kv::qt {

TQtScrollBoxPeer::TQtScrollBoxPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QScrollArea) {
    content_ = new QWidget;
    content_->setMouseTracking(true);
    Area()->setWidget(content_);
    Area()->setWidgetResizable(false);
    const auto* box = dynamic_cast<const TScrollBox*>(&Control);
    Area()->setFrameShape(box && box->BorderStyle() == bsNone ? QFrame::NoFrame
                                                              : QFrame::StyledPanel);
}

QScrollArea* TQtScrollBoxPeer::Area() const {
    return static_cast<QScrollArea*>(Widget());
}

void TQtScrollBoxPeer::BoundsChanged() {
    TQtPeer::BoundsChanged();
    ChildGeometryChanged();
}

void TQtScrollBoxPeer::ChildGeometryChanged() {
    QScrollArea* area = Area();
    if (!area || !content_)
        return;
    const auto& box = static_cast<const TWinControl&>(Model());
    int right = 0, bottom = 0;
    for (int i = 0; i < box.ControlCount(); ++i) {
        const TControl* c = box.Controls(i);
        if (!c->Visible())
            continue;
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    const QSize viewport = area->viewport()->size();
    content_->resize(std::max(right, viewport.width()), std::max(bottom, viewport.height()));
}

} // namespace kv::qt

/*
 * Puts scroll boxes and grids on screen with Qt. A scroll box is a QScrollArea whose content
 * widget is sized to cover the visible children and at least the viewport. A grid is a painted
 * peer plus a horizontal QScrollBar that follows the grid's LeftCol. When the bar's value is set
 * from the model, the change is marked as applying and is not sent back. A change the user makes
 * reaches the grid as SetLeftCol through peer::AsMessage.
 */
#include "platform/qt/QtControlPeers.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace kv::qt {

TQtScrollBoxPeer::TQtScrollBoxPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QScrollArea) {
    content_ = new QWidget;
    content_->setMouseTracking(true);
    Area()->setWidget(content_);
    // The area does not size the content to its viewport; ChildGeometryChanged does that.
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
    // A new size of the box changes the viewport, and the content is sized against the viewport.
    ChildGeometryChanged();
}

// Children ending at x 300 and y 150 in a 200 by 200 viewport give content of 300 by 200, so only
// horizontal scrolling appears. Hidden children are left out.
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

// ---- Grids ------------------------------------------------------------------------

TQtGridPeer::TQtGridPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPaintedPeer(Control, Widgetset) {
    // The bar is a child of the painted widget and lies over the grid's bottom strip, so it is
    // placed in grid coordinates.
    bar_ = new QScrollBar(Qt::Horizontal, Widget());
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->setSingleStep(1);
    bar_->hide();
    QObject::connect(bar_.data(), &QScrollBar::valueChanged, Guard(),
                     [this](int value) { UserScrolled(value); });
}

void TQtGridPeer::Replay() {
    TQtPaintedPeer::Replay();
    ApplyScrollBar();
}

void TQtGridPeer::BoundsChanged() {
    TQtPaintedPeer::BoundsChanged();
    ApplyScrollBar();
}

void TQtGridPeer::Refresh() {
    TQtPaintedPeer::Refresh();
    ApplyScrollBar();
}

void TQtGridPeer::ApplyScrollBar() {
    QWidget* w = Widget();
    if (!w || !bar_)
        return;
    const TCustomGrid& grid = Grid();
    const bool shown = grid.HorzScrollBarVisible();
    // setValue emits valueChanged. With the applying flag set, UserScrolled ignores that signal
    // instead of sending the value back to the grid.
    TApplying applying(ApplyingFlag());
    if (shown) {
        const int height = TCustomGrid::HorzScrollBarHeight;
        const QRect place(0, grid.Height() - height, grid.Width(), height);
        // Geometry and visibility are set only when they differ.
        if (bar_->geometry() != place)
            bar_->setGeometry(place);
        // The bar runs from the first scrollable column to the grid's MaxLeftCol, and one page is
        // the number of columns visible.
        bar_->setRange(grid.FixedCols(), grid.MaxLeftCol());
        bar_->setPageStep(grid.VisibleColCount());
        bar_->setValue(grid.LeftCol());
    }
    if (bar_->isVisibleTo(w) != shown)
        bar_->setVisible(shown);
}

void TQtGridPeer::UserScrolled(int LeftCol) {
    if (Applying())
        return;
    TCustomGrid* grid = &Grid();
    peer::AsMessage([grid, LeftCol] { grid->SetLeftCol(LeftCol); });
}

} // namespace kv::qt

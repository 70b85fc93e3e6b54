#pragma once
// Peers of the plain control classes: windowless and windowed controls that
// paint themselves (their canvas recording replayed), and scroll boxes.
#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtPeer.h"
#include "platform/vcl/Grids.h"

class QScrollArea;
class QScrollBar;

namespace kv::qt {

// A control drawn by replaying what it paints on its canvas.
template <class Base> class TQtPaintedPeer : public TQtPeer<Base> {
public:
    TQtPaintedPeer(TControl& Control, TQtWidgetset& Widgetset)
        : TQtPeer<Base>(Control, Widgetset, new TQtPaintWidget), mirror_(Control) {
        static_cast<TQtPaintWidget*>(this->Widget())->SetPainter([this](QPainter& p) {
            mirror_.Paint(p);
        });
    }
    void Invalidate() override {
        mirror_.Invalidated();
        TQtPeer<Base>::Invalidate();
    }
    // A new size shows the control drawn at that size.
    void BoundsChanged() override {
        QWidget* w = this->Widget();
        const TControl& c = this->Model();
        const bool resized = w && w->size() != QSize(c.Width(), c.Height());
        TQtPeer<Base>::BoundsChanged();
        if (resized) {
            mirror_.Resized();
            w->update();
        }
    }
    // Drawing outside painting shows too.
    void Refresh() override {
        if (QWidget* w = this->Widget(); w && mirror_.Drawn())
            w->update();
    }
    const TCanvasMirror* CanvasMirror() const override { return &mirror_; }

private:
    TCanvasMirror mirror_;
};

using TQtGraphicPeer = TQtPaintedPeer<TControlPeer>;
using TQtWinControlPeer = TQtPaintedPeer<TWinControlPeer>;

// A grid: its drawing, and a horizontal scroll bar at its bottom while its
// columns are wider than it is (the bar moves LeftCol).
class TQtGridPeer : public TQtPaintedPeer<TCustomGridPeer> {
public:
    TQtGridPeer(TControl& Control, TQtWidgetset& Widgetset);
    void Replay() override;
    void BoundsChanged() override;
    void LayoutChanged() override { ApplyScrollBar(); }
    void TopLeftChanged() override { ApplyScrollBar(); }
    // Column widths may change without a layout notification (data grids).
    void Refresh() override;

private:
    TCustomGrid& Grid() const { return static_cast<TCustomGrid&>(Model()); }
    void ApplyScrollBar();
    void UserScrolled(int LeftCol);
    QPointer<QScrollBar> bar_;
};

// A scroll box: the children in a content widget that scrolls when they
// reach past the box.
class TQtScrollBoxPeer : public TQtPeer<TWinControlPeer> {
public:
    TQtScrollBoxPeer(TControl& Control, TQtWidgetset& Widgetset);
    QWidget* Container() const override { return content_.data(); }
    void BoundsChanged() override;
    void ChildGeometryChanged() override;
    void ChildrenChanged() override { ChildGeometryChanged(); }

private:
    QScrollArea* Area() const;
    QPointer<QWidget> content_;
};

} // namespace kv::qt

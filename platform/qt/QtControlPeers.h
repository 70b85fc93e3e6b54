#pragma once
// Peers of the plain control classes: windowless and windowed controls that
// paint themselves (their canvas recording replayed), and scroll boxes.
#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtPeer.h"

class QScrollArea;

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

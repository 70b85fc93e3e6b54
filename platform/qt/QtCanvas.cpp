/*
 * Draws again, with QPainter, what the model recorded on a control's canvas, and keeps the last
 * frame each control drew. ReplayCanvas walks the operations in order and turns pens, brushes,
 * rectangles and text flags into their Qt forms; it hands pixel copies to ReplayImageOp.
 * TCanvasMirror records the control's canvas from its construction on. Harvest moves the recorded
 * operations into frame_, and Paint runs the model's WM_PAINT when a repaint is due before it
 * replays frame_. TQtPaintWidget passes its paint events to a callback, which for painted peers is
 * the mirror's Paint.
 */
#include "platform/qt/QtCanvas.h"

#include "platform/qt/QtBlit.h"
#include "platform/qt/QtText.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <QFontMetrics>
#include <QPainter>

namespace kv::qt {

namespace {

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

QPoint ToQPoint(const TPoint& p) {
    return QPoint(p.X, p.Y);
}

// psClear gives no pen at all, so shapes drawn with it have no outline. Styles the switch does not
// list, including solid, draw a solid line.
QPen PenOf(const TPenData& pen) {
    if (pen.Style == psClear)
        return QPen(Qt::NoPen);
    Qt::PenStyle style = Qt::SolidLine;
    switch (pen.Style) {
    case psDash:
        style = Qt::DashLine;
        break;
    case psDot:
        style = Qt::DotLine;
        break;
    case psDashDot:
        style = Qt::DashDotLine;
        break;
    case psDashDotDot:
        style = Qt::DashDotDotLine;
        break;
    default:
        break;
    }
    return QPen(ToQColor(pen.Color), pen.Width, style);
}

// bsClear gives no fill. Styles the switch does not list fill solid.
QBrush BrushOf(const TBrushData& brush) {
    if (brush.Style == bsClear)
        return QBrush(Qt::NoBrush);
    Qt::BrushStyle style = Qt::SolidPattern;
    switch (brush.Style) {
    case bsHorizontal:
        style = Qt::HorPattern;
        break;
    case bsVertical:
        style = Qt::VerPattern;
        break;
    case bsFDiagonal:
        style = Qt::FDiagPattern;
        break;
    case bsBDiagonal:
        style = Qt::BDiagPattern;
        break;
    case bsCross:
        style = Qt::CrossPattern;
        break;
    case bsDiagCross:
        style = Qt::DiagCrossPattern;
        break;
    default:
        break;
    }
    return QBrush(ToQColor(brush.Color), style);
}

// The inside of a rectangle an outline of `width` is drawn in.
QRect OutlineRect(const TRect& r, int width) {
    // A stroked QRect covers its size plus the pen width, so the rect shrinks by one pixel and by
    // half the pen on each side. For example, a 10 by 10 TRect at 0,0 with a 1-pixel pen gives
    // QRect(0,0,9,9), which lands on pixels 0 to 9. With a 3-pixel pen, inset 1 gives
    // QRect(1,1,7,7).
    const int inset = width / 2;
    return QRect(r.Left + inset, r.Top + inset, r.Width() - 1 - 2 * inset,
                 r.Height() - 1 - 2 * inset);
}

// DT_CENTER wins over DT_RIGHT. Vertical centring and bottom alignment apply only together with
// DT_SINGLELINE, so DT_CENTER|DT_VCENTER alone gives AlignHCenter|AlignTop. Mnemonics are shown
// unless DT_NOPREFIX is set.
int TextFlags(unsigned flags) {
    int qt = 0;
    if (flags & DT_CENTER)
        qt |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        qt |= Qt::AlignRight;
    else
        qt |= Qt::AlignLeft;
    if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER))
        qt |= Qt::AlignVCenter;
    else if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM))
        qt |= Qt::AlignBottom;
    else
        qt |= Qt::AlignTop;
    if (flags & DT_WORDBREAK)
        qt |= Qt::TextWordWrap;
    if (flags & DT_SINGLELINE)
        qt |= Qt::TextSingleLine;
    if (!(flags & DT_NOPREFIX))
        qt |= Qt::TextShowMnemonic;
    if (flags & DT_NOCLIP)
        qt |= Qt::TextDontClip;
    return qt;
}

// Text at an origin, on the brush unless it is clear.
void DrawTextAt(QPainter& p, const TCanvasOp& op, QPoint origin) {
    const QString text = ToQtText(op.Font, op.Text);
    p.setFont(ToQFont(op.Font));
    const QFontMetrics metrics(p.font());
    // The box is as wide as the text's advance and as tall as the font's line, so the background
    // fill covers just the text. TextDontClip keeps glyphs that reach past that box.
    const QRect box(origin, QSize(metrics.horizontalAdvance(text), metrics.height()));
    if (op.Brush.Style != bsClear)
        p.fillRect(box, ToQColor(op.Brush.Color));
    p.setPen(ToQColor(op.Font.Color));
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// Each kind sets only the pen and brush it uses, so painter state left by an earlier operation
// carries over to kinds that do not set it. For example, Line never touches the brush.
void ReplayOp(QPainter& p, const TCanvasOp& op) {
    switch (op.Kind) {
    case TCanvasOpKind::FillRect:
        if (op.Brush.Style != bsClear)
            p.fillRect(ToQRect(op.Rect), BrushOf(op.Brush));
        break;
    case TCanvasOpKind::FrameRect:
        // FrameRect outlines in the brush's colour with a one-pixel pen and leaves the inside
        // unfilled.
        p.setPen(QPen(ToQColor(op.Brush.Color), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(OutlineRect(op.Rect, 1));
        break;
    case TCanvasOpKind::Rectangle:
        p.setPen(PenOf(op.Pen));
        p.setBrush(BrushOf(op.Brush));
        p.drawRect(OutlineRect(op.Rect, op.Pen.Width));
        break;
    case TCanvasOpKind::Ellipse:
        p.setPen(PenOf(op.Pen));
        p.setBrush(BrushOf(op.Brush));
        p.drawEllipse(OutlineRect(op.Rect, op.Pen.Width));
        break;
    case TCanvasOpKind::Line:
        // A Line operation with fewer than two points draws nothing.
        if (op.Points.size() >= 2) {
            p.setPen(PenOf(op.Pen));
            p.drawLine(ToQPoint(op.Points[0]), ToQPoint(op.Points[1]));
        }
        break;
    case TCanvasOpKind::Polyline: {
        QPolygon polygon;
        for (const TPoint& pt : op.Points)
            polygon << ToQPoint(pt);
        p.setPen(PenOf(op.Pen));
        p.drawPolyline(polygon);
        break;
    }
    case TCanvasOpKind::TextOut:
        if (!op.Points.empty())
            DrawTextAt(p, op, ToQPoint(op.Points[0]));
        break;
    case TCanvasOpKind::TextRect:
        // save and restore keep the clip to this rectangle, so later operations are not clipped by
        // it.
        p.save();
        p.setClipRect(ToQRect(op.Rect));
        if (op.Brush.Style != bsClear)
            p.fillRect(ToQRect(op.Rect), ToQColor(op.Brush.Color));
        if (!op.Points.empty()) {
            // The text is drawn from a copy with a clear brush, so DrawTextAt does not fill its
            // own box over the rectangle filled above.
            TCanvasOp clear = op;
            clear.Brush.Style = bsClear;
            DrawTextAt(p, clear, ToQPoint(op.Points[0]));
        }
        p.restore();
        break;
    case TCanvasOpKind::DrawText:
        p.setFont(ToQFont(op.Font));
        p.setPen(ToQColor(op.Font.Color));
        p.drawText(ToQRect(op.Rect), TextFlags(op.Flags), ToQtText(op.Font, op.Text));
        break;
    case TCanvasOpKind::FocusRect:
        // The focus rectangle is a plain black dotted outline, one pixel wide and inside the rect.
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(OutlineRect(op.Rect, 1));
        break;
    case TCanvasOpKind::SetPixel:
        if (!op.Points.empty()) {
            p.setPen(ToQColor(op.Color));
            p.drawPoint(ToQPoint(op.Points[0]));
        }
        break;
    case TCanvasOpKind::Draw:
    case TCanvasOpKind::StretchDraw:
    case TCanvasOpKind::CopyRect:
    case TCanvasOpKind::BrushCopy:
    case TCanvasOpKind::BitBlt:
        ReplayImageOp(p, op);
        break;
    }
}

} // namespace

// Operations are replayed in recorded order, so later ones paint over earlier ones.
void ReplayCanvas(QPainter& Painter, const std::vector<TCanvasOp>& Ops) {
    for (const TCanvasOp& op : Ops)
        ReplayOp(Painter, op);
}

// The classes are tried in turn and the first that matches supplies the canvas. A control of none
// of them has no canvas.
TCanvas* CanvasOf(TControl& Control) {
    if (auto* c = dynamic_cast<TCustomControl*>(&Control))
        return c->Canvas();
    if (auto* c = dynamic_cast<TGraphicControl*>(&Control))
        return c->Canvas();
    if (auto* c = dynamic_cast<TCustomForm*>(&Control))
        return c->Canvas();
    if (auto* c = dynamic_cast<TCustomListBox*>(&Control))
        return c->Canvas();
    if (auto* c = dynamic_cast<TCustomComboBox*>(&Control))
        return c->Canvas();
    return nullptr;
}

// The recorder exists only when the control has a canvas. Without it, Harvest, Paint and Drawn do
// nothing.
TCanvasMirror::TCanvasMirror(TControl& Control) : control_(Control), canvas_(CanvasOf(Control)) {
    if (canvas_)
        recorder_.emplace(*canvas_);
}

TCanvasMirror::~TCanvasMirror() = default;

// If paints_ is 3 and the control's PaintCount is now 4, a paint happened, so the recording
// replaces frame_. If the counts are equal, the recording is appended. Because paints_ starts at
// -1, the first harvest always replaces. Clearing the recorder afterwards makes each operation
// land in frame_ once.
void TCanvasMirror::Harvest() {
    if (!recorder_ || recorder_->Ops().empty())
        return;
    // Without a paint since the last frame the control drew over part of it.
    const std::vector<TCanvasOp>& ops = recorder_->Ops();
    if (control_.PaintCount() != paints_)
        frame_ = ops;
    else
        frame_.insert(frame_.end(), ops.begin(), ops.end());
    paints_ = control_.PaintCount();
    recorder_->Clear();
}

void TCanvasMirror::Invalidated() {
    Harvest();
}

void TCanvasMirror::Paint(QPainter& Painter) {
    if (!recorder_)
        return;
    // The first paint of the window shows the control even when the model has
    // nothing pending (it may have painted before the window existed).
    if (control_.PaintPending() || resized_ || (!shown_ && recorder_->Ops().empty())) {
        resized_ = false;
        // A whole paint replaces whatever the control drew before it.
        recorder_->Clear();
        TControl* control = &control_;
        // An exception from the model's paint goes to Application->HandleException, so the paint
        // event still finishes and replays the frame.
        try {
            control->Perform(WM_PAINT);
        } catch (...) {
            Application->HandleException(control);
        }
    }
    // What the paint just recorded is moved into frame_ before it is replayed.
    Harvest();
    shown_ = true;
    ReplayCanvas(Painter, frame_);
}

void TQtPaintWidget::paintEvent(QPaintEvent*) {
    // Without a callback, nothing is drawn. The QPainter on the widget exists only for the
    // duration of this event.
    if (!painter_)
        return;
    QPainter painter(this);
    painter_(painter);
}

} // namespace kv::qt

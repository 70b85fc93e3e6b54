/*
 * Captures a control's Qt widget as an image and sets it beside the canvas operations that the
 * control's peer mirrored, so the two can be checked against each other. PixelDifferences replays
 * the operations, in recording order, into a TExpected grid. Each pixel of that grid holds an
 * exact colour, kNothing or kLoose, and the function reports the picture pixels that differ from
 * the exact ones. TextsNotShown looks inside each text operation's ink box for at least one pixel
 * that stands out from the box's ground towards the font colour. Colours are kept as non-negative
 * 0xBBGGRR values in 64-bit integers, so the two negative markers never collide with them.
 */
#include "controls/tests/gui/ShownFrame.h"

#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtText.h"
#include "testing/qt/QtFixtures.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace vorxgui {

using namespace kv;

namespace {

// Both markers are negative, so neither can equal a colour, which is always a non-negative 24-bit
// value.
constexpr std::int64_t kNothing = -1; // nothing drawn there
constexpr std::int64_t kLoose = -2;   // drawn, but not fixed by the recording

// What the recording fixes, pixel by pixel, painted over in order.
class TExpected {
public:
    TExpected(int width, int height)
        : width_(width), height_(height), pixels_(std::size_t(width) * height, kNothing) {}

    // Points outside the picture are dropped, so operations that reach past the widget need no
    // clipping. At does no bounds check, and its callers stay within Width and Height.
    void Set(int x, int y, std::int64_t value) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            pixels_[std::size_t(y) * width_ + x] = value;
    }
    void Fill(const TRect& r, std::int64_t value) {
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                Set(x, y, value);
    }
    // Right and Bottom are exclusive, so the outline's last column is Right-1 and its last row is
    // Bottom-1.
    void Outline(const TRect& r, std::int64_t value) {
        for (int x = r.Left; x < r.Right; ++x)
            Set(x, r.Top, value), Set(x, r.Bottom - 1, value);
        for (int y = r.Top; y < r.Bottom; ++y)
            Set(r.Left, y, value), Set(r.Right - 1, y, value);
    }
    std::int64_t At(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_, height_;
    std::vector<std::int64_t> pixels_;
};

std::int64_t Rgb(TColor color) {
    // ColorToRGB turns system colours into their RGB values, and the mask drops the top byte.
    return ColorToRGB(color) & 0xFFFFFF;
}

bool PlainPen(const TPenData& pen) {
    // Only a one-pixel, solid, copy-mode pen is predicted pixel by pixel; other pens make their
    // pixels loose.
    return pen.Width == 1 && pen.Style == psSolid && pen.Mode == pmCopy;
}

// Where a text's ink may lie: its box at the origin, in the font as the
// widgetset shows it, one pixel wider all round.
TRect InkBox(const TCanvasOp& op) {
    // DrawText carries its own rectangle. For the other text operations the box starts one pixel
    // up and left of the first point and spans the text's advance and the font's height, plus two.
    // For example, text at (10, 20) that is 30 wide and 16 high gives (9, 19)-(41, 37). TextRect
    // then clips this box to its rectangle.
    if (op.Kind == TCanvasOpKind::DrawText || op.Points.empty())
        return op.Rect;
    const QFontMetrics metrics(qt::ToQFont(op.Font));
    const int width = metrics.horizontalAdvance(qt::ToQtText(op.Font, op.Text));
    TRect box = Bounds(op.Points[0].X - 1, op.Points[0].Y - 1, width + 2, metrics.height() + 2);
    if (op.Kind == TCanvasOpKind::TextRect)
        IntersectRect(box, TRect(box), op.Rect);
    return box;
}

// Draw copies the image (leaving out a transparent colour); BrushCopy puts
// the brush where the image has the colour it replaces.
void AddImage(TExpected& e, const TCanvasOp& op) {
    // An image is predicted only for BrushCopy, for a transparent Draw (no flags and a colour set)
    // or for a plain source copy, and only when it is not stretched; anything else makes its whole
    // rectangle loose.
    const bool brushCopy = op.Kind == TCanvasOpKind::BrushCopy;
    const bool transparent = !brushCopy && op.Flags == 0 && op.Color != clNone;
    const bool exact = brushCopy || transparent || op.Flags == cmSrcCopy;
    if (!op.Image || !exact || op.Rect.Width() != op.SourceRect.Width() ||
        op.Rect.Height() != op.SourceRect.Height()) {
        e.Fill(op.Rect, kLoose);
        return;
    }
    for (int y = 0; y < op.Rect.Height(); ++y)
        for (int x = 0; x < op.Rect.Width(); ++x) {
            std::int64_t shown =
                static_cast<int>(op.Image->Pixel(op.SourceRect.Left + x, op.SourceRect.Top + y));
            // Negative pixel values fix nothing and leave in place what earlier operations set.
            if (shown < 0)
                continue;
            // A pixel in the transparent colour is skipped on a Draw and on a clear-brush
            // BrushCopy. Otherwise it takes a solid brush's colour, or becomes loose under any
            // other brush.
            if (op.Color != clNone && shown == Rgb(op.Color)) {
                if (!brushCopy || op.Brush.Style == bsClear)
                    continue;
                shown = op.Brush.Style == bsSolid ? Rgb(op.Brush.Color) : kLoose;
            }
            e.Set(op.Rect.Left + x, op.Rect.Top + y, shown);
        }
}

void AddLine(TExpected& e, const TCanvasOp& op) {
    const TPoint a = op.Points[0], b = op.Points[1];
    // Sloped lines and lines drawn with other pens are not traced; instead their bounding box,
    // both ends included, is made loose.
    if (!PlainPen(op.Pen) || (a.X != b.X && a.Y != b.Y)) {
        e.Fill(Rect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1,
                    std::max(a.Y, b.Y) + 1),
               kLoose);
        return;
    }
    // The end point is left out; the widgetset may draw it.
    const int dx = (b.X > a.X) - (b.X < a.X), dy = (b.Y > a.Y) - (b.Y < a.Y);
    for (TPoint p = a; p.X != b.X || p.Y != b.Y; p.X += dx, p.Y += dy)
        e.Set(p.X, p.Y, Rgb(op.Pen.Color));
    e.Set(b.X, b.Y, kLoose);
}

void Add(TExpected& e, const TCanvasOp& op) {
    // Operations are added in recording order, so a later operation overwrites what an earlier one
    // fixed, just as paint does.
    switch (op.Kind) {
    case TCanvasOpKind::FillRect:
        // A clear brush marks the area as nothing drawn, and any other brush that is not solid
        // leaves it loose.
        e.Fill(op.Rect, op.Brush.Style == bsSolid   ? Rgb(op.Brush.Color)
                        : op.Brush.Style == bsClear ? kNothing
                                                    : kLoose);
        break;
    case TCanvasOpKind::FrameRect:
        e.Outline(op.Rect, Rgb(op.Brush.Color));
        break;
    case TCanvasOpKind::Rectangle:
        if (op.Brush.Style == bsSolid)
            e.Fill(op.Rect, Rgb(op.Brush.Color));
        e.Outline(op.Rect, PlainPen(op.Pen) ? Rgb(op.Pen.Color) : kLoose);
        break;
    case TCanvasOpKind::Line:
        if (op.Points.size() >= 2)
            AddLine(e, op);
        break;
    case TCanvasOpKind::SetPixel:
        if (!op.Points.empty())
            e.Set(op.Points[0].X, op.Points[0].Y, Rgb(op.Color));
        break;
    case TCanvasOpKind::TextRect:
        // The text's ground is fixed from the brush first, and then its ink box is made loose over
        // it.
        if (op.Brush.Style != bsClear)
            e.Fill(op.Rect, Rgb(op.Brush.Color));
        e.Fill(InkBox(op), kLoose);
        break;
    case TCanvasOpKind::TextOut:
    case TCanvasOpKind::DrawText:
        e.Fill(InkBox(op), kLoose);
        break;
    case TCanvasOpKind::Draw:
    case TCanvasOpKind::BrushCopy:
        AddImage(e, op);
        break;
    default: // shapes of the pen, focus rectangles, other copies
        // Point-based operations loosen a 3 by 3 square around each point; the others loosen their
        // rectangle grown by one pixel on each side.
        if (!op.Points.empty() && op.Rect.IsEmpty()) {
            for (const TPoint& p : op.Points)
                e.Fill(Bounds(p.X - 1, p.Y - 1, 3, 3), kLoose);
        } else {
            e.Fill(InflateRect(op.Rect, 1, 1), kLoose);
        }
        break;
    }
}

int Distance(QRgb a, std::int64_t color) {
    // Sums the per-channel differences, reading color in 0xBBGGRR order; 0 means identical
    // colours, and black against white gives 765.
    return std::abs(qRed(a) - int(color & 0xFF)) + std::abs(qGreen(a) - int((color >> 8) & 0xFF)) +
           std::abs(qBlue(a) - int((color >> 16) & 0xFF));
}

std::int64_t Rgb(QRgb pixel) {
    // Reorders Qt's 0xRRGGBB into the 0xBBGGRR order that the expected colours use.
    return qRed(pixel) | (qGreen(pixel) << 8) | (qBlue(pixel) << 16);
}

QRgb MostCommon(const QImage& picture, const TRect& box) {
    // Alpha is masked off before counting. On a tie the smaller value wins, because the map is
    // ordered and only a strictly larger count replaces the best. An empty box gives 0.
    std::map<QRgb, int> counts;
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
            ++counts[picture.pixel(x, y) & 0xFFFFFF];
    QRgb best = 0;
    int most = -1;
    for (const auto& [pixel, n] : counts)
        if (n > most)
            best = pixel, most = n;
    return best;
}

} // namespace

TShownFrame ShownFrame(TControl& Control) {
    // Settling first lets pending paints reach both the widget and the mirror. A control with no
    // widget yields an empty frame, which ExpectAsRecorded rejects.
    kvqt::Settle();
    TShownFrame shown;
    QWidget* widget = kvqt::WidgetOf(&Control);
    if (!widget)
        return shown;
    // The widget alone (child controls cover parts of it with windows of their
    // own); of a scrolling widget, the viewport the control's client area is.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        widget = area->viewport();
    shown.Picture = QImage(widget->size(), QImage::Format_RGB32);
    // Magenta stays wherever render painted nothing, and with only DrawWindowBackground set, child
    // widgets are not rendered.
    shown.Picture.fill(Qt::magenta);
    widget->render(&shown.Picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    if (const qt::TCanvasMirror* mirror = qt::QtPeerOf(&Control)->CanvasMirror())
        shown.Ops = mirror->Frame();
    else
        ADD_FAILURE() << "the control is not replayed from its canvas";
    return shown;
}

std::string PixelDifferences(const TShownFrame& Frame) {
    // The expected grid is built over the whole picture. Only fixed pixels, not kNothing or
    // kLoose, are then compared, and those must match exactly.
    TExpected expected(Frame.Picture.width(), Frame.Picture.height());
    for (const TCanvasOp& op : Frame.Ops)
        Add(expected, op);
    std::ostringstream out;
    int count = 0;
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x) {
            const std::int64_t want = expected.At(x, y);
            const QRgb got = Frame.Picture.pixel(x, y);
            if (want < 0 || Distance(got, want) == 0)
                continue;
            // The first five differences are listed with their expected and found values in hex,
            // followed by the total; an empty string means no pixel differs.
            if (count++ < 5)
                out << "(" << x << "," << y << ") " << std::hex << want << "/" << (got & 0xFFFFFF)
                    << std::dec << " ";
        }
    if (count)
        out << "- " << count << " pixels differ";
    return out.str();
}

std::string TextsNotShown(const TShownFrame& Frame) {
    std::ostringstream out;
    for (const TCanvasOp& op : Frame.Ops) {
        const bool text = op.Kind == TCanvasOpKind::TextOut || op.Kind == TCanvasOpKind::TextRect ||
                          op.Kind == TCanvasOpKind::DrawText;
        // Empty and single-space texts have no ink to find.
        if (!text || op.Text.empty() || op.Text == " ")
            continue;
        TRect box;
        // The ink box is clipped to the picture so that pixel reads stay inside it.
        IntersectRect(box, InkBox(op), Rect(0, 0, Frame.Picture.width(), Frame.Picture.height()));
        // Ink: a pixel well off the box's ground and nearer the font colour.
        const QRgb ground = MostCommon(Frame.Picture, box);
        bool ink = false;
        for (int y = box.Top; y < box.Bottom && !ink; ++y)
            for (int x = box.Left; x < box.Right && !ink; ++x) {
                const QRgb p = Frame.Picture.pixel(x, y);
                const int off = Distance(p, Rgb(ground));
                // A pixel counts as ink when it is at least 60 away from the box's most common
                // colour and closer to the font colour than to that ground. For example, with
                // black text on white, a black pixel is 765 from the ground and 0 from the font
                // colour.
                ink = off >= 60 && Distance(p, Rgb(op.Font.Color)) < off;
            }
        if (!ink)
            out << "\"" << op.Text << "\" at (" << box.Left << "," << box.Top << ") ";
    }
    return out.str();
}

TColor PixelAt(const TShownFrame& Frame, int X, int Y) {
    const QRgb p = Frame.Picture.pixel(X, Y);
    // RGB builds a TColor that compares directly with ColorToRGB results, as the tests compare
    // them.
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

} // namespace vorxgui

/*
 * A software canvas that draws into a TBitmap's RGB bytes and can also log each call as a
 * TCanvasOp. Each public drawing call first records an op when a TCanvasRecorder has installed a
 * recording, with the pen, brush and font data as they are at that moment. It then draws only when
 * HasPixels() allows, clipped to ClipRect(), through the Fill, Plot, PenDot and CopyPixels
 * helpers, and ends with Changed() to notify the target bitmap. Text is drawn as one solid block
 * per character, sized by the widgetset's measure or by a fallback based on the font height.
 * Bitmap copies scale the source to the destination by nearest-pixel sampling and combine pixels
 * with a raster op.
 */
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Widgetset.h"

#include "platform/rtl/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace kv {

KV_IMPLEMENT_CLASS(TCanvas);

namespace {

// Mask for the low 24 bits. Bitwise results are cut back to RGB with it; for example, ~0x000000
// becomes 0xFFFFFF.
constexpr std::uint32_t White = 0xFFFFFF;

std::uint32_t Rgb(TColor color) {
    // Masked to 24 bits so that colours compare and combine as plain RGB values.
    return static_cast<std::uint32_t>(ColorToRGB(color).Value) & White;
}

std::uintptr_t NextCanvasHandle() {
    // Handles start at 0x10000 and go up by one per canvas. The atomic counter gives concurrently
    // built canvases distinct values.
    static std::atomic<std::uintptr_t> next{0x10000};
    return next.fetch_add(1);
}

// Combines the pen colour with the destination pixel according to the mode. For example, pmXor
// with pen 0xFF0000 and dest 0x00FF00 gives 0xFFFF00. Any mode not listed leaves r at 0, which is
// black.
std::uint32_t ApplyPenMode(TPenMode mode, std::uint32_t pen, std::uint32_t dest) {
    std::uint32_t r = 0;
    switch (mode) {
    case pmBlack:
        r = 0;
        break;
    case pmWhite:
        r = White;
        break;
    case pmNop:
        r = dest;
        break;
    case pmNot:
        r = ~dest;
        break;
    case pmCopy:
        r = pen;
        break;
    case pmNotCopy:
        r = ~pen;
        break;
    case pmMergePenNot:
        r = pen | ~dest;
        break;
    case pmMaskPenNot:
        r = pen & ~dest;
        break;
    case pmMergeNotPen:
        r = ~pen | dest;
        break;
    case pmMaskNotPen:
        r = ~pen & dest;
        break;
    case pmMerge:
        r = pen | dest;
        break;
    case pmNotMerge:
        r = ~(pen | dest);
        break;
    case pmMask:
        r = pen & dest;
        break;
    case pmNotMask:
        r = ~(pen & dest);
        break;
    case pmXor:
        r = pen ^ dest;
        break;
    case pmNotXor:
        r = ~(pen ^ dest);
        break;
    }
    // The ~ operator sets the top byte, so the result is masked back to 24 bits.
    return r & White;
}

// Orders the corners so that Left <= Right and Top <= Bottom. For example, (10,5,2,8) becomes
// {2,5,10,8}.
TRect Normalized(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

TRect Intersection(const TRect& a, const TRect& b) {
    TRect r;
    IntersectRect(r, a, b);
    return r;
}

// Only single-byte characters at or below the space character count as blank. Multi-byte
// characters never do.
bool IsBlank(std::string_view ch) {
    return ch.size() == 1 && static_cast<unsigned char>(ch[0]) <= ' ';
}

} // namespace

// One line of DrawText: its bytes (prefixes still in) and its width.
struct TCanvas::TextLine {
    std::string_view Text;
    // Width as MeasureText reports it under the call's prefix rule. DrawText uses it for
    // alignment, the background fill and DT_CALCRECT.
    int Width = 0;
};

// ---- Recording ------------------------------------------------------------------

std::vector<const TCanvasOp*> TCanvasRecording::OfKind(TCanvasOpKind kind) const {
    // The pointers point into Ops, so they become invalid once Ops grows and reallocates.
    std::vector<const TCanvasOp*> result;
    for (const TCanvasOp& op : Ops)
        if (op.Kind == kind)
            result.push_back(&op);
    return result;
}

std::vector<AnsiString> TCanvasRecording::Texts() const {
    // Results are in recording order and cover only TextOut, TextRect and DrawText ops.
    std::vector<AnsiString> result;
    for (const TCanvasOp& op : Ops)
        if (op.Kind == TCanvasOpKind::TextOut || op.Kind == TCanvasOpKind::TextRect ||
            op.Kind == TCanvasOpKind::DrawText)
            result.push_back(op.Text);
    return result;
}

// Saves the recording that was already installed and installs this one; the destructor puts the
// old one back. Recorders therefore nest, but only when they are destroyed in the reverse order of
// creation.
TCanvasRecorder::TCanvasRecorder(TCanvas& canvas) : canvas_(canvas), previous_(canvas.recording_) {
    canvas_.recording_ = &recording_;
}

TCanvasRecorder::~TCanvasRecorder() {
    canvas_.recording_ = previous_;
}

// ---- TCanvas: state -------------------------------------------------------------

TCanvas::TCanvas() : TCanvas(nullptr) {}

// target may be null. In that case nothing is drawn, and ClipRect depends only on SetClipRect.
TCanvas::TCanvas(TBitmap* target)
    : target_(target), font_(New<TFont>()), brush_(New<TBrush>()), pen_(New<TPen>()),
      handle_(NextCanvasHandle()) {}

TCanvas::~TCanvas() = default;

// With a target, returns the bitmap bounds, narrowed by the clip if one is set. For example, a
// 100x50 bitmap with clip {80,40,200,200} gives {80,40,100,50}.
TRect TCanvas::ClipRect() const {
    if (!target_)
        return hasClip_ ? clip_ : TRect{};
    const TRect bounds{0, 0, target_->Width(), target_->Height()};
    return hasClip_ ? Intersection(bounds, clip_) : bounds;
}

void TCanvas::SetClipRect(const TRect& rect) {
    // Stored as given. The target's bounds are applied only when ClipRect() is read, so a later
    // resize of the target is taken into account.
    clip_ = rect;
    hasClip_ = true;
}

void TCanvas::ResetClipRect() {
    hasClip_ = false;
    clip_ = TRect{};
}

// Returns null when no recorder is active. The pointer refers to the last element of Ops and stays
// valid only until the next Record, so callers fill in the extra fields at once.
TCanvasOp* TCanvas::Record(TCanvasOpKind kind, const TRect& rect) {
    if (!recording_)
        return nullptr;
    TCanvasOp& op = recording_->Ops.emplace_back();
    op.Kind = kind;
    op.Rect = rect;
    op.Pen = pen_->Data();
    op.Brush = brush_->Data();
    op.Font = font_->Data();
    return &op;
}

void TCanvas::Changed() {
    if (target_)
        target_->Changed();
}

// ---- TCanvas: pixels ------------------------------------------------------------

std::uint32_t TCanvas::GetRgb(int x, int y) const {
    // No bounds or null check here; callers pass only points inside the clip.
    return static_cast<std::uint32_t>(target_->Pixel(x, y).Value);
}

void TCanvas::PutRgb(int x, int y, std::uint32_t rgb) {
    // Writes red, green and blue to three consecutive bytes starting at Offset(x, y), with no
    // bounds check.
    std::uint8_t* p = &target_->pixels_[target_->Offset(x, y)];
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
}

void TCanvas::Plot(int x, int y, std::uint32_t rgb, const TRect& clip) {
    if (clip.Contains({x, y}))
        PutRgb(x, y, rgb);
}

// The rectangle is cut to the clip before the loop. Right and Bottom are exclusive.
void TCanvas::Fill(const TRect& rect, std::uint32_t rgb, const TRect& clip) {
    const TRect area = Intersection(rect, clip);
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x)
            PutRgb(x, y, rgb);
}

// Combines with the pixel already there, so a pmXor dot drawn twice restores the original.
void TCanvas::PenDot(int x, int y, const TRect& clip) {
    if (clip.Contains({x, y}))
        PutRgb(x, y, ApplyPenMode(pen_->Mode(), Rgb(pen_->Color()), GetRgb(x, y)));
}

// Stamps a width x width square around the point. For width 3, from is -1 and the offsets are
// -1..1. For width 4, from is still -1 and the offsets are -1..2, so the extra pixel falls right
// and below. Width 0 draws nothing.
void TCanvas::PlotPen(int x, int y, const TRect& clip) {
    const int width = pen_->Width();
    const int from = -(width - 1) / 2;
    for (int dy = from; dy < from + width; ++dy)
        for (int dx = from; dx < from + width; ++dx)
            PenDot(x + dx, y + dy, clip);
}

// Bresenham from `from` to `to`, leaving out `to`.
void TCanvas::DrawLine(TPoint from, TPoint to, const TRect& clip) {
    // A clear pen draws nothing, but the callers still record the op.
    if (pen_->Style() == psClear)
        return;
    const int dx = std::abs(to.X - from.X);
    // dy is negative so that err holds the error for both axes in one value.
    const int dy = -std::abs(to.Y - from.Y);
    const int sx = from.X < to.X ? 1 : -1;
    const int sy = from.Y < to.Y ? 1 : -1;
    // Trace from (0,0) to (3,1): dx=3, dy=-1, err=2. The pixels plotted are (0,0), (1,0) and
    // (2,1), and the loop stops when p reaches (3,1).
    int err = dx + dy;
    TPoint p = from;
    // Stopping on reaching `to` leaves the end point unplotted, so consecutive segments do not
    // draw a shared vertex twice. This matters for pmXor and similar modes. A zero-length line
    // draws nothing.
    while (p != to) {
        PlotPen(p.X, p.Y, clip);
        const int e2 = 2 * err;
        // When both tests hold, the step is diagonal.
        if (e2 >= dy) {
            err += dy;
            p.X += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.Y += sy;
        }
    }
}

TColor TCanvas::Pixels(int x, int y) const {
    // Returns -1 without a target or outside the clip.
    if (!target_ || !ClipRect().Contains({x, y}))
        return -1;
    return target_->Pixel(x, y);
}

// Writes the colour directly, without pen mode or pen width.
void TCanvas::SetPixels(int x, int y, TColor color) {
    if (TCanvasOp* op = Record(TCanvasOpKind::SetPixel, Bounds(x, y, 1, 1))) {
        op->Points = {{x, y}};
        op->Color = color;
    }
    if (!HasPixels())
        return;
    Plot(x, y, Rgb(color), ClipRect());
    Changed();
}

// ---- TCanvas: shapes ------------------------------------------------------------

void TCanvas::FillRect(const TRect& rect) {
    // Recorded even when a clear brush or the lack of pixels means nothing is drawn.
    Record(TCanvasOpKind::FillRect, rect);
    if (!HasPixels() || brush_->Style() == bsClear)
        return;
    Fill(rect, Rgb(brush_->Color()), ClipRect());
    Changed();
}

// A one-pixel frame in the brush colour, not the pen colour, drawn as four strips. The corners are
// written twice, which is harmless because Fill copies the colour plainly.
void TCanvas::FrameRect(const TRect& rect) {
    Record(TCanvasOpKind::FrameRect, rect);
    if (!HasPixels() || brush_->Style() == bsClear || rect.IsEmpty())
        return;
    const std::uint32_t color = Rgb(brush_->Color());
    const TRect clip = ClipRect();
    Fill({rect.Left, rect.Top, rect.Right, rect.Top + 1}, color, clip);
    Fill({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, color, clip);
    Fill({rect.Left, rect.Top, rect.Left + 1, rect.Bottom}, color, clip);
    Fill({rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, color, clip);
    Changed();
}

// The brush fills the whole rectangle first. The pen then draws `width` rings inward from the
// edge, so the outline lies inside the rectangle rather than centred on it.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    const TRect rect = Normalized(x1, y1, x2, y2);
    Record(TCanvasOpKind::Rectangle, rect);
    if (!HasPixels())
        return;
    const TRect clip = ClipRect();
    if (brush_->Style() != bsClear)
        Fill(rect, Rgb(brush_->Color()), clip);
    if (pen_->Style() != psClear) {
        const int width = pen_->Width();
        // Stops once the rectangle runs out of room. For a 10x4 rectangle with pen width 3, rings
        // 0 and 1 are drawn, and at i=2 the test 4 > 4 fails.
        for (int i = 0; i < width && rect.Width() > 2 * i && rect.Height() > 2 * i; ++i) {
            const TRect r = InflateRect(rect, -i, -i);
            for (int x = r.Left; x < r.Right; ++x) {
                PenDot(x, r.Top, clip);
                // A ring one pixel high or wide is not drawn twice, which would cancel itself
                // under pmXor.
                if (r.Bottom - 1 > r.Top)
                    PenDot(x, r.Bottom - 1, clip);
            }
            for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
                PenDot(r.Left, y, clip);
                if (r.Right - 1 > r.Left)
                    PenDot(r.Right - 1, y, clip);
            }
        }
    }
    Changed();
}

// Fills the ellipse inscribed in the rectangle. The centre is the midpoint between the first and
// last pixel; for example, Left 0 and Right 4 give cx 1.5 and rx 2.
void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    const TRect rect = Normalized(x1, y1, x2, y2);
    Record(TCanvasOpKind::Ellipse, rect);
    if (!HasPixels() || rect.IsEmpty())
        return;
    const double cx = (rect.Left + rect.Right - 1) / 2.0;
    const double cy = (rect.Top + rect.Bottom - 1) / 2.0;
    const double rx = rect.Width() / 2.0;
    const double ry = rect.Height() / 2.0;
    auto inside = [&](int x, int y) {
        const double nx = (x - cx) / rx;
        const double ny = (y - cy) / ry;
        return nx * nx + ny * ny <= 1.0;
    };
    const TRect clip = ClipRect();
    const bool outline = pen_->Style() != psClear;
    const bool fill = brush_->Style() != bsClear;
    for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) {
            if (!inside(x, y))
                continue;
            // An inside pixel counts as an edge when any of its four neighbours is outside. Edge
            // pixels take the plain pen colour, ignoring pen mode and width; inner pixels take the
            // brush colour. With a clear pen, edge pixels fall through to the brush.
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (edge && outline)
                Plot(x, y, Rgb(pen_->Color()), clip);
            else if (fill)
                Plot(x, y, Rgb(brush_->Color()), clip);
        }
    Changed();
}

// Ignores pen and brush. Inverting every pixel with an even x + y gives a dotted border, and
// calling this twice on the same rectangle restores it.
void TCanvas::FocusRect(const TRect& rect) {
    Record(TCanvasOpKind::FocusRect, rect);
    if (!HasPixels() || rect.IsEmpty())
        return;
    const TRect clip = ClipRect();
    auto invert = [&](int x, int y) {
        if (((x + y) & 1) == 0 && clip.Contains({x, y}))
            PutRgb(x, y, ~GetRgb(x, y) & White);
    };
    for (int x = rect.Left; x < rect.Right; ++x) {
        invert(x, rect.Top);
        if (rect.Bottom - 1 > rect.Top)
            invert(x, rect.Bottom - 1);
    }
    for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
        invert(rect.Left, y);
        if (rect.Right - 1 > rect.Left)
            invert(rect.Right - 1, y);
    }
    Changed();
}

// The pen position moves even when nothing is drawn. As with DrawLine, the end point itself is not
// plotted.
void TCanvas::LineTo(int x, int y) {
    const TPoint from = penPos_;
    const TPoint to{x, y};
    if (TCanvasOp* op = Record(TCanvasOpKind::Line, Normalized(from.X, from.Y, x, y)))
        op->Points = {from, to};
    penPos_ = to;
    if (!HasPixels())
        return;
    DrawLine(from, to, ClipRect());
    Changed();
}

// An empty span records nothing. A single point is recorded but draws no line. The pen position is
// not changed.
void TCanvas::Polyline(std::span<const TPoint> points) {
    if (points.empty())
        return;
    // The recorded box uses the largest coordinates as Right and Bottom without adding 1.
    TRect box{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const TPoint& p : points)
        box = {std::min(box.Left, p.X), std::min(box.Top, p.Y), std::max(box.Right, p.X),
               std::max(box.Bottom, p.Y)};
    if (TCanvasOp* op = Record(TCanvasOpKind::Polyline, box))
        op->Points.assign(points.begin(), points.end());
    if (!HasPixels())
        return;
    const TRect clip = ClipRect();
    for (std::size_t i = 1; i < points.size(); ++i)
        DrawLine(points[i - 1], points[i], clip);
    Changed();
}

// ---- TCanvas: text --------------------------------------------------------------

int TCanvas::LineHeight() const {
    // Asks the widgetset for the height of an empty string in this font. Without that, it uses the
    // absolute font height, or 11 when the height is 0.
    if (TSize size; Widgetset().MeasureText(font_->Data(), "", size))
        return size.cy;
    const int h = std::abs(font_->Height());
    return h == 0 ? 11 : h;
}

int TCanvas::CharWidth(bool doubleByte) const {
    // Half the line height, rounded up, doubled for a multi-byte character, plus 1 for bold. For
    // example, a line height of 13 gives 7, 14, or 8 for a bold single-byte character.
    const int single = (LineHeight() + 1) / 2;
    return (doubleByte ? 2 * single : single) + (font_->Style().Contains(fsBold) ? 1 : 0);
}

// Calls `visit(character, underlined)` for each character shown: with
// `prefixes`, "&&" shows "&" and "&x" shows x underlined.
template <class F> void TCanvas::ForEachChar(std::string_view text, bool prefixes, F&& visit) {
    std::size_t i = 0;
    while (i < text.size()) {
        bool underline = false;
        // A lone '&' at the end of the text is dropped. "&&" shows one '&' without an underline.
        if (prefixes && text[i] == '&') {
            ++i;
            if (i >= text.size())
                break;
            underline = text[i] != '&';
        }
        // At least one byte is taken, so the loop always moves forward even if CharLengthAt
        // returns 0.
        const std::size_t n = std::max<std::size_t>(1, CharLengthAt(text, i));
        visit(text.substr(i, n), underline);
        i += n;
    }
}

int TCanvas::MeasureText(std::string_view text, bool prefixes) const {
    // The screen's own measure when it has one, of the characters shown.
    AnsiString shown;
    // Prefixes are stripped first so that the widgetset measures only the characters that are
    // shown.
    if (prefixes && text.find('&') != std::string_view::npos) {
        ForEachChar(text, true, [&](std::string_view ch, bool) { shown += ch; });
        // text now views `shown`, which lives until the function returns.
        text = shown;
        prefixes = false;
    }
    if (TSize size; Widgetset().MeasureText(font_->Data(), text, size))
        return size.cx;
    int width = 0;
    // Fallback width: the sum of CharWidth for each shown character.
    ForEachChar(text, prefixes,
                [&](std::string_view ch, bool) { width += CharWidth(ch.size() > 1); });
    return width;
}

int TCanvas::TextWidth(std::string_view text) const {
    return MeasureText(text, false);
}

// Always one line height, even when the text contains line breaks.
int TCanvas::TextHeight(std::string_view) const {
    return LineHeight();
}

TSize TCanvas::TextExtent(std::string_view text) const {
    return {TextWidth(text), TextHeight(text)};
}

// Each non-blank character becomes a solid block in the font colour, from a quarter of the line
// height down to one row above the bottom, with one column left empty as a gap. For example, h=12
// and w=6 at (0,0) gives the block {0,3,5,11}.
void TCanvas::DrawTextRun(int x, int y, std::string_view text, const TRect& clip, bool prefixes) {
    const int h = LineHeight();
    const std::uint32_t color = Rgb(font_->Color());
    const TFontStyles style = font_->Style();
    int cx = x;
    ForEachChar(text, prefixes, [&](std::string_view ch, bool underline) {
        const int w = CharWidth(ch.size() > 1);
        if (!IsBlank(ch))
            Fill({cx, y + h / 4, cx + w - 1, y + h - 1}, color, clip);
        // The underline fills the last row, and the strike-out fills row h/2. Both span the full
        // character width.
        if (underline || style.Contains(fsUnderline))
            Fill({cx, y + h - 1, cx + w, y + h}, color, clip);
        if (style.Contains(fsStrikeOut))
            Fill({cx, y + h / 2, cx + w, y + h / 2 + 1}, color, clip);
        cx += w;
    });
}

// The pen position moves to the right end of the text. Prefixes are off, so '&' is drawn as
// written.
void TCanvas::TextOut(int x, int y, std::string_view text) {
    const int width = TextWidth(text);
    if (TCanvasOp* op = Record(TCanvasOpKind::TextOut, Bounds(x, y, width, LineHeight()))) {
        op->Points = {{x, y}};
        op->Text = AnsiString(text);
    }
    penPos_ = {x + width, y};
    if (!HasPixels())
        return;
    const TRect clip = ClipRect();
    if (brush_->Style() != bsClear)
        Fill(Bounds(x, y, width, LineHeight()), Rgb(brush_->Color()), clip);
    DrawTextRun(x, y, text, clip, false);
    Changed();
}

// The clip is narrowed to rect, and the whole rect is filled with the brush, not just the text
// area. Characters outside rect are cut off.
void TCanvas::TextRect(const TRect& rect, int x, int y, std::string_view text) {
    if (TCanvasOp* op = Record(TCanvasOpKind::TextRect, rect)) {
        op->Points = {{x, y}};
        op->Text = AnsiString(text);
    }
    if (!HasPixels())
        return;
    const TRect clip = Intersection(ClipRect(), rect);
    if (brush_->Style() != bsClear)
        Fill(rect, Rgb(brush_->Color()), clip);
    DrawTextRun(x, y, text, clip, false);
    Changed();
}

// Splits at CR, at LF, and at CRLF taken as one break. The loop runs to i == size so the last
// segment is kept, which means a trailing break yields an empty last line. For example, "a\r\nb\n"
// gives "a", "b" and "".
std::vector<TCanvas::TextLine> TCanvas::SplitLines(std::string_view text, unsigned flags,
                                                   int maxWidth) const {
    const bool prefixes = (flags & DT_NOPREFIX) == 0;
    std::vector<std::string_view> hardLines;
    // With DT_SINGLELINE, line breaks stay inside the one line and are measured and drawn as
    // characters.
    if (flags & DT_SINGLELINE) {
        hardLines.push_back(text);
    } else {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\r' && text[i] != '\n')
                continue;
            hardLines.push_back(text.substr(start, i - start));
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    std::vector<TextLine> lines;
    for (std::string_view line : hardLines) {
        if (!(flags & DT_WORDBREAK) || MeasureText(line, prefixes) <= maxWidth) {
            lines.push_back({line, MeasureText(line, prefixes)});
            continue;
        }
        // Greedy word wrap: a word that does not fit alone keeps its own line.
        std::size_t lineStart = std::string_view::npos;
        std::size_t lineEnd = 0;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            if (i >= line.size())
                break;
            std::size_t wordEnd = line.find(' ', i);
            if (wordEnd == std::string_view::npos)
                wordEnd = line.size();
            // Measures the span from the line's first word to the end of this word, inner spaces
            // included. If that is too wide, the words collected so far are emitted, without the
            // spaces that follow them. For example, if "aa bb" fits but "aa bb cc" does not, the
            // result is "aa bb" and then "cc".
            if (lineStart != std::string_view::npos &&
                MeasureText(line.substr(lineStart, wordEnd - lineStart), prefixes) > maxWidth) {
                const std::string_view done = line.substr(lineStart, lineEnd - lineStart);
                lines.push_back({done, MeasureText(done, prefixes)});
                lineStart = std::string_view::npos;
            }
            if (lineStart == std::string_view::npos)
                lineStart = i;
            lineEnd = wordEnd;
            i = wordEnd;
        }
        // A line made only of spaces becomes one empty line.
        const std::string_view rest = lineStart == std::string_view::npos
                                          ? std::string_view{}
                                          : line.substr(lineStart, lineEnd - lineStart);
        lines.push_back({rest, MeasureText(rest, prefixes)});
    }
    return lines;
}

// Returns the total height, which is line height times the line count. DT_CALCRECT wraps at the
// incoming width, then sets Right and Bottom from the widest line and the total height, and
// neither draws nor records.
int TCanvas::DrawText(std::string_view text, TRect& rect, unsigned flags) {
    const std::vector<TextLine> lines = SplitLines(text, flags, rect.Width());
    const int h = LineHeight();
    const int total = h * static_cast<int>(lines.size());
    if (flags & DT_CALCRECT) {
        int widest = 0;
        for (const TextLine& line : lines)
            widest = std::max(widest, line.Width);
        rect.Right = rect.Left + widest;
        rect.Bottom = rect.Top + total;
        return total;
    }
    int y = rect.Top;
    // Vertical alignment applies only with DT_SINGLELINE. For example, a rect 30 high with h=12
    // puts y at Top + 9.
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER)
            y = rect.Top + (rect.Height() - h) / 2;
        else if (flags & DT_BOTTOM)
            y = rect.Bottom - h;
    }
    std::vector<TPoint> origins;
    origins.reserve(lines.size());
    for (const TextLine& line : lines) {
        int x = rect.Left;
        // A line wider than the rect starts left of rect.Left when centred or right-aligned.
        if (flags & DT_CENTER)
            x = rect.Left + (rect.Width() - line.Width) / 2;
        else if (flags & DT_RIGHT)
            x = rect.Right - line.Width;
        origins.push_back({x, y});
        y += h;
    }
    if (TCanvasOp* op = Record(TCanvasOpKind::DrawText, rect)) {
        op->Text = AnsiString(text);
        op->Flags = flags;
        op->Points = origins;
    }
    if (!HasPixels())
        return total;
    // DT_NOCLIP keeps only the canvas clip, so text may draw outside rect.
    const TRect clip = (flags & DT_NOCLIP) ? ClipRect() : Intersection(ClipRect(), rect);
    const bool prefixes = (flags & DT_NOPREFIX) == 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (brush_->Style() != bsClear)
            Fill(Bounds(origins[i].X, origins[i].Y, lines[i].Width, h), Rgb(brush_->Color()), clip);
        DrawTextRun(origins[i].X, origins[i].Y, lines[i].Text, clip, prefixes);
    }
    Changed();
    return total;
}

// ---- TCanvas: copies ------------------------------------------------------------

void TCanvas::CopyPixels(const TRect& dest, const TBitmap& source, const TRect& sourceRect,
                         std::uint32_t rop, const TColor* skip, const TColor* replace) {
    // An empty rectangle on either side returns early, which also keeps the divisions below away
    // from zero.
    if (dest.IsEmpty() || sourceRect.IsEmpty())
        return;
    // Copying within one bitmap reads from a snapshot.
    TBitmap snapshot;
    const TBitmap* from = &source;
    // Reading from a copy keeps overlapping writes from feeding back into the source.
    if (&source == target_) {
        snapshot.Assign(const_cast<TBitmap*>(&source));
        from = &snapshot;
    }
    const TRect clip = Intersection(ClipRect(), dest);
    const std::uint32_t pattern = Rgb(brush_->Color());
    const std::uint32_t skipRgb = skip ? Rgb(*skip) : 0;
    const std::uint32_t replaceFrom = replace ? Rgb(*replace) : 0;
    for (int y = clip.Top; y < clip.Bottom; ++y) {
        // Computed in 64 bits so that the product cannot overflow int. For example, dest height 4
        // and source height 2 map rows 0..3 to 0, 0, 1, 1.
        const int sy = sourceRect.Top + static_cast<int>(static_cast<std::int64_t>(y - dest.Top) *
                                                         sourceRect.Height() / dest.Height());
        for (int x = clip.Left; x < clip.Right; ++x) {
            const int sx =
                sourceRect.Left + static_cast<int>(static_cast<std::int64_t>(x - dest.Left) *
                                                   sourceRect.Width() / dest.Width());
            const TColor s = from->Pixel(sx, sy);
            // Source pixels reported as negative leave the destination pixel unchanged.
            if (s < 0)
                continue;
            auto srgb = static_cast<std::uint32_t>(s.Value);
            // `skip` leaves pixels of that colour untouched, which makes them transparent.
            // `replace` turns pixels of that colour into the brush colour before the raster op.
            if (skip && srgb == skipRgb)
                continue;
            if (replace && srgb == replaceFrom)
                srgb = pattern;
            PutRgb(x, y, ApplyRasterOp(rop, pattern, srgb, GetRgb(x, y)));
        }
    }
}

void TCanvas::Draw(int x, int y, const TBitmap* bitmap) {
    // A null bitmap is neither drawn nor recorded. Draw uses the bitmap's own size.
    if (!bitmap)
        return;
    StretchDrawAs(TCanvasOpKind::Draw, Bounds(x, y, bitmap->Width(), bitmap->Height()), *bitmap);
}

void TCanvas::StretchDraw(const TRect& rect, const TBitmap* bitmap) {
    if (!bitmap)
        return;
    StretchDrawAs(TCanvasOpKind::StretchDraw, rect, *bitmap);
}

// A transparent, non-empty bitmap is copied with cmSrcCopy, skipping its transparent colour, and
// copyMode_ is ignored; its recorded Flags is 0. Otherwise copyMode_ applies. The whole bitmap is
// always the source.
void TCanvas::StretchDrawAs(TCanvasOpKind kind, const TRect& rect, const TBitmap& bitmap) {
    const TRect bounds{0, 0, bitmap.Width(), bitmap.Height()};
    const bool transparent = bitmap.Transparent() && !bitmap.Empty();
    const TColor transparentColor = transparent ? bitmap.TransparentColor() : clNone;
    if (TCanvasOp* op = Record(kind, rect)) {
        op->SourceRect = bounds;
        op->Color = transparentColor;
        op->Flags = transparent ? 0 : copyMode_;
        op->Image = bitmap.Snapshot();
    }
    if (!HasPixels())
        return;
    CopyPixels(rect, bitmap, bounds, transparent ? cmSrcCopy : copyMode_,
               transparent ? &transparentColor : nullptr, nullptr);
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas* source, const TRect& sourceRect) {
    // The op is recorded even when source, or its target, is null; in that case no image is
    // captured.
    if (TCanvasOp* op = Record(TCanvasOpKind::CopyRect, dest)) {
        op->SourceRect = sourceRect;
        op->Flags = copyMode_;
        if (source && source->target_)
            op->Image = source->target_->Snapshot();
    }
    if (!HasPixels() || !source || !source->target_)
        return;
    // Reads the source canvas's bitmap directly; the source canvas's clip is not applied.
    CopyPixels(dest, *source->target_, sourceRect, copyMode_, nullptr, nullptr);
    Changed();
}

void TCanvas::BrushCopy(const TRect& dest, const TBitmap* bitmap, const TRect& sourceRect,
                        TColor color) {
    if (TCanvasOp* op = Record(TCanvasOpKind::BrushCopy, dest)) {
        op->SourceRect = sourceRect;
        op->Color = color;
        if (bitmap)
            op->Image = bitmap->Snapshot();
    }
    if (!HasPixels() || !bitmap)
        return;
    // With a clear brush, pixels of `color` are skipped. Otherwise they are replaced with the
    // brush colour. Both cases use cmSrcCopy.
    if (brush_->Style() == bsClear)
        CopyPixels(dest, *bitmap, sourceRect, cmSrcCopy, &color, nullptr);
    else
        CopyPixels(dest, *bitmap, sourceRect, cmSrcCopy, nullptr, &color);
    Changed();
}

void TCanvas::BitBlt(int x, int y, int w, int h, const TBitmap* source, int sx, int sy,
                     std::uint32_t rop) {
    // The source and destination are the same size, so the copy is one to one with no scaling.
    const TRect dest = Bounds(x, y, w, h);
    if (TCanvasOp* op = Record(TCanvasOpKind::BitBlt, dest)) {
        op->SourceRect = Bounds(sx, sy, w, h);
        op->Flags = rop;
        if (source)
            op->Image = source->Snapshot();
    }
    if (!HasPixels() || !source)
        return;
    CopyPixels(dest, *source, Bounds(sx, sy, w, h), rop, nullptr, nullptr);
    Changed();
}

} // namespace kv

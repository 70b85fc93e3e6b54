/*
 * Draws a window frame into an image, for pictures of a window. FrameOf reads a top-level widget's
 * flags, font and title into a TWindowFrame; a zero border means no frame. FramedWindowImage then
 * sizes an RGB32 image from that frame and the grab's device-independent size, and fills it with
 * the palette's highlight colour. It outlines the image, draws the title bar through DrawTitleBar
 * and DrawButtons, and draws the grab at ClientRect last. The title bar is exactly as wide as the
 * client area and sits inside the border above it.
 */
#include "platform/qt/QtWindowFrame.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace kv::qt {

namespace {

// Pixels of frame on every side; FrameOf stores it, and a nonzero border is what makes Framed()
// true.
constexpr int Border = 4;
// DrawTitleBar also uses it as the caption's left margin and as the gap between the caption and
// the buttons.
constexpr int TitlePadding = 8; // around the caption's text, above and below together
// Space between neighbouring buttons and between the last button and the bar's right end.
constexpr int ButtonGap = 2;

QFont TitleFont(const QWidget& window) {
    QFont font = window.font();
    font.setBold(true);
    return font;
}

// Without CustomizeWindowHint the hint flags are ignored and the window type alone chooses. With
// it, each of the three hints adds its button in the order minimise, maximise, close, so the list
// can be empty.
std::vector<TFrameButton> ButtonsOf(Qt::WindowFlags flags) {
    if (!flags.testFlag(Qt::CustomizeWindowHint)) {
        const Qt::WindowType type = static_cast<Qt::WindowType>(int(flags & Qt::WindowType_Mask));
        if (type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet)
            return {TFrameButton::Close};
        return {TFrameButton::Minimize, TFrameButton::Maximize, TFrameButton::Close};
    }
    std::vector<TFrameButton> buttons;
    if (flags.testFlag(Qt::WindowMinimizeButtonHint))
        buttons.push_back(TFrameButton::Minimize);
    if (flags.testFlag(Qt::WindowMaximizeButtonHint))
        buttons.push_back(TFrameButton::Maximize);
    if (flags.testFlag(Qt::WindowCloseButtonHint))
        buttons.push_back(TFrameButton::Close);
    return buttons;
}

void DrawGlyph(QPainter& painter, TFrameButton button, const QRectF& box) {
    // The glyph is the middle half of the box: a 16-pixel box gives an 8-pixel glyph inset 4 on
    // each side.
    const QRectF glyph =
        box.adjusted(box.width() / 4, box.height() / 4, -box.width() / 4, -box.height() / 4);
    switch (button) {
    case TFrameButton::Minimize:
        painter.drawLine(glyph.bottomLeft(), glyph.bottomRight());
        break;
    case TFrameButton::Maximize:
        painter.drawRect(glyph);
        break;
    case TFrameButton::Close:
        painter.drawLine(glyph.topLeft(), glyph.bottomRight());
        painter.drawLine(glyph.topRight(), glyph.bottomLeft());
        break;
    }
}

// The buttons, right-aligned in the title bar; the left edge of the first.
int DrawButtons(QPainter& painter, const TWindowFrame& frame, const QRect& title,
                const QColor& ink) {
    // Buttons are square, the title height less a gap above and below and 2 more pixels, but at
    // least 8: a 24-pixel title gives 24 − 4 − 2 = 18.
    const int side = std::max(8, title.height() - 2 * ButtonGap - 2);
    // QRect::right() is left + width − 1, so right() + 1 is the bar's outer edge; buttons are
    // placed leftward from one gap inside it.
    int left = title.right() + 1 - ButtonGap;
    QPen pen(ink, 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Walking backwards puts the last button of the list rightmost, so the screen shows
    // frame.buttons in their left-to-right order.
    for (auto b = frame.buttons.rbegin(); b != frame.buttons.rend(); ++b) {
        left -= side;
        const QRectF box(left, title.top() + (title.height() - side) / 2.0, side, side);
        DrawGlyph(painter, *b, box);
        left -= ButtonGap;
    }
    // After the loop, left lies one gap left of the first button; with no buttons it is the bar's
    // right edge less one gap.
    return left;
}

void DrawTitleBar(QPainter& painter, const QWidget& window, const TWindowFrame& frame,
                  const QRect& title) {
    const QPalette& palette = window.palette();
    const QColor bar = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor ink = palette.color(QPalette::Active, QPalette::HighlightedText);
    painter.fillRect(title, bar);
    // Buttons are drawn first because their left edge bounds the caption's box.
    const int buttonsLeft = DrawButtons(painter, frame, title, ink);
    const QFont font = TitleFont(window);
    // With a title at x 4 and buttons from x 150, the caption's width is 150 − 4 − 16 = 130; it is
    // clamped at 0 when the buttons crowd the bar.
    const QRect text(title.left() + TitlePadding, title.top(),
                     std::max(0, buttonsLeft - title.left() - 2 * TitlePadding), title.height());
    painter.setFont(font);
    painter.setPen(ink);
    // elidedText cuts the caption with a trailing ellipsis to the box's width, so a long title
    // stops short of the buttons.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(frame.caption, Qt::ElideRight, text.width()));
}

} // namespace

QRect TWindowFrame::ClientRect(const QSize& client) const {
    // The client starts inside the left border and below the top border and the title bar.
    return QRect(QPoint(border, border + titleHeight), client);
}

QSize TWindowFrame::FramedSize(const QSize& client) const {
    // A 300 x 200 client with border 4 and title 24 gives 308 x 232.
    return client + QSize(2 * border, 2 * border + titleHeight);
}

TWindowFrame FrameOf(const QWidget& window) {
    TWindowFrame frame;
    const Qt::WindowFlags flags = window.windowFlags();
    // Child widgets and frameless windows keep the default border 0, so Framed() is false and the
    // caller uses the grab unframed.
    if (!window.isWindow() || flags.testFlag(Qt::FramelessWindowHint))
        return frame;
    frame.border = Border;
    // The title height follows the bold title font's line height plus padding, so it grows with
    // the window's font.
    frame.titleHeight = QFontMetrics(TitleFont(window)).height() + TitlePadding;
    frame.caption = window.windowTitle();
    if (frame.caption.isEmpty())
        frame.caption = QGuiApplication::applicationDisplayName();
    frame.buttons = ButtonsOf(flags);
    return frame;
}

QImage FramedWindowImage(const QWidget& window, const QPixmap& client) {
    const TWindowFrame frame = FrameOf(window);
    if (!frame.Framed())
        return client.toImage();
    // Layout is in device-independent pixels and the image in physical ones: at ratio 2, the 308 x
    // 232 frame above becomes a 616 x 464 image.
    const QSize clientSize = client.deviceIndependentSize().toSize();
    const qreal ratio = client.devicePixelRatio();
    QImage image(frame.FramedSize(clientSize) * ratio, QImage::Format_RGB32);
    // With the ratio set, the painter below works in the same logical coordinates as the frame.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    const QRect all(QPoint(0, 0), frame.FramedSize(clientSize));
    const QPalette& palette = window.palette();
    // The whole image is filled first; whatever the title bar and client leave uncovered is the
    // border.
    painter.fillRect(all, palette.color(QPalette::Active, QPalette::Highlight));
    painter.setPen(palette.color(QPalette::Active, QPalette::Shadow));
    // The rectangle is shrunk by one so that the one-pixel outline, which reaches past right() and
    // bottom(), stays inside the image.
    painter.drawRect(all.adjusted(0, 0, -1, -1));
    const QRect title(frame.border, frame.border, clientSize.width(), frame.titleHeight);
    DrawTitleBar(painter, window, frame, title);
    // Drawn last, at its logical top-left, over the fill.
    painter.drawPixmap(frame.ClientRect(clientSize).topLeft(), client);
    return image;
}

} // namespace kv::qt

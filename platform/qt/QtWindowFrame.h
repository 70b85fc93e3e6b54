#pragma once
// On screen the window system draws the frame around what the widgets paint;
// a picture of a window would show none. For pictures the widgetset draws a
// frame of its own, as the window's flags ask for it: a border, and a title
// bar with the caption and the minimise, maximise and close buttons.
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

namespace kv::qt {

enum class TFrameButton { Minimize, Maximize, Close };

struct TWindowFrame {
    int border = 0;      // on every side
    int titleHeight = 0; // the title bar, inside the border above the client area
    QString caption;
    std::vector<TFrameButton> buttons; // left to right

    bool Framed() const { return border > 0; }
    // Where the client area of that size goes in the framed picture.
    QRect ClientRect(const QSize& client) const;
    QSize FramedSize(const QSize& client) const;
};

// The frame of a top-level widget: none for a frameless one or a child widget.
// The caption is the window's title, else the application's name, as Qt shows
// it. Without Qt::CustomizeWindowHint the buttons are those a window manager
// gives by default: all three for a window, close for a dialog or tool window.
TWindowFrame FrameOf(const QWidget& window);

// `client` (a grab of the window) inside the window's frame.
QImage FramedWindowImage(const QWidget& window, const QPixmap& client);

} // namespace kv::qt

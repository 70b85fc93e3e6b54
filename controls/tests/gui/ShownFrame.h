#pragma once
// What a self-painting control shows through the Qt widgetset, beside what
// its canvas recorded for that picture: the pixels the recording fixes (fills,
// frames, straight lines, copied images, later calls over earlier ones) and
// the texts it placed, checked against the widget's picture.
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <QImage>

#include <string>
#include <vector>

namespace vorxgui {

struct TShownFrame {
    QImage Picture;                 // the widget as on screen
    std::vector<kv::TCanvasOp> Ops; // the recording it was drawn from
};

// Lets the control paint, then takes its widget's picture and the recording.
TShownFrame ShownFrame(kv::TControl& Control);

// The pixels of the picture that differ from what the recording fixes there:
// the first few as "(x,y) want/got", with their count; empty when none does.
// Text, focus rectangles and shapes other than rectangles and straight lines
// fix nothing (their pixels depend on the font or the pen).
std::string PixelDifferences(const TShownFrame& Frame);

// The texts of the recording whose box shows no pixel of their font colour,
// one "text at (x,y)" each; empty when every text shows.
std::string TextsNotShown(const TShownFrame& Frame);

// The picture's colour at a point, as a TColor (0x00BBGGRR).
kv::TColor PixelAt(const TShownFrame& Frame, int X, int Y);

} // namespace vorxgui

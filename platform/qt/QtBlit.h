#pragma once
// Recorded copies of pixels (Draw, StretchDraw, CopyRect, BrushCopy, BitBlt)
// drawn again with QPainter from the image the recording kept.
//
// Each destination pixel takes its source pixel by the same nearest-pixel rule
// as the headless canvas; the transparent colour of Draw and StretchDraw, and
// the colour BrushCopy replaces (or leaves out with a clear brush), are honoured
// pixel by pixel. The raster operation, with the brush colour as the pattern,
// is worked out per pixel into what it does to each bit of the destination:
// keep it, set it, clear it or invert it. Then:
// - operations that only replace or keep whole pixels (every copy mode that
//   ignores the destination, a transparent or masked copy, ROP_DSPDxax with a
//   black and white mask, ...) are drawn as an image with clear pixels where the
//   destination stays: exact on every paint device;
// - the others (cmSrcPaint, cmSrcAnd, cmSrcInvert, cmDstInvert, ...) are exact,
//   bit for bit on 24-bit colour, where the paint device supports Qt's raster
//   operations (widgets, images and pixmaps of the raster engine); elsewhere
//   their destination-independent pixels are drawn and the rest is left as it was.
// A recording without an image (a copy from a canvas without pixels) draws nothing.
#include "platform/vcl/Graphics.h"

class QPainter;

namespace kv::qt {

void ReplayImageOp(QPainter& Painter, const TCanvasOp& Op);

} // namespace kv::qt

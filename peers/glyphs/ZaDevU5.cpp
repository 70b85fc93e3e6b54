// The glyph library: GetMaxBmpID and LoadBmp. Glyphs are 16 by 16 pictures on a
// transparent magenta ground (the bottom-left pixel); the lookup, clear and
// delete glyphs come in two parts, the normal and the disabled look, side by
// side. Every other number in range gets a plain numbered tile.
#include "platform/vcl/Graphics.h"

namespace {

using namespace kv;

constexpr int kSize = 16;
constexpr int kMaxGlyph = 64;
constexpr TColor kGround = clFuchsia;

constexpr int kLookupGlyph = 8;
constexpr int kClearGlyph = 4;
constexpr int kDeleteGlyph = 47;

using Painter = void (*)(TCanvas& Canvas, int X, TColor Ink);

// A magnifying glass: the lookup.
void PaintLookup(TCanvas& c, int x, TColor ink) {
    c.Pen()->SetColor(ink);
    c.Pen()->SetWidth(1);
    c.Brush()->SetColor(clWhite);
    c.Ellipse(x + 2, 2, x + 11, 11);
    c.Pen()->SetWidth(2);
    c.MoveTo(x + 10, 10);
    c.LineTo(x + 14, 14);
}

// An eraser over a line: clear the field.
void PaintClear(TCanvas& c, int x, TColor ink) {
    c.Brush()->SetColor(ink);
    c.FillRect(Rect(x + 3, 4, x + 13, 10));
    c.Pen()->SetColor(ink);
    c.Pen()->SetWidth(1);
    c.MoveTo(x + 2, 13);
    c.LineTo(x + 14, 13);
}

// A cross: delete.
void PaintDelete(TCanvas& c, int x, TColor ink) {
    c.Pen()->SetColor(ink);
    c.Pen()->SetWidth(2);
    c.MoveTo(x + 3, 3);
    c.LineTo(x + 13, 13);
    c.MoveTo(x + 13, 3);
    c.LineTo(x + 3, 13);
}

void PaintTwoPart(TBitmap& b, Painter paint, TColor ink) {
    b.SetSize(2 * kSize, kSize);
    TCanvas& c = *b.Canvas();
    c.Brush()->SetColor(kGround);
    c.FillRect(Rect(0, 0, 2 * kSize, kSize));
    paint(c, 0, ink);
    paint(c, kSize, clGray);
}

// A tile whose colours follow the number, with a bar per bit of it.
void PaintNumbered(TBitmap& b, int number) {
    b.SetSize(kSize, kSize);
    TCanvas& c = *b.Canvas();
    c.Brush()->SetColor(kGround);
    c.FillRect(Rect(0, 0, kSize, kSize));
    c.Brush()->SetColor(static_cast<TColor>(RGB((number * 37) % 200, (number * 71) % 200, 160)));
    c.FillRect(Rect(2, 2, kSize - 2, kSize - 2));
    c.Brush()->SetColor(clWhite);
    for (int bit = 0; bit < 6; ++bit)
        if (number & (1 << bit))
            c.FillRect(Rect(3 + 2 * bit, 10, 4 + 2 * bit, 13));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int GetMaxBmpID() {
    return kMaxGlyph;
}

extern "C" __attribute__((visibility("default"))) bool LoadBmp(kv::TBitmap* Bitmap, int Number) {
    if (!Bitmap || Number < 1 || Number > kMaxGlyph)
        return false;
    switch (Number) {
    case kLookupGlyph:
        PaintTwoPart(*Bitmap, PaintLookup, clNavy);
        break;
    case kClearGlyph:
        PaintTwoPart(*Bitmap, PaintClear, clTeal);
        break;
    case kDeleteGlyph:
        PaintTwoPart(*Bitmap, PaintDelete, clRed);
        break;
    default:
        PaintNumbered(*Bitmap, Number);
        break;
    }
    Bitmap->SetTransparentColor(kGround);
    Bitmap->SetTransparent(true);
    return true;
}

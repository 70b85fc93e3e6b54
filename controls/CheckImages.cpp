/*
 * Draws the program's check-box pictures on a fuchsia ground that is then declared the transparent
 * colour, so only the box and the tick show. Each image is 13 pixels square; the disabled variant
 * doubles the width and paints a second box at x = 13 with grey ink on the button face.
 */
#include "controls/CheckImages.h"

using namespace kv;

namespace vorx {

namespace {

constexpr int kSize = 13;
constexpr TColor kGround = clFuchsia;

// A grey one-pixel frame filled with face; a checked box gets a two-pixel tick in ink through
// three points, a grayed one the same tick in grey.
void PaintBox(TCanvas& c, int x, TCheckBoxState state, TColor ink, TColor face) {
    c.Brush()->SetColor(face);
    c.Pen()->SetColor(clGray);
    c.Pen()->SetWidth(1);
    c.Rectangle(x, 0, x + kSize, kSize);
    if (state == cbUnchecked)
        return;
    c.Pen()->SetColor(state == cbGrayed ? clGray : ink);
    c.Pen()->SetWidth(2);
    const TPoint tick[] = {{x + 3, 6}, {x + 5, 9}, {x + 10, 3}};
    c.Polyline(tick);
}

} // namespace

Owned<TBitmap> CheckBoxImage(TCheckBoxState State, bool Disabled) {
    auto b = New<TBitmap>();
    b->SetSize(Disabled ? 2 * kSize : kSize, kSize);
    TCanvas& c = *b->Canvas();
    c.Brush()->SetColor(kGround);
    c.FillRect(Rect(0, 0, b->Width(), kSize));
    PaintBox(c, 0, State, clBlack, State == cbGrayed ? clSilver : clWhite);
    if (Disabled)
        PaintBox(c, kSize, State, clGray, clBtnFace);
    b->SetTransparentColor(kGround);
    b->SetTransparent(true);
    return b;
}

} // namespace vorx

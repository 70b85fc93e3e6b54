/*
 * A check box that paints its own caption. CaptionRect places the text by font size through a row
 * table, and PaintControl erases a margin around that rectangle in the control's colour and draws
 * the caption on the control's own canvas. WndProc repaints whenever the enabled state, the text
 * or the font changes. A right-justified caption starts at a size-dependent offset from the left;
 * any other caption is right-aligned against a width estimated from its length.
 */
#include "controls/KVCheckBox.h"

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TKVCheckBox);

namespace {

// Rows of (from size, to size, value); sizes outside every row take the last value.
struct TSizeRow {
    int from, to, a, k, t;
};

constexpr TSizeRow kRows[] = {
    {1, 8, 17, 0, 0},     {9, 11, 19, 0, 0},     {12, 12, 19, -14, -2}, {13, 15, 19, 0, 0},
    {16, 17, 20, 10, -1}, {18, 23, 21, 0, -2},   {24, 29, 23, 4, -4},   {30, 35, 25, 6, -6},
    {36, 41, 27, 8, -8},  {42, 43, 29, 10, -10}, {44, 60, 31, 12, -12}, {61, 80, 39, 20, -20},
};
constexpr TSizeRow kOtherSize = {0, 0, 44, 25, -25};

// The first row whose inclusive range holds the size wins. For example, size 10 matches row 9..11,
// giving an offset of 19; size 0, a negative size or a size above 80 gets kOtherSize, giving 44.
const TSizeRow& RowFor(int size) {
    for (const TSizeRow& row : kRows)
        if (size >= row.from && size <= row.to)
            return row;
    return kOtherSize;
}

} // namespace

int CaptionOffsetForSize(int Size) {
    return RowFor(Size).a;
}

TKVCheckBox::TKVCheckBox(TComponent* AOwner) : TCheckBox(AOwner), canvas_(New<TCanvas>()) {}

TKVCheckBox::~TKVCheckBox() = default;

TRect TKVCheckBox::CaptionRect() const {
    const int size = Font()->Size();
    TRect r = ClientRect();
    if (Alignment() == taRightJustify) {
        r.Left += CaptionOffsetForSize(size);
        return r;
    }
    // A small font takes the row of sizes 9 to 11, which keeps the caption inside.
    const TSizeRow& row = RowFor(size >= 1 && size <= 8 ? 9 : size);
    // Text width is estimated at 6 pixels per byte of caption. For example, width 100 with a
    // 5-byte caption gives w = 70, so with k = 0 the right edge moves 70 pixels in.
    const int w = Width() - 6 * static_cast<int>(Caption().size());
    r.Right = r.Right - w - row.k;
    // Centres a 17-pixel text band, then adds 2 and the row's t. For example, height 21 at size 10
    // gives (21-17)/2+2+0 = 4.
    r.Top = r.Top + (Height() - 17) / 2 + 2 + row.t;
    return r;
}

void TKVCheckBox::PaintControl() {
    TCanvas& canvas = *canvas_;
    PrepareCanvas(canvas, *this);
    const TRect text = CaptionRect();
    canvas.Brush()->SetColor(Color());
    canvas.Pen()->SetColor(Color());
    const bool right = Alignment() == taRightJustify;
    // The erase area is 4 pixels larger on each side, so it covers the caption the platform drew
    // underneath.
    const TRect erase = InflateRect(text, 4, 4);
    canvas.Rectangle(erase.Left, erase.Top, erase.Right, erase.Bottom);
    // A clear brush draws the text over the erased area without filling behind it; solid is
    // restored afterwards.
    canvas.Brush()->SetStyle(bsClear);
    TRect r = text;
    if (right) {
        // For right-justified text at size 9, the top is pinned to 2 instead of the client top.
        if (Font()->Size() == 9)
            r.Top = 2;
        canvas.DrawText(Caption(), r, DT_LEFT | DT_TOP);
    } else {
        canvas.DrawText(Caption(), r, DT_RIGHT | DT_TOP);
    }
    canvas.Brush()->SetStyle(bsSolid);
}

void TKVCheckBox::WndProc(TMessage& Message) {
    // These messages change how the caption looks, so the control is invalidated before the
    // default handling runs.
    if (Message.Msg == CM_ENABLEDCHANGED || Message.Msg == CM_TEXTCHANGED ||
        Message.Msg == CM_FONTCHANGED)
        Invalidate();
    TCheckBox::WndProc(Message);
}

} // namespace vorx

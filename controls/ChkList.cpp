/*
 * Keeps each item's check flag in a TCheck placed in the item's object slot, made on first access
 * by CheckOf and held by checks_. Checked and SetChecked go through it, and Toggle, reached from a
 * left click inside BoxRect or Space on ItemIndex, writes the inverse. Items are owner-drawn at a
 * fixed 24 pixels: DrawItem paints the bar, then either the text alone (style 0 or below) or a
 * symbol-font character from CheckSymbolOf in a boxSize_ square followed by the text. RedrawItem
 * repaints one item right after a flag change rather than invalidating the whole list.
 */
#include "controls/ChkList.h"

#include "platform/rtl/CodePage.h"
#include "platform/vcl/Graphics.h"

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TCheck);
KV_IMPLEMENT_CLASS(TFCheckListBox, [](auto& c) {
    c.Property("BoxSize", &TFCheckListBox::BoxSize, &TFCheckListBox::SetBoxSize);
    c.Property("BarColor", &TFCheckListBox::BarColor, &TFCheckListBox::SetBarColor);
    c.Property("CheckStyle", &TFCheckListBox::CheckStyle, &TFCheckListBox::SetCheckStyle);
    c.Property("OnCheck", &TFCheckListBox::OnCheck);
    detail::PublishListBox(c);
});

namespace {

// Character codes of the symbol font, used only through CheckSymbolOf.
constexpr unsigned char kBoxChecked = 0xFE;
constexpr unsigned char kBoxEmpty = 0xA8;
constexpr unsigned char kArrowUp = 0xE9;
constexpr unsigned char kArrowDown = 0xEA;
constexpr int kItemHeight = 24;

} // namespace

// Styles 2 and 4 show the pictures of styles 1 and 3 for the opposite flag; any other style yields
// character 0 in black.
TCheckSymbol CheckSymbolOf(int CheckStyle, bool Checked) {
    switch (CheckStyle) {
    case 1:
        return Checked ? TCheckSymbol{kBoxChecked, clRed} : TCheckSymbol{kBoxEmpty, clBlack};
    case 2:
        return Checked ? TCheckSymbol{kBoxEmpty, clBlack} : TCheckSymbol{kBoxChecked, clRed};
    case 3:
        return Checked ? TCheckSymbol{kArrowUp, clRed} : TCheckSymbol{kArrowDown, clBlack};
    case 4:
        return Checked ? TCheckSymbol{kArrowDown, clBlack} : TCheckSymbol{kArrowUp, clRed};
    default:
        return {0, clBlack};
    }
}

TFCheckListBox::TFCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) {
    SetStyle(lbOwnerDrawFixed);
    SetItemHeight(kItemHeight);
    Font()->SetName(KV_T("宋体"));
    Font()->SetSize(11);
}

TFCheckListBox::~TFCheckListBox() = default;

TCheck* TFCheckListBox::CheckOf(int Index) {
    // A slot holding no TCheck, empty or another object, gets a new one that replaces what it
    // held; checks_ owns it for the life of the list box.
    if (auto* check = dynamic_cast<TCheck*>(Items()->Objects(Index)))
        return check;
    checks_.push_back(New<TCheck>());
    Items()->SetObjects(Index, checks_.back().get());
    return checks_.back().get();
}

bool TFCheckListBox::Checked(int Index) {
    return CheckOf(Index)->Checked;
}

void TFCheckListBox::SetChecked(int Index, bool Value) {
    CheckOf(Index)->Checked = Value;
    // The item is redrawn before OnCheck, so a handler already sees the new mark.
    RedrawItem(Index);
    CallEvent(OnCheck, this, Index);
}

void TFCheckListBox::RedrawItem(int Index) {
    const TRect r = ItemRect(Index);
    // Returns at once on an empty item rectangle.
    if (r.IsEmpty())
        return;
    TOwnerDrawState state;
    if (Selected(Index))
        state.Include(odSelected);
    Canvas()->SetFont(Font());
    // Set before DrawItem because DrawItem takes the canvas font colour as the text colour of an
    // unselected item.
    Canvas()->Font()->SetColor(Selected(Index) ? clHighlightText : Font()->Color());
    DrawItem(Index, r, state);
}

void TFCheckListBox::SetBoxSize(int Value) {
    // Capped at the item height, with no lower bound: 30 becomes 24 at the default height.
    boxSize_ = Value < ItemHeight() ? Value : ItemHeight();
    Invalidate();
}

void TFCheckListBox::SetBarColor(TColor Value) {
    if (Value == barColor_)
        return;
    barColor_ = Value;
    Invalidate();
}

void TFCheckListBox::SetCheckStyle(int Value) {
    if (Value == checkStyle_)
        return;
    checkStyle_ = Value;
    Invalidate();
}

TRect TFCheckListBox::BoxRect(int Index) {
    const TRect item = ItemRect(Index);
    // Must match the box DrawItem paints: an item at top 48 with a height of 24 and a box of 18
    // gives a box at (4, 51), 18 square.
    const int top = item.Top + (ItemHeight() - boxSize_) / 2;
    return Bounds(item.Left + 4, top, boxSize_, boxSize_);
}

void TFCheckListBox::DrawItem(int Index, const TRect& R, TOwnerDrawState State) {
    TCanvas& canvas = *Canvas();
    const bool selected = State.Contains(odSelected);
    if (selected)
        canvas.Brush()->SetColor(barColor_);
    canvas.FillRect(R);
    const TColor textColor = selected ? clHighlightText : canvas.Font()->Color();
    // With a font height of -15 and items of 24, the text starts (24 - 15) / 2 = 4 pixels below
    // the item top.
    const int textTop = R.Top + (ItemHeight() + canvas.Font()->Height()) / 2;
    const AnsiString text = Items()->Strings(Index);
    if (checkStyle_ <= 0) {
        canvas.TextOut(R.Left + 8, textTop, text);
    } else {
        const TCheckSymbol symbol = CheckSymbolOf(checkStyle_, Checked(Index));
        // The font is saved and restored around the symbol so the item text keeps the list's font.
        const TFontData saved = canvas.Font()->Data();
        canvas.Font()->SetName("WingDings");
        canvas.Font()->SetCharset(DEFAULT_CHARSET);
        canvas.Font()->SetHeight(-boxSize_);
        // Black symbols turn to the highlight text colour on the selected bar so they stay
        // visible; red ones stay red.
        canvas.Font()->SetColor(symbol.Color == clBlack && selected ? clHighlightText
                                                                    : symbol.Color);
        const TRect box =
            Bounds(R.Left + 4, R.Top + (ItemHeight() - boxSize_) / 2, boxSize_, boxSize_);
        canvas.TextRect(box, box.Left, box.Top, AnsiString(1, static_cast<char>(symbol.Char)));
        canvas.Font()->SetData(saved);
        canvas.Font()->SetColor(textColor);
        canvas.TextOut(R.Left + boxSize_ + 8, textTop, text);
    }
    // The brush goes back to the list's colour so the next fill of an unselected item is not drawn
    // with the bar colour.
    canvas.Brush()->SetColor(Color());
}

void TFCheckListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The inherited handler runs first so the selection moves before any toggle; only a left press
    // inside the item's box toggles.
    TCustomListBox::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    const int index = ItemAtPos({X, Y}, true);
    if (index < 0 || !BoxRect(index).Contains({X, Y}))
        return;
    Toggle(index);
    Canvas()->FocusRect(ItemRect(index));
}

void TFCheckListBox::DefaultKeyPress(char Key) {
    // With no selected item (ItemIndex -1) Space goes to the inherited handler.
    if (Key == ' ' && ItemIndex() >= 0) {
        Toggle(ItemIndex());
        Canvas()->FocusRect(ItemRect(ItemIndex()));
        return;
    }
    TCustomListBox::DefaultKeyPress(Key);
}

} // namespace vorx

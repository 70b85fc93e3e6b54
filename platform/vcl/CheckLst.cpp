/*
 * A list box whose items each carry a check state and an enabled flag, stored in the item's
 * Entries() entry. Space on the selected item, or a left click in the box column, goes through
 * ToggleClickCheck. That changes the state with SetState and then runs OnClickCheck through
 * ClickCheck. DrawItem paints the box column itself and passes the narrowed rectangle to the
 * inherited drawing.
 */
#include "platform/vcl/CheckLst.h"

#include <string>

namespace kv {

// Registers the list box's published properties, plus this class's own.
KV_IMPLEMENT_CLASS(TCheckListBox, [](auto& c) {
    detail::PublishListBox(c);
    c.Property("AllowGrayed", &TCheckListBox::AllowGrayed, &TCheckListBox::SetAllowGrayed);
    c.Property("Flat", &TCheckListBox::Flat, &TCheckListBox::SetFlat);
    c.Property("OnClickCheck", &TCheckListBox::OnClickCheck);
});

namespace {

// The images of the three states, loaded once.
const TBitmap& CheckImage(TCheckBoxState state) {
    static const Owned<TBitmap> images[] = {LoadBitmapResource("UNCHECKED"),
                                            LoadBitmapResource("CHECKED"),
                                            LoadBitmapResource("GRAYED")};
    // Indexed by the enum's numeric value, so the array order (unchecked, checked, grayed) must
    // match it.
    return *images[static_cast<int>(state)];
}

} // namespace

TCheckListBox::TCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}

void TCheckListBox::CheckIndex(int Index) const {
    // For example, Index 5 in a list of 3 items throws "List index out of bounds (5)".
    if (Index < 0 || Index >= Items()->Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

TCheckBoxState TCheckListBox::State(int Index) const {
    CheckIndex(Index);
    return Entries().At(Index).State;
}

void TCheckListBox::SetState(int Index, TCheckBoxState Value) {
    CheckIndex(Index);
    TListBoxStrings::Entry& e = Entries().At(Index);
    // Setting an unchanged value returns early: no repaint and no notification. Changes made here
    // never run OnClickCheck.
    if (e.State == Value)
        return;
    e.State = Value;
    Invalidate();
    NotifySelection();
}

bool TCheckListBox::ItemEnabled(int Index) const {
    CheckIndex(Index);
    return Entries().At(Index).Enabled;
}

void TCheckListBox::SetItemEnabled(int Index, bool Value) {
    CheckIndex(Index);
    TListBoxStrings::Entry& e = Entries().At(Index);
    if (e.Enabled == Value)
        return;
    e.Enabled = Value;
    Invalidate();
}

void TCheckListBox::SetFlat(bool Value) {
    if (flat_ == Value)
        return;
    flat_ = Value;
    Invalidate();
}

void TCheckListBox::ClickCheck() {
    CallEvent(OnClickCheck, this);
}

void TCheckListBox::ToggleClickCheck(int Index) {
    // A bad or disabled index is ignored silently, unlike State, which throws. This keeps Space
    // harmless when no item is selected.
    if (Index < 0 || Index >= Items()->Count() || !Entries().At(Index).Enabled)
        return;
    TCheckBoxState next = cbChecked;
    switch (Entries().At(Index).State) {
    case cbUnchecked:
        next = allowGrayed_ ? cbGrayed : cbChecked;
        break;
    case cbChecked:
        next = cbUnchecked;
        break;
    case cbGrayed:
        next = cbChecked;
        break;
    }
    SetState(Index, next);
    // Runs after the state change, so the handler sees the new state.
    ClickCheck();
}

void TCheckListBox::DefaultKeyPress(char Key) {
    if (Key == ' ') {
        ToggleClickCheck(ItemIndex());
        return;
    }
    TCustomListBox::DefaultKeyPress(Key);
}

void TCheckListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomListBox::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    // Toggles only for clicks within the first CheckWidth() pixels of the item. With an item at
    // Left 0, a click at X=10 toggles, while a click at X=20 only selects.
    const int index = ItemAtPos({X, Y}, true);
    if (index >= 0 && X - ItemRect(index).Left < CheckWidth())
        ToggleClickCheck(index);
}

void TCheckListBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
    TCanvas& canvas = *Canvas();
    TRect text = Rect;
    text.Left += CheckWidth();
    if (Index >= 0 && Index < Items()->Count()) {
        const TListBoxStrings::Entry& e = Entries().At(Index);
        const TBitmap& image = CheckImage(e.State);
        const int x = Rect.Left + (CheckWidth() - image.Width()) / 2;
        const int y = Rect.Top + (Rect.Height() - image.Height()) / 2;
        // The brush is saved and restored so that the inherited drawing uses its own brush. The
        // image is centred in the box column; for example, a 13-pixel-wide image sits at Left + 1.
        const TBrushData brush = canvas.Brush()->Data();
        canvas.Brush()->SetColor(Color());
        canvas.FillRect(::kv::Rect(Rect.Left, Rect.Top, text.Left, Rect.Bottom));
        canvas.Brush()->SetData(brush);
        canvas.Draw(x, y, &image);
        if (!Enabled() || !e.Enabled)
            canvas.Font()->SetColor(clGrayText);
    }
    TCustomListBox::DrawItem(Index, text, State);
}

} // namespace kv

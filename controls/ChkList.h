#pragma once
// A list box with a check mark before each item, drawn as one character of the
// symbol font "WingDings": a box with or without a check (styles 1 and 2) or an
// arrow up or down (styles 3 and 4); style 0 draws no mark. A left click inside
// an item's box, or Space on the selected item, toggles it; every write of a
// check flag, also one that changes nothing, raises OnCheck.
#include "platform/vcl/StdCtrls.h"

#include <vector>

namespace vorx {

KV_EVENT(TCheckEvent, void(kv::TObject* Sender, int Index));

// The check flag of one item, kept in the item's object slot.
class TCheck : public kv::TObject {
    KV_CLASS(TCheck, TObject)
public:
    bool Checked = false;
};

// The symbol a check style shows for a state, and its colour.
struct TCheckSymbol {
    unsigned char Char;
    kv::TColor Color;
};
TCheckSymbol CheckSymbolOf(int CheckStyle, bool Checked);

class TFCheckListBox : public kv::TCustomListBox {
    KV_CLASS(TFCheckListBox, TCustomListBox)
public:
    explicit TFCheckListBox(TComponent* AOwner);
    ~TFCheckListBox() override;

    bool Checked(int Index);
    // Stores the flag, redraws the item and raises OnCheck.
    void SetChecked(int Index, bool Value);
    void Toggle(int Index) { SetChecked(Index, !Checked(Index)); }
    // Kept below the item height.
    int BoxSize() const { return boxSize_; }
    void SetBoxSize(int Value);
    kv::TColor BarColor() const { return barColor_; }
    void SetBarColor(kv::TColor Value);
    int CheckStyle() const { return checkStyle_; }
    void SetCheckStyle(int Value);
    // The box of an item (client coordinates).
    kv::TRect BoxRect(int Index);

    TCheckEvent OnCheck;

protected:
    void DrawItem(int Index, const kv::TRect& Rect, kv::TOwnerDrawState State) override;
    void MouseDown(kv::TMouseButton Button, kv::TShiftState Shift, int X, int Y) override;
    void DefaultKeyPress(char Key) override;

private:
    TCheck* CheckOf(int Index);
    void RedrawItem(int Index);

    int boxSize_ = 18;
    kv::TColor barColor_ = kv::clActiveCaption;
    int checkStyle_ = 1;
    std::vector<kv::Owned<TCheck>> checks_;
};

} // namespace vorx

#pragma once
// A list box with a check box before each item.
//
// Each item has a check state (Checked, State) and an enabled flag
// (ItemEnabled) that move with the item when items are inserted, deleted or
// sorted. A click on an item's box, or Space on the selected item, toggles it
// (unchecked -> grayed with AllowGrayed, else checked; checked -> unchecked;
// grayed -> checked) and runs OnClickCheck; disabled items do not toggle.
// Setting a state in code runs no event.
#include "platform/vcl/StdCtrls.h"

namespace kv {

class TCheckListBox : public TCustomListBox {
    KV_CLASS(TCheckListBox, TCustomListBox)
public:
    explicit TCheckListBox(TComponent* AOwner);

    // Index errors: EListError "List index out of bounds (N)".
    bool Checked(int Index) const { return State(Index) == cbChecked; }
    void SetChecked(int Index, bool Value) { SetState(Index, Value ? cbChecked : cbUnchecked); }
    TCheckBoxState State(int Index) const;
    void SetState(int Index, TCheckBoxState Value);
    bool ItemEnabled(int Index) const;
    void SetItemEnabled(int Index, bool Value);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool Value) { allowGrayed_ = Value; }
    bool Flat() const { return flat_; }
    void SetFlat(bool Value);
    // Width of the check box area at the left of each item.
    static constexpr int CheckWidth() { return 15; }

    TNotifyEvent OnClickCheck;

protected:
    void DefaultKeyPress(char Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // The box, then the item itself (through the inherited drawing or
    // OnDrawItem) to the right of it; disabled items in the grayed-text colour.
    void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) override;
    // Toggles an enabled item as the user does and runs OnClickCheck.
    void ToggleClickCheck(int Index);
    virtual void ClickCheck();

private:
    void CheckIndex(int Index) const;
    bool allowGrayed_ = false;
    bool flat_ = true;
};

} // namespace kv

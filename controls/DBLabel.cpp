/*
 * Places a label beside the control it serves and, for a data-bound control, copies a field's
 * display label into its caption. Each setter stores its value and calls Refresh, which runs
 * RefreshCaption and then PlaceBeside; each returns at once when there is no focus control or its
 * flag is off. DBLabelPlace does the arithmetic from the control's bounds, the label's current
 * size, pos_ and gap_.
 */
#include "controls/DBLabel.h"

#include "controls/OwnerForm.h"
#include "platform/data/DB.h"
#include "platform/rtl/CodePage.h"

#include <algorithm>

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TDBLabel, [](auto& c) {
    c.Property("FocusControl", &TDBLabel::FocusControl, &TDBLabel::SetFocusControl);
    c.Property("AutoAlign", &TDBLabel::AutoAlign, &TDBLabel::SetAutoAlign);
    c.Property("AutoCaption", &TDBLabel::AutoCaption, &TDBLabel::SetAutoCaption);
    c.Property("Pos", &TDBLabel::Pos, &TDBLabel::SetPos);
    c.Property("Gap", &TDBLabel::Gap, &TDBLabel::SetGap);
});

TPoint DBLabelPlace(const TRect& Control, TPoint Size, TPos Pos, int Gap) {
    // A label as tall as the control takes its top; otherwise it is centred: a control at top 100
    // and 21 high with a 13-pixel label gives 100 + 10 - 6 = 104. At psLeft with the control at
    // left 120, a label 60 wide and gap 4, x is 56.
    const int middle = Size.Y == Control.Height()
                           ? Control.Top
                           : std::max(0, Control.Top + Control.Height() / 2 - Size.Y / 2);
    switch (Pos) {
    case psTop:
        return {Control.Left, std::max(0, Control.Top - Size.Y - Gap)};
    case psLeft:
        return {std::max(0, Control.Left - Size.X - Gap), middle};
    case psRight:
        return {std::max(0, Control.Right + Gap), middle};
    case psBottom:
        return {Control.Left, std::max(0, Control.Bottom + Gap)};
    }
    return {Control.Left, Control.Top};
}

TDBLabel::TDBLabel(TComponent* AOwner) : TLabel(AOwner) {
    SetCaption(KV_T("挂靠标签"));
}

bool TDBLabel::ServedByAnother(const TWinControl* Control) const {
    const TWinControl* parent = Parent();
    if (!parent)
        return false;
    for (int i = 0; i < parent->ComponentCount(); ++i) {
        // Looks for another TDBLabel among the parent's Components that already serves Control.
        auto* other = dynamic_cast<const TDBLabel*>(parent->Components(i));
        if (other && other != this && other->FocusControl() == Control)
            return true;
    }
    return false;
}

void TDBLabel::SetFocusControl(TWinControl* Value) {
    // Null is always accepted; a refusal keeps the old control and skips Refresh.
    if (Value && ServedByAnother(Value)) {
        ShowControlError(this, KV_T("不能同时有两个 DBLabel 指到同一个 Control."));
        return;
    }
    TLabel::SetFocusControl(Value);
    Refresh();
}

void TDBLabel::SetAutoAlign(bool Value) {
    // With no equality check, setting the same value again still runs Refresh, for instance to
    // re-place the label after its control moved.
    autoAlign_ = Value;
    Refresh();
}

void TDBLabel::SetAutoCaption(bool Value) {
    autoCaption_ = Value;
    Refresh();
}

void TDBLabel::SetPos(TPos Value) {
    if (Value == pos_)
        return;
    pos_ = Value;
    Refresh();
}

void TDBLabel::SetGap(std::uint8_t Value) {
    if (Value == gap_)
        return;
    gap_ = Value;
    Refresh();
}

void TDBLabel::RefreshCaption() {
    TWinControl* control = FocusControl();
    if (!autoCaption_ || !control)
        return;
    const TPropInfo* sourceProp = GetPropInfo(control->ClassType(), "DataSource");
    const TPropInfo* fieldProp = GetPropInfo(control->ClassType(), "DataField");
    // DataSource must be a class-kind property and DataField must exist; with any link missing the
    // caption is left as it is.
    if (!sourceProp || sourceProp->Kind() != tkClass || !fieldProp)
        return;
    auto* source = dynamic_cast<TDataSource*>(GetObjectProp(control, sourceProp));
    if (!source || !source->DataSet())
        return;
    try {
        TField* field = source->DataSet()->FieldByName(GetStrProp(control, fieldProp));
        SetCaption(field->DisplayLabel());
    } catch (const Exception&) {
        // No such field: the caption stays.
    }
}

void TDBLabel::PlaceBeside() {
    TWinControl* control = FocusControl();
    if (!autoAlign_ || !control)
        return;
    // Only the position changes; the label's width and height are kept.
    const TPoint at = DBLabelPlace(control->BoundsRect(), {Width(), Height()}, pos_, gap_);
    SetBounds(at.X, at.Y, Width(), Height());
}

} // namespace vorx

/*
 * Binds a flat lookup button to one windowed control. Setting the control refuses one that a
 * sibling button already serves. It also registers for the control's free notification so the
 * pointer is cleared when the control goes. With AutoAlign, the button is placed as a square Gap
 * pixels to the control's right. A click runs the normal click and then hands the enabled control
 * to FocusAndSendF2.
 */
#include "controls/F2Button.h"

#include "controls/OwnerForm.h"
#include "platform/rtl/CodePage.h"

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TF2Button, [](auto& c) {
    c.Property("AutoAlign", &TF2Button::AutoAlign, &TF2Button::SetAutoAlign);
    c.Property("F2Control", &TF2Button::F2Control, &TF2Button::SetF2Control);
    c.Property("Gap", &TF2Button::Gap, &TF2Button::SetGap);
});

namespace {

constexpr int kLookupGlyph = 8;

} // namespace

TF2Button::TF2Button(TComponent* AOwner) : TGSpeedButton(AOwner) {
    SetFlat(true);
    SetGlyphIndex(kLookupGlyph);
}

void TF2Button::SetAutoAlign(bool Value) {
    // Realigns at once; with AutoAlign off, AlignToControl returns and the button stays where it
    // is.
    autoAlign_ = Value;
    AlignToControl();
}

void TF2Button::SetGap(std::uint8_t Value) {
    if (Value == gap_)
        return;
    gap_ = Value;
    AlignToControl();
}

bool TF2Button::ServedByAnother(const TWinControl* Control) const {
    const TWinControl* parent = Parent();
    if (!parent)
        return false;
    // Only components owned by the parent are checked, and this button itself is skipped, so
    // rebinding it to the control it already serves is allowed.
    for (int i = 0; i < parent->ComponentCount(); ++i) {
        auto* other = dynamic_cast<const TF2Button*>(parent->Components(i));
        if (other && other != this && other->F2Control() == Control)
            return true;
    }
    return false;
}

void TF2Button::SetF2Control(TWinControl* Value) {
    // A control served by another button is refused with an error, and the current binding stays
    // unchanged.
    if (Value && ServedByAnother(Value)) {
        ShowControlError(this, KV_T("不能同时有两个 F2Button 指到同一个 Edit."));
        return;
    }
    // The old control stops notifying this button before the pointer moves, so its later
    // destruction no longer clears the new binding.
    if (f2Control_)
        f2Control_->RemoveFreeNotification(this);
    f2Control_ = Value;
    if (f2Control_)
        f2Control_->FreeNotification(this);
    AlignToControl();
}

void TF2Button::AlignToControl() {
    if (!autoAlign_ || !f2Control_)
        return;
    const int height = f2Control_->Height();
    // Example: a control at Left 100, Width 80, Top 10, Height 21 with Gap 2 gives a 21 by 21
    // button at (182, 10).
    SetBounds(f2Control_->Left() + f2Control_->Width() + gap_, f2Control_->Top(), height, height);
}

void TF2Button::Click() {
    TGSpeedButton::Click();
    if (f2Control_ && f2Control_->Enabled())
        FocusAndSendF2(f2Control_);
}

void TF2Button::Notification(TComponent* AComponent, TOperation Operation) {
    TGSpeedButton::Notification(AComponent, Operation);
    // Clears the binding when the bound control is destroyed, so Click and AlignToControl see null
    // rather than a freed pointer.
    if (Operation == opRemove && AComponent == f2Control_)
        f2Control_ = nullptr;
}

} // namespace vorx

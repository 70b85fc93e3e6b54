#pragma once
// A radio button that paints its caption itself, in the control's own font.
// Checking it unchecks the other such buttons on the same parent only, and
// raises OnClick (unless clicks are disabled); its TabStop follows Checked. Alt
// with the caption's accelerator focuses it; a double click raises OnDblClick.
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace vorx {

class TKvRadioButton : public kv::TButtonControl {
    KV_CLASS(TKvRadioButton, TButtonControl)
public:
    explicit TKvRadioButton(TComponent* AOwner);
    ~TKvRadioButton() override;

    // The caption's side of the button (default right).
    kv::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(kv::TAlignment Value);
    bool Checked() const override { return checked_; }
    void SetChecked(bool Value) override;

    kv::TCanvas* Canvas() const { return canvas_.get(); }
    kv::TRect CaptionRect() const;
    // Shows as a radio button's window.
    kv::TClass WindowClass() const override { return kv::TRadioButton::StaticClass(); }

protected:
    void ButtonClicked() override { SetChecked(true); }
    void PaintControl() override;
    void WndProc(kv::TMessage& Message) override;

private:
    kv::Owned<kv::TCanvas> canvas_;
    kv::TAlignment alignment_ = kv::taRightJustify;
    bool checked_ = false;
};

} // namespace vorx

#pragma once
// A lookup button bound to an edit: it sits beside the edit, as high as it and
// square, and a click focuses the edit and asks the owner form for the F2
// action (WM_F2WINDOW with the edit). One button per edit: binding an edit that
// another button of the same parent already serves is refused with an error
// dialog.
#include "controls/GSpdBtn.h"

namespace vorx {

class TF2Button : public TGSpeedButton {
    KV_CLASS(TF2Button, TGSpeedButton)
public:
    explicit TF2Button(kv::TComponent* AOwner);

    bool AutoAlign() const { return autoAlign_; }
    void SetAutoAlign(bool Value);
    kv::TWinControl* F2Control() const { return f2Control_; }
    void SetF2Control(kv::TWinControl* Value);
    std::uint8_t Gap() const { return gap_; }
    void SetGap(std::uint8_t Value);

    // Places the button beside its control (with AutoAlign).
    void AlignToControl();
    // OnClick, then the F2 action of the bound control when it is enabled.
    void Click() override;

protected:
    void Notification(kv::TComponent* AComponent, kv::TOperation Operation) override;

private:
    // Another button among the components of the parent that serves Control.
    bool ServedByAnother(const kv::TWinControl* Control) const;
    bool autoAlign_ = true;
    kv::TWinControl* f2Control_ = nullptr;
    std::uint8_t gap_ = 2;
};

} // namespace vorx

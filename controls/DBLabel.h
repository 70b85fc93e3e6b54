#pragma once
// A label that serves one control: it places itself beside it and, for a
// data-bound control, takes the bound field's display label as its caption. It
// places itself when its properties are set (for a form description, when the
// reference to its control is resolved); it does not follow later moves.
#include "platform/vcl/StdCtrls.h"

#include <cstdint>

namespace vorx {

KV_ENUM(TPos, psTop, psLeft, psRight, psBottom);

// Where a label of Size goes beside Control at Pos and Gap (never left of or
// above 0).
kv::TPoint DBLabelPlace(const kv::TRect& Control, kv::TPoint Size, TPos Pos, int Gap);

class TDBLabel : public kv::TLabel {
    KV_CLASS(TDBLabel, TLabel)
public:
    explicit TDBLabel(TComponent* AOwner);

    kv::TWinControl* FocusControl() const { return TLabel::FocusControl(); }
    // Refused with an error dialog when another label of the same parent serves Value.
    void SetFocusControl(kv::TWinControl* Value);
    bool AutoAlign() const { return autoAlign_; }
    void SetAutoAlign(bool Value);
    bool AutoCaption() const { return autoCaption_; }
    void SetAutoCaption(bool Value);
    TPos Pos() const { return pos_; }
    void SetPos(TPos Value);
    std::uint8_t Gap() const { return gap_; }
    void SetGap(std::uint8_t Value);

    // The caption from the control's field (AutoCaption).
    void RefreshCaption();
    // Beside the control (AutoAlign).
    void PlaceBeside();

private:
    bool ServedByAnother(const kv::TWinControl* Control) const;
    void Refresh() {
        RefreshCaption();
        PlaceBeside();
    }
    bool autoAlign_ = true;
    bool autoCaption_ = true;
    TPos pos_ = psLeft;
    std::uint8_t gap_ = 4;
};

} // namespace vorx

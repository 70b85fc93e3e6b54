#pragma once
// The platform check box that paints its caption itself, in the control's own
// font, over the caption the platform draws (on every paint and after every
// enable or disable).
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace vorx {

// How far right of the control's left the caption starts, by font size.
int CaptionOffsetForSize(int Size);

class TKVCheckBox : public kv::TCheckBox {
    KV_CLASS(TKVCheckBox, TCheckBox)
public:
    explicit TKVCheckBox(TComponent* AOwner);
    ~TKVCheckBox() override;

    kv::TCanvas* Canvas() const { return canvas_.get(); }
    // Where the caption goes in client coordinates (and so the area it erases,
    // 4 pixels larger on every side).
    kv::TRect CaptionRect() const;

protected:
    void PaintControl() override;
    void WndProc(kv::TMessage& Message) override;

private:
    kv::Owned<kv::TCanvas> canvas_;
};

} // namespace vorx

#pragma once
// The platform check box that paints its caption itself, in the control's own
// font, over the caption the platform draws (on every paint and after every
// enable or disable).
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace vorx {

using namespace kv;

// How far right of the control's left the caption starts, by font size.
int CaptionOffsetForSize(int Size);

class TKVCheckBox : public TCheckBox {
    KV_CLASS(TKVCheckBox, TCheckBox)
public:
    explicit TKVCheckBox(TComponent* AOwner);
    ~TKVCheckBox() override;

    TCanvas* Canvas() const { return canvas_.get(); }
    // Where the caption goes in client coordinates (and so the area it erases,
    // 4 pixels larger on every side).
    TRect CaptionRect() const;

protected:
    void PaintControl() override;
    void WndProc(TMessage& Message) override;

private:
    Owned<TCanvas> canvas_;
};

} // namespace vorx

#pragma once
// The page control of the document forms and dialogs: it draws its own tabs,
// the active one in the caption colours and bold, the others in the inactive
// caption colours. An assigned OnDrawTab replaces that drawing.
#include "platform/vcl/ComCtrls.h"

namespace vorx {

class TExtPageControl : public kv::TPageControl {
    KV_CLASS(TExtPageControl, TPageControl)
public:
    explicit TExtPageControl(TComponent* AOwner);

protected:
    void DrawTab(int TabIndex, const kv::TRect& Rect, bool Active) override;
};

} // namespace vorx

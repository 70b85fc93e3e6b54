/*
 * Paints each tab of a page control itself. An assigned OnDrawTab does all the painting instead.
 * Otherwise the active tab is inset 2 pixels and filled in the caption colours with bold text,
 * inactive tabs use the inactive caption colours, and the sheet's caption is centred on one line.
 */
#include "controls/ExtPage.h"

#include "platform/vcl/Graphics.h"

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TExtPageControl);

TExtPageControl::TExtPageControl(TComponent* AOwner) : TPageControl(AOwner) {
    // Owner drawing is what routes tab painting through DrawTab below.
    SetOwnerDraw(true);
}

void TExtPageControl::DrawTab(int TabIndex, const TRect& Rect, bool Active) {
    if (OnDrawTab) {
        OnDrawTab(this, TabIndex, Rect, Active);
        return;
    }
    TCanvas& canvas = *Canvas();
    TRect r = Rect;
    TFontStyles style = canvas.Font()->Style();
    if (Active) {
        r = InflateRect(r, -2, -2);
        canvas.Font()->SetColor(clCaptionText);
        style.Include(fsBold);
        canvas.Brush()->SetColor(clActiveCaption);
    } else {
        canvas.Font()->SetColor(clInactiveCaptionText);
        style.Exclude(fsBold);
        canvas.Brush()->SetColor(clInactiveCaption);
    }
    canvas.Font()->SetStyle(style);
    canvas.Brush()->SetStyle(bsSolid);
    canvas.FillRect(r);
    // Inactive text drops 2 pixels, while the active tab was inset on every side instead.
    if (!Active)
        r.Top += 2;
    if (TTabSheet* page = PageOfTab(TabIndex)) {
        canvas.Brush()->SetStyle(bsClear);
        canvas.DrawText(page->Caption(), r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
}

} // namespace vorx

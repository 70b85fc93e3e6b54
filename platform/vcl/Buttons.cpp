/*
 * Implements the glyph buttons: it registers their properties by name and shares helpers that draw
 * a 3D face, a greyed glyph, and a laid-out glyph and caption. Property setters store the value
 * and call Invalidate, so every visual change reaches the screen through the next paint. Both
 * buttons paint through DrawButtonGlyphAndCaption, passing a TButtonState that selects the image
 * in the glyph strip. TSpeedButton also keeps group state: MouseDown arms pressing_, MouseUp
 * toggles Down, and SetDown calls UpdateExclusive to release the other down buttons that share the
 * parent and the GroupIndex.
 */
#include "platform/vcl/Buttons.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

#include <algorithm>

namespace kv {

// Each Property call pairs a published name with its getter and setter, so a loaded or streamed
// value goes through the same setter, clamping and repaint as code does.
KV_IMPLEMENT_CLASS(TBitBtn, [](auto& c) {
    c.Property("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
    c.Property("Kind", &TBitBtn::Kind, &TBitBtn::SetKind);
    c.Property("Layout", &TBitBtn::Layout, &TBitBtn::SetLayout);
    c.Property("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin);
    c.Property("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs);
    c.Property("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing);
});

KV_IMPLEMENT_CLASS(TSpeedButton, [](auto& c) {
    c.Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
    c.Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp);
    c.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
    c.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
    c.Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
    c.Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
    c.Property("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout);
    c.Property("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin);
    c.Property("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs);
    c.Property("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing);
    c.Property("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent);
});

namespace {

// Keeps any count within the strip's four possible images, e.g. 0 becomes 1 and 7 becomes 4.
int ClampGlyphs(int n) {
    return std::clamp(n, 1, 4);
}

// NumGlyphs implied by a newly assigned glyph (0: none).
int ImpliedGlyphs(const TBitmap* glyph) {
    // Returns 0, leaving NumGlyphs unchanged, for null, zero-height or non-multiple widths; 64x16
    // gives 4, while 80x16 (5) and a zero-width bitmap (0) both give 1.
    if (!glyph || glyph->Height() <= 0 || glyph->Width() % glyph->Height() != 0)
        return 0;
    const int n = glyph->Width() / glyph->Height();
    return n >= 1 && n <= 4 ? n : 1;
}

bool IsMouseMessage(UINT msg) {
    // Relies on the client mouse messages having contiguous numbers from WM_MOUSEMOVE to
    // WM_MBUTTONDBLCLK; wheel messages lie outside this range.
    return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK;
}

// The face of a push button: a raised (or, pressed, a sunken) 3D frame.
TRect DrawButtonFace(TCanvas& canvas, TRect r, bool pressed, bool thick) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(r);
    // A thick face gets a one-pixel window-frame outline, and the 3D edge is drawn one pixel
    // further in; the rectangle returned lets callers place content inside it.
    if (thick) {
        canvas.Brush()->SetColor(clWindowFrame);
        canvas.FrameRect(r);
        r = InflateRect(r, -1, -1);
    }
    // Swapping highlight and shadow moves the light to the bottom-right, which makes the face look
    // sunken.
    if (pressed)
        Frame3D(&canvas, r, clBtnShadow, clBtnHighlight, 1);
    else
        Frame3D(&canvas, r, clBtnHighlight, clBtnShadow, 1);
    return r;
}

} // namespace

// ---- Glyph drawing ------------------------------------------------------------------

Owned<TBitmap> CreateGrayedGlyph(const TBitmap& Glyph, const TRect& SourceRect) {
    const int w = SourceRect.Width();
    const int h = SourceRect.Height();
    const TColor transparent = ColorToRGB(Glyph.TransparentColor());
    // Clamping repeats the edge pixel for out-of-range neighbours, e.g. at(-1, y) reads at(0, y),
    // so the outside of the source never counts as transparent.
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return Glyph.Pixel(SourceRect.Left + x, SourceRect.Top + y);
    };
    // Black where the image has something to show, white elsewhere.
    auto marks = New<TBitmap>();
    marks->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor c = at(x, y);
            bool marked = false;
            if (c != transparent) {
                // A pixel is marked when it is dark (R+G+B below 384, an average under 128) or
                // when it touches the transparent colour; (200,200,200) is kept only on an edge.
                marked = GetRValue(c) + GetGValue(c) + GetBValue(c) < 384 ||
                         at(x - 1, y) == transparent || at(x + 1, y) == transparent ||
                         at(x, y - 1) == transparent || at(x, y + 1) == transparent;
            }
            marks->SetPixel(x, y, marked ? clBlack : clWhite);
        }
    const Owned<TBitmap> mask = marks->CreateMask(clBlack);
    auto result = New<TBitmap>();
    result->SetSize(w, h);
    TCanvas& canvas = *result->Canvas();
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(Rect(0, 0, w, h));
    canvas.Brush()->SetColor(clBtnHighlight);
    // The raster op paints the current brush colour only where the mask selects. Drawing the
    // highlight shifted by (1,1) first and then the shadow on top leaves a one-pixel highlight at
    // the lower right, which gives the embossed look.
    canvas.BitBlt(1, 1, w, h, mask.get(), 0, 0, ROP_DSPDxax);
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.BitBlt(0, 0, w, h, mask.get(), 0, 0, ROP_DSPDxax);
    // Making the face colour transparent means only the embossed marks land on the real button
    // face when this bitmap is drawn.
    result->SetTransparentColor(clBtnFace);
    result->SetTransparent(true);
    return result;
}

void DrawButtonGlyphAndCaption(TCanvas& Canvas, const TRect& Client, TPoint Offset,
                               const AnsiString& Caption, const TBitmap* Glyph,
                               TNumGlyphs NumGlyphs, TButtonLayout Layout, int Margin, int Spacing,
                               TButtonState State) {
    // Clamping keeps the division below away from zero; a 64-wide strip with 4 images gives gw 16.
    const int n = ClampGlyphs(NumGlyphs);
    const bool hasGlyph = Glyph && !Glyph->Empty();
    const int gw = hasGlyph ? Glyph->Width() / n : 0;
    const int gh = hasGlyph ? Glyph->Height() : 0;
    int tw = 0, th = 0;
    if (!Caption.empty()) {
        // DT_CALCRECT only measures the single-line caption into calc; nothing is drawn here.
        TRect calc = Rect(0, 0, Client.Width(), 0);
        Canvas.DrawText(Caption, calc, DT_CALCRECT | DT_SINGLELINE);
        tw = calc.Width();
        th = calc.Height();
    }
    const int cw = Client.Width();
    const int ch = Client.Height();
    // Spacing only separates a glyph from a caption, so it drops to 0 when either is absent.
    if (!hasGlyph || Caption.empty())
        Spacing = 0;
    const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
    TPoint g, t;
    if (horizontal) {
        // Centres on the cross axis, with +1 rounding an odd remainder: ch 22 and gh 16 give
        // (22-16+1)/2 = 3.
        g.Y = (ch - gh + 1) / 2;
        t.Y = (ch - th + 1) / 2;
    } else {
        g.X = (cw - gw + 1) / 2;
        t.X = (cw - tw + 1) / 2;
    }
    // Centres the whole glyph+spacing+caption block: with cw 75, gw 16, Spacing 4 and tw 30,
    // Margin is (75-50+1)/2 = 13, so the glyph is at 13 and the text at 33.
    if (Margin < 0)
        Margin =
            horizontal ? (cw - (gw + Spacing + tw) + 1) / 2 : (ch - (gh + Spacing + th) + 1) / 2;
    switch (Layout) {
    case blGlyphLeft:
        g.X = Margin;
        t.X = g.X + gw + Spacing;
        break;
    case blGlyphRight:
        // Right and bottom layouts measure Margin from the far edge and put the caption before the
        // glyph.
        g.X = cw - Margin - gw;
        t.X = g.X - Spacing - tw;
        break;
    case blGlyphTop:
        g.Y = Margin;
        t.Y = g.Y + gh + Spacing;
        break;
    case blGlyphBottom:
        g.Y = ch - Margin - gh;
        t.Y = g.Y - Spacing - th;
        break;
    }
    // Positions so far are relative to Client; this adds its origin plus Offset, which a sunken
    // speed button passes as (1,1).
    const int dx = Client.Left + Offset.X;
    const int dy = Client.Top + Offset.Y;
    if (hasGlyph) {
        const int x = g.X + dx;
        const int y = g.Y + dy;
        // The TButtonState order matches the strip order, so the state is the image index; an
        // index past the last image falls back to the up image, e.g. bsDown (2) with two images.
        int index = static_cast<int>(State);
        // Only a single-image glyph is greyed on the fly, and only from its first image.
        if (State == bsDisabled && n < 2) {
            const Owned<TBitmap> grayed = CreateGrayedGlyph(*Glyph, Rect(0, 0, gw, gh));
            Canvas.Draw(x, y, grayed.get());
        } else {
            if (index >= n)
                index = 0;
            Canvas.Brush()->SetStyle(bsSolid);
            Canvas.Brush()->SetColor(clBtnFace);
            // BrushCopy draws the selected image with its transparent colour replaced by the solid
            // button-face brush.
            Canvas.BrushCopy(Bounds(x, y, gw, gh), Glyph, Rect(index * gw, 0, (index + 1) * gw, gh),
                             Glyph->TransparentColor());
        }
    }
    if (Caption.empty())
        return;
    TRect text = Bounds(t.X + dx, t.Y + dy, tw, th);
    Canvas.Brush()->SetStyle(bsClear);
    const unsigned flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    // A disabled caption is drawn twice, a highlight copy one pixel down-right and then the shadow
    // colour over it, which gives an etched look; the font colour stays clBtnShadow afterwards.
    if (State == bsDisabled) {
        TRect shadow = OffsetRect(text, 1, 1);
        Canvas.Font()->SetColor(clBtnHighlight);
        Canvas.DrawText(Caption, shadow, flags);
        Canvas.Font()->SetColor(clBtnShadow);
    }
    Canvas.DrawText(Caption, text, flags);
}

// ---- TBitBtn --------------------------------------------------------------------------

namespace {

struct KindDefaults {
    const char* caption;
    TModalResult result;
};

// bkHelp and bkClose carry mrNone; the default branch gives an empty caption and mrNone for any
// other value.
KindDefaults DefaultsOf(TBitBtnKind kind) {
    switch (kind) {
    case bkOK:
        return {"OK", mrOk};
    case bkCancel:
        return {"Cancel", mrCancel};
    case bkHelp:
        return {"&Help", mrNone};
    case bkYes:
        return {"&Yes", mrYes};
    case bkNo:
        return {"&No", mrNo};
    case bkClose:
        return {"&Close", mrNone};
    case bkAbort:
        return {"Abort", mrAbort};
    case bkRetry:
        return {"&Retry", mrRetry};
    case bkIgnore:
        return {"&Ignore", mrIgnore};
    case bkAll:
        return {"&All", mrAll};
    default:
        return {"", mrNone};
    }
}

} // namespace

// The canvas_ created here is the one PaintControl draws on.
TBitBtn::TBitBtn(TComponent* AOwner)
    : TButton(AOwner), glyph_(New<TBitmap>()), canvas_(New<TCanvas>()) {
    // Hooking OnChange makes edits made through Glyph() repaint the button, not only those made
    // through SetGlyph.
    glyph_->OnChange = {this, &TBitBtn::GlyphChanged};
}

TBitBtn::~TBitBtn() = default;

void TBitBtn::GlyphChanged(TObject*) {
    Invalidate();
}

// The bitmap is copied into the owned glyph_; NumGlyphs changes only when the new size implies a
// count.
void TBitBtn::SetGlyph(TBitmap* Value) {
    glyph_->Assign(Value);
    if (const int n = ImpliedGlyphs(Value))
        SetNumGlyphs(n);
}

void TBitBtn::SetNumGlyphs(TNumGlyphs Value) {
    // Clamping before the comparison treats 0 and 1 as the same value, so no repaint is triggered.
    Value = ClampGlyphs(Value);
    if (numGlyphs_ == Value)
        return;
    numGlyphs_ = Value;
    Invalidate();
}

void TBitBtn::SetKind(TBitBtnKind Value) {
    // bkCustom is stored but returns early, keeping the current caption, flags and modal result.
    kind_ = Value;
    if (Value == bkCustom)
        return;
    const KindDefaults d = DefaultsOf(Value);
    // Each kind sets both flags, so switching from bkOK to bkNo clears Default as it sets Cancel.
    SetDefault(Value == bkOK || Value == bkYes);
    SetCancel(Value == bkCancel || Value == bkNo);
    if (!InLoading() || Caption().empty())
        SetCaption(d.caption);
    SetModalResult(d.result);
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout Value) {
    if (layout_ == Value)
        return;
    layout_ = Value;
    Invalidate();
}

void TBitBtn::SetMargin(int Value) {
    // Any value below -1 becomes -1, the centring value.
    Value = std::max(Value, -1);
    if (margin_ == Value)
        return;
    margin_ = Value;
    Invalidate();
}

void TBitBtn::SetSpacing(int Value) {
    if (spacing_ == Value)
        return;
    spacing_ = Value;
    Invalidate();
}

void TBitBtn::Click() {
    // For bkClose with a parent form, TButton::Click is skipped; without a form, it falls through
    // to the normal click.
    if (kind_ == bkClose)
        if (TCustomForm* form = GetParentForm(this)) {
            form->Close();
            return;
        }
    TButton::Click();
}

void TBitBtn::PaintControl() {
    TCanvas& canvas = *canvas_;
    PrepareCanvas(canvas, *this);
    // The frame is thick while the button is Active or Focused. The state is only ever bsUp or
    // bsDisabled here, so the down images are never shown.
    const TRect face = DrawButtonFace(canvas, ClientRect(), false, Active() || Focused());
    const TButtonState state = Enabled() ? bsUp : bsDisabled;
    DrawButtonGlyphAndCaption(canvas, InflateRect(face, -1, -1), {0, 0}, Caption(), glyph_.get(),
                              numGlyphs_, layout_, margin_, spacing_, state);
    if (Focused())
        canvas.FocusRect(InflateRect(face, -2, -2));
}

void TBitBtn::WndProc(TMessage& Message) {
    // The frame and focus rectangle depend on focus and the caption on the font, so these messages
    // repaint before the base class handles them.
    if (Message.Msg == CM_FONTCHANGED || Message.Msg == CM_ENTER || Message.Msg == CM_EXIT)
        Invalidate();
    TButton::WndProc(Message);
}

// ---- TSpeedButton ---------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), glyph_(New<TBitmap>()) {
    glyph_->OnChange = {this, &TSpeedButton::GlyphChanged};
    // Default size of 23x22 pixels.
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::GlyphChanged(TObject*) {
    Invalidate();
}

void TSpeedButton::SetGlyph(TBitmap* Value) {
    glyph_->Assign(Value);
    if (const int n = ImpliedGlyphs(Value))
        SetNumGlyphs(n);
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs Value) {
    Value = ClampGlyphs(Value);
    if (numGlyphs_ == Value)
        return;
    numGlyphs_ = Value;
    Invalidate();
}

// Disabled wins over everything else. Pressing shows bsDown only on a button that is not already
// down; a down button shows bsExclusive even while pressed.
TButtonState TSpeedButton::State() const {
    if (!Enabled())
        return bsDisabled;
    if (pressing_ && !down_)
        return bsDown;
    return down_ ? bsExclusive : bsUp;
}

// Setting true on a button that is already down returns early; releasing a down button is refused
// without AllowAllUp, so MouseUp's toggle does nothing in that case.
void TSpeedButton::SetDown(bool Value) {
    if (groupIndex_ == 0)
        Value = false;
    if (Value == down_)
        return;
    if (down_ && !allowAllUp_)
        return;
    down_ = Value;
    Invalidate();
    if (Value)
        UpdateExclusive();
}

// After the index changes, a down button releases the down buttons of its new group and hands them
// its AllowAllUp.
void TSpeedButton::SetGroupIndex(int Value) {
    if (groupIndex_ == Value)
        return;
    groupIndex_ = Value;
    UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool Value) {
    if (allowAllUp_ == Value)
        return;
    allowAllUp_ = Value;
    UpdateExclusive();
}

// Only TSpeedButton siblings in the parent's Controls list are scanned. down_ is cleared directly
// rather than through SetDown, which skips the AllowAllUp refusal and avoids recursion. AllowAllUp
// is copied to every group member even when this button is up.
void TSpeedButton::UpdateExclusive() {
    TWinControl* parent = Parent();
    if (groupIndex_ == 0 || !parent)
        return;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(parent->Controls(i));
        if (!other || other == this || other->groupIndex_ != groupIndex_)
            continue;
        if (down_ && other->down_) {
            other->down_ = false;
            other->Invalidate();
        }
        other->allowAllUp_ = allowAllUp_;
    }
}

void TSpeedButton::SetFlat(bool Value) {
    if (flat_ == Value)
        return;
    flat_ = Value;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool Value) {
    if (transparent_ == Value)
        return;
    transparent_ = Value;
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
    if (layout_ == Value)
        return;
    layout_ = Value;
    Invalidate();
}

void TSpeedButton::SetMargin(int Value) {
    Value = std::max(Value, -1);
    if (margin_ == Value)
        return;
    margin_ = Value;
    Invalidate();
}

void TSpeedButton::SetSpacing(int Value) {
    if (spacing_ == Value)
        return;
    spacing_ = Value;
    Invalidate();
}

void TSpeedButton::Click() {
    if (Enabled())
        TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The base handler runs first for every button; only the left button arms pressing_.
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    pressing_ = true;
    Invalidate();
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || !pressing_)
        return;
    pressing_ = false;
    // Releasing outside the client rectangle clears pressing_ without toggling Down, which cancels
    // the press.
    if (groupIndex_ != 0 && ClientRect().Contains({X, Y}))
        SetDown(!down_);
    Invalidate();
}

void TSpeedButton::WndProc(TMessage& Message) {
    // A disabled button takes no mouse input.
    if (!Enabled() && IsMouseMessage(Message.Msg))
        return;
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        Invalidate();
        break;
    case CM_ENABLEDCHANGED:
        // Clears pressing_, because the MouseUp that would clear it is dropped while disabled;
        // otherwise the button would show pressed after being re-enabled.
        pressing_ = false;
        Invalidate();
        break;
    default:
        break;
    }
    TGraphicControl::WndProc(Message);
}

void TSpeedButton::Paint() {
    TCanvas& canvas = *Canvas();
    const TButtonState state = State();
    const bool sunken = state == bsDown || state == bsExclusive;
    TRect r = ClientRect();
    // A flat button draws a face only while sunken. When it is flat and transparent it paints no
    // background, so the parent shows through, and r stays the full client rectangle.
    if (!flat_ || sunken) {
        r = DrawButtonFace(canvas, r, sunken, false);
    } else if (!transparent_) {
        canvas.Brush()->SetColor(clBtnFace);
        canvas.FillRect(r);
    }
    // The content shifts one pixel down-right when sunken, so it appears pressed in.
    const TPoint offset = sunken ? TPoint{1, 1} : TPoint{0, 0};
    DrawButtonGlyphAndCaption(canvas, r, offset, Caption(), glyph_.get(), numGlyphs_, layout_,
                              margin_, spacing_, state);
}

} // namespace kv

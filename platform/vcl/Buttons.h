#pragma once
// Buttons with glyphs: TBitBtn (a push button with a picture and a kind) and
// TSpeedButton (a windowless tool button that can stay down in a group).
//
// A glyph bitmap holds NumGlyphs images side by side: up, disabled, down and
// exclusive (down in a group), in that order. Assigning a glyph whose width is
// a whole multiple (up to 4) of its height sets NumGlyphs to that multiple.
// Painting draws the image of the button's state on its canvas, the glyph's
// transparent colour (its bottom-left pixel) left out: a disabled button shows
// its disabled image, or, with one image only, a greyed copy drawn from it.
#include "platform/vcl/StdCtrls.h"

namespace kv {

KV_ENUM(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom);
KV_ENUM(TButtonState, bsUp, bsDisabled, bsDown, bsExclusive);
KV_ENUM(TBitBtnKind, bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry,
        bkIgnore, bkAll);
// 1 to 4 images in a glyph.
using TNumGlyphs = int;

// The greyed image of part SourceRect of a glyph: dark pixels (and light ones
// next to the transparent colour) embossed in the button highlight and shadow
// colours on the button face.
Owned<TBitmap> CreateGrayedGlyph(const TBitmap& Glyph, const TRect& SourceRect);

// Draws a button's glyph image for State and its caption in Client on Canvas,
// placed by Layout, Margin (-1: centred) and Spacing, moved by Offset (a pressed
// button). Also used by descendants that draw their own face.
void DrawButtonGlyphAndCaption(TCanvas& Canvas, const TRect& Client, TPoint Offset,
                               const AnsiString& Caption, const TBitmap* Glyph,
                               TNumGlyphs NumGlyphs, TButtonLayout Layout, int Margin, int Spacing,
                               TButtonState State);

// A push button with a glyph. Kind gives the usual buttons their caption, modal
// result and default/cancel flags: bkOK ("OK", mrOk, Default), bkCancel
// ("Cancel", mrCancel, Cancel), bkYes ("&Yes", mrYes, Default), bkNo ("&No",
// mrNo, Cancel), bkHelp ("&Help"), bkClose ("&Close": a click closes the form),
// bkAbort ("Abort", mrAbort), bkRetry ("&Retry", mrRetry), bkIgnore ("&Ignore",
// mrIgnore), bkAll ("&All", mrAll). While loading, a caption given in the
// description wins over the kind's.
class TBitBtn : public TButton {
    KV_CLASS(TBitBtn, TButton)
public:
    explicit TBitBtn(TComponent* AOwner);
    ~TBitBtn() override;

    // Never null; setting copies Value.
    TBitmap* Glyph() const { return glyph_.get(); }
    void SetGlyph(TBitmap* Value);
    TNumGlyphs NumGlyphs() const { return numGlyphs_; }
    // Clamped to 1..4.
    void SetNumGlyphs(TNumGlyphs Value);
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind Value);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout Value);
    int Margin() const { return margin_; }
    void SetMargin(int Value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int Value);

    TCanvas* Canvas() const { return canvas_.get(); }
    void Click() override;

protected:
    void PaintControl() override;
    void WndProc(TMessage& Message) override;

private:
    void GlyphChanged(TObject* Sender);
    Owned<TBitmap> glyph_;
    Owned<TCanvas> canvas_;
    TNumGlyphs numGlyphs_ = 1;
    TBitBtnKind kind_ = bkCustom;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
};

// A tool button without a window. A click runs OnClick (never while disabled).
// With a GroupIndex the button stays down after a click: pressing one button of
// a group (same GroupIndex, same parent) releases the others, and pressing the
// down one releases it only when AllowAllUp.
class TSpeedButton : public TGraphicControl {
    KV_CLASS(TSpeedButton, TGraphicControl)
public:
    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;

    TBitmap* Glyph() const { return glyph_.get(); }
    void SetGlyph(TBitmap* Value);
    TNumGlyphs NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(TNumGlyphs Value);
    bool Down() const { return down_; }
    // Ignored without GroupIndex; releasing the down button of a group needs AllowAllUp.
    void SetDown(bool Value);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int Value);
    // Shared by the buttons of a group.
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool Value);
    bool Flat() const { return flat_; }
    void SetFlat(bool Value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout Value);
    int Margin() const { return margin_; }
    void SetMargin(int Value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int Value);
    // The state painting shows.
    TButtonState State() const;

    // OnClick, unless the button is disabled.
    void Click() override;

protected:
    void Paint() override;
    void WndProc(TMessage& Message) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    void GlyphChanged(TObject* Sender);
    // Releases the other down buttons of the group and shares AllowAllUp.
    void UpdateExclusive();
    Owned<TBitmap> glyph_;
    TNumGlyphs numGlyphs_ = 1;
    bool down_ = false;
    bool pressing_ = false;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool flat_ = false;
    bool transparent_ = true;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
};

} // namespace kv

#pragma once
// A three-state check box drawn from pictures: a picture per state (the
// program's own unless given), the caption beside it. A click or Space toggles
// it and raises OnClick; Alt with the caption's accelerator focuses and toggles
// it without a click event; setting Checked or State raises none.
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace vorx {

using namespace kv;

class TBitCheckBox : public TCustomControl, public TControlLook {
    KV_CLASS(TBitCheckBox, TCustomControl)
public:
    explicit TBitCheckBox(TComponent* AOwner);
    ~TBitCheckBox() override;

    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState Value);
    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool Value) { allowGrayed_ = Value; }
    // taRightJustify: the caption right of the picture; taLeftJustify: the
    // picture at the right edge, the caption at the left.
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);

    // An empty picture puts the program's own back; a picture whose width is a
    // whole multiple of its height sets its image count (1 or 2: the second is
    // the disabled look).
    TBitmap* CheckedGlyph() const { return glyph(cbChecked); }
    void SetCheckedGlyph(TBitmap* Value) { SetGlyph(cbChecked, Value); }
    TBitmap* UncheckedGlyph() const { return glyph(cbUnchecked); }
    void SetUncheckedGlyph(TBitmap* Value) { SetGlyph(cbUnchecked, Value); }
    TBitmap* GrayedGlyph() const { return glyph(cbGrayed); }
    void SetGrayedGlyph(TBitmap* Value) { SetGlyph(cbGrayed, Value); }
    int CheckedNumGlyphs() const { return numGlyphs_[cbChecked]; }
    void SetCheckedNumGlyphs(int Value) { SetNumGlyphs(cbChecked, Value); }
    int UncheckedNumGlyphs() const { return numGlyphs_[cbUnchecked]; }
    void SetUncheckedNumGlyphs(int Value) { SetNumGlyphs(cbUnchecked, Value); }
    int GrayedNumGlyphs() const { return numGlyphs_[cbGrayed]; }
    void SetGrayedNumGlyphs(int Value) { SetNumGlyphs(cbGrayed, Value); }

    // Unchecked -> grayed (AllowGrayed) or checked; checked -> unchecked;
    // grayed -> checked.
    virtual void Toggle();
    // Toggle, OnClick, then the focus when the control shows and can take it.
    void Click() override;
    // The caption follows the name while it equals it.
    void SetName(const AnsiString& NewName) override;

    // The rectangle the caption is drawn in (client coordinates).
    TRect CaptionRect();

protected:
    void Paint() override;
    void WndProc(TMessage& Message) override;
    void DefaultKeyPress(char Key) override;
    void DoEnter() override;
    void DoExit() override;

private:
    TBitmap* glyph(TCheckBoxState s) const { return glyphs_[s].get(); }
    void SetGlyph(TCheckBoxState State, TBitmap* Value);
    void SetNumGlyphs(TCheckBoxState State, int Value);
    void DrawGlyph(TCanvas& Canvas);

    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    TAlignment alignment_ = taRightJustify;
    Owned<TBitmap> glyphs_[3];
    int numGlyphs_[3] = {1, 1, 1};
};

} // namespace vorx

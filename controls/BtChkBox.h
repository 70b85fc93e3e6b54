#pragma once
// A three-state check box drawn from pictures: a picture per state (the
// program's own unless given), the caption beside it. A click or Space toggles
// it and raises OnClick; Alt with the caption's accelerator focuses and toggles
// it without a click event; setting Checked or State raises none.
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace vorx {

class TBitCheckBox : public kv::TCustomControl, public kv::TControlLook {
    KV_CLASS(TBitCheckBox, TCustomControl)
public:
    explicit TBitCheckBox(TComponent* AOwner);
    ~TBitCheckBox() override;

    kv::TCheckBoxState State() const { return state_; }
    void SetState(kv::TCheckBoxState Value);
    bool Checked() const { return state_ == kv::cbChecked; }
    void SetChecked(bool Value) { SetState(Value ? kv::cbChecked : kv::cbUnchecked); }
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool Value) { allowGrayed_ = Value; }
    // taRightJustify: the caption right of the picture; taLeftJustify: the
    // picture at the right edge, the caption at the left.
    kv::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(kv::TAlignment Value);

    // An empty picture puts the program's own back; a picture whose width is a
    // whole multiple of its height sets its image count (1 or 2: the second is
    // the disabled look).
    kv::TBitmap* CheckedGlyph() const { return glyph(kv::cbChecked); }
    void SetCheckedGlyph(kv::TBitmap* Value) { SetGlyph(kv::cbChecked, Value); }
    kv::TBitmap* UncheckedGlyph() const { return glyph(kv::cbUnchecked); }
    void SetUncheckedGlyph(kv::TBitmap* Value) { SetGlyph(kv::cbUnchecked, Value); }
    kv::TBitmap* GrayedGlyph() const { return glyph(kv::cbGrayed); }
    void SetGrayedGlyph(kv::TBitmap* Value) { SetGlyph(kv::cbGrayed, Value); }
    int CheckedNumGlyphs() const { return numGlyphs_[kv::cbChecked]; }
    void SetCheckedNumGlyphs(int Value) { SetNumGlyphs(kv::cbChecked, Value); }
    int UncheckedNumGlyphs() const { return numGlyphs_[kv::cbUnchecked]; }
    void SetUncheckedNumGlyphs(int Value) { SetNumGlyphs(kv::cbUnchecked, Value); }
    int GrayedNumGlyphs() const { return numGlyphs_[kv::cbGrayed]; }
    void SetGrayedNumGlyphs(int Value) { SetNumGlyphs(kv::cbGrayed, Value); }

    // Unchecked -> grayed (AllowGrayed) or checked; checked -> unchecked;
    // grayed -> checked.
    virtual void Toggle();
    // Toggle, OnClick, then the focus when the control shows and can take it.
    void Click() override;
    // The caption follows the name while it equals it.
    void SetName(const kv::AnsiString& NewName) override;

    // The rectangle the caption is drawn in (client coordinates).
    kv::TRect CaptionRect();

protected:
    void Paint() override;
    void WndProc(kv::TMessage& Message) override;
    void DefaultKeyPress(char Key) override;
    void DoEnter() override;
    void DoExit() override;

private:
    kv::TBitmap* glyph(kv::TCheckBoxState s) const { return glyphs_[s].get(); }
    void SetGlyph(kv::TCheckBoxState State, kv::TBitmap* Value);
    void SetNumGlyphs(kv::TCheckBoxState State, int Value);
    void DrawGlyph(kv::TCanvas& Canvas);

    kv::TCheckBoxState state_ = kv::cbUnchecked;
    bool allowGrayed_ = false;
    kv::TAlignment alignment_ = kv::taRightJustify;
    kv::Owned<kv::TBitmap> glyphs_[3];
    int numGlyphs_[3] = {1, 1, 1};
};

} // namespace vorx

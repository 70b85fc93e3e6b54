#pragma once
// A numeric edit with up/down stepping.
#include "platform/vcl/StdCtrls.h"

namespace kv {

// An edit holding an integer. Up and Down add or subtract Increment (not when
// ReadOnly); only digits, signs and control characters can be typed (nothing
// when EditorEnabled is false). Value is the text as a number (MinValue when it
// is none); with MinValue != MaxValue every value set is kept between them, and
// leaving the control puts a value outside back inside. Each change of the text
// runs OnChange.
class TSpinEdit : public TCustomEdit {
    KV_CLASS(TSpinEdit, TCustomEdit)
public:
    explicit TSpinEdit(TComponent* AOwner);

    int Value() const;
    void SetValue(int NewValue);
    int MinValue() const { return minValue_; }
    void SetMinValue(int Value) { minValue_ = Value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int Value) { maxValue_ = Value; }
    int Increment() const { return increment_; }
    void SetIncrement(int Value) { increment_ = Value; }
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool Value) { editorEnabled_ = Value; }

protected:
    LRESULT DialogCode() const override { return TCustomEdit::DialogCode() | DLGC_WANTARROWS; }
    void KeyPress(char& Key) override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DoExit() override;
    virtual void UpClick();
    virtual void DownClick();
    // The value kept inside MinValue..MaxValue (when they differ).
    int CheckValue(int NewValue) const;
    bool IsValidChar(char Key) const;

private:
    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
    bool editorEnabled_ = true;
};

} // namespace kv

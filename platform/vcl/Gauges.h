#pragma once
// A progress gauge.
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace kv {

KV_ENUM(TGaugeKind, gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle);

// Shows Progress between MinValue and MaxValue as a bar (or pie, needle, or
// text only) in ForeColor on BackColor, with the percentage ("42%") in the
// middle when ShowText. Progress is kept inside the range; a MinValue above
// MaxValue (or the other way round) raises EInvalidOperation "Value must be
// between X and Y" (not while loading).
class TGauge : public TGraphicControl {
    KV_CLASS(TGauge, TGraphicControl)
public:
    explicit TGauge(TComponent* AOwner);

    int MinValue() const { return minValue_; }
    void SetMinValue(int Value);
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int Value);
    int Progress() const { return progress_; }
    void SetProgress(int Value);
    void AddProgress(int Value) { SetProgress(progress_ + Value); }
    // 0..100: (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated; 0
    // for an empty range.
    int PercentDone() const;
    TGaugeKind Kind() const { return kind_; }
    void SetKind(TGaugeKind Value);
    bool ShowText() const { return showText_; }
    void SetShowText(bool Value);
    TColor ForeColor() const { return foreColor_; }
    void SetForeColor(TColor Value);
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor Value);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle Value);

protected:
    void Paint() override;

private:
    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
    TGaugeKind kind_ = gkHorizontalBar;
    bool showText_ = true;
    TColor foreColor_ = clBlack;
    TColor backColor_ = clWhite;
    TBorderStyle borderStyle_ = bsSingle;
};

} // namespace kv

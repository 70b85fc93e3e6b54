/*
 * Implements a progress gauge control that keeps Progress inside MinValue..MaxValue and draws it
 * in one of five styles. Every setter compares with the current value first and calls Invalidate
 * only on a real change. SetProgress goes further and repaints only when the whole percentage
 * moves. Paint derives everything from PercentDone, so the bar length, the hand angle and the text
 * agree.
 */
#include "platform/vcl/Gauges.h"

#include "platform/rtl/NumConv.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace kv {

// Publishes the eight properties by name, each read through its getter and written through its
// setter.
KV_IMPLEMENT_CLASS(TGauge, [](auto& c) {
    c.Property("BackColor", &TGauge::BackColor, &TGauge::SetBackColor);
    c.Property("BorderStyle", &TGauge::BorderStyle, &TGauge::SetBorderStyle);
    c.Property("ForeColor", &TGauge::ForeColor, &TGauge::SetForeColor);
    c.Property("Kind", &TGauge::Kind, &TGauge::SetKind);
    c.Property("MinValue", &TGauge::MinValue, &TGauge::SetMinValue);
    c.Property("MaxValue", &TGauge::MaxValue, &TGauge::SetMaxValue);
    c.Property("Progress", &TGauge::Progress, &TGauge::SetProgress);
    c.Property("ShowText", &TGauge::ShowText, &TGauge::SetShowText);
});

namespace {

[[noreturn]] void OutOfRange(int low, int high) {
    throw EInvalidOperation("Value must be between " + IntToStr(low) + " and " + IntToStr(high));
}

} // namespace

TGauge::TGauge(TComponent* AOwner) : TGraphicControl(AOwner) {
    // The gauge starts as a 100 x 100 pixel square at the owner's origin.
    SetBounds(0, 0, 100, 100);
}

int TGauge::PercentDone() const {
    // The range is computed in long long because MaxValue - MinValue can pass the int range, as
    // with -2000000000 to 2000000000. For example, with 10..60 and Progress 35 the result is (35 -
    // 10) * 100 / 50 = 50.
    const long long range = static_cast<long long>(maxValue_) - minValue_;
    if (range == 0)
        return 0;
    return static_cast<int>((static_cast<long long>(progress_) - minValue_) * 100 / range);
}

void TGauge::SetMinValue(int Value) {
    if (Value == minValue_)
        return;
    // While loading, the check is skipped, so a MinValue above the current MaxValue can be set
    // before the new MaxValue.
    if (Value > maxValue_ && !InLoading())
        OutOfRange(-INT_MAX, maxValue_ - 1);
    minValue_ = Value;
    // Progress is pulled up to the new lower bound so it stays in range.
    progress_ = std::max(progress_, Value);
    Invalidate();
}

void TGauge::SetMaxValue(int Value) {
    if (Value == maxValue_)
        return;
    if (Value < minValue_ && !InLoading())
        OutOfRange(minValue_ + 1, INT_MAX);
    maxValue_ = Value;
    // Progress is pulled down to the new upper bound so it stays in range.
    progress_ = std::min(progress_, Value);
    Invalidate();
}

void TGauge::SetProgress(int Value) {
    // The percentage is taken before the change so the repaint can be skipped when it stays the
    // same. For example, with 0..1000, moving from 5 to 9 stays at 0% and draws nothing.
    const int before = PercentDone();
    // The upper bound is at least MinValue, so std::clamp never gets an upper bound below its
    // lower one, even after an inverted range set while loading.
    Value = std::clamp(Value, minValue_, std::max(minValue_, maxValue_));
    if (Value == progress_)
        return;
    progress_ = Value;
    if (PercentDone() != before)
        Invalidate();
}

void TGauge::SetKind(TGaugeKind Value) {
    if (kind_ == Value)
        return;
    kind_ = Value;
    Invalidate();
}

void TGauge::SetShowText(bool Value) {
    if (showText_ == Value)
        return;
    showText_ = Value;
    Invalidate();
}

void TGauge::SetForeColor(TColor Value) {
    if (foreColor_ == Value)
        return;
    foreColor_ = Value;
    Invalidate();
}

void TGauge::SetBackColor(TColor Value) {
    if (backColor_ == Value)
        return;
    backColor_ = Value;
    Invalidate();
}

void TGauge::SetBorderStyle(TBorderStyle Value) {
    if (borderStyle_ == Value)
        return;
    borderStyle_ = Value;
    Invalidate();
}

void TGauge::Paint() {
    TCanvas& canvas = *Canvas();
    TRect r = ClientRect();
    canvas.Brush()->SetStyle(bsSolid);
    // The single border is a black one-pixel frame, and the remaining drawing happens inside it.
    if (borderStyle_ == bsSingle) {
        canvas.Brush()->SetColor(clBlack);
        canvas.FrameRect(r);
        r = InflateRect(r, -1, -1);
    }
    const int percent = PercentDone();
    canvas.Brush()->SetColor(backColor_);
    canvas.Pen()->SetColor(foreColor_);
    switch (kind_) {
    case gkText:
        canvas.FillRect(r);
        break;
    case gkHorizontalBar:
    case gkVerticalBar: {
        canvas.FillRect(r);
        TRect bar = r;
        // The horizontal bar grows from the left and the vertical one from the bottom. For
        // example, a 98-pixel-wide area at 42% gives 98 * 42 / 100 = 41 pixels.
        if (kind_ == gkHorizontalBar)
            bar.Right = r.Left + r.Width() * percent / 100;
        else
            bar.Top = r.Bottom - r.Height() * percent / 100;
        // At 0% the bar is empty and is not filled.
        if (!bar.IsEmpty()) {
            canvas.Brush()->SetColor(foreColor_);
            canvas.FillRect(bar);
        }
        break;
    }
    case gkPie:
    case gkNeedle: {
        canvas.FillRect(r);
        // A full pie fills the whole ellipse in ForeColor; otherwise the disc stays BackColor and
        // only the hand shows progress.
        canvas.Brush()->SetColor(kind_ == gkPie && percent >= 100 ? foreColor_ : backColor_);
        canvas.Ellipse(r);
        // The hand from the centre, a full turn for 100% (pie) or half a turn
        // from the left (needle).
        const double turn = kind_ == gkPie ? 2.0 : 1.0;
        // The y offset is subtracted below, so angles run as in maths with y upward. For the pie,
        // 0% points straight up and 25% gives 0.5 - 0.5 = 0, pointing right, so the hand moves
        // clockwise.
        const double angle = std::numbers::pi * (0.5 - turn * percent / 100.0);
        const int cx = (r.Left + r.Right) / 2;
        // The needle turns about the middle of the bottom row, with the full height as its
        // vertical radius, so it sweeps the upper half of the rectangle.
        const int cy = kind_ == gkPie ? (r.Top + r.Bottom) / 2 : r.Bottom - 1;
        const double rx = r.Width() / 2.0;
        const double ry = kind_ == gkPie ? r.Height() / 2.0 : r.Height() - 1.0;
        // The needle goes from pointing left at 0% (angle pi) to pointing right at 100% (angle 0).
        const double a = kind_ == gkPie ? angle : std::numbers::pi * (1.0 - percent / 100.0);
        canvas.MoveTo(cx, cy);
        canvas.LineTo(cx + static_cast<int>(std::lround(rx * std::cos(a))),
                      cy - static_cast<int>(std::lround(ry * std::sin(a))));
        break;
    }
    }
    if (!showText_ || kind_ == gkNeedle)
        return;
    // A clear brush keeps the text from painting a background over the bar behind it.
    canvas.Brush()->SetStyle(bsClear);
    // DrawText takes the rectangle by reference, so it gets a copy rather than r itself.
    TRect text = r;
    canvas.DrawText(IntToStr(percent) + "%", text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

} // namespace kv

/*
 * Checks that TGauge keeps its progress inside the min/max range, reports the done share as a
 * whole percentage, and paints a bar and the percentage text. The first test runs a table of cases
 * on one gauge and then checks the range error. The second test records the canvas during a
 * repaint.
 */
#include "platform/vcl/Gauges.h"

#include "platform/vcl/tests/ControlFixtures.h"

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;

TEST_F(ControlsTest, GaugeKeepsProgressInRangeAndReportsThePercentage) {
    struct Case {
        int min, max, progress;
        int kept, percent;
    };
    const Case cases[] = {
        {0, 100, 42, 42, 42}, {0, 100, 150, 100, 100}, {10, 20, 5, 10, 0},
        {0, 3, 2, 2, 66},     {5, 5, 5, 5, 0},
    };
    // A single gauge is reused for every case, so each case starts from the limits the previous
    // case left behind.
    auto form = NewForm(false);
    auto* gauge = Add<TGauge>(*form, "gauge");
    for (const Case& c : cases) {
        // Lowering the minimum first lets the next maximum be set even when it is below the
        // previous case's minimum, for example max 3 after min 10.
        gauge->SetMinValue(-1000);
        gauge->SetMaxValue(c.max);
        gauge->SetMinValue(c.min);
        gauge->SetProgress(c.progress);
        // The percentage truncates: {0, 3, 2} gives 2 * 100 / 3 = 66. A progress of 5 in 10..20 is
        // raised to 10 and gives 0, and an empty 5..5 range also gives 0.
        EXPECT_EQ(gauge->Progress(), c.kept) << c.progress;
        EXPECT_EQ(gauge->PercentDone(), c.percent) << c.progress;
    }
    gauge->SetMinValue(0);
    gauge->SetMaxValue(100);
    try {
        gauge->SetMinValue(101);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Value must be between -2147483647 and 99");
    }
    gauge->SetProgress(60);
    // Lowering the maximum below the current progress pulls the progress down with it.
    gauge->SetMaxValue(50);
    EXPECT_EQ(gauge->Progress(), 50);
}

TEST_F(ControlsTest, GaugeDrawsTheBarAndThePercentage) {
    auto form = NewForm(false);
    auto* gauge = Add<TGauge>(*form, "gauge");
    gauge->SetBounds(0, 0, 102, 20);
    gauge->SetForeColor(clBlue);
    gauge->SetProgress(25);
    const TCanvasRecorder rec(*gauge->Canvas());
    gauge->Repaint();
    const auto fills = rec.Recording().OfKind(TCanvasOpKind::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    // With 102 pixels of width, the inside spans x 1..101. Its 100 pixels at 25% make the bar end
    // at 1 + 25 = 26. The second fill is the bar.
    EXPECT_EQ(fills[1]->Rect, Rect(1, 1, 26, 19)) << "a quarter of the inside";
    EXPECT_EQ(fills[1]->Brush.Color, clBlue);
    EXPECT_THAT(rec.Recording().Texts(), ElementsAre("25%"));
}

} // namespace
} // namespace ctltest

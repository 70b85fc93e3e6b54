/*
 * Checks that Alt plus a label's accelerator letter moves the focus to the label's FocusControl,
 * even through a nested panel, and keeps the key from the focused edit; an unclaimed Alt key, or
 * Alt with Ctrl, leaves the focus where it was.
 */
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/tests/ControlFixtures.h"

using namespace kv;

namespace ctltest {
namespace {

TEST_F(ControlsTest, AltWithALabelsAcceleratorFocusesItsControl) {
    auto form = NewForm();
    auto* first = Add<TTestEdit>(*form, "first");
    auto* panel = Add<TTestPanel>(*form, "panel");
    auto* second = Add<TTestEdit>(*panel, "second");
    auto* label = Add<TLabel>(*panel, "label"); // nested: the offer reaches it
    label->SetCaption("&Name");
    label->SetFocusControl(second);
    first->SetFocus();
    // Starts the count from zero so the checks below see only their own presses.
    first->keyDowns = 0;

    Input::PressKey('N', {ssAlt});
    EXPECT_TRUE(second->Focused());
    EXPECT_EQ(first->keyDowns, 0) << "the control does not get a taken key";

    first->SetFocus();
    Input::PressKey('X', {ssAlt}); // nobody's accelerator: the control gets the key
    EXPECT_TRUE(first->Focused());
    EXPECT_EQ(first->keyDowns, 1);
    Input::PressKey('N', {ssAlt, ssCtrl}); // not with Ctrl
    EXPECT_TRUE(first->Focused());
}

} // namespace
} // namespace ctltest

/*
 * Tests of TSpinEdit. The arrow keys step Value by Increment and stop at the range ends, and a
 * value set outside the range is put back into it. A read-only spin edit refuses steps and beeps.
 * Typing keeps only digits and the minus sign, text that is no number reads as MinValue, and an
 * out-of-range entry is replaced when focus leaves.
 */
#include "platform/vcl/Spin.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/tests/ControlFixtures.h"

using namespace kv;

namespace ctltest {
namespace {

TEST_F(ControlsTest, SpinEditStepsWithTheArrowsWithinItsRange) {
    auto form = NewForm(false);
    auto* spin = Add<TSpinEdit>(*form, "spin");
    spin->SetMinValue(0);
    spin->SetMaxValue(10);
    spin->SetIncrement(4);
    spin->SetValue(3);
    form->Show();
    // 3 + 4 gives 7. The next step, 11, is clamped to MaxValue 10, and Down from 10 gives 6, so
    // the steps do not stay on multiples of Increment.
    Input::PressKey(VK_UP);
    EXPECT_EQ(spin->Value(), 7);
    Input::PressKey(VK_UP);
    EXPECT_EQ(spin->Value(), 10);
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(spin->Value(), 6);
    spin->SetValue(-5);
    EXPECT_EQ(spin->Text(), "0");
    spin->SetReadOnly(true);
    const int beeps = BeepCount();
    Input::PressKey(VK_UP);
    EXPECT_EQ(spin->Value(), 0);
    EXPECT_EQ(BeepCount(), beeps + 1);
}

TEST_F(ControlsTest, SpinEditTakesOnlyNumbersAndPutsBackAValueOutOfRange) {
    auto form = NewForm(false);
    auto* spin = Add<TSpinEdit>(*form, "spin");
    Add<TEdit>(*form, "next");
    spin->SetMinValue(1);
    spin->SetMaxValue(50);
    form->Show(); // "0" selected
    Input::TypeText("7a-");
    EXPECT_EQ(spin->Text(), "7-");
    EXPECT_EQ(spin->Value(), 1) << "not a number: MinValue";
    spin->SelectAll();
    Input::TypeText("99");
    // Leaving by Tab replaces the 99 with MaxValue, 50.
    Input::PressKey(VK_TAB);
    EXPECT_EQ(spin->Text(), "50");

    // With the editor disabled, typed keys change nothing, although the control still takes the
    // focus.
    spin->SetEditorEnabled(false);
    spin->SetFocus();
    Input::TypeText("1");
    EXPECT_EQ(spin->Text(), "50");
}

} // namespace
} // namespace ctltest

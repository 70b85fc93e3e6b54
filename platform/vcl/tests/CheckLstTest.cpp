/*
 * Checks TCheckListBox in an owner-drawn list of three 20-pixel items a, b and c: clicks and Space
 * that change check states, disabled items, states that follow their items through insert, sort
 * and delete, and the painted box and text. The fixture builds and shows the form before each test
 * and routes OnClickCheck and OnClick into one TSink log, so each test can compare the exact
 * sequence of events.
 */
#include "platform/vcl/CheckLst.h"

#include "platform/vcl/tests/ControlFixtures.h"
#include "platform/vcl/tests/StdCtrlsFixtures.h"

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;

class CheckListTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = NewForm(false);
        list = Add<TCheckListBox>(*form, "list");
        list->SetStyle(lbOwnerDrawFixed);
        list->SetItemHeight(20);
        list->Items()->SetText("a\nb\nc");
        list->OnClickCheck = {&sink, &TSink::Checked};
        list->OnClick = {&sink, &TSink::Clicked};
        form->Show();
    }
    void TearDown() override {
        form.reset();
        ControlsTest::TearDown();
    }
    // Aims at the middle of a row. With 20-pixel items, item 1 gives y = 1 * 20 + 5 = 25, inside
    // the second row. A small x lands in the check box and a larger one on the text.
    void ClickAt(int x, int item) { Input::Click(*list, x, item * 20 + 5); }
    Owned<TLogForm> form;
    TCheckListBox* list = nullptr;
    TSink sink;
};

TEST_F(CheckListTest, SpaceAndClicksInTheBoxToggleTheItem) {
    list->SetAllowGrayed(true);
    ClickAt(5, 1); // in the box: selects and toggles
    EXPECT_EQ(list->ItemIndex(), 1);
    // With AllowGrayed the first toggle goes from unchecked to grayed; Space then moves on to
    // checked and back to unchecked.
    EXPECT_EQ(list->State(1), cbGrayed);
    Input::PressKey(VK_SPACE);
    EXPECT_EQ(list->State(1), cbChecked);
    Input::PressKey(VK_SPACE);
    EXPECT_EQ(list->State(1), cbUnchecked);
    ClickAt(40, 2); // on the text: selects only
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->State(2), cbUnchecked);
    // One Click for each selection and one ClickCheck per toggle; the click on the text at x 40
    // selects without a ClickCheck.
    EXPECT_THAT(sink.log, ElementsAre("list.Click", "list.ClickCheck", "list.ClickCheck",
                                      "list.ClickCheck", "list.Click"));
}

TEST_F(CheckListTest, DisabledItemsDoNotToggleAndCodeRunsNoEvent) {
    list->SetItemEnabled(0, false);
    ClickAt(5, 0);
    Input::PressKey(VK_SPACE);
    EXPECT_FALSE(list->Checked(0));
    list->SetChecked(0, true);
    EXPECT_TRUE(list->Checked(0));
    EXPECT_THAT(sink.log, ElementsAre("list.Click")) << "selecting it still clicks";
    EXPECT_THROW(list->SetChecked(3, true), EListError);
}

TEST_F(CheckListTest, CheckStatesMoveWithTheirItems) {
    // Inserting z at 0 gives z, a, b, c and sorting gives a, b, c, z, so the check of c and the
    // disabled b must follow their strings to indices 2 and 1; deleting a then moves c to 1.
    list->SetChecked(2, true);
    list->SetItemEnabled(1, false);
    list->Items()->Insert(0, "z");
    list->SetSorted(true); // a, b, c, z
    EXPECT_TRUE(list->Checked(2));
    EXPECT_FALSE(list->ItemEnabled(1));
    EXPECT_FALSE(list->Checked(3));
    list->Items()->Delete(0);
    EXPECT_TRUE(list->Checked(1));
}

TEST_F(CheckListTest, ItemsAreDrawnWithTheirBoxBeforeTheText) {
    list->SetChecked(0, true);
    list->SetItemEnabled(2, false);
    const TCanvasRecorder rec(*list->Canvas());
    list->Repaint();
    const auto boxes = rec.Recording().OfKind(TCanvasOpKind::Draw);
    ASSERT_EQ(boxes.size(), 3u);
    // A top of 3 centres the 13-pixel box in the 20-pixel row: (20 - 13) / 2 = 3, rounded down.
    EXPECT_EQ(boxes[0]->Rect, Bounds(1, 3, 13, 13));
    const auto texts = rec.Recording().OfKind(TCanvasOpKind::DrawText);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->Rect.Left, TCheckListBox::CheckWidth() + 2);
    EXPECT_EQ(texts[2]->Font.Color, clGrayText) << "a disabled item";
    EXPECT_NE(texts[1]->Font.Color, clGrayText);
}

} // namespace
} // namespace ctltest

/*
 * Tests DBLabelPlace, which places a label of a given size on one side of a control with a gap and
 * never below zero on either axis. The TDBLabel tests check that the label takes its focus
 * control's field label and places itself when attached. They also check that a second label for
 * the same control is refused with a dialog.
 */
#include "controls/DBLabel.h"
#include "controls/tests/ControlFixture.h"
#include "platform/data/DBClient.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/ExtCtrls.h"

using namespace kv;

namespace vorxtest {
namespace {

using namespace vorx;

// For a control at 100,50 sized 80 x 21, a label 60 x 13 and gap 4: left gives 100-4-60 = 36 with
// top 50+(21-13)/2 = 54; top gives 50-4-13 = 33; right gives 184; bottom gives 75. Negative
// results, such as 20-4-60 or a 4-high control's centring, become 0.
TEST(DBLabelPlaceTest, EachSideNeverLeftOfOrAboveZero) {
    struct Case {
        TRect control;
        TPoint size;
        TPos pos;
        TPoint expected;
    };
    for (const Case& c : {
             Case{Bounds(100, 50, 80, 21), {60, 13}, psLeft, {36, 54}},
             Case{Bounds(100, 50, 80, 21), {60, 13}, psTop, {100, 33}},
             Case{Bounds(100, 50, 80, 21), {60, 13}, psRight, {184, 54}},
             Case{Bounds(100, 50, 80, 21), {60, 13}, psBottom, {100, 75}},
             Case{Bounds(100, 50, 80, 21), {60, 21}, psLeft, {36, 50}}, // as high: same top
             Case{Bounds(20, 50, 80, 21), {60, 13}, psLeft, {0, 54}},
             Case{Bounds(20, 5, 80, 21), {60, 13}, psTop, {20, 0}},
             Case{Bounds(20, 0, 80, 4), {60, 13}, psRight, {104, 0}},
         }) {
        EXPECT_EQ(DBLabelPlace(c.control, c.size, c.pos, 4), c.expected)
            << "pos " << c.pos << " control at " << c.control.Left << "," << c.control.Top;
    }
}

class DBLabelTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        ds = NewComponent<TClientDataSet>(*form);
        ds->FieldDefs()->Add("TJ004", ftString, 10);
        ds->CreateDataSet();
        ds->FieldByName("TJ004")->SetDisplayLabel("Item");
        src = NewComponent<TDataSource>(*form);
        src->SetDataSet(ds);
    }
    // AutoSize is off, so the label keeps 60 x 13 and matches the placement table.
    TDBLabel* NewLabel(const char* name) {
        auto* l = Add<TDBLabel>(name);
        l->SetAutoSize(false);
        l->SetBounds(0, 0, 60, 13);
        return l;
    }
    TClientDataSet* ds = nullptr;
    TDataSource* src = nullptr;
};

TEST_F(DBLabelTest, TakesTheFieldLabelAndPlacesItself) {
    auto* ed = Add<TDBEdit>("edTJ004");
    ed->SetBounds(100, 50, 80, 21);
    ed->SetDataSource(src);
    ed->SetDataField("TJ004");
    auto* l = NewLabel("lbl");
    // Before it has a focus control, the label shows its class's default caption. Attaching to the
    // bound edit gives the field's display label and the left placement 36,54.
    EXPECT_EQ(l->Caption(), KV_T("挂靠标签"));
    l->SetFocusControl(ed);
    EXPECT_EQ(l->Caption(), "Item");
    EXPECT_EQ(l->BoundsRect(), Bounds(36, 54, 60, 13));
    l->SetPos(psTop);
    EXPECT_EQ(l->BoundsRect(), Bounds(100, 33, 60, 13));

    // Placement happens when attaching or changing Pos, not when the control moves later.
    ed->SetLeft(200); // later moves are not followed
    EXPECT_EQ(l->Left(), 100);

    // A missing field, or a control without a field, leaves the caption.
    ed->SetDataField("NONE");
    // With the field gone, AutoCaption keeps the previous caption rather than clearing it.
    l->SetAutoCaption(true);
    EXPECT_EQ(l->Caption(), "Item");
    auto* plain = Add<TEdit>("edPlain");
    l->SetCaption("kept");
    l->SetFocusControl(plain);
    EXPECT_EQ(l->Caption(), "kept");

    // With AutoAlign and AutoCaption off, reattaching changes neither the caption nor the bounds.
    l->SetAutoAlign(false);
    l->SetAutoCaption(false);
    ed->SetDataField("TJ004");
    const TRect before = l->BoundsRect();
    l->SetFocusControl(ed);
    EXPECT_EQ(l->Caption(), "kept");
    EXPECT_EQ(l->BoundsRect(), before);
}

TEST_F(DBLabelTest, ASecondLabelForTheSameControlIsRefused) {
    auto* ed = Add<TEdit>("ed");
    auto* first = NewLabel("l1");
    auto* second = NewLabel("l2");
    first->SetFocusControl(ed);
    // The script answers the expected error dialog with OK. The second label is left without a
    // focus control, and exactly one dialog appears.
    kvtest::DialogScript script;
    script.Answer(mrOk, KV_T("不能同时有两个 DBLabel 指到同一个 Control."));
    second->SetFocusControl(ed);
    EXPECT_EQ(second->FocusControl(), nullptr);
    EXPECT_EQ(script.Transcript().size(), 1u);
}

} // namespace
} // namespace vorxtest

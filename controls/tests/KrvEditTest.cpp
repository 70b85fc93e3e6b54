/*
 * Tests the labelled edit controls. LabelPlace computes where a label goes beside an edit for each
 * position and spacing. The edits, combo boxes and their button and data-aware variants keep their
 * label, and the lookup button where there is one, in step with the edit's bounds, parent, enabled
 * state and visibility. Clicking the button either runs OnDialog with the edit as Sender or asks
 * the owner form for the F2 action with the edit focused. The last test finds each class by name
 * with its published properties.
 */
#include "controls/KrvEdit.h"
#include "controls/tests/ControlFixture.h"
#include "platform/data/DBClient.h"
#include "platform/vcl/ExtCtrls.h"

#include <gmock/gmock.h>

using namespace kv;

namespace vorxtest {
namespace {

using namespace vorx;
using ::testing::ElementsAre;

class KrvEditTest : public CtlTest {
protected:
    // A label of a fixed size, 60 x 13, as the placement cases assume.
    template <class T> T* LabelledEdit(const char* name) {
        T* e = Add<T>(name);
        e->EditLabel()->SetAutoSize(false);
        e->EditLabel()->SetBounds(0, 0, 60, 13);
        e->SetBounds(100, 50, 80, 21);
        return e;
    }
};

TEST(LabelPlaceTest, EachSideBesideTheEdit) {
    const TRect edit = Bounds(100, 50, 80, 21);
    struct Case {
        TLabelPosition position;
        int spacing;
        TPoint expected;
    };
    for (const Case& c :
         {Case{lpLeft, 4, {36, 54}}, Case{lpAbove, 4, {100, 33}}, Case{lpBelow, 4, {100, 75}},
          Case{lpRight, 4, {184, 54}}, Case{lpLeft, 0, {40, 54}}}) {
        // Left of the edit: x = 100 - 60 - 4 = 36 and y = 50 + (21 - 13) / 2 = 54. Above: y = 50 -
        // 13 - 4 = 33. Below: y = 50 + 21 + 4 = 75. Right: x = 100 + 80 + 4 = 184. Spacing 0 gives
        // x = 100 - 60 = 40.
        EXPECT_EQ(LabelPlace(edit, {60, 13}, c.position, c.spacing), c.expected)
            << "position " << c.position << " spacing " << c.spacing;
    }
    // The halving truncates toward zero: a label higher than the edit sits 1 up, not 2.
    EXPECT_EQ(LabelPlace(edit, {60, 24}, lpLeft, 4).Y, 49);
}

TEST_F(KrvEditTest, TheLabelFollowsTheEditsBoundsParentStateAndVisibility) {
    auto* panel = Add<TPanel>("panel");
    auto* e = LabelledEdit<TKvEdit>("edItem");
    EXPECT_EQ(e->EditLabel()->Name(), "EditLabel");
    EXPECT_EQ(e->EditLabel()->FocusControl(), e);
    EXPECT_EQ(e->EditLabel()->Owner(), e);
    // The default placement is left with spacing 4, as in the placement test; the label is owned
    // by the edit, not by the form.
    EXPECT_EQ(e->EditLabel()->BoundsRect(), Bounds(36, 54, 60, 13));

    e->SetLabelPosition(lpAbove);
    EXPECT_EQ(e->EditLabel()->BoundsRect(), Bounds(100, 33, 60, 13));
    e->SetLabelSpacing(-1); // ignored
    EXPECT_EQ(e->LabelSpacing(), 4);
    e->SetLabelSpacing(10);
    // Above with spacing 10: 50 - 13 - 10 = 27.
    EXPECT_EQ(e->EditLabel()->Top(), 27);
    e->SetBounds(20, 100, 80, 21);
    // The label follows the edit: 100 - 13 - 10 = 77.
    EXPECT_EQ(e->EditLabel()->BoundsRect(), Bounds(20, 77, 60, 13));

    e->SetParent(panel);
    EXPECT_EQ(e->EditLabel()->Parent(), panel);
    e->SetEnabled(false);
    EXPECT_FALSE(e->EditLabel()->Enabled());
    e->SetVisible(false);
    EXPECT_FALSE(e->EditLabel()->Visible());
    e->SetEnabled(true);
    e->SetVisible(true);
    EXPECT_TRUE(e->EditLabel()->Enabled());
    EXPECT_TRUE(e->EditLabel()->Visible());
}

TEST_F(KrvEditTest, CaptionIsTheLabelsTextAndAGoneLabelIsForgotten) {
    auto* e = Add<TKvComboBox>("cbKind");
    e->SetBounds(100, 50, 80, 21);
    e->SetCaption("Kind");
    EXPECT_EQ(e->EditLabel()->Caption(), "Kind");
    EXPECT_EQ(GetStrProp(e, "Caption"), "Kind");
    EXPECT_EQ(e->EditLabel()->Left() + e->EditLabel()->Width() + 4, 100)
        << "an autosized label is placed again with its new width";

    // Freeing the label directly clears the edit's pointer to it; the setters and SetBounds below
    // then run with no label.
    e->EditLabel()->Free();
    EXPECT_EQ(e->EditLabel(), nullptr);
    EXPECT_EQ(e->Caption(), "");
    e->SetCaption("x"); // nothing to set
    e->SetLabelPosition(lpRight);
    EXPECT_EQ(e->LabelPosition(), lpLeft) << "without a label the position is not kept";
    e->SetBounds(0, 0, 10, 10);
}

TEST_F(KrvEditTest, TheButtonIsASquareAsHighAsTheEditAtItsRight) {
    auto* e = LabelledEdit<TKvBtnEdit>("edItem");
    TGSpeedButton* b = e->F2Button();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Name(), "F2Button");
    EXPECT_TRUE(b->Flat());
    EXPECT_EQ(b->GlyphIndex(), 8);
    // The button sits 2 to the right of the edit, 100 + 80 + 2 = 182, as a square as high as the
    // edit. Spacing 5 gives 185, and a 50 x 25 edit at 10 gives 10 + 50 + 5 = 65 with a 25-pixel
    // square.
    EXPECT_EQ(b->BoundsRect(), Bounds(182, 50, 21, 21));
    e->SetButtonSpacing(5);
    EXPECT_EQ(b->Left(), 185);
    e->SetBounds(10, 10, 50, 25);
    EXPECT_EQ(b->BoundsRect(), Bounds(65, 10, 25, 25));
    e->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    e->SetButtonHint("Look up");
    EXPECT_EQ(b->Hint(), "Look up");
    e->SetGlyphIndex(2);
    EXPECT_EQ(b->GlyphIndex(), 2);
    EXPECT_EQ(GetOrdProp(e, "GlyphIndex"), 2);
}

TEST_F(KrvEditTest, TheButtonAsksTheOwnerFormForTheF2ActionWithTheEditFocused) {
    auto* e = LabelledEdit<TKvBtnEdit>("edItem");
    e->F2Button()->Click();
    // Without OnDialog, one request is recorded for the edit, which had the focus by then.
    EXPECT_THAT(f2, ElementsAre(e));
    EXPECT_THAT(f2HadFocus, ElementsAre(true));

    // With OnDialog, that runs instead (Sender: the edit) and nothing is sent.
    std::vector<TObject*> dialogs;
    struct Sink : TObject {
        std::vector<TObject*>* out;
        void Dialog(TObject* Sender) { out->push_back(Sender); }
    } sink;
    sink.out = &dialogs;
    // The event keeps sink's address, and sink lives until the test ends.
    e->OnDialog = {&sink, &Sink::Dialog};
    e->F2Button()->Click();
    EXPECT_THAT(dialogs, ElementsAre(e));
    EXPECT_EQ(f2.size(), 1u);
}

TEST_F(KrvEditTest, ADisabledEditWithoutOnDialogSendsNothing) {
    auto* e = LabelledEdit<TKvBtnEdit>("edItem");
    e->SetEnabled(false);
    e->F2Button()->SetEnabled(true); // even when the button could be clicked
    e->F2Button()->Click();
    EXPECT_TRUE(f2.empty());
}

TEST_F(KrvEditTest, DataAwareMembersAreBoundAndLabelled) {
    // A one-row dataset with TJ004 = A001 gives the data-aware controls a value to show.
    auto* ds = NewComponent<TClientDataSet>(*form);
    ds->FieldDefs()->Add("TJ004", ftString, 10);
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName("TJ004")->SetAsString("A001");
    ds->Post();
    auto* src = NewComponent<TDataSource>(*form);
    src->SetDataSet(ds);

    auto* e = LabelledEdit<TKvBtnDBEdit>("edTJ004");
    e->SetDataSource(src);
    e->SetDataField("TJ004");
    EXPECT_EQ(e->Text(), "A001");
    e->SetCaption("Item");
    EXPECT_EQ(e->Text(), "A001") << "the caption is the label's, not the text";
    EXPECT_EQ(e->EditLabel()->Caption(), "Item");
    // The data-aware button edit asks for the F2 action like the plain one.
    e->F2Button()->Click();
    EXPECT_THAT(f2, ElementsAre(e));

    auto* cb = Add<TKvDBComboBox>("cbTJ004");
    cb->SetDataSource(src);
    cb->SetDataField("TJ004");
    cb->SetCaption("Code");
    EXPECT_EQ(cb->EditLabel()->Caption(), "Code");
}

TEST_F(KrvEditTest, EveryMemberIsRegisteredWithItsPublishedProperties) {
    for (const char* name :
         {"TKvEdit", "TKvBtnEdit", "TKvDBEdit", "TKvBtnDBEdit", "TKvDBComboBox", "TKvComboBox"}) {
        // Classes are found by name, so each has to be registered; the label properties are
        // checked on all six classes and the button ones on the two button edits.
        const TClass cls = FindClass(name);
        ASSERT_NE(cls, nullptr) << name;
        for (const char* prop : {"Caption", "LabelPosition", "LabelSpacing"})
            EXPECT_TRUE(IsPublishedProp(cls, prop)) << name << "." << prop;
    }
    for (const char* name : {"TKvBtnEdit", "TKvBtnDBEdit"})
        for (const char* prop : {"ButtonSpacing", "GlyphIndex", "ButtonHint", "OnDialog"})
            EXPECT_TRUE(IsPublishedProp(FindClass(name), prop)) << name << "." << prop;
    EXPECT_TRUE(IsPublishedProp(FindClass("TKvBtnDBEdit"), "DataField"));
}

} // namespace
} // namespace vorxtest

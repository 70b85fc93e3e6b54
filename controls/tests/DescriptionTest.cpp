/*
 * Parses a form description holding a page control, a tab sheet and four controls, then reads it
 * into a new form. The test checks that the published properties were applied and that the
 * references F2Control and FocusControl were resolved, even though they name controls described in
 * the same text.
 */
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/KrvEdit.h"
#include "controls/tests/ControlFixture.h"
#include "platform/classes/FormReader.h"

using namespace kv;

namespace vorxtest {
namespace {

using namespace vorx;

using DescriptionTest = CtlTest;

// The controls as a form description places them, references resolved at the end.
TEST_F(DescriptionTest, DescriptionsCreateTheControlsWithTheirPublishedProperties) {
    const FormDescription d = ParseFormDescription(R"(object form: TForm
  object pc: TExtPageControl
    Left = 0
    Top = 0
    Width = 300
    Height = 200
    object tsHead: TTabSheet
      Caption = 'Head'
      object edItem: TKvBtnDBEdit
        Left = 100
        Top = 50
        Width = 80
        Height = 21
        Caption = 'Item'
        LabelPosition = lpAbove
        LabelSpacing = 2
        ButtonSpacing = 3
        GlyphIndex = 2
        DataField = 'TJ004'
      end
      object edPlain: TKvEdit
        Left = 100
        Top = 90
        Width = 80
        Height = 21
      end
      object btnPlain: TF2Button
        F2Control = edPlain
        Gap = 4
      end
      object lblPlain: TDBLabel
        FocusControl = edPlain
        Pos = psBottom
        Gap = 1
      end
    end
  end
end
)",
                                                   "Gallery.kfm");
    auto root = New<TForm>();
    const FormDescription* list[] = {&d};
    ReadDescriptions(root.get(), list);

    // The label sits above with spacing 2, so its bottom plus 2 equals the edit's top, 50. The
    // label lives on the tab sheet. The button is square at the edit's height, at 100+80+3 = 183.
    auto* ed = dynamic_cast<TKvBtnDBEdit*>(root->FindComponent("edItem"));
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->Caption(), "Item");
    EXPECT_EQ(ed->LabelPosition(), lpAbove);
    EXPECT_EQ(ed->EditLabel()->Top() + ed->EditLabel()->Height() + 2, 50);
    EXPECT_EQ(ed->EditLabel()->Parent(), root->FindComponent("tsHead"));
    EXPECT_EQ(ed->F2Button()->BoundsRect(), Bounds(183, 50, 21, 21));
    EXPECT_EQ(ed->F2Button()->GlyphIndex(), 2);
    EXPECT_EQ(ed->DataField(), "TJ004");

    auto* btn = dynamic_cast<TF2Button*>(root->FindComponent("btnPlain"));
    ASSERT_NE(btn, nullptr);
    // The plain button follows edPlain at 100+80+4 = 184 with the same top and height.
    EXPECT_EQ(btn->BoundsRect(), Bounds(184, 90, 21, 21));
    auto* lbl = dynamic_cast<TDBLabel*>(root->FindComponent("lblPlain"));
    ASSERT_NE(lbl, nullptr);
    EXPECT_EQ(lbl->Pos(), psBottom);
    // A bottom label with gap 1 goes to 90+21+1 = 112.
    EXPECT_EQ(lbl->Top(), 112);
    // A TExtPageControl read from a description is owner-drawn.
    EXPECT_TRUE(dynamic_cast<TExtPageControl*>(root->FindComponent("pc"))->OwnerDraw());
}

} // namespace
} // namespace vorxtest

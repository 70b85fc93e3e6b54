/*
 * Tests the check box, radio button, data-aware check box and check list box controls on CtlTest's
 * shown form. Each test adds controls with Add and hooks a ClickCounter to OnClick or OnCheck. It
 * drives them by code, simulated keys and mouse clicks, then inspects state, bounds and recorded
 * canvas operations. DbCheckBoxTest adds a client dataset with one posted row whose one-character
 * field TI020 holds "N".
 */
#include "controls/BtChkBox.h"
#include "controls/ChkList.h"
#include "controls/FDbChkBox.h"
#include "controls/KVCheckBox.h"
#include "controls/KvRadioButton.h"
#include "controls/tests/ControlFixture.h"
#include "platform/data/DBClient.h"
#include "platform/vcl/ExtCtrls.h"

#include <gmock/gmock.h>

using namespace kv;

namespace vorxtest {
namespace {

using namespace vorx;
using ::testing::ElementsAre;

// Counts the OnClick events of what it is hooked to.
struct ClickCounter : TObject {
    // Raised once per OnClick of every control hooked to Clicked.
    int clicks = 0;
    void Clicked(TObject*) { ++clicks; }
    // Item indexes of the OnCheck events, in the order they were raised.
    std::vector<int> checks;
    void Checked(TObject*, int Index) { checks.push_back(Index); }
};

class CheckControlsTest : public CtlTest {
protected:
    ClickCounter counter;
};

// Without AllowGrayed, clicks alternate from unchecked to checked and back. With it, the cycle
// runs unchecked, grayed, checked, unchecked, for six clicks in all.
TEST_F(CheckControlsTest, BitCheckBoxClicksCycleTheStatesWithAndWithoutGrayed) {
    auto* box = Add<TBitCheckBox>("chkPost");
    EXPECT_EQ(box->Caption(), "chkPost") << "the caption follows the name";
    EXPECT_EQ(box->BoundsRect(), Bounds(0, 0, 97, 17));
    box->OnClick = {&counter, &ClickCounter::Clicked};
    std::vector<TCheckBoxState> seen;
    for (int i = 0; i < 3; ++i) {
        box->Click();
        seen.push_back(box->State());
    }
    EXPECT_THAT(seen, ElementsAre(cbChecked, cbUnchecked, cbChecked));
    // Resets to unchecked so the grayed cycle starts from a known state.
    box->SetChecked(false);
    box->SetAllowGrayed(true);
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        box->Click();
        seen.push_back(box->State());
    }
    EXPECT_THAT(seen, ElementsAre(cbGrayed, cbChecked, cbUnchecked));
    EXPECT_EQ(counter.clicks, 6);
    EXPECT_TRUE(box->Focused()) << "a click focuses it";

    // A state set by code raises no OnClick, so the count stays at 6.
    box->SetChecked(true); // no click event from code
    EXPECT_EQ(counter.clicks, 6);
    box->SetAllowGrayed(false);
    // The box still has the focus from the clicks, so Space toggles it from checked to unchecked
    // and counts as a seventh click.
    Input::PressKey(VK_SPACE);
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_EQ(counter.clicks, 7) << "Space clicks";
}

// Alt with the accelerator focuses and checks the box without OnClick and focuses the radio
// button. Alt+Q matches no caption, so the focus stays put.
TEST_F(CheckControlsTest, AltWithTheAcceleratorFocusesAndTogglesWithoutAClick) {
    auto* other = Add<TEdit>("ed");
    auto* box = Add<TBitCheckBox>("chk");
    box->SetCaption("&Post");
    box->OnClick = {&counter, &ClickCounter::Clicked};
    auto* radio = Add<TKvRadioButton>("rb");
    radio->SetCaption("&Void");
    other->SetFocus();
    Input::PressKey('P', {ssAlt});
    EXPECT_TRUE(box->Focused());
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(counter.clicks, 0);
    Input::PressKey('V', {ssAlt});
    EXPECT_TRUE(radio->Focused());
    Input::PressKey('Q', {ssAlt}); // nobody's accelerator
    EXPECT_TRUE(radio->Focused());
}

TEST_F(CheckControlsTest, BitCheckBoxPaintsItsPictureAndCaptionBySide) {
    auto* box = Add<TBitCheckBox>("chk");
    box->SetCaption("Post");
    // Records the canvas operations of one repaint into a vector that outlives the recording.
    auto paint = [&] {
        auto rec = box->Canvas()->StartRecording();
        box->Repaint();
        return std::vector<TCanvasOp>(rec.Ops().begin(), rec.Ops().end());
    };
    // Returns the first operation of the kind, or a default TCanvasOp when none was recorded.
    auto first = [](const std::vector<TCanvasOp>& ops, TCanvasOpKind kind) {
        for (const TCanvasOp& op : ops)
            if (op.Kind == kind)
                return op;
        return TCanvasOp{};
    };
    auto ops = paint();
    // With right alignment the 13 x 13 picture sits at 0,2 and the text starts at 17. Left
    // alignment moves the picture to 84 (97 - 13) and the text to 1.
    EXPECT_EQ(first(ops, TCanvasOpKind::BrushCopy).Rect, Bounds(0, 2, 13, 13));
    EXPECT_EQ(first(ops, TCanvasOpKind::DrawText).Rect.Left, 17);
    box->SetAlignment(taLeftJustify);
    ops = paint();
    EXPECT_EQ(first(ops, TCanvasOpKind::BrushCopy).Rect, Bounds(84, 2, 13, 13));
    EXPECT_EQ(first(ops, TCanvasOpKind::DrawText).Rect.Left, 1);

    // A two-image picture: the second image while disabled.
    auto two = New<TBitmap>();
    // A 26-pixel-wide bitmap holds two 13-pixel images. While disabled, the source rectangle is
    // the second one, at x 13.
    two->SetSize(26, 13);
    box->SetUncheckedGlyph(two.get());
    EXPECT_EQ(box->UncheckedNumGlyphs(), 2);
    box->SetEnabled(false);
    ops = paint();
    EXPECT_EQ(first(ops, TCanvasOpKind::BrushCopy).SourceRect, Bounds(13, 0, 13, 13));
    // The first DrawText of a disabled caption uses the highlight colour, drawn before the text
    // itself.
    EXPECT_EQ(first(ops, TCanvasOpKind::DrawText).Font.Color, clBtnHighlight) << "3D shadow first";
    // Null restores the program's own glyph, which has one image 13 pixels wide.
    box->SetUncheckedGlyph(nullptr); // the program's own again
    EXPECT_EQ(box->UncheckedNumGlyphs(), 1);
    EXPECT_EQ(box->UncheckedGlyph()->Width(), 13);
}

class DbCheckBoxTest : public CheckControlsTest {
protected:
    // The display label is set after posting, and the box takes it as its caption once bound to
    // TI020.
    void SetUp() override {
        CheckControlsTest::SetUp();
        ds = NewComponent<TClientDataSet>(*form);
        ds->FieldDefs()->Add("TI020", ftString, 1);
        ds->FieldDefs()->Add("OK", ftBoolean);
        ds->CreateDataSet();
        ds->Append();
        ds->FieldByName("TI020")->SetAsString("N");
        ds->Post();
        ds->FieldByName("TI020")->SetDisplayLabel("Confirmed");
        src = NewComponent<TDataSource>(*form);
        src->SetDataSet(ds);
        box = Add<TFDbCheckBox>("chkTI020");
        box->SetDataSource(src);
        box->SetDataField("TI020");
    }
    // A null text clears the field to null instead of writing a string; every call ends with a
    // post.
    void SetText(const char* text) {
        ds->Edit();
        if (text)
            ds->FieldByName("TI020")->SetAsString(text);
        else
            ds->FieldByName("TI020")->Clear();
        ds->Post();
    }
    TClientDataSet* ds = nullptr;
    TDataSource* src = nullptr;
    TFDbCheckBox* box = nullptr;
};

TEST_F(DbCheckBoxTest, FieldTextsGiveTheState) {
    EXPECT_EQ(box->Caption(), "Confirmed");
    // The cases show that lowercase "y" counts as checked, "X" (in neither list) gives grayed, and
    // a null field gives unchecked.
    box->SetValueChecked("Y;1");
    struct Case {
        const char* text; // null: a null field
        TCheckBoxState state;
    };
    for (const Case& c : {Case{"y", cbChecked}, Case{"1", cbChecked}, Case{"N", cbUnchecked},
                          Case{"X", cbGrayed}, Case{nullptr, cbUnchecked}}) {
        SetText(c.text);
        EXPECT_EQ(box->State(), c.state) << (c.text ? c.text : "null");
    }
    // Rebinding to the boolean field makes true read as checked.
    box->SetDataField("OK");
    ds->Edit();
    ds->FieldByName("OK")->SetAsBoolean(true);
    ds->Post();
    EXPECT_TRUE(box->Checked());
}

// A click puts the dataset in edit mode, and posting writes the first entry of ValueChecked, "Y".
// With AllowGrayed, two more clicks reach grayed, which posts a null field.
TEST_F(DbCheckBoxTest, AClickWritesTheFirstValueBackAndGrayedClearsTheField) {
    box->SetValueChecked("Y;1");
    box->OnClick = {&counter, &ClickCounter::Clicked};
    box->Click();
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_TRUE(box->Checked());
    ds->Post();
    EXPECT_EQ(ds->FieldByName("TI020")->AsString(), "Y");
    EXPECT_EQ(counter.clicks, 1);

    box->SetAllowGrayed(true);
    box->Click(); // checked -> unchecked
    box->Click(); // unchecked -> grayed
    ds->Post();
    EXPECT_TRUE(ds->FieldByName("TI020")->IsNull());
}

// With a read-only dataset, neither a click nor Space changes the box. The dataset stays in browse
// mode and the field stays "N".
TEST_F(DbCheckBoxTest, NothingChangesWhileTheDataSetCannotBeEdited) {
    ds->SetReadOnly(true);
    box->Click();
    Input::PressKey(VK_SPACE);
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("TI020")->AsString(), "N");
}

// b1 and a1 stay checked together because they sit on different panels. Only a1 is hooked, so its
// check is the single click. Clicking a2 checks it and unchecks a1, dropping a1's tab stop. Inside
// the TClicksDisabled scope, rechecking a1 adds no click.
TEST_F(CheckControlsTest, RadioButtonsUncheckTheirSiblingsOnTheSameParentOnly) {
    auto* left = Add<TPanel>("pnlLeft");
    auto* right = Add<TPanel>("pnlRight");
    auto* a1 = Add<TKvRadioButton>("a1", left);
    auto* a2 = Add<TKvRadioButton>("a2", left);
    auto* b1 = Add<TKvRadioButton>("b1", right);
    a1->OnClick = {&counter, &ClickCounter::Clicked};
    EXPECT_EQ(a1->BoundsRect(), Bounds(0, 0, 113, 17));
    b1->SetChecked(true);
    a1->SetChecked(true);
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_TRUE(a1->TabStop());
    Input::Click(*a2, 20, 5);
    EXPECT_TRUE(a2->Checked());
    EXPECT_FALSE(a1->Checked());
    EXPECT_FALSE(a1->TabStop());
    EXPECT_TRUE(b1->Checked()) << "another panel's button stays";
    {
        const TClicksDisabled quiet(*a1);
        a1->SetChecked(true);
    }
    EXPECT_EQ(counter.clicks, 1);
}

TEST_F(CheckControlsTest, SelfPaintedCaptionsStandByFontSize) {
    auto* radio = Add<TKvRadioButton>("rb");
    radio->SetCaption("Void");
    auto* check = Add<TKVCheckBox>("chk");
    check->SetBounds(0, 30, 100, 17);
    check->SetCaption("Post");
    struct Case {
        int size;
        int left; // of the caption (right alignment)
    };
    // The radio button and KVCheckBox share one caption offset per font size, for example 24 to 23
    // and 90 to 44.
    for (const Case& c : {Case{8, 17}, Case{9, 19}, Case{15, 19}, Case{16, 20}, Case{24, 23},
                          Case{70, 39}, Case{90, 44}}) {
        radio->Font()->SetSize(c.size);
        check->Font()->SetSize(c.size);
        EXPECT_EQ(radio->CaptionRect().Left, c.left) << c.size;
        EXPECT_EQ(check->CaptionRect().Left, c.left) << c.size;
    }
    // Left-aligned: the caption ends w + k before the right edge; sizes 1 to 8 as 9.
    check->SetAlignment(taLeftJustify);
    check->Font()->SetSize(9);
    const TRect at9 = check->CaptionRect();
    // For width 100 at size 9 the caption ends at 24. Size 5 gives the same rectangle as size 9,
    // and size 12 ends it 14 further right, at 38.
    EXPECT_EQ(at9.Right, 100 - (100 - 6 * 4));
    EXPECT_EQ(at9.Top, 2);
    check->Font()->SetSize(5);
    EXPECT_EQ(check->CaptionRect(), at9);
    check->Font()->SetSize(12);
    EXPECT_EQ(check->CaptionRect().Right, at9.Right + 14);

    // Disabling repaints. Update flushes that paint, which draws "Post" once with a single erasing
    // rectangle.
    auto rec = check->Canvas()->StartRecording();
    check->SetEnabled(false); // a repaint follows
    check->Update();
    ASSERT_EQ(rec.Recording().Texts().size(), 1u);
    EXPECT_EQ(rec.Recording().Texts()[0], "Post");
    EXPECT_EQ(rec.Recording().OfKind(TCanvasOpKind::Rectangle).size(), 1u);
}

TEST_F(CheckControlsTest, CheckListStylesBoxSizeAndOnCheck) {
    struct Case {
        int style;
        bool checked;
        unsigned char symbol;
        TColor color;
    };
    // Styles 2 and 4 give the symbols and colours of styles 1 and 3 with checked and unchecked
    // swapped.
    for (const Case& c :
         {Case{1, true, 0xFE, clRed}, Case{1, false, 0xA8, clBlack}, Case{2, true, 0xA8, clBlack},
          Case{2, false, 0xFE, clRed}, Case{3, true, 0xE9, clRed}, Case{3, false, 0xEA, clBlack},
          Case{4, true, 0xEA, clBlack}, Case{4, false, 0xE9, clRed}}) {
        const TCheckSymbol s = CheckSymbolOf(c.style, c.checked);
        EXPECT_EQ(s.Char, c.symbol) << "style " << c.style << " checked " << c.checked;
        EXPECT_EQ(s.Color, c.color) << "style " << c.style << " checked " << c.checked;
    }

    auto* list = Add<TFCheckListBox>("lst");
    list->SetBounds(0, 0, 200, 120);
    list->Items()->Add("TI001");
    list->Items()->Add("TI002");
    list->OnCheck = {&counter, &ClickCounter::Checked};
    // Items start 24 high. A box size of 30 is held to 24, while 18 is accepted.
    EXPECT_EQ(list->ItemHeight(), 24);
    list->SetBoxSize(30);
    EXPECT_EQ(list->BoxSize(), 24);
    list->SetBoxSize(18);

    list->SetCheckStyle(3);
    list->SetChecked(0, true);
    // OnCheck fires even when the value does not change, so index 0 is logged twice.
    list->SetChecked(0, true); // the same value still raises OnCheck
    EXPECT_THAT(counter.checks, ElementsAre(0, 0));
    auto rec = list->Canvas()->StartRecording();
    list->Repaint();
    std::vector<std::string> symbols;
    // Each box is painted as a TextRect in WingDings at height -18, matching box size 18. Item 0
    // is checked and item 1 unchecked.
    for (const TCanvasOp* op : rec.Recording().OfKind(TCanvasOpKind::TextRect)) {
        symbols.push_back(op->Text);
        EXPECT_EQ(op->Font.Name, "WingDings");
        EXPECT_EQ(op->Font.Height, -18);
    }
    EXPECT_THAT(symbols, ElementsAre("\xE9", "\xEA"));

    // A click inside the second item's box toggles it; beside the box it does not.
    const TRect box = list->BoxRect(1);
    // Only a click inside BoxRect toggles item 1; a click near the item's right edge leaves it
    // checked.
    Input::Click(*list, box.Left + 2, box.Top + 2);
    EXPECT_TRUE(list->Checked(1));
    const TRect item = list->ItemRect(1);
    Input::Click(*list, item.Right - 5, item.Top + 2);
    EXPECT_TRUE(list->Checked(1));
    list->SetFocus();
    list->SetItemIndex(0);
    // Space toggles the selected item 0 off, which gives the log 0, 0, 1, 0.
    Input::PressKey(VK_SPACE);
    EXPECT_FALSE(list->Checked(0));
    EXPECT_THAT(counter.checks, ElementsAre(0, 0, 1, 0));
}

} // namespace
} // namespace vorxtest

// The controls that paint themselves, as the widgetset shows them: the amount
// grid, the page control's own tabs, the picture check boxes and the check
// list's symbols, each compared pixel by pixel with what it recorded.
#include "controls/BtChkBox.h"
#include "controls/ChkList.h"
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/tests/gui/ShownFrame.h"
#include "platform/rtl/CodePage.h"
#include "platform/widgets/WwClientDataSet.h"
#include "testing/qt/QtFixtures.h"

#include <QListWidget>
#include <QtTest/QTest>

#include <set>

namespace {

using namespace kv;
using namespace vorx;
using vorxgui::PixelAt;
using vorxgui::PixelDifferences;
using vorxgui::ShownFrame;
using vorxgui::TextsNotShown;

// Gives every test a 640 by 400 form to put controls on. The form owns those controls, so
// resetting it in TearDown frees them before the Qt fixture's own teardown runs.
class PaintedControlsTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetBounds(0, 0, 640, 400);
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    // Creates a T that the form owns and parents, placed at the given rectangle. The caller keeps
    // only a raw pointer, which becomes invalid when the form is destroyed.
    template <class T> T* Put(TRect at) {
        T* c = NewComponent<T>(*form);
        c->SetParent(form.get());
        c->SetBounds(at.Left, at.Top, at.Width(), at.Height());
        return c;
    }
    // Expects the picture to be what the recording placed, texts included.
    static void ExpectAsRecorded(const vorxgui::TShownFrame& shown) {
        // Without this check a frame with no operations would pass both comparisons, since they
        // only report on what the operations predict. The ASSERT returns from this helper only,
        // not from the calling test.
        ASSERT_FALSE(shown.Ops.empty()) << "nothing was recorded";
        EXPECT_EQ(PixelDifferences(shown), "");
        EXPECT_EQ(TextsNotShown(shown), "");
    }
    Owned<TForm> form;
};

// ---- The amount grid ----------------------------------------------------------------

class AmountGridTest : public PaintedControlsTest {
protected:
    // Builds three records with amounts 1234.5, -0.58 and 37, flags the positive amounts Y and the
    // rest N, shows TJ020 as a check box, and styles TJ030 as a currency column with a symbol and
    // a negative colour.
    void SetUp() override {
        PaintedControlsTest::SetUp();
        lines = NewComponent<TwwClientDataSet>(*form);
        lines->FieldDefs()->Add("TJ003", ftString, 4);
        lines->FieldDefs()->Add("TJ030", ftFloat);
        lines->FieldDefs()->Add("TJ020", ftString, 1);
        lines->CreateDataSet();
        lines->ControlType()->Add("TJ020;CheckBox;Y;N");
        const double amounts[] = {1234.5, -0.58, 37};
        for (double amount : amounts) {
            lines->Append();
            lines->FieldByName("TJ003")->SetAsString("0001");
            lines->FieldByName("TJ030")->SetAsFloat(amount);
            lines->FieldByName("TJ020")->SetAsString(amount > 0 ? "Y" : "N");
            lines->Post();
        }
        // First makes the first record the focus row, which the row-colour check below expects in
        // row 1.
        lines->First();
        source = NewComponent<TDataSource>(*form);
        source->SetDataSet(lines);
        grid = Put<TFDBGrid>(Bounds(8, 8, 420, 240));
        grid->SetDataSource(source);
        TCurrencyStyle* style = grid->CHNCurrencyFields();
        style->SetCurrencyNames("TJ030");
        style->SetCurrencySymbol(KV_T("￥"));
        style->SetShowNegativeColor(true);
        style->Set_Enabled(true);
        // Columns is zero-based here, so item 1 is TJ030, the amount column that CellRect(2, ...)
        // measures.
        grid->Columns()->Items(1)->SetWidth(150);
        form->Show();
    }
    TwwClientDataSet* lines = nullptr;
    TDataSource* source = nullptr;
    TFDBGrid* grid = nullptr;
};

TEST_F(AmountGridTest, ShowsItsDigitCellsSeparatorsAndRowsAsRecorded) {
    const vorxgui::TShownFrame shown = ShownFrame(*grid);
    ExpectAsRecorded(shown);

    // Right of the currency symbol, the first record's separators show in
    // their colours between its digits, one digit to a cell.
    const TCurrencyStyle& style = *grid->CHNCurrencyFields();
    // Column 2, row 1 is the amount cell of the first record, which holds 1234.5.
    const TRect row = grid->CellRect(2, 1); // the amount column
    std::vector<AnsiString> digits;
    int firstDigit = row.Right;
    // Each TextOut that starts inside this row and is not the currency symbol is one digit; the
    // leftmost of their boxes marks where the digit cells begin.
    for (const TCanvasOp& op : shown.Ops)
        if (op.Kind == TCanvasOpKind::TextOut && op.Points[0].Y >= row.Top &&
            op.Points[0].Y < row.Bottom && op.Text != KV_T("￥")) {
            digits.push_back(op.Text);
            firstDigit = std::min(firstDigit, op.Rect.Left);
        }
    // 1234.5 is drawn with two decimals, which gives six digits: 1234 and 50.
    EXPECT_EQ(digits, (std::vector<AnsiString>{"1", "2", "3", "4", "5", "0"}));
    std::vector<TColor> separators;
    // Only lines that cross the row between the first digit and the cell's right edge count, which
    // leaves out the cell border and everything left of the digits.
    for (const TCanvasOp& op : shown.Ops)
        if (op.Kind == TCanvasOpKind::Line && op.Points[0].Y < row.Bottom &&
            op.Points[1].Y > row.Top && op.Points[0].X > firstDigit &&
            op.Points[0].X < row.Right - 1) {
            separators.push_back(op.Pen.Color);
            // Each such line must also appear in the picture, sampled halfway down the row.
            EXPECT_EQ(PixelAt(shown, op.Points[0].X, (row.Top + row.Bottom) / 2),
                      ColorToRGB(op.Pen.Color))
                << "the line at x " << op.Points[0].X;
        }
    const TColor line = style.GridLineColor(), kilo = style.KilobitSeparatorColor(),
                 decimal = style.DecimalSeparatorColor();
    // Six digits have five lines between them: a thousands separator after 1, grid lines after 2
    // and 3, the decimal separator after 4, and a grid line between 5 and 0.
    EXPECT_EQ(separators, (std::vector<TColor>{kilo, line, line, decimal, line}));

    // The negative amount on the negative colour.
    const TRect negative = grid->CellRect(2, 2);
    // Record 2 holds -0.58, so the ground of its cell, two pixels in from the corner, must be the
    // negative colour.
    EXPECT_EQ(PixelAt(shown, negative.Left + 2, negative.Top + 2),
              ColorToRGB(style.NegativeColor()));

    // Record rows alternate from the focus row down, and the blank rows below
    // the last record carry the alternation on.
    const TFDBGridColors& colors = *grid->GridColors();
    const int x = grid->CellRect(1, 1).Left + 3;
    // Rows are sampled one row height plus one pixel apart, starting two pixels below the first
    // record's top; rows 4 to 6 lie below the third record.
    const int rowHeight = grid->RowHeights(1) + 1;
    const int first = grid->CellRect(1, 1).Top + 2;
    const TColor expected[] = {colors.FocusRecColor(), colors.EvenRecColor(),
                               colors.OddRecColor(),   colors.EvenRecColor(),
                               colors.OddRecColor(),   colors.EvenRecColor()};
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(PixelAt(shown, x, first + r * rowHeight), ColorToRGB(expected[r]))
            << "row " << r + 1 << (r >= 3 ? " (blank)" : "");
}

// ---- The page control's own tabs ------------------------------------------------------

TEST_F(PaintedControlsTest, TabsShowTheActiveOneFilledAndBoldAndSkipAHiddenOne) {
    // Four sheets are added, with the third hidden and the second active, so the tabs show Head,
    // Lines and Other, and only Lines is bold.
    auto* pages = Put<TExtPageControl>(Bounds(8, 8, 400, 160));
    for (const char* caption : {"Head", "Lines", "Hidden", "Other"}) {
        auto* sheet = NewComponent<TTabSheet>(*form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
    }
    pages->Pages(2)->SetTabVisible(false);
    pages->SetActivePageIndex(1);
    form->Show();

    const vorxgui::TShownFrame shown = ShownFrame(*pages);
    ExpectAsRecorded(shown);
    std::vector<AnsiString> captions;
    for (const TCanvasOp& op : shown.Ops)
        if (op.Kind == TCanvasOpKind::DrawText) {
            captions.push_back(op.Text);
            EXPECT_EQ(op.Font.Style.Contains(fsBold), op.Text == "Lines") << op.Text;
        }
    EXPECT_EQ(captions, (std::vector<AnsiString>{"Head", "Lines", "Other"}));

    // The active tab is filled in the caption colour, the others in the
    // inactive one; the tab after the hidden one takes its place.
    const TRect active = pages->TabRect(1);
    EXPECT_EQ(PixelAt(shown, active.Left + 3, active.Top + 3), ColorToRGB(clActiveCaption));
    // TabRect(2) is the tab drawn next to the active one; its left edge equals the active tab's
    // right edge, so the hidden sheet leaves no gap.
    const TRect other = pages->TabRect(2);
    EXPECT_EQ(PixelAt(shown, other.Left + 3, other.Bottom - 3), ColorToRGB(clInactiveCaption));
    EXPECT_EQ(other.Left, active.Right);
}

// ---- The picture check boxes --------------------------------------------------------

TEST_F(PaintedControlsTest, CheckBoxesShowThePictureOfTheirState) {
    // AllowGrayed lets SetState accept cbGrayed, so the loop below can show all three states.
    auto* bit = Put<TBitCheckBox>(Bounds(8, 8, 120, 17));
    bit->SetCaption("Three");
    bit->SetAllowGrayed(true);
    auto* flags = NewComponent<TwwClientDataSet>(*form);
    flags->FieldDefs()->Add("TJ020", ftString, 1);
    flags->CreateDataSet();
    flags->Append();
    flags->FieldByName("TJ020")->SetAsString("Y");
    flags->Post();
    auto* source = NewComponent<TDataSource>(*form);
    source->SetDataSet(flags);
    // bound reads TJ020 of the only record, which holds Y, so the box starts checked.
    auto* bound = Put<TFDbCheckBox>(Bounds(8, 40, 120, 17));
    bound->SetDataSource(source);
    bound->SetDataField("TJ020");
    form->Show();

    // Each state of the three: its own picture, as recorded.
    std::set<std::vector<TColor>> pictures;
    for (TCheckBoxState state : {cbUnchecked, cbGrayed, cbChecked}) {
        bit->SetState(state);
        const vorxgui::TShownFrame shown = ShownFrame(*bit);
        ExpectAsRecorded(shown);
        const TCanvasOp* image = nullptr;
        // The last BrushCopy in the frame is taken as the state picture. Its pixels, read row by
        // row, form one entry of the set, and three distinct entries mean that each state looked
        // different.
        for (const TCanvasOp& op : shown.Ops)
            if (op.Kind == TCanvasOpKind::BrushCopy)
                image = &op;
        ASSERT_NE(image, nullptr) << "state " << state;
        std::vector<TColor> shownImage;
        for (int y = image->Rect.Top; y < image->Rect.Bottom; ++y)
            for (int x = image->Rect.Left; x < image->Rect.Right; ++x)
                shownImage.push_back(PixelAt(shown, x, y));
        pictures.insert(shownImage);
    }
    EXPECT_EQ(pictures.size(), 3u) << "the three states look alike";

    // The bound one follows its field, also when it changes underneath.
    ExpectAsRecorded(ShownFrame(*bound));
    ASSERT_TRUE(bound->Checked());
    // Edit puts the data set into editing so the field can be set, and the box follows the change
    // without a Post.
    flags->Edit();
    flags->FieldByName("TJ020")->SetAsString("N");
    EXPECT_FALSE(bound->Checked());
    ExpectAsRecorded(ShownFrame(*bound));
}

// ---- The check list's symbols ---------------------------------------------------------

TEST_F(PaintedControlsTest, CheckListsShowTheirSymbolsInTheirColours) {
    // Check styles 1 to 4 get one list each, placed side by side 130 pixels apart. In each list
    // item 0 is checked, item 1 is selected and item 2 stays unchecked.
    for (int style = 1; style <= 4; ++style) {
        auto* list = Put<TFCheckListBox>(Bounds(8 + (style - 1) * 130, 8, 120, 90));
        list->SetCheckStyle(style);
        for (const char* item : {"first", "second", "third"})
            list->Items()->Add(item);
        list->SetChecked(0, true);
        list->SetItemIndex(1);
    }
    form->Show();

    for (int i = 0; i < form->ControlCount(); ++i) {
        // The form's only controls are the four lists, so the cast holds for every index.
        auto* list = static_cast<TFCheckListBox*>(form->Controls(i));
        const vorxgui::TShownFrame shown = ShownFrame(*list);
        SCOPED_TRACE("check style " + std::to_string(list->CheckStyle()));
        ExpectAsRecorded(shown);
        // One symbol per item, in the style's colour for the item's state; the
        // selected item on the bar colour.
        std::vector<TColor> marks;
        for (const TCanvasOp& op : shown.Ops)
            if (op.Kind == TCanvasOpKind::TextRect && op.Font.Name == "WingDings")
                marks.push_back(op.Font.Color);
        ASSERT_EQ(marks.size(), 3u);
        EXPECT_EQ(marks[0], CheckSymbolOf(list->CheckStyle(), true).Color);
        EXPECT_EQ(marks[2], CheckSymbolOf(list->CheckStyle(), false).Color);
        const TRect selected = list->ItemRect(1);
        // The item rectangle can reach past the recorded picture, so the sample point, three
        // pixels left of the right edge, is taken from whichever of the two is narrower.
        const int right = std::min<int>(selected.Right, shown.Picture.width());
        EXPECT_EQ(PixelAt(shown, right - 3, selected.Top + 1), ColorToRGB(list->BarColor()));
    }
}

} // namespace

namespace {

// The symbol of the first item's box as last drawn in the frame.
const TCanvasOp* FirstItemSymbol(const vorxgui::TShownFrame& shown, const TRect& box) {
    // The box's top picks out the first item. The last match wins, because an item can be drawn
    // several times in one frame.
    const TCanvasOp* last = nullptr;
    for (const TCanvasOp& op : shown.Ops)
        if (op.Kind == TCanvasOpKind::TextRect && op.Font.Name == "WingDings" &&
            op.Rect.Top == box.Top)
            last = &op;
    return last;
}

// A click on an item's box or Space on the selected item toggles it, and the
// new symbol shows, also when the item is drawn again outside painting.
TEST_F(PaintedControlsTest, AToggledCheckListItemShowsItsNewSymbol) {
    auto* list = Put<TFCheckListBox>(Bounds(8, 8, 160, 90));
    for (const char* item : {"first", "second"})
        list->Items()->Add(item);
    list->SetItemIndex(0);
    form->Show();
    list->SetFocus();
    // This first frame is discarded; taking it settles the shown list before the box is measured
    // and clicked.
    ShownFrame(*list);
    auto* widget = kvqt::WidgetAs<QListWidget>(list);
    ASSERT_NE(widget, nullptr);
    const TRect box = list->BoxRect(0);

    // A click in the middle of item 0's box checks that item.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(box.Left + box.Width() / 2, box.Top + box.Height() / 2));
    ASSERT_TRUE(list->Checked(0));
    vorxgui::TShownFrame shown = ShownFrame(*list);
    ExpectAsRecorded(shown);
    ASSERT_NE(FirstItemSymbol(shown, box), nullptr);
    EXPECT_EQ(FirstItemSymbol(shown, box)->Font.Color, CheckSymbolOf(1, true).Color);

    // PaintCount is read before Space. If it is unchanged afterwards, the toggled item was drawn
    // without a paint of the list, yet the frame must still show the new symbol.
    const int paints = list->PaintCount();
    QTest::keyClick(widget, Qt::Key_Space);
    ASSERT_FALSE(list->Checked(0));
    shown = ShownFrame(*list);
    EXPECT_EQ(list->PaintCount(), paints) << "the item was drawn outside painting";
    ExpectAsRecorded(shown);
    ASSERT_NE(FirstItemSymbol(shown, box), nullptr);
    // Item 0 is still selected, so the symbol of its empty box is drawn in the highlight text
    // colour.
    EXPECT_EQ(FirstItemSymbol(shown, box)->Font.Color, clHighlightText)
        << "the empty box, selected";
    bool rest = false;
    // Any operation that draws "second" shows that the other item survived the redraw.
    for (const TCanvasOp& op : shown.Ops)
        rest |= op.Text == "second";
    EXPECT_TRUE(rest) << "the rest of the list shows as before";
}

} // namespace

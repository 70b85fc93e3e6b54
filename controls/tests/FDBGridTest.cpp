/*
 * Tests the grid's amount style on its own and then the data grid. DrawAmount has a TCurrencyStyle
 * draw one value onto a recorded bitmap canvas. It files the operations by digit cell: texts and
 * font colours from TextOut, line colours from Line, brush colours from FillRect.
 * CurrencyStyleTest covers cell placement, the special cases of a value, negative looks, narrow
 * columns and setter ranges. FDBGridTest shows a five-record client dataset through a data source
 * and checks row colours, blank rows, check box images, appending by a click below the data, and
 * amount columns.
 */
#include "controls/FDBGrid.h"
#include "controls/tests/ControlFixture.h"
#include "platform/widgets/WwClientDataSet.h"

#include <gmock/gmock.h>

#include <map>

using namespace kv;

namespace vorxtest {
namespace {

using namespace vorx;
using ::testing::ElementsAre;

// These are the fill colours the grid tests expect for odd and even record numbers and for the
// current record. They are compared as they stand.
constexpr TColor kOdd = static_cast<TColor>(15532027);
constexpr TColor kEven = static_cast<TColor>(15202766);
constexpr TColor kFocus = static_cast<TColor>(15916215);

// ---- The amount style on its own ------------------------------------------------------

// What an amount drawing left in its digit cells: the text of each TextOut by
// cell, and the colour of the line before each cell.
struct Amount {
    std::map<int, std::string> texts; // cell -> text drawn there
    std::map<int, TColor> lines;      // cell k -> colour of the line before it
    std::vector<TColor> fills;        // brush colours of the fills
    std::vector<TColor> fonts;        // font colours of the texts
};

// Ten cells 8 wide with 1-pixel lines: cell k starts at 9 k.
Amount DrawAmount(TCurrencyStyle& style, double value, const char* field = "TJ010",
                  TRect rect = Rect(0, 0, 89, 20)) {
    // The default 89-pixel rectangle holds exactly ten 8-pixel cells plus nine 1-pixel lines (10 ×
    // 8 + 9 = 89). The 200 by 40 bitmap is larger than that, so nothing is clipped.
    auto bmp = New<TBitmap>();
    bmp->SetSize(200, 40);
    TCanvas& canvas = *bmp->Canvas();
    // The white brush set before recording is the background that a positive value's fill is
    // compared against in NegativeColourAndFont.
    canvas.Brush()->SetColor(clWhite);
    auto rec = canvas.StartRecording();
    style.Draw(canvas, rect, field, value, 1, false);
    Amount out;
    for (const TCanvasOp& op : rec.Ops()) {
        // Text drawn at x falls into cell x / 9, so cell 4 starts at 36. A line sits in the pixel
        // just before its cell, at 9k − 1. Adding 1 before dividing files it under the cell it
        // precedes: the line at 44 belongs to cell 5.
        if (op.Kind == TCanvasOpKind::TextOut)
            out.texts[(op.Points[0].X - rect.Left) / 9] += op.Text,
                out.fonts.push_back(op.Font.Color);
        else if (op.Kind == TCanvasOpKind::Line)
            out.lines[(op.Points[0].X - rect.Left + 1) / 9] = op.Pen.Color;
        else if (op.Kind == TCanvasOpKind::FillRect)
            out.fills.push_back(op.Brush.Color);
    }
    return out;
}

class CurrencyStyleTest : public ::testing::Test {
protected:
    // Fixed column width is off, so the cell count comes from the rectangle. The names make TJ010
    // an amount field with 2 decimals and TJ030 one with 3.
    void SetUp() override {
        style = New<TCurrencyStyle>();
        style->SetFixColWidth(false);
        style->SetCurrencyNames("TJ010;TJ030=3");
        style->Set_Enabled(true);
    }
    Owned<TCurrencyStyle> style;
};

// Two decimals turn 1234.5 into 123450, right-aligned so the last digit sits in cell 9. The
// decimal line is before cell 8. Thousands lines come every three integer digits to its left,
// before cells 5 and 2.
TEST_F(CurrencyStyleTest, DigitsGoIntoTheirCellsWithDecimalAndThousandsLines) {
    const Amount a = DrawAmount(*style, 1234.5);
    EXPECT_EQ(a.texts, (std::map<int, std::string>{
                           {4, "1"}, {5, "2"}, {6, "3"}, {7, "4"}, {8, "5"}, {9, "0"}}));
    ASSERT_EQ(a.lines.size(), 9u);
    for (const auto& [k, color] : a.lines) {
        const TColor expected = k == 8               ? style->DecimalSeparatorColor()
                                : (k == 5 || k == 2) ? style->KilobitSeparatorColor()
                                                     : style->GridLineColor();
        EXPECT_EQ(color, expected) << "line before cell " << k;
    }
}

TEST_F(CurrencyStyleTest, TheCasesOfAValue) {
    struct Case {
        const char* what;
        std::function<void(TCurrencyStyle&)> setup;
        double value;
        const char* field;
        std::map<int, std::string> texts;
    };
    // −12 becomes 1200 in cells 6 to 9, with the sign just left of it in cell 5. 123456789 needs
    // 11 digits in 10 cells, so every cell shows #. 12345678 fills all 10 cells, leaving no room
    // for the symbol, so $ keeps cell 0 and the rest are #.
    const std::vector<Case> cases = {
        {"decimals of the field", {}, 1.5, "TJ030", {{6, "1"}, {7, "5"}, {8, "0"}, {9, "0"}}},
        {"not an amount field", {}, 1.5, "TJ011", {}},
        {"zero shows 0.00", {}, 0, "TJ010", {{7, "0"}, {8, "0"}, {9, "0"}}},
        {"zero empty", [](TCurrencyStyle& s) { s.SetZeroEmpty(true); }, 0, "TJ010", {}},
        {"negative sign in its own cell",
         {},
         -12,
         "TJ010",
         {{5, "-"}, {6, "1"}, {7, "2"}, {8, "0"}, {9, "0"}}},
        {"negative without sign",
         [](TCurrencyStyle& s) { s.SetShowNegativeSign(false); },
         -12,
         "TJ010",
         {{6, "1"}, {7, "2"}, {8, "0"}, {9, "0"}}},
        {"symbol just left of the digits",
         [](TCurrencyStyle& s) { s.SetCurrencySymbol("$"); },
         12,
         "TJ010",
         {{5, "$"}, {6, "1"}, {7, "2"}, {8, "0"}, {9, "0"}}},
        {"symbol aligned in cell 0",
         [](TCurrencyStyle& s) {
             s.SetCurrencySymbol("$");
             s.SetCurrencySymbolAligned(true);
         },
         12,
         "TJ010",
         {{0, "$"}, {6, "1"}, {7, "2"}, {8, "0"}, {9, "0"}}},
        {"too long",
         {},
         123456789,
         "TJ010",
         {{0, "#"},
          {1, "#"},
          {2, "#"},
          {3, "#"},
          {4, "#"},
          {5, "#"},
          {6, "#"},
          {7, "#"},
          {8, "#"},
          {9, "#"}}},
        {"too long with a symbol",
         [](TCurrencyStyle& s) { s.SetCurrencySymbol("$"); },
         12345678,
         "TJ010",
         {{0, "$"},
          {1, "#"},
          {2, "#"},
          {3, "#"},
          {4, "#"},
          {5, "#"},
          {6, "#"},
          {7, "#"},
          {8, "#"},
          {9, "#"}}},
    };
    // A fresh style per case keeps one case's setup from reaching the next.
    for (const Case& c : cases) {
        auto s = New<TCurrencyStyle>();
        s->SetFixColWidth(false);
        s->SetCurrencyNames("TJ010;TJ030=3");
        s->Set_Enabled(true);
        if (c.setup)
            c.setup(*s);
        EXPECT_EQ(DrawAmount(*s, c.value, c.field).texts, c.texts) << c.what;
    }
}

// A negative value fills with the negative colour and writes every text in the negative font. A
// positive one keeps the canvas brush and a different font colour.
TEST_F(CurrencyStyleTest, NegativeColourAndFont) {
    style->SetNegativeColor(clYellow);
    style->SetShowNegativeColor(true);
    auto font = New<TFont>();
    font->SetColor(clBlue);
    style->SetNegativeFont(font.get());
    style->SetShowNegativeFont(true);
    const Amount negative = DrawAmount(*style, -1);
    ASSERT_FALSE(negative.fills.empty());
    EXPECT_EQ(negative.fills.front(), clYellow);
    EXPECT_THAT(negative.fonts, ::testing::Each(clBlue));
    const Amount positive = DrawAmount(*style, 1);
    EXPECT_EQ(positive.fills.front(), clWhite) << "the grid cell's colour";
    EXPECT_THAT(positive.fonts, ::testing::Each(::testing::Ne(clBlue)));
}

// A 12-pixel column holds too few cells for any digit, so only the background is filled and
// DigitalNumber is not touched. A wider column stores its cell count. A 50-cell count lies beyond
// the 18 the setter accepts, so the 7 stays.
TEST_F(CurrencyStyleTest, AColumnTooNarrowDrawsItsBackgroundOnly) {
    style->SetFixColWidth(true); // 7 pixels a digit with its line
    const int digits = style->DigitalNumber();
    const Amount a = DrawAmount(*style, 1.25, "TJ010", Rect(0, 0, 12, 20));
    EXPECT_TRUE(a.texts.empty());
    EXPECT_TRUE(a.lines.empty());
    EXPECT_EQ(a.fills.size(), 1u);
    EXPECT_EQ(style->DigitalNumber(), digits) << "one cell is not stored as the digit count";

    DrawAmount(*style, 1.25, "TJ010", Rect(0, 0, 56, 20)); // 7 cells of 8 pixels
    EXPECT_EQ(style->DigitalNumber(), 7);
    DrawAmount(*style, 1.25, "TJ010", Rect(0, 0, 400, 20)); // 50 cells: more than a digit count
    EXPECT_EQ(style->DigitalNumber(), 7);
}

// Refused values leave the setting unchanged and fire no OnChange: 10 decimals against 10 digits,
// 19 digits, and 1 digit below the 2 decimals. Each accepted setter fires once, so 0 decimals, 3
// decimals and 18 digits count 3. MaxLength is capped at 18 rather than refused.
TEST_F(CurrencyStyleTest, SettersKeepTheirRangesAndReportChanges) {
    int changes = 0;
    struct Sink : TObject {
        int* n;
        void Changed(TObject*) { ++*n; }
    } sink;
    sink.n = &changes;
    style->OnChange = {&sink, &Sink::Changed};

    style->SetDecimalNumber(10); // not below DigitalNumber (10)
    EXPECT_EQ(style->DecimalNumber(), 2);
    style->SetDigitalNumber(19);
    style->SetDigitalNumber(1); // below the decimals
    EXPECT_EQ(style->DigitalNumber(), 10);
    EXPECT_EQ(changes, 0);
    style->SetDecimalNumber(0);
    EXPECT_EQ(style->NumberFormat(), "0");
    style->SetDecimalNumber(3);
    EXPECT_EQ(style->NumberFormat(), "0.000");
    style->SetDigitalNumber(18);
    EXPECT_EQ(changes, 3);
    style->SetMaxLength(19);
    EXPECT_EQ(style->MaxLength(), 18);

    // Negative looks report a change only while the value is negative.
    style->SetShowNegativeColor(true);
    EXPECT_EQ(changes, 3);
    style->SetValue(-5);
    EXPECT_EQ(style->Value(), -5);
    style->SetShowNegativeColor(false);
    EXPECT_EQ(changes, 4);

    // Changing the currency font re-measures the character cell; at height −20 it is 10 wide and
    // 20 high.
    style->CurrencyFont()->SetHeight(-20); // a font change re-measures
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(style->ENGWidth(), 10);
    EXPECT_EQ(style->ENGHeight(), 20);
}

// ---- The grid ------------------------------------------------------------------------

class FDBGridTest : public CtlTest {
protected:
    // The dataset holds five records: TJ003 runs 0001 to 0005, TJ010 is a multiple of 10.5, FLAG
    // alternates Y and N, and OK is true only for the first. The ControlType entry makes FLAG a
    // check box column.
    void SetUp() override {
        CtlTest::SetUp();
        ds = NewComponent<TwwClientDataSet>(*form);
        ds->FieldDefs()->Add("TJ003", ftString, 4);
        ds->FieldDefs()->Add("TJ010", ftFloat);
        ds->FieldDefs()->Add("FLAG", ftString, 1);
        ds->FieldDefs()->Add("OK", ftBoolean);
        ds->CreateDataSet();
        ds->ControlType()->Add("FLAG;CheckBox;Y;N");
        for (int i = 1; i <= 5; ++i) {
            ds->Append();
            ds->FieldByName("TJ003")->SetAsString("000" + std::to_string(i));
            ds->FieldByName("TJ010")->SetAsFloat(i * 10.5);
            ds->FieldByName("FLAG")->SetAsString(i % 2 ? "Y" : "N");
            ds->FieldByName("OK")->SetAsBoolean(i == 1);
            ds->Post();
        }
        src = NewComponent<TDataSource>(*form);
        src->SetDataSet(ds);
        grid = Add<TFDBGrid>("gdLines");
        grid->SetBounds(0, 0, 380, 300);
        grid->SetDataSource(src);
        // Room for the titles and twelve rows.
        grid->SetClientHeight(grid->RowHeights(0) + 1 + 12 * (grid->RowHeights(1) + 1));
        // Appending leaves the last record current, so each test starts again from the first.
        ds->First();
    }
    // The fill colour of each row of text cells painted, by the row's top.
    std::map<int, TColor> RowColors() {
        // The map is keyed by each text cell's top, so every cell in a row writes the same key and
        // the last cell's brush wins. Cells above the first data row, such as the titles, are
        // skipped.
        auto rec = grid->Canvas()->StartRecording();
        grid->Repaint();
        std::map<int, TColor> rows;
        for (const TCanvasOp& op : rec.Ops())
            if (op.Kind == TCanvasOpKind::TextRect && op.Rect.Top >= grid->CellRect(1, 1).Top)
                rows[op.Rect.Top] = op.Brush.Color;
        return rows;
    }
    void Click(int x, int y) { Input::Click(*grid, x, y); }
    int BlankY() const { return grid->DataAreaBottom() + 10; }
    TwwClientDataSet* ds = nullptr;
    TDataSource* src = nullptr;
    TFDBGrid* grid = nullptr;
};

// Record 2 is current and takes the focus colour. The others alternate by record number: 1, 3 and
// 5 in kOdd, 4 in kEven.
TEST_F(FDBGridTest, RowsAlternateByRecordNumberAndTheCurrentOneHasTheFocusColour) {
    ds->RecNo(); // first record current
    ds->SetRecNo(2);
    const std::map<int, TColor> rows = RowColors();
    std::vector<TColor> colors;
    for (const auto& [top, color] : rows)
        colors.push_back(color);
    EXPECT_THAT(colors, ElementsAre(kOdd, kFocus, kOdd, kEven, kOdd));

    // The forms' colour event comes afterwards and has the last word.
    struct Sink : TObject {
        void Calc(TObject*, TField* Field, TGridDrawState, bool, TFont*, TBrush* ABrush) {
            if (Field && Field->FieldName() == "TJ003" && Field->AsString() == "0004")
                ABrush->SetColor(clRed);
        }
    } sink;
    // Record 5, the last row, stays kOdd. The handler's red shows only in record 4's TJ003 cell,
    // which is found by its text.
    grid->OnCalcCellColors = {&sink, &Sink::Calc};
    EXPECT_EQ(RowColors().rbegin()->second, kOdd);
    auto rec = grid->Canvas()->StartRecording();
    grid->Repaint();
    bool red = false;
    for (const TCanvasOp& op : rec.Ops())
        red |= op.Kind == TCanvasOpKind::TextRect && op.Text == "0004" && op.Brush.Color == clRed;
    EXPECT_TRUE(red);
}

// Record 5 is odd, so the first blank row is even and the blank rows alternate from kEven. Seven
// or eight of them fit under the twelve-row client height.
TEST_F(FDBGridTest, BlankRowsContinueTheAlternationBelowTheLastRecord) {
    auto rec = grid->Canvas()->StartRecording();
    grid->Repaint();
    const int bottom = grid->DataAreaBottom();
    // The blank rows' fills in the first data column, top to bottom.
    const int x = grid->CellRect(1, 1).Left;
    std::vector<TColor> blank;
    for (const TCanvasOp& op : rec.Ops())
        if (op.Kind == TCanvasOpKind::FillRect && op.Rect.Top > bottom && op.Rect.Left == x)
            blank.push_back(op.Brush.Color);
    ASSERT_GE(blank.size(), 7u);
    ASSERT_LE(blank.size(), 8u);
    for (std::size_t i = 0; i < blank.size(); ++i)
        EXPECT_EQ(blank[i], i % 2 == 0 ? kEven : kOdd) << "blank row " << i;

    // With blank drawing switched off, no fill below the data uses the even colour.
    grid->SetGrawGridInBlank(false);
    auto again = grid->Canvas()->StartRecording();
    grid->Repaint();
    for (const TCanvasOp& op : again.Ops())
        EXPECT_FALSE(op.Kind == TCanvasOpKind::FillRect && op.Rect.Top > bottom &&
                     op.Brush.Color == kEven);
}

// FLAG, through its ControlType, and the boolean OK column each draw one image per record: 2
// columns × 5 records = 10 Draw operations.
TEST_F(FDBGridTest, CheckBoxCellsShowTheirImages) {
    auto rec = grid->Canvas()->StartRecording();
    grid->Repaint();
    // FLAG (Y, N, Y, N, Y) and OK (true, then false): images, not texts.
    int images = 0;
    for (const TCanvasOp& op : rec.Ops()) {
        images += op.Kind == TCanvasOpKind::Draw;
        EXPECT_FALSE(op.Kind == TCanvasOpKind::TextRect && (op.Text == "Y" || op.Text == "N"));
    }
    EXPECT_EQ(images, 10);
}

// With editing on, a click below the data starts an insert and selects the clicked column.
// RecordCount stays 5 until the insert is posted. Grid column 3 is field index 2 because column 0
// is the indicator.
TEST_F(FDBGridTest, AClickBelowTheLastRecordAppendsALineAndSelectsTheClickedColumn) {
    grid->SetOptions(grid->Options() + TDBGridOptions{dgEditing});
    const TRect flagCell = grid->CellRect(3, 1);
    Click(flagCell.Left + 5, BlankY());
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_EQ(ds->RecordCount(), 5);

    // A second click while the new line is unchanged only moves the column.
    const TRect firstCell = grid->CellRect(1, 1);
    Click(firstCell.Left + 5, BlankY());
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 5);

    // An unchanged line inserted elsewhere is given up for one at the end.
    ds->First();
    ds->Insert();
    Click(firstCell.Left + 5, BlankY());
    EXPECT_EQ(ds->State(), dsInsert);
    ds->FieldByName("TJ003")->SetAsString("0006");
    ds->Post();
    ds->Last();
    EXPECT_EQ(ds->FieldByName("TJ003")->AsString(), "0006");
    EXPECT_EQ(ds->RecordCount(), 6);
}

// Read-only stops the append. Once writable again, a click on the indicator column still appends
// nothing.
TEST_F(FDBGridTest, AReadOnlyGridAppendsNothing) {
    grid->SetOptions(grid->Options() + TDBGridOptions{dgEditing});
    grid->SetReadOnly(true);
    Click(grid->CellRect(1, 1).Left + 5, BlankY());
    EXPECT_EQ(ds->State(), dsBrowse);
    grid->SetReadOnly(false);
    Click(2, BlankY()); // on the indicator column
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(FDBGridTest, AmountColumnsDrawTheirDigitCells) {
    // Registering TJ010 on the grid's own style and enabling it switches that column from text
    // cells to the digit-cell drawing tested above.
    grid->CHNCurrencyFields()->SetCurrencyNames("TJ010");
    grid->CHNCurrencyFields()->Set_Enabled(true);
    auto rec = grid->Canvas()->StartRecording();
    grid->Repaint();
    std::vector<AnsiString> texts;
    for (const TCanvasOp& op : rec.Ops())
        if (op.Kind == TCanvasOpKind::TextOut)
            texts.push_back(op.Text);
    // Record 1: 10.50 as digit cells.
    ASSERT_GE(texts.size(), 4u);
    EXPECT_THAT(std::vector<AnsiString>(texts.begin(), texts.begin() + 4),
                ElementsAre("1", "0", "5", "0"));
}

} // namespace
} // namespace vorxtest

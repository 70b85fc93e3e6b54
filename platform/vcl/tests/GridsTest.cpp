/*
 * Tests TStringGrid through a shown form: cell storage and its column/row string-list views, size
 * changes, keyboard navigation and selection, the in-place editor, painting, mouse hit-testing,
 * moving lines, the headless widget peer, and published properties. TGridForm owns the grid and a
 * following edit control, and its handlers append readable entries to its log. The GridsTest
 * fixture creates and shows that form and focuses the grid before each test. Tests then drive the
 * grid through Input key and mouse events, or through direct calls, and compare its state and the
 * log.
 */
#include "platform/vcl/Grids.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/tests/ControlFixtures.h"

#include <string>
#include <vector>

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// A string grid that opens its protected line operations to the tests.
class TTestGrid : public TStringGrid {
    // The using-declarations make the protected move, insert and delete operations public, so
    // tests can call them directly.
    KV_CLASS(TTestGrid, TStringGrid)
public:
    using TStringGrid::DeleteColumn;
    using TStringGrid::DeleteRow;
    using TStringGrid::InsertRow;
    using TStringGrid::MoveColumn;
    using TStringGrid::MoveRow;
    using TStringGrid::TStringGrid;
};
KV_IMPLEMENT_CLASS(TTestGrid);

// A form with a string grid (5 x 5, one fixed row and column, 316 x 116 client
// area above the horizontal scroll bar: three whole data rows and four whole
// data columns in view) and handlers
// that log what the grid tells.
class TGridForm : public TForm {
    KV_CLASS(TGridForm, TForm)
public:
    explicit TGridForm(TComponent* AOwner) : TForm(AOwner) {
        SetBounds(0, 0, 400, 300);
        grid = NewComponent<TTestGrid>(*this);
        grid->SetName("grid");
        grid->SetParent(this);
        // The five columns are wider than the grid: its scroll bar takes room below.
        grid->SetHeight(grid->Height() + TCustomGrid::HorzScrollBarHeight);
        edit = NewComponent<TTestEdit>(*this);
        edit->SetName("edit");
        edit->SetParent(this);
        // The edit follows the grid on the form, so the keyboard test expects it to take focus
        // when Tab leaves the grid.
        edit->SetTop(200);
    }
    TTestGrid* grid;
    TTestEdit* edit;
    std::vector<std::string> log;
    // -1 never equals a real column or row, so by default no cell is refused.
    int refuseCol = -1, refuseRow = -1;

    void SelectCell(TObject*, int c, int r, bool& can) {
        log.push_back("select " + std::to_string(c) + "," + std::to_string(r));
        // Setting can to false refuses the move. The log entry is written first, so refused
        // attempts still show up.
        if (c == refuseCol || r == refuseRow)
            can = false;
    }
    void Clicked(TObject*) { log.push_back("click"); }
    void SetEdit(TObject*, int c, int r, const AnsiString& v) {
        log.push_back("set " + std::to_string(c) + "," + std::to_string(r) + "=" + v);
    }
    void KeyDowned(TObject* Sender, Word& Key, TShiftState) {
        // Sender is logged by name, so the log shows which control the event was reported for; the
        // editor's keys are reported as the grid's.
        log.push_back(static_cast<TComponent*>(Sender)->Name() + " keydown " + std::to_string(Key));
    }
    void KeyPressed(TObject* Sender, char& Key) {
        log.push_back(static_cast<TComponent*>(Sender)->Name() + " keypress " +
                      std::to_string(static_cast<int>(Key)));
    }
    void DrawCell(TObject*, int c, int r, TRect, TGridDrawState s) {
        // Flags read x for fixed, s for selected and f for focused, so the focused current cell
        // logs as "1,2sf".
        std::string flags = std::string(s.Contains(gdFixed) ? "x" : "") +
                            (s.Contains(gdSelected) ? "s" : "") +
                            (s.Contains(gdFocused) ? "f" : "");
        log.push_back(std::to_string(c) + "," + std::to_string(r) + flags);
    }
    void Moved(TObject*, int from, int to) {
        log.push_back("moved " + std::to_string(from) + ">" + std::to_string(to));
    }
};
KV_IMPLEMENT_CLASS(TGridForm);

class GridsTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = New<TGridForm>();
        form->Show();
        grid = form->grid;
        // Focus on the grid lets Input key presses reach it from the start of each test.
        grid->SetFocus();
    }
    void TearDown() override {
        form.reset();
        ControlsTest::TearDown();
    }
    TGridCoord Cur() const { return {grid->Col(), grid->Row()}; }
    // Each cell gets its column letter and row number, so cell (2, 3) holds "c3" and rows and
    // columns can be recognised after they move.
    void Fill() {
        for (int c = 0; c < grid->ColCount(); ++c)
            for (int r = 0; r < grid->RowCount(); ++r)
                grid->SetCells(c, r,
                               std::string(1, static_cast<char>('a' + c)) + std::to_string(r));
    }

    Owned<TGridForm> form;
    TTestGrid* grid = nullptr;
};

// ---- Cells ------------------------------------------------------------------------

TEST_F(GridsTest, CellsAreAddressedColumnFirstAndViewedAsColumnsAndRows) {
    Fill();
    EXPECT_EQ(grid->Cells(2, 3), "c3");
    // A column's Text joins its cells with CRLF after each one, including the last.
    EXPECT_EQ(grid->Cols(2)->Text(), "c0\r\nc1\r\nc2\r\nc3\r\nc4\r\n");
    EXPECT_EQ(grid->Rows(3)->CommaText(), "a3,b3,c3,d3,e3");
    grid->Rows(1)->SetStrings(4, "x");
    EXPECT_EQ(grid->Cells(4, 1), "x");

    // Assigning a shorter list empties the rest of the column.
    TStringList two;
    two.Add("p");
    two.Add("q");
    // The column keeps its fixed length of 5: the two given strings fill the top and the other
    // three cells are cleared.
    grid->SetCols(0, &two);
    EXPECT_EQ(grid->Cols(0)->CommaText(), "p,q,,,");
    EXPECT_EQ(grid->Cols(0)->Add("r"), 2) << "Add fills the first empty cell";
    EXPECT_EQ(grid->Cells(0, 2), "r");
    // The column and row views cannot change their length, so Insert and Delete raise.
    EXPECT_THROW(grid->Cols(0)->Insert(0, "z"), EInvalidGridOperation);
    EXPECT_THROW(grid->Cols(0)->Delete(0), EInvalidGridOperation);
    // Clear empties the cells but keeps all five entries.
    grid->Rows(0)->Clear();
    EXPECT_EQ(grid->Rows(0)->CommaText(), ",,,,");
}

TEST_F(GridsTest, CellsOutsideTheGridAreKeptUntilItShrinks) {
    // Writing past the current 5 x 5 size stores the cell anyway; it becomes visible once the grid
    // grows to include it.
    grid->SetCells(7, 9, "far");
    EXPECT_EQ(grid->Cells(7, 9), "far");
    EXPECT_EQ(grid->Cells(8, 9), "");
    EXPECT_THROW(grid->Cells(-1, 0), EInvalidGridOperation);
    EXPECT_THROW(grid->SetCells(0, -1, "x"), EInvalidGridOperation);
    grid->SetRowCount(10);
    grid->SetColCount(8);
    EXPECT_EQ(grid->Cols(7)->Strings(9), "far");
    // Shrinking to 3 rows discards row 9, so growing back does not restore it.
    grid->SetRowCount(3);
    grid->SetRowCount(10);
    EXPECT_EQ(grid->Cells(7, 9), "") << "rows cut off by shrinking are gone";
    TObject marker;
    grid->SetObjects(1, 1, &marker);
    EXPECT_EQ(grid->Rows(1)->Objects(1), &marker);
}

TEST_F(GridsTest, SizesKeepTheCurrentCellAndFixedLinesValid) {
    grid->SetRowCount(8);
    grid->SetRow(7);
    // The current row 7 is past the new last row, 3, so it is clamped to 3.
    grid->SetRowCount(4);
    EXPECT_EQ(grid->Row(), 3);
    // With 4 rows, 4 fixed rows would leave none unfixed, so the setter raises.
    EXPECT_THROW(grid->SetFixedRows(4), EInvalidGridOperation);
    EXPECT_THROW(grid->SetFixedCols(-1), EInvalidGridOperation);
    // Column 5 does not exist in a 5-column grid (0..4).
    EXPECT_THROW(grid->SetCol(5), EInvalidGridOperation);
    grid->SetFixedRows(2);
    EXPECT_EQ(Cur(), (TGridCoord{1, 2})) << "new fixed lines move the current cell past them";
    // Shrinking to 2 rows lowers the fixed rows from 2 to 1, keeping one unfixed row.
    grid->SetRowCount(2);
    EXPECT_EQ(grid->FixedRows(), 1) << "at least one row stays unfixed";
    EXPECT_THROW(grid->ColWidths(5), EInvalidGridOperation);
}

// ---- Keys ---------------------------------------------------------------------------

TEST_F(GridsTest, KeysMoveAmongTheNonFixedCells) {
    // Column 0 and row 0 are fixed, so moves stay within columns 1..9 and rows 1..19. Page keys
    // step by the three visible rows: 1 to 4, or 10 to 7, clamped at 19 and 1.
    grid->SetRowCount(20);
    grid->SetColCount(10);
    struct Case {
        TGridCoord from;
        Word key;
        TShiftState shift;
        TGridCoord to;
    };
    const Case cases[] = {
        {{1, 1}, VK_UP, {}, {1, 1}},         {{1, 1}, VK_LEFT, {}, {1, 1}},
        {{1, 1}, VK_DOWN, {}, {1, 2}},       {{1, 1}, VK_RIGHT, {}, {2, 1}},
        {{3, 5}, VK_HOME, {}, {1, 5}},       {{3, 5}, VK_END, {}, {9, 5}},
        {{3, 5}, VK_HOME, {ssCtrl}, {1, 1}}, {{3, 5}, VK_END, {ssCtrl}, {9, 19}},
        {{3, 1}, VK_NEXT, {}, {3, 4}},       {{3, 18}, VK_NEXT, {}, {3, 19}},
        {{3, 10}, VK_PRIOR, {}, {3, 7}},     {{3, 2}, VK_PRIOR, {}, {3, 1}},
        {{9, 19}, VK_RIGHT, {}, {9, 19}},    {{9, 19}, VK_DOWN, {}, {9, 19}},
        {{3, 5}, VK_TAB, {}, {3, 5}}, // no goTabs: the form takes Tab
    };
    for (const Case& c : cases) {
        // The focus is set again for every case, so each key goes to the grid.
        grid->SetFocus();
        grid->SetCol(c.from.X);
        grid->SetRow(c.from.Y);
        Input::PressKey(c.key, c.shift);
        EXPECT_EQ(Cur(), c.to) << "key " << c.key << " from " << c.from.X << "," << c.from.Y;
    }
    EXPECT_TRUE(form->edit->Focused()) << "Tab without goTabs left the grid";
}

TEST_F(GridsTest, MovingDownScrollsTheCurrentRowIntoView) {
    grid->SetRowCount(20);
    for (int i = 0; i < 4; ++i)
        Input::PressKey(VK_DOWN);
    // Four steps down from row 1 reach row 5. With three rows in view, the top row becomes 5 - 3 +
    // 1 = 3.
    EXPECT_EQ(grid->Row(), 5);
    EXPECT_EQ(grid->TopRow(), 3) << "rows 3..5 are the three rows in view";
    EXPECT_EQ(grid->VisibleRowCount(), 3);
    Input::PressKey(VK_HOME, {ssCtrl});
    EXPECT_EQ(grid->TopRow(), 1);
    // An out-of-range top row is clamped to 19, the last row.
    grid->SetTopRow(50);
    EXPECT_EQ(grid->TopRow(), 19);
}

TEST_F(GridsTest, TabWithGoTabsWrapsRowsAndSkipsColumnsWithoutTabStop) {
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    grid->SetTabStops(3, false);
    grid->SetCol(4);
    grid->SetRow(1);
    // From the last column (4, 1), Tab wraps to the first non-fixed column of the next row.
    Input::PressKey(VK_TAB);
    EXPECT_EQ(Cur(), (TGridCoord{1, 2}));
    Input::PressKey(VK_TAB);
    Input::PressKey(VK_TAB);
    EXPECT_EQ(Cur(), (TGridCoord{4, 2})) << "column 3 is passed over";
    Input::PressKey(VK_TAB, {ssShift});
    EXPECT_EQ(Cur(), (TGridCoord{2, 2}));
    grid->SetCol(1);
    grid->SetRow(1);
    // Shift+Tab from the first non-fixed cell wraps to the last cell, (4, 4), and focus stays in
    // the grid.
    Input::PressKey(VK_TAB, {ssShift});
    EXPECT_EQ(Cur(), (TGridCoord{4, 4})) << "before the first cell comes the last";
    EXPECT_TRUE(grid->Focused());
}

TEST_F(GridsTest, SelectCellRefusalKeepsTheCurrentCellButStillClicks) {
    grid->OnSelectCell = {form.get(), &TGridForm::SelectCell};
    grid->OnClick = {form.get(), &TGridForm::Clicked};
    form->refuseRow = 2;
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(Cur(), (TGridCoord{1, 1}));
    // The refused move leaves the cell at (1, 1), yet OnClick still runs after OnSelectCell.
    EXPECT_THAT(form->log, ElementsAre("select 1,2", "click"));
    form->log.clear();
    // Setting the column in code asks OnSelectCell and fires OnClick just as a key does.
    grid->SetCol(2);
    EXPECT_EQ(Cur(), (TGridCoord{2, 1}));
    EXPECT_THAT(form->log, ElementsAre("select 2,1", "click"));
}

TEST_F(GridsTest, ShiftExtendsTheSelectionAndRowSelectTakesWholeRows) {
    Input::PressKey(VK_DOWN, {ssShift});
    Input::PressKey(VK_RIGHT, {ssShift});
    // TGridRect is Left, Top, Right, Bottom. The anchor (1, 1) and the moved cell (2, 2) span the
    // selection.
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 2}));
    // A move without Shift collapses the selection to the new current cell.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 2, 3}));

    grid->SetOptions(grid->Options() - TGridOptions{goRangeSelect});
    Input::PressKey(VK_DOWN, {ssShift});
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 4, 2, 4})) << "no range without goRangeSelect";

    grid->SetOptions(grid->Options() + TGridOptions{goRowSelect});
    // Row select widens the selection to the non-fixed columns 1..4, and Col reports 1, the first
    // of them.
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 4, 4, 4}));
    EXPECT_EQ(grid->Col(), 1);
    Input::PressKey(VK_UP);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 3, 4, 3}));
}

// ---- Editing ------------------------------------------------------------------------

TEST_F(GridsTest, TypingOpensTheEditorAndEveryChangeReachesTheCell) {
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->SetCells(1, 1, "old");
    grid->OnSetEditText = {form.get(), &TGridForm::SetEdit};
    grid->OnKeyPress = {form.get(), &TGridForm::KeyPressed};
    // The first typed character opens the editor and replaces the old text. OnKeyPress fires
    // before each OnSetEditText, and every character reaches the cell at once.
    Input::TypeText("ab");
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(grid->InplaceEditor()->Focused());
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Cells(1, 1), "ab") << "the typed text replaces the old one";
    EXPECT_THAT(form->log,
                ElementsAre("grid keypress 97", "set 1,1=a", "grid keypress 98", "set 1,1=ab"));
    EXPECT_EQ(grid->InplaceEditor()->BoundsRect(), grid->CellRect(1, 1));

    form->log.clear();
    Input::PressKey(VK_RETURN); // Enter closes the editor
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_FALSE(grid->InplaceEditor()->Visible());
    EXPECT_TRUE(grid->Focused());
    // Closing with Enter reports the key and then pushes the editor's text once more.
    EXPECT_THAT(form->log, ElementsAre("grid keypress 13", "set 1,1=ab"));

    Input::PressKey(VK_F2); // F2 opens it with the caret at the end
    EXPECT_TRUE(grid->InplaceEditor()->Focused());
    // The caret is after "ab", so Backspace removes the 'b', and typing 'c' gives "ac".
    Input::PressKey(VK_BACK);
    Input::TypeText("c");
    EXPECT_EQ(grid->Cells(1, 1), "ac");
}

TEST_F(GridsTest, EditorPassesNavigationToTheGridAndItsKeysToOnKeyDown) {
    grid->SetOptions(grid->Options() + TGridOptions{goEditing, goTabs});
    grid->OnKeyDown = {form.get(), &TGridForm::KeyDowned};
    Input::TypeText("x");
    form->log.clear();
    // Left only moves the caret inside the editor text, so the current cell stays put.
    Input::PressKey(VK_LEFT); // inside the text
    EXPECT_EQ(Cur(), (TGridCoord{1, 1}));
    Input::PressKey(VK_DOWN); // to the grid: next row, editor closed
    EXPECT_EQ(Cur(), (TGridCoord{1, 2}));
    EXPECT_FALSE(grid->EditorMode());
    // Both keys reach OnKeyDown under the grid's name: 37 is VK_LEFT and 40 is VK_DOWN.
    EXPECT_THAT(form->log, ElementsAre("grid keydown 37", "grid keydown 40"));
    EXPECT_EQ(grid->Cells(1, 1), "x");

    // With goAlwaysShowEditor the editor opens and takes focus as soon as the option is set.
    grid->SetOptions(grid->Options() + TGridOptions{goAlwaysShowEditor});
    EXPECT_TRUE(grid->InplaceEditor()->Focused());
    Input::PressKey(VK_TAB);
    EXPECT_EQ(Cur(), (TGridCoord{2, 2}));
    EXPECT_TRUE(grid->InplaceEditor()->Visible()) << "the editor follows the current cell";
    EXPECT_EQ(grid->InplaceEditor()->BoundsRect(), grid->CellRect(2, 2));
}

TEST_F(GridsTest, GetEditTextGivesTheEditorsStartingText) {
    struct TSource : TObject {
        void Get(TObject*, int c, int r, AnsiString& v) {
            // The handler gets the cell text in v and may rewrite it. For cell (1, 1), c + r = 2,
            // so "v" becomes "<v2>".
            v = "<" + v + std::to_string(c + r) + ">";
        }
    } source;
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->SetCells(1, 1, "v");
    grid->OnGetEditText = {&source, &TSource::Get};
    Input::PressKey(VK_F2);
    EXPECT_EQ(grid->InplaceEditor()->Text(), "<v2>");
    grid->SetCells(1, 1, "w"); // a cell changed in code refreshes the open editor
    EXPECT_EQ(grid->InplaceEditor()->Text(), "<w2>");
}

TEST_F(GridsTest, DoubleByteCharactersAreNeverSplitByTheEditor) {
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    const AnsiString text = "a" + Utf8ToAnsi("中") + "b";
    // Utf8ToAnsi turns the character into a multi-byte ANSI sequence between 'a' and 'b'.
    Input::TypeText(text);
    EXPECT_EQ(grid->Cells(1, 1), text);
    // Two Lefts pass 'b' and then the whole double-byte character, so Backspace removes the 'a'.
    // Delete then removes both bytes of the character together.
    Input::PressKey(VK_LEFT);
    Input::PressKey(VK_LEFT);
    Input::PressKey(VK_BACK);
    EXPECT_EQ(grid->Cells(1, 1), Utf8ToAnsi("中") + "b");
    Input::PressKey(VK_DELETE);
    EXPECT_EQ(grid->Cells(1, 1), "b");
}

// ---- Painting and geometry -----------------------------------------------------------

TEST_F(GridsTest, PaintDrawsEveryCellInViewWithItsState) {
    grid->SetRowCount(10);
    Fill();
    grid->OnDrawCell = {form.get(), &TGridForm::DrawCell};
    Input::PressKey(VK_DOWN, {ssShift});
    // Selection covers (1, 1)..(1, 2); with top row 2, the cell (1, 2) shows as selected and
    // focused. Rows 0, 2, 3, 4 and 5 times five columns give 25 texts, so texts[5] starts row 2.
    grid->SetTopRow(2); // rows 0 (fixed), 2, 3, 4 and the part of 5 in view
    auto rec = grid->Canvas()->StartRecording();
    grid->Repaint();
    auto texts = rec.Recording().Texts();
    EXPECT_EQ(texts.size(), 25u);
    EXPECT_EQ(texts[0], "a0");
    EXPECT_EQ(texts[5], "a2");
    EXPECT_EQ(texts[20], "a5");
    EXPECT_THAT(std::vector<std::string>(form->log.begin(), form->log.begin() + 12),
                ElementsAre("0,0x", "1,0x", "2,0x", "3,0x", "4,0x", "0,2x", "1,2sf", "2,2", "3,2",
                            "4,2", "0,3x", "1,3"));
    // The cell's own rectangle reaches the handler.
    EXPECT_EQ(grid->CellRect(1, 2), Bounds(65, 25, 64, 24));
}

TEST_F(GridsTest, MouseHitsCellsAndSelectsThem) {
    // With column 2 as the left column, the columns in view are 0, 2, 3, 4 at x 0, 65, 130, 195.
    // Rows are 25 pixels apart, so y 115 falls in row 4 (100..124).
    grid->SetLeftCol(2);
    int c = 0, r = 0;
    grid->MouseToCell(10, 10, c, r);
    EXPECT_EQ((TGridCoord{c, r}), (TGridCoord{0, 0}));
    grid->MouseToCell(70, 30, c, r);
    EXPECT_EQ((TGridCoord{c, r}), (TGridCoord{2, 1})) << "column 2 follows the fixed one";
    grid->MouseToCell(70, 115, c, r);
    EXPECT_EQ((TGridCoord{c, r}), (TGridCoord{2, 4}));
    // A point past the last column hits no cell, reported as (-1, -1).
    grid->MouseToCell(400, 10, c, r);
    EXPECT_EQ((TGridCoord{c, r}), (TGridCoord{-1, -1}));
    EXPECT_TRUE(grid->CellRect(1, 1).IsEmpty()) << "scrolled out of view";

    grid->OnClick = {form.get(), &TGridForm::Clicked};
    // x 140 falls in the third visible column, which is column 3, and y 60 falls in row 2.
    Input::Click(*grid, 140, 60);
    EXPECT_EQ(Cur(), (TGridCoord{3, 2}));
    EXPECT_THAT(form->log, ElementsAre("click"));
    Input::Click(*grid, 5, 60); // a fixed cell does not take the selection
    EXPECT_EQ(Cur(), (TGridCoord{3, 2}));
}

// ---- Moving lines --------------------------------------------------------------------

TEST_F(GridsTest, RowsAndColumnsMoveWithTheirCellsSizesAndTheCurrentCell) {
    Fill();
    grid->OnRowMoved = {form.get(), &TGridForm::Moved};
    grid->SetRowHeights(1, 30);
    grid->SetRow(2);
    // Row 1 ("a1") moves to 3 with its 30-pixel height, and the rows between shift up, so the
    // current row 2 becomes 1.
    grid->MoveRow(1, 3);
    EXPECT_EQ(grid->Cols(0)->CommaText(), "a0,a2,a3,a1,a4");
    EXPECT_EQ(grid->RowHeights(3), 30);
    EXPECT_EQ(grid->Row(), 1) << "the current row went up with its cells";
    // Deleting is logged as moving row 1 to the end (4) before the grid shrinks. Inserting adds a
    // row at the end and moves it, logged as 4>2.
    grid->DeleteRow(1);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Cols(0)->CommaText(), "a0,a3,a1,a4");
    grid->InsertRow(2);
    EXPECT_EQ(grid->Cols(0)->CommaText(), "a0,a3,,a1,a4");
    EXPECT_THAT(form->log, ElementsAre("moved 1>3", "moved 1>4", "moved 4>2"));

    // Column moves are not logged because only OnRowMoved is hooked.
    grid->MoveColumn(0, 4);
    EXPECT_EQ(grid->Rows(0)->CommaText(), "b0,c0,d0,e0,a0");
    grid->DeleteColumn(0);
    EXPECT_EQ(grid->Rows(0)->CommaText(), "c0,d0,e0,a0");
}

TEST_F(GridsTest, TheHeadlessPeerRecordsWhatTheGridIsTold) {
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    HeadlessWidgetset().ClearCalls();
    grid->SetRowCount(20);
    Input::PressKey(VK_DOWN);
    Input::PressKey(VK_F2);
    grid->SetTopRow(5);
    grid->SetCells(2, 3, "x");
    // IsSupersetOf lets the peer record other calls too; only these entries must appear among
    // them.
    EXPECT_THAT(
        HeadlessWidgetset().CallsFor(grid),
        IsSupersetOf({"Layout:5,20", "Selection:1,2", "TopLeft:1,5", "Cell:2,3", "Editor:1"}));
}

TEST_F(GridsTest, PublishedForDescriptions) {
    SetPropText(grid, "ColCount", "4");
    SetPropText(grid, "FixedCols", "0");
    // Options accept set text and return it in the same order from GetPropText.
    SetPropText(grid, "Options", "[goFixedHorzLine,goEditing,goTabs,goAlwaysShowEditor]");
    SetPropText(grid, "DefaultRowHeight", "20");
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->FixedCols(), 0);
    EXPECT_TRUE(grid->Options().Contains(goAlwaysShowEditor));
    // A new default row height applies to existing rows such as row 4.
    EXPECT_EQ(grid->RowHeights(4), 20);
    EXPECT_EQ(GetPropText(grid, "Options"),
              "[goFixedHorzLine,goEditing,goTabs,goAlwaysShowEditor]");
    // The class is registered under its name, so it can be looked up from text.
    EXPECT_EQ(GetClass("TStringGrid"), TStringGrid::StaticClass());
}

} // namespace
} // namespace ctltest

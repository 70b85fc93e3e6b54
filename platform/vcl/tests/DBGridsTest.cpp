/*
 * Tests a data-bound grid over an in-memory client dataset by driving it with simulated keys,
 * clicks and dataset calls, then checking the current record, the dataset state and what the grid
 * painted. The fixture builds a shown form holding the grid, a data source, the dataset and a
 * second edit that focus can move to. Fill appends numbered records with the dataset's controls
 * disabled and then returns to the first record. TGridHooks is wired in as the grid's handler
 * object: it keeps painted cell text per row, logs each event in order, and can refuse one value
 * during field validation. Some tests script dialog answers or read the calls that a headless
 * widget peer records for the grid.
 */
#include "platform/vcl/DBGrids.h"
#include "platform/data/DBClient.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/tests/ControlFixtures.h"
#include "testing/DialogScript.h"

#include <map>
#include <string>
#include <vector>

using namespace kv;

namespace ctltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Grid handlers the tests hang on: they log what the grid tells.
class TGridHooks : public TComponent {
    KV_CLASS(TGridHooks, TComponent)
public:
    using TComponent::TComponent;
    // Event entries in the order they fired; tests compare the whole vector with ElementsAre, so
    // an extra or reordered event fails them.
    std::vector<std::string> log;
    // Painted data cells: row -> the column's field text (as drawn).
    std::map<int, std::map<std::string, std::string>> drawn;
    // When non-empty, Validate rejects a field whose string equals this value; left empty, nothing
    // is refused.
    AnsiString refused;

    // Finds the grid row by asking MouseCoord for the point one pixel inside the cell's top-left
    // corner, then stores the field's display text under that row and field name. A column with no
    // field is stored as "?". A later paint of the same cell overwrites the earlier value.
    void DrawColumnCell(TObject* Sender, const TRect& Rect, int, TColumn* Column, TGridDrawState) {
        const auto* grid = static_cast<TCustomDBGrid*>(Sender);
        const int row = grid->MouseCoord(Rect.Left + 1, Rect.Top + 1).Y;
        drawn[row][Column->FieldName()] =
            Column->Field() ? std::string(Column->Field()->DisplayText()) : "?";
    }
    // Logged only while OnDrawDataCell is assigned; a null field gives an entry with an empty
    // name.
    void DrawDataCell(TObject*, const TRect&, TField* Field, TGridDrawState) {
        log.push_back("data cell " + (Field ? Field->FieldName() : AnsiString()));
    }
    void TitleClick(TColumn* Column) { log.push_back("title " + Column->FieldName()); }
    void CellClick(TColumn* Column) { log.push_back("cell " + Column->FieldName()); }
    // Both column events log the grid's selected field at the moment the event fires, so exit
    // names the old column and enter names the new one.
    void ColEnter(TObject* Sender) { log.push_back("enter " + Name(Sender)); }
    void ColExit(TObject* Sender) { log.push_back("exit " + Name(Sender)); }
    void EditButton(TObject*) { log.push_back("button"); }
    // Key is logged as its numeric code, which is why tests build the expected strings with
    // std::to_string of the VK_ constants.
    void KeyDowned(TObject*, Word& Key, TShiftState) {
        log.push_back("key " + std::to_string(Key));
    }
    // DatabaseError raises, so the write of the typed value fails and the grid keeps the cell; the
    // scripted dialog expects the text "Value refused".
    void Validate(TField* Sender) {
        if (!refused.empty() && Sender->AsString() == refused)
            DatabaseError("Value refused");
    }

private:
    // Assumes Sender is the grid; returns "-" when no field is selected.
    static std::string Name(TObject* Sender) {
        const TField* f = static_cast<TCustomDBGrid*>(Sender)->SelectedField();
        return f ? std::string(f->FieldName()) : "-";
    }
};
KV_IMPLEMENT_CLASS(TGridHooks);

// A shown form with a data grid over a client dataset made in code: ID, NAME
// (string 10), QTY and the hidden field CODE; records "R1", "R2"... with QTY 10 x n.
class DBGridsTest : public ControlsTest {
protected:
    // Order matters: the field defs must exist before CreateDataSet, and CODE is hidden after
    // creation so the default columns hold only ID, NAME and QTY. The grid gets its source only
    // after the source has its dataset.
    void SetUp() override {
        ControlsTest::SetUp();
        form = NewForm();
        form->SetBounds(0, 0, 500, 400);
        hooks = NewComponent<TGridHooks>(*form);
        ds = NewComponent<TClientDataSet>(*form);
        ds->FieldDefs()->Add("ID", ftInteger);
        ds->FieldDefs()->Add("NAME", ftString, 10);
        ds->FieldDefs()->Add("QTY", ftInteger);
        ds->FieldDefs()->Add("CODE", ftString, 5);
        ds->CreateDataSet();
        ds->FieldByName("CODE")->SetVisible(false);
        source = NewComponent<TDataSource>(*form);
        source->SetDataSet(ds);
        grid = Add<TDBGrid>(*form, "grid");
        grid->SetBounds(0, 0, 400, 200);
        grid->SetDataSource(source);
        grid->OnDrawColumnCell = {hooks, &TGridHooks::DrawColumnCell};
        other = Add<TTestEdit>(*form, "other");
        other->SetTop(300);
    }
    // Resets the form before the base teardown runs; the raw pointers below are not used after
    // this.
    void TearDown() override {
        form.reset();
        ControlsTest::TearDown();
    }

public:
    // The TControlsDisabled scope stops the grid from following each Append and Post; First then
    // makes record 1 current. Fill(3) gives IDs 1..3, NAME R1..R3 and QTY 10, 20, 30; Fill(0) adds
    // nothing but still calls First.
    void Fill(int count) {
        const TControlsDisabled quiet(ds);
        for (int i = 1; i <= count; ++i) {
            ds->Append();
            ds->FieldByName("ID")->SetAsInteger(i);
            ds->FieldByName("NAME")->SetAsString("R" + std::to_string(i));
            ds->FieldByName("QTY")->SetAsInteger(10 * i);
            ds->Post();
        }
        ds->First();
    }
    // The NAME of each data row as painted, top down.
    std::vector<std::string> Painted() {
        // Clearing first means only cells painted by this Repaint are read; drawn is a std::map,
        // so rows come out in ascending order, top down.
        hooks->drawn.clear();
        grid->Repaint();
        std::vector<std::string> names;
        for (const auto& [row, cells] : hooks->drawn)
            if (row >= grid->TitleOffset()) {
                const auto it = cells.find("NAME");
                names.push_back(it == cells.end() ? "?" : it->second);
            }
        return names;
    }
    // Clicks the middle of a cell.
    void ClickCell(int col, int row, TShiftState shift = {}) {
        const TRect r = grid->CellRect(col, row);
        // The centre is packed into an LPARAM and unpacked signed so both paths use the same
        // point; e.g. a cell with Left 20 and Width 64 is clicked at x 52.
        const LPARAM at = MakeLParam(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
        if (!shift.Contains(ssCtrl)) {
            Input::Click(*grid, LoWordSigned(at), HiWordSigned(at));
            return;
        }
        // The Ctrl path sends the button messages straight to the grid with MK_CONTROL set in the
        // key flags.
        grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at);
        grid->Perform(WM_LBUTTONUP, MK_CONTROL, at);
    }
    TField* F(const char* name) const { return ds->FieldByName(name); }
    AnsiString Name() const { return F("NAME")->AsString(); }
    // False before any editor exists as well as while it is hidden.
    bool EditorShows() const { return grid->InplaceEditor() && grid->InplaceEditor()->Visible(); }

    Owned<TLogForm> form;
    TGridHooks* hooks = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TDBGrid* grid = nullptr;
    TTestEdit* other = nullptr;
};

// ---- Columns --------------------------------------------------------------------------

TEST_F(DBGridsTest, WithoutColumnsTheGridShowsEveryVisibleField) {
    // With no columns given, the state is csDefault and the columns are built from the visible
    // fields; ColCount 4 counts the indicator column.
    Fill(2);
    EXPECT_EQ(grid->Columns()->State(), csDefault);
    ASSERT_EQ(grid->Columns()->Count(), 3);
    EXPECT_EQ(grid->ColCount(), 4) << "the indicator and three fields";
    EXPECT_EQ(grid->Columns()->Items(1)->Field(), F("NAME"));
    EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), "NAME");
    F("NAME")->SetDisplayLabel("Name");
    EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), "Name");
    // Hiding a field removes its default column at once.
    F("QTY")->SetVisible(false);
    EXPECT_EQ(grid->Columns()->Count(), 2);

    // Adding a column switches to csCustomized; the two existing columns stay and the added one
    // becomes the third, so a hidden field like CODE can be shown.
    TColumn* column = grid->Columns()->Add();
    EXPECT_EQ(grid->Columns()->State(), csCustomized);
    column->SetFieldName("CODE");
    EXPECT_EQ(column->Field(), F("CODE"));
    EXPECT_EQ(grid->FieldCount(), 3);
    EXPECT_EQ(grid->Fields(2), F("CODE"));
    // Customized columns do not follow field visibility.
    F("QTY")->SetVisible(true);
    EXPECT_EQ(grid->Columns()->Count(), 3) << "given columns stay as they are";

    // Back in csDefault the columns are rebuilt from the visible fields: ID, NAME, QTY, with CODE
    // still hidden.
    grid->Columns()->SetState(csDefault);
    EXPECT_EQ(grid->Columns()->Count(), 3);
    EXPECT_EQ(grid->Columns()->Items(2)->Field(), F("QTY"));
}

TEST_F(DBGridsTest, ColumnValuesFollowTheFieldAndGridUntilSet) {
    Fill(1);
    static_cast<TIntegerField*>(F("QTY"))->SetDisplayWidth(12);
    TColumn* qty = grid->Columns()->Items(2);
    EXPECT_EQ(qty->Alignment(), taRightJustify) << "a number field's alignment";
    EXPECT_EQ(qty->Color(), grid->Color());
    const int width = qty->Width();
    // Grid column 3 is QTY because column 0 is the indicator; column 2 is NAME.
    EXPECT_GT(width, grid->ColWidths(2)) << "12 digits are wider than NAME's default";
    EXPECT_EQ(grid->ColWidths(3), width);
    qty->SetWidth(30);
    qty->SetColor(clYellow);
    qty->Font()->SetColor(clRed);
    EXPECT_EQ(grid->ColWidths(3), 30);
    // Only properties set on the column are recorded as assigned; the others keep following the
    // field and the grid.
    EXPECT_EQ(qty->AssignedValues(), (TColumnValues{cvWidth, cvColor, cvFont}));
    grid->Font()->SetName("Tahoma");
    EXPECT_EQ(grid->Columns()->Items(1)->Font()->Name(), "Tahoma");
    EXPECT_NE(qty->Font()->Name(), "Tahoma") << "the column's own font";
    // Clears the assigned values, so width returns to the field-based value and the font follows
    // the grid's Tahoma again.
    qty->RestoreDefaults();
    EXPECT_EQ(qty->Width(), width);
    EXPECT_EQ(qty->Font()->Name(), "Tahoma");
}

TEST_F(DBGridsTest, ColumnsComeFromADescription) {
    auto described = New<TForm>();
    // The description lists only two columns, QTY first, and leaves dgIndicator out of Options.
    const FormDescription d = ParseFormDescription("object frm: TForm\n"
                                                   "  object src: TDataSource\n"
                                                   "  end\n"
                                                   "  object gd: TDBGrid\n"
                                                   "    DataSource = src\n"
                                                   "    Options = [dgTitles, dgEditing]\n"
                                                   "    Columns = <\n"
                                                   "      item\n"
                                                   "        FieldName = 'QTY'\n"
                                                   "        Title.Caption = 'Quantity'\n"
                                                   "        Width = 80\n"
                                                   "      end\n"
                                                   "      item\n"
                                                   "        FieldName = 'NAME'\n"
                                                   "        ReadOnly = True\n"
                                                   "      end>\n"
                                                   "  end\n"
                                                   "end\n",
                                                   "Grid.kfm");
    const FormDescription* list[] = {&d};
    ReadDescriptions(described.get(), list);
    auto* gd = static_cast<TDBGrid*>(described->FindComponent("gd"));
    auto* src = static_cast<TDataSource*>(described->FindComponent("src"));
    ASSERT_EQ(gd->DataSource(), src);
    // Without dgIndicator, grid column indexes equal column indexes, so ColWidths(0) below is
    // QTY's width.
    EXPECT_EQ(gd->IndicatorOffset(), 0);
    // The columns bind to fields by name only once the source has a dataset.
    src->SetDataSet(ds);
    EXPECT_EQ(gd->Columns()->State(), csCustomized);
    EXPECT_EQ(gd->Columns()->Items(0)->Field(), F("QTY"));
    EXPECT_EQ(gd->Columns()->Items(0)->Title()->Caption(), "Quantity");
    EXPECT_EQ(gd->ColWidths(0), 80);
    EXPECT_TRUE(gd->Columns()->Items(1)->ReadOnly());
    EXPECT_EQ(GetPropInfo(gd, "DataSource")->PropType->Name, "TDataSource");
}

// ---- Rows ----------------------------------------------------------------------------------

TEST_F(DBGridsTest, TheRowFollowsTheCurrentRecord) {
    Fill(3);
    // Three records plus the title row.
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_THAT(Painted(), ElementsAre("R1", "R2", "R3"));
    ds->Next();
    EXPECT_EQ(grid->Row(), 2);
    ds->Last();
    EXPECT_EQ(grid->Row(), 3);
    // Deleting the last record makes the new last record current, on row 2 of a grid now three
    // rows tall.
    ds->Delete();
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(DBGridsTest, TheRowsAreAWindowOfRecordsAroundTheCurrentOne) {
    Fill(20);
    // BufferCount is the number of records the grid's link holds, which is the number of data
    // rows; the asserts make sure 20 records do not fit.
    const int rows = grid->DataLink()->BufferCount();
    ASSERT_GT(rows, 2);
    ASSERT_LT(rows, 20);
    EXPECT_EQ(grid->RowCount(), rows + 1);
    ds->Last();
    EXPECT_EQ(grid->Row(), rows);
    const std::vector<std::string> shown = Painted();
    ASSERT_EQ(static_cast<int>(shown.size()), rows);
    // With the last record current at the bottom, the top row is record 21 - rows; e.g. 8 rows
    // show R13 to R20.
    EXPECT_EQ(shown.front(), "R" + std::to_string(21 - rows));
    EXPECT_EQ(shown.back(), "R20");
    ds->First();
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(Painted().front(), "R1");

    // Three row heights taller, so the link must hold more records.
    grid->SetHeight(grid->Height() + 3 * grid->DefaultRowHeight());
    EXPECT_GT(grid->DataLink()->BufferCount(), rows) << "a taller grid shows more records";
}

TEST_F(DBGridsTest, MovingTheGridMovesTheDataset) {
    Fill(5);
    grid->SetFocus();
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(ds->RecNo(), 2);
    // Column 2 is NAME and row 4 is record 4, so the click moves both the record and the selected
    // field.
    ClickCell(2, 4);
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(grid->SelectedField(), F("NAME"));
    grid->SetRow(1);
    EXPECT_EQ(ds->RecNo(), 1);
    Input::PressKey(VK_END, {ssCtrl});
    EXPECT_EQ(ds->RecNo(), 5);
    EXPECT_EQ(grid->Row(), 5);
    // Ctrl+Up goes to the first record.
    Input::PressKey(VK_UP, {ssCtrl});
    EXPECT_EQ(ds->RecNo(), 1);
}

TEST_F(DBGridsTest, QuietWhileTheDatasetsControlsAreDisabled) {
    Fill(4);
    // Flushes any pending paint so PaintCount is a stable baseline.
    grid->Update();
    const int painted = grid->PaintCount();
    {
        const TControlsDisabled quiet(ds);
        ds->Next();
        ds->Edit();
        F("NAME")->SetAsString("changed");
        ds->Post();
        ds->Next();
        // While controls are disabled the grid neither repaints nor moves its row.
        EXPECT_FALSE(grid->PaintPending());
        EXPECT_EQ(grid->Row(), 1);
    }
    // When the scope ends the grid catches up: two Next calls put record 3 current.
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_TRUE(grid->PaintPending());
    grid->Update();
    // All the held changes cost exactly one paint.
    EXPECT_EQ(grid->PaintCount(), painted + 1);
    EXPECT_THAT(Painted(), ElementsAre("R1", "changed", "R3", "R4"));
}

// ---- Editing -----------------------------------------------------------------------------

TEST_F(DBGridsTest, TypingIntoACellEditsTheFieldThroughTheLink) {
    Fill(3);
    grid->SetFocus();
    grid->SetSelectedField(F("NAME"));
    // The first typed character opens the editor and puts the dataset into edit; the field itself
    // is not written yet.
    Input::TypeText("Zed");
    EXPECT_TRUE(EditorShows());
    EXPECT_EQ(grid->InplaceEditor()->Text(), "Zed");
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(Name(), "R1") << "written when the cell is left";
    // Leaving the row writes the cell and posts the record.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_THAT(Painted(), ElementsAre("Zed", "R2", "R3"));
}

TEST_F(DBGridsTest, TypingIntoAnEmptyGridInsertsTheFirstRecord) {
    // An empty dataset still gets one data row under the title row.
    EXPECT_EQ(grid->RowCount(), 2) << "one empty row";
    grid->SetFocus();
    grid->SetSelectedField(F("NAME"));
    Input::TypeText("First");
    // With no record to edit, typing inserts one.
    EXPECT_EQ(ds->State(), dsInsert);
    // Enter writes the cell into the field but leaves the record unposted, so Post is called here.
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(Name(), "First");
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(Name(), "First");
    EXPECT_THAT(Painted(), ElementsAre("First"));
}

TEST_F(DBGridsTest, EnterAndAnotherColumnWriteTheCell) {
    Fill(2);
    grid->SetFocus();
    grid->SetSelectedField(F("NAME"));
    Input::TypeText("Ann");
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(Name(), "Ann");
    EXPECT_FALSE(EditorShows());
    // After Enter the editor is hidden; the next character reopens it with only that character.
    Input::TypeText("7");
    EXPECT_EQ(grid->InplaceEditor()->Text(), "7") << "the first character replaces the text";
    // Tab writes "7" into NAME and moves to QTY.
    Input::PressKey(VK_TAB);
    EXPECT_EQ(Name(), "7");
    EXPECT_EQ(grid->SelectedField(), F("QTY"));
    // The letter is dropped by the number field's editor and only "5" is kept.
    Input::TypeText("x5");
    EXPECT_EQ(grid->InplaceEditor()->Text(), "5") << "a number field takes no letters";
}

TEST_F(DBGridsTest, ACellThatCannotBeChangedRefusesTyping) {
    Fill(2);
    // Each case sets one reason for NAME to be unchangeable; typing must then leave the dataset
    // browsing and the field unchanged.
    struct Case {
        const char* what;
        void (*setUp)(DBGridsTest&);
    };
    const Case cases[] = {
        {"read-only column",
         [](DBGridsTest& t) { t.grid->Columns()->Items(1)->SetReadOnly(true); }},
        {"read-only field", [](DBGridsTest& t) { t.F("NAME")->SetReadOnly(true); }},
        {"read-only grid", [](DBGridsTest& t) { t.grid->SetReadOnly(true); }},
        {"AutoEdit off", [](DBGridsTest& t) { t.source->SetAutoEdit(false); }},
    };
    grid->SetFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp(*this);
        grid->SetSelectedField(F("NAME"));
        Input::TypeText("Q");
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(Name(), "R1");
        // Escape clears any editor, and each setting is undone so the next case starts editable;
        // SetState(csDefault) rebuilds the columns, removing the column read-only flag.
        Input::PressKey(VK_ESCAPE);
        grid->Columns()->SetState(csDefault);
        F("NAME")->SetReadOnly(false);
        grid->SetReadOnly(false);
        source->SetAutoEdit(true);
    }
}

TEST_F(DBGridsTest, RowSelectMovesByRecordsAndEditsNothing) {
    Fill(3);
    // Asking for dgRowSelect together with dgAlwaysShowEditor still ends with both dgEditing and
    // dgAlwaysShowEditor off.
    grid->SetOptions(grid->Options() + TDBGridOptions{dgRowSelect, dgAlwaysShowEditor});
    EXPECT_FALSE(grid->Options().Contains(dgEditing));
    EXPECT_FALSE(grid->Options().Contains(dgAlwaysShowEditor));
    grid->SetFocus();
    // In row-select mode Right moves to the next record, not the next column.
    Input::PressKey(VK_RIGHT);
    EXPECT_EQ(ds->RecNo(), 2);
    Input::PressKey(VK_END);
    EXPECT_EQ(ds->RecNo(), 3);
    // Down on the last record appends nothing because editing is off.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(ds->State(), dsBrowse) << "no record is appended without editing";
    Input::TypeText("x");
    EXPECT_FALSE(EditorShows());
}

TEST_F(DBGridsTest, AFailingWriteKeepsTheCellAndEscRevertsThenCancels) {
    kvtest::DialogScript script;
    // The error message box raised by Validate is answered with OK.
    script.Answer(mrOk, "Value refused");
    Fill(2);
    hooks->refused = "X";
    F("NAME")->OnValidate = {hooks, &TGridHooks::Validate};
    grid->SetFocus();
    grid->SetSelectedField(F("NAME"));
    Input::TypeText("X");
    // The write fails, so the grid stays on record 1 with the typed text in the editor and the
    // dataset still in edit.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->InplaceEditor()->Text(), "X");
    EXPECT_EQ(Name(), "R1");
    EXPECT_EQ(ds->State(), dsEdit);

    // The first Escape only restores the editor text from the field; the second cancels the edit.
    Input::PressKey(VK_ESCAPE);
    EXPECT_EQ(grid->InplaceEditor()->Text(), "R1");
    EXPECT_EQ(ds->State(), dsEdit);
    Input::PressKey(VK_ESCAPE);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Name(), "R1");
}

TEST_F(DBGridsTest, DownPastTheLastRecordAppendsAndUpLeavesIt) {
    Fill(3);
    grid->SetFocus();
    // Ctrl+End goes to record 3; Down from there appends, adding a row (5 with the title) that
    // paints an empty name.
    Input::PressKey(VK_END, {ssCtrl});
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_THAT(Painted(), ElementsAre("R1", "R2", "R3", ""));
    // A second Down does not append again while the new record is unchanged.
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(grid->Row(), 4) << "an appended record not changed stays";
    // Up leaves the unchanged appended record, which is cancelled, and the grid shrinks back.
    Input::PressKey(VK_UP);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Row(), 3);

    // Down appends again; typing and then Down posts R4 and appends the next record.
    Input::PressKey(VK_DOWN);
    grid->SetSelectedField(F("NAME"));
    Input::TypeText("R4");
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_EQ(ds->State(), dsInsert) << "the next record is appended";
    EXPECT_THAT(Painted(), ElementsAre("R1", "R2", "R3", "R4", ""));
    // In a read-only grid Up cancels the empty insert and Down appends nothing.
    grid->SetReadOnly(true);
    Input::PressKey(VK_UP);
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(ds->State(), dsBrowse) << "a read-only grid appends nothing";
}

TEST_F(DBGridsTest, InsertPutsANewRecordBeforeTheCurrentOne) {
    Fill(3);
    grid->SetFocus();
    Input::PressKey(VK_DOWN);
    // Insert on record 2 opens a blank record in row 2, pushing R2 and R3 down; Escape cancels it.
    Input::PressKey(VK_INSERT);
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_THAT(Painted(), ElementsAre("R1", "", "R2", "R3"));
    Input::PressKey(VK_ESCAPE);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_THAT(Painted(), ElementsAre("R1", "R2", "R3"));
}

TEST_F(DBGridsTest, CtrlDeleteDeletesAfterTheQuestion) {
    kvtest::DialogScript script;
    // The first question is cancelled and the second answered OK, so only the second Ctrl+Delete
    // deletes.
    script.Answer(mrCancel, "Delete record?").Answer(mrOk, "Delete record?");
    Fill(3);
    grid->SetFocus();
    Input::PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(ds->RecordCount(), 3);
    Input::PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(Name(), "R2");
    // Without dgConfirmDelete the record is deleted with no question.
    grid->SetOptions(grid->Options() - TDBGridOptions{dgConfirmDelete});
    Input::PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(ds->RecordCount(), 1);
    // A read-only grid ignores Ctrl+Delete; the transcript then shows only the two questions.
    grid->SetReadOnly(true);
    Input::PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(script.Transcript().size(), 2u);
}

TEST_F(DBGridsTest, LeavingTheGridCancelsAnUnchangedInsert) {
    Fill(2);
    grid->SetFocus();
    Input::PressKey(VK_INSERT);
    EXPECT_EQ(ds->State(), dsInsert);
    // Moving focus to the other edit cancels the unchanged insert.
    other->SetFocus();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 2);
}

// ---- Selected rows ---------------------------------------------------------------------------

TEST_F(DBGridsTest, SelectedRowsKeepBookmarksOfTheChosenRecords) {
    kvtest::DialogScript script;
    script.Answer(mrOk, "Delete all selected records?");
    Fill(5);
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    TBookmarkList* rows = grid->SelectedRows();
    grid->SetFocus();
    // A plain click selects record 1 and a Ctrl-click adds record 3, which becomes current.
    ClickCell(1, 1);
    ClickCell(1, 3, {ssCtrl});
    EXPECT_EQ(rows->Count(), 2);
    EXPECT_TRUE(rows->CurrentRowSelected());
    ds->First();
    const TBookmark first = ds->GetBookmark();
    EXPECT_EQ(rows->Items(0), first);
    EXPECT_EQ(rows->IndexOf(first), 0);
    ds->Next();
    EXPECT_FALSE(rows->CurrentRowSelected());
    // Selecting record 2 puts it at index 1, between records 1 and 3, so the bookmarks are kept in
    // dataset order.
    rows->SetCurrentRowSelected(true);
    EXPECT_EQ(rows->Items(1), ds->GetBookmark()) << "kept in the dataset's order";
    // A Ctrl-click on an already selected row deselects it, leaving records 1 and 3.
    ClickCell(1, 2, {ssCtrl});
    EXPECT_EQ(rows->Count(), 2);

    // With a selection, Ctrl+Delete asks the multi-record question and deletes records 1 and 3,
    // leaving R2, R4 and R5.
    Input::PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(rows->Count(), 0);
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(Painted(), (std::vector<std::string>{"R2", "R4", "R5"}));
}

TEST_F(DBGridsTest, ShiftArrowsExtendTheSelectionAndRefreshDropsDeletedRecords) {
    Fill(5);
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    TBookmarkList* rows = grid->SelectedRows();
    grid->SetFocus();
    // Shift+Down twice from record 1 selects records 1 to 3; Shift+Up deselects record 3 and
    // leaves record 2 current.
    Input::PressKey(VK_DOWN, {ssShift});
    Input::PressKey(VK_DOWN, {ssShift});
    EXPECT_EQ(rows->Count(), 3);
    Input::PressKey(VK_UP, {ssShift});
    EXPECT_EQ(rows->Count(), 2) << "going back deselects";
    EXPECT_EQ(ds->RecNo(), 2);
    // The record is deleted through the dataset, not the grid, so its bookmark stays until Refresh
    // drops it; Refresh returns true only when it removed something.
    ds->Delete();
    EXPECT_TRUE(rows->Refresh());
    EXPECT_EQ(rows->Count(), 1);
    EXPECT_FALSE(rows->Refresh());
    Input::PressKey(VK_DOWN);
    EXPECT_EQ(rows->Count(), 0) << "a plain move clears the selection";
    // The selection is empty now, so index 0 is out of range.
    EXPECT_THROW(rows->Items(0), EListError);
}

// ---- Drawing and events ------------------------------------------------------------------

TEST_F(DBGridsTest, EveryCellIsDrawnOnTheCanvas) {
    Fill(2);
    grid->OnDrawDataCell = {hooks, &TGridHooks::DrawDataCell};
    F("QTY")->SetDisplayLabel("Qty");
    // The recorder captures the canvas text operations of the next paint.
    TCanvasRecorder recorder(*grid->Canvas());
    grid->Repaint();
    const std::vector<AnsiString> texts = recorder.Recording().Texts();
    // The title captions, the current-record indicator ">" and the cell texts of both records must
    // all appear.
    for (const char* text : {"ID", "NAME", "Qty", ">", "R1", "R2", "10", "20"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    EXPECT_EQ(hooks->drawn[1]["NAME"], "R1");
    EXPECT_EQ(hooks->drawn[2]["QTY"], "20");
    // OnDrawDataCell fires once per NAME cell, one for each of the two records.
    EXPECT_EQ(std::count(hooks->log.begin(), hooks->log.end(), "data cell NAME"), 2);

    // With customized columns and default drawing off, OnDrawDataCell is not called and the grid
    // draws no cell text, but OnDrawColumnCell still runs.
    grid->Columns()->SetState(csCustomized);
    grid->SetDefaultDrawing(false);
    hooks->log.clear();
    recorder.Clear();
    grid->Repaint();
    EXPECT_TRUE(hooks->log.empty()) << "OnDrawDataCell only with the default columns";
    const std::vector<AnsiString> own = recorder.Recording().Texts();
    EXPECT_EQ(std::find(own.begin(), own.end(), "R1"), own.end());
    EXPECT_EQ(hooks->drawn[1]["NAME"], "R1") << "OnDrawColumnCell still runs";
}

TEST_F(DBGridsTest, TheIndicatorShowsTheDatasetState) {
    Fill(2);
    // Collects the texts drawn at the indicator column's left edge below the top, which excludes
    // the title row.
    auto indicatorTexts = [&] {
        TCanvasRecorder recorder(*grid->Canvas());
        grid->Repaint();
        std::vector<std::string> marks;
        for (const TCanvasOp* op : recorder.Recording().OfKind(TCanvasOpKind::TextRect))
            if (op->Rect.Left == grid->CellRect(0, 1).Left && op->Rect.Top > 0)
                marks.push_back(op->Text);
        return marks;
    };
    // Only the current record gets a mark: ">" when browsing, "I" in edit and "*" for an appended
    // record.
    EXPECT_THAT(indicatorTexts(), ElementsAre(">"));
    ds->Edit();
    EXPECT_THAT(indicatorTexts(), ElementsAre("I"));
    ds->Cancel();
    ds->Append();
    EXPECT_THAT(indicatorTexts(), ElementsAre("*"));
}

TEST_F(DBGridsTest, ClicksAndColumnMovesRunTheirEvents) {
    Fill(2);
    grid->OnTitleClick = {hooks, &TGridHooks::TitleClick};
    grid->OnCellClick = {hooks, &TGridHooks::CellClick};
    grid->OnColEnter = {hooks, &TGridHooks::ColEnter};
    grid->OnColExit = {hooks, &TGridHooks::ColExit};
    grid->SetFocus();
    // A title click does not change the selected column; the cell click on QTY at row 2 first
    // exits ID, enters QTY and then reports the click.
    ClickCell(2, 0);
    ClickCell(3, 2);
    Input::PressKey(VK_TAB, {ssShift});
    EXPECT_THAT(hooks->log, ElementsAre("title NAME", "exit ID", "enter QTY", "cell QTY",
                                        "exit QTY", "enter NAME"));
    // Grid column indexes include the indicator, so grid column 3 (QTY) becomes the first data
    // column while the state stays csDefault.
    grid->MoveColumn(3, 1);
    EXPECT_EQ(grid->Columns()->State(), csDefault);
    EXPECT_EQ(grid->Columns()->Items(0)->FieldName(), "QTY");
    EXPECT_EQ(grid->Fields(0), F("QTY"));
}

TEST_F(DBGridsTest, OnKeyDownReachesTheGridFromTheEditorToo) {
    Fill(2);
    grid->OnKeyDown = {hooks, &TGridHooks::KeyDowned};
    grid->SetFocus();
    // F2 opens the editor and gives it focus; Home and Down, pressed inside the editor, still
    // reach the grid's OnKeyDown and Down moves the record.
    Input::PressKey(VK_F2);
    ASSERT_TRUE(EditorShows());
    EXPECT_TRUE(grid->InplaceEditor()->Focused());
    Input::PressKey(VK_HOME);
    Input::PressKey(VK_DOWN);
    EXPECT_THAT(hooks->log,
                ElementsAre("key " + std::to_string(VK_F2), "key " + std::to_string(VK_HOME),
                            "key " + std::to_string(VK_DOWN)));
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(DBGridsTest, TheCellEditorOffersThePickListAndTheEllipsisButton) {
    Fill(2);
    grid->OnEditButtonClick = {hooks, &TGridHooks::EditButton};
    TColumn* name = grid->Columns()->Items(1);
    // A pick list on the NAME column gives the editor the pick-list style.
    name->PickList()->SetText("Ann\r\nBob\r\nCy");
    grid->SetFocus();
    grid->SetSelectedField(F("NAME"));
    Input::PressKey(VK_F2);
    auto* editor = static_cast<TDBGridInplaceEdit*>(grid->InplaceEditor());
    EXPECT_EQ(editor->EditStyle(), esPickList);
    // F4 opens the list; two Downs and Enter choose Bob and close the list while the editor stays
    // open.
    Input::PressKey(VK_F4);
    EXPECT_TRUE(editor->ListVisible());
    Input::PressKey(VK_DOWN);
    Input::PressKey(VK_DOWN);
    Input::PressKey(VK_RETURN);
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_EQ(editor->Text(), "Bob");
    EXPECT_TRUE(EditorShows()) << "Enter only closed the list";
    EXPECT_EQ(ds->State(), dsEdit);

    // QTY gets an ellipsis button; Tab writes Bob into NAME and moves to QTY.
    grid->Columns()->Items(2)->SetButtonStyle(cbsEllipsis);
    Input::PressKey(VK_TAB);
    EXPECT_EQ(Name(), "Bob");
    Input::PressKey(VK_F2);
    EXPECT_EQ(editor->EditStyle(), esEllipsis);
    // Ctrl+Enter and a click near the editor's right edge each fire OnEditButtonClick.
    Input::PressKey(VK_RETURN, {ssCtrl});
    Input::Click(*editor, editor->Width() - 2, 2);
    EXPECT_THAT(hooks->log, ElementsAre("button", "button"));
}

TEST_F(DBGridsTest, TheHeadlessPeerRecordsTheGridsAndItsOwnNotifications) {
    Fill(3);
    // The handle creates the headless peer; clearing its calls leaves only those caused by the
    // next two steps.
    grid->HandleNeeded();
    HeadlessWidgetset().ClearCalls();
    ds->Next();
    F("NAME")->SetVisible(false);
    // After Next and hiding NAME the peer must have received at least these three calls.
    EXPECT_THAT(HeadlessWidgetset().CallsFor(grid),
                IsSupersetOf({"Selection:1,2", "Data", "Columns:2"}));
}

TEST_F(DBGridsTest, ALayoutLockLaysTheGridOutOnce) {
    Fill(1);
    grid->HandleNeeded();
    HeadlessWidgetset().ClearCalls();
    // While the layout is held, adding three columns (customizing them to six, plus the indicator)
    // leaves ColCount at 4; EndLayout applies it all, sending "Columns:6" once.
    grid->BeginLayout();
    for (const char* field : {"NAME", "QTY", "ID"})
        grid->Columns()->Add()->SetFieldName(field);
    grid->Columns()->Items(1)->SetWidth(50);
    EXPECT_EQ(grid->ColCount(), 4) << "still the three default columns";
    grid->EndLayout();
    EXPECT_EQ(grid->ColCount(), 7);
    const std::vector<AnsiString> calls = HeadlessWidgetset().CallsFor(grid);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Columns:6"), 1);
}

TEST_F(DBGridsTest, HeldFieldChangesLayTheGridOutOnceAsIfMadeOneByOne) {
    Fill(2);
    auto* qty = Add<TDBEdit>(*form, "qty");
    qty->SetTop(250);
    qty->SetDataSource(source);
    qty->SetDataField("QTY");
    grid->HandleNeeded();
    HeadlessWidgetset().ClearCalls();
    auto* number = static_cast<TIntegerField*>(F("QTY"));
    {
        // Field changes are held until the scope ends, so neither the grid nor the edit sees them
        // yet.
        const TFieldChangesHeld held(ds);
        F("QTY")->SetVisible(false);
        F("CODE")->SetVisible(true);
        // The grid applies the net result: QTY hidden and shown again keeps its place and CODE is
        // added last, giving ID, NAME, QTY, CODE and ColCount 5.
        F("QTY")->SetVisible(true); // hidden and shown again
        F("NAME")->SetDisplayLabel("Name");
        number->SetDisplayFormat("#,##0.0");
        F("ID")->SetReadOnly(true);
        EXPECT_EQ(grid->Columns()->Count(), 3) << "held";
        EXPECT_EQ(qty->Text(), "10");
    }
    std::vector<AnsiString> columns;
    for (int i = 0; i < grid->Columns()->Count(); ++i)
        columns.push_back(grid->Columns()->Items(i)->FieldName());
    EXPECT_THAT(columns, ElementsAre("ID", "NAME", "QTY", "CODE"));
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), "Name");
    // Grid column 1 is ID, which became read-only and so is no tab stop.
    EXPECT_FALSE(grid->TabStops(1)) << "ID became read-only";
    EXPECT_TRUE(grid->TabStops(2));
    EXPECT_EQ(qty->Text(), "10.0");
    const std::vector<AnsiString> calls = HeadlessWidgetset().CallsFor(grid);
    // The peer hears of the four columns once, as if the held changes had been made one by one but
    // laid out once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Columns:4"), 1);

    {
        const TFieldChangesHeld held(ds);
        // A single held change is also applied when the scope ends, so the edit then shows the
        // two-decimal format.
        number->SetDisplayFormat("0.00"); // one field: its own controls hear of it
    }
    EXPECT_EQ(qty->Text(), "10.00");
}

} // namespace
} // namespace ctltest

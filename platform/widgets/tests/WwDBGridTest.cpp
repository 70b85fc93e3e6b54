/*
 * Tests the grid pack's data grid on a shown form: title clicks, raised title buttons, per-title
 * colours and alignment, title images, Enter-as-Tab movement, the key options for inserting and
 * deleting, and per-field column editors. Every test starts from the grid, client dataset and
 * image list built in SetUp. Each one observes the grid through simulated input, the grid's public
 * state, or the canvas operations recorded during one repaint. TGridHooks receives the grid's
 * events and logs or adjusts what it is handed, so its handlers must be bound before the input or
 * repaint being checked. TearDown frees the form and then processes pending messages before the
 * next test.
 */
#include "platform/widgets/WwDBGrid.h"
#include "platform/data/DBClient.h"
#include "platform/vcl/Forms.h"
#include "platform/widgets/WwClientDataSet.h"
#include "testing/DialogScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kv;

// What a grid's handlers saw.
class TGridHooks : public TObject {
public:
    // One entry per title event, in the order the grid raised them.
    std::vector<std::string> log;
    void TitleButton(TObject*, AnsiString AFieldName) { log.push_back("button " + AFieldName); }
    void Title(TColumn* Column) { log.push_back("title " + Column->FieldName()); }
    // Changes only the NAME title: red font, yellow brush and right alignment. Every other title
    // keeps the grid's own look.
    void TitleAttributes(TObject*, AnsiString AFieldName, TFont* AFont, TBrush* ABrush,
                         TAlignment& Alignment) {
        if (AFieldName != "NAME")
            return;
        AFont->SetColor(clRed);
        ABrush->SetColor(clYellow);
        Alignment = taRightJustify;
    }
    // Sets an image only for the ID field. Tests steer the chosen index and side through image and
    // side; Field may be null.
    void TitleImage(TObject*, TField* Field, TwwTitleImageAttributes& Attributes) {
        if (Field && Field->FieldName() == "ID") {
            Attributes.ImageIndex = image;
            Attributes.Alignment = side;
        }
    }
    int image = 1;
    TAlignment side = taRightJustify;
};

// A shown form with a grid on a client dataset of three records (ID, NAME) and
// an image list of two 10x10 images.
class WwDBGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetBounds(0, 0, 400, 300);
        ds = NewComponent<TwwClientDataSet>(*form);
        ds->FieldDefs()->Add("ID", ftInteger);
        ds->FieldDefs()->Add("NAME", ftString, 10);
        ds->CreateDataSet();
        for (int i = 1; i <= 3; ++i) {
            ds->Append();
            ds->FieldByName("ID")->SetAsInteger(i);
            ds->FieldByName("NAME")->SetAsString("R" + std::to_string(i));
            ds->Post();
        }
        ds->First();
        source = NewComponent<TDataSource>(*form);
        source->SetDataSet(ds);
        grid = NewComponent<TwwDBGrid>(*form);
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 380, 200);
        grid->SetDataSource(source);
        images = NewComponent<TImageList>(*form);
        images->SetWidth(10);
        images->SetHeight(10);
        for (TColor color : {clBlue, clGreen}) {
            auto bmp = New<TBitmap>();
            bmp->SetSize(10, 10);
            bmp->Canvas()->Brush()->SetColor(color);
            bmp->Canvas()->FillRect(Rect(0, 0, 10, 10));
            images->Add(bmp.get(), nullptr);
        }
        form->Show();
    }
    void TearDown() override {
        form.reset();
        Application->ProcessMessages();
    }
    // CellRect counts the indicator column, so a data column is shifted by IndicatorOffset; row 0
    // is the title row.
    TPoint TitleCenter(int dataCol) const {
        const TRect r = grid->CellRect(dataCol + grid->IndicatorOffset(), 0);
        return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
    }
    // Captures every canvas operation of one full repaint, so a test can inspect what was drawn
    // without reading pixels.
    std::vector<TCanvasOp> PaintOps() {
        auto rec = grid->Canvas()->StartRecording();
        grid->Repaint();
        return rec.Ops();
    }

    Owned<TForm> form;
    TwwClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TwwDBGrid* grid = nullptr;
    TImageList* images = nullptr;
    TGridHooks hooks;
};

TEST_F(WwDBGridTest, ATitleClickIsATitleButtonClickOnlyWithTitleButtons) {
    grid->OnTitleClick = {&hooks, &TGridHooks::Title};
    grid->OnTitleButtonClick = {&hooks, &TGridHooks::TitleButton};
    const TPoint name = TitleCenter(1);
    // With title buttons off, the click raises only OnTitleClick.
    Input::Click(*grid, name.X, name.Y);
    grid->SetTitleButtons(true);
    // With title buttons on, the same click raises OnTitleClick and then OnTitleButtonClick.
    Input::Click(*grid, name.X, name.Y);
    const TRect cell = grid->CellRect(2, 2);
    // A click in a data cell raises neither event, so the log stays at three entries.
    Input::Click(*grid, cell.Left + 2, cell.Top + 2);
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"title NAME", "title NAME", "button NAME"}));
}

TEST_F(WwDBGridTest, TitleButtonsAreDrawnRaised) {
    // The edges drawn in each title cell: light ones and shadows.
    auto edges = [this] {
        int light = 0, shadow = 0;
        const int bottom = grid->CellRect(1, 0).Bottom;
        for (const TCanvasOp& op : PaintOps()) {
            // Only polylines starting above the bottom of the title row are counted, which skips
            // the data cells' lines.
            if (op.Kind != TCanvasOpKind::Polyline || op.Points[0].Y >= bottom)
                continue;
            light += op.Pen.Color == clBtnHighlight;
            shadow += op.Pen.Color == clBtnShadow;
        }
        return std::pair{light, shadow};
    };
    EXPECT_EQ(edges(), std::pair(0, 0));
    grid->SetTitleButtons(true);
    // One highlight edge and one shadow edge per title cell, for the two columns.
    EXPECT_EQ(edges(), std::pair(2, 2)) << "ID and NAME";
}

TEST_F(WwDBGridTest, TitleAttributesChangeTheTitlesFontBrushAndAlignment) {
    grid->OnCalcTitleAttributes = {&hooks, &TGridHooks::TitleAttributes};
    // Column 2 is NAME: column 0 is the indicator and column 1 is ID.
    const TRect title = grid->CellRect(2, 0);
    bool sawName = false;
    for (const TCanvasOp& op : PaintOps()) {
        if (op.Kind != TCanvasOpKind::TextRect || op.Rect.Top != title.Top)
            continue;
        if (op.Text == "NAME") {
            sawName = true;
            EXPECT_EQ(op.Font.Color, clRed);
            EXPECT_EQ(op.Brush.Color, clYellow);
            // A text start past the cell's middle shows the alignment moved the caption right.
            EXPECT_GT(op.Points[0].X, title.Left + title.Width() / 2) << "right-aligned";
        } else if (op.Text == "ID") {
            EXPECT_NE(op.Brush.Color, clYellow) << "another column's title keeps its colour";
        }
    }
    EXPECT_TRUE(sawName);
}

TEST_F(WwDBGridTest, TheTitleImageIsDrawnAtItsSideAndKeepsTheCaptionClear) {
    grid->SetTitleImageList(images);
    grid->OnCalcTitleImage = {&hooks, &TGridHooks::TitleImage};
    const TRect title = grid->CellRect(1, 0);
    struct Case {
        int image;
        TAlignment side;
        bool drawn;
    };
    // Image 1 on the right and image 0 on the left are drawn. Index -1 draws nothing, and so does
    // index 2, because the list holds only indices 0 and 1.
    for (const Case& c : {Case{1, taRightJustify, true}, Case{0, taLeftJustify, true},
                          Case{-1, taRightJustify, false}, Case{2, taRightJustify, false}}) {
        SCOPED_TRACE(c.image);
        hooks.image = c.image;
        hooks.side = c.side;
        std::vector<TRect> drawn;
        int captionX = -1;
        for (const TCanvasOp& op : PaintOps()) {
            if (op.Kind == TCanvasOpKind::Draw && op.Rect.Top >= title.Top &&
                op.Rect.Bottom <= title.Bottom)
                drawn.push_back(op.Rect);
            if (op.Kind == TCanvasOpKind::TextRect && op.Text == "ID")
                captionX = op.Points[0].X;
        }
        ASSERT_EQ(drawn.size(), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        EXPECT_EQ(drawn[0].Width(), 10);
        if (c.side == taRightJustify) {
            // A right-side image ends 2 pixels inside the cell's right edge, and a left-side image
            // starts 2 pixels inside its left edge.
            EXPECT_EQ(drawn[0].Right, title.Right - 2);
        } else {
            EXPECT_EQ(drawn[0].Left, title.Left + 2);
            EXPECT_GE(captionX, drawn[0].Right) << "the caption starts after the image";
        }
    }
    // Freeing the image list clears the grid's reference to it, so the repaint after it must not
    // draw from the freed list.
    images->Free();
    EXPECT_EQ(grid->TitleImageList(), nullptr);
    PaintOps(); // no image list left to draw from
}

TEST_F(WwDBGridTest, EnterMovesLikeTabWithEnterToTabInTheGridAndItsEditor) {
    grid->SetFocus();
    const int first = grid->Col();
    Input::PressKey(VK_RETURN);
    // Without dgEnterToTab, Enter keeps the column and opens the in-place editor.
    EXPECT_EQ(grid->Col(), first) << "without the option Enter opens the editor";
    EXPECT_TRUE(grid->EditorMode());
    Input::PressKey(VK_ESCAPE);
    // Escape alone is not relied on to close the editor; editor mode is switched off explicitly
    // before the option is set.
    grid->SetEditorMode(false);
    grid->SetKeyOptions(TwwDBGridKeyOptions{dgEnterToTab});
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(grid->Col(), first + 1);
    EXPECT_FALSE(grid->EditorMode());
    // Shift+Enter moves one column back, as Shift+Tab would.
    Input::PressKey(VK_RETURN, TShiftState{ssShift});
    EXPECT_EQ(grid->Col(), first);
    grid->SetEditorMode(true);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    Input::PressKey(VK_RETURN);
    EXPECT_EQ(grid->Col(), first + 1) << "from the cell editor";
    // Every Enter moved only between columns; the first record stays current.
    EXPECT_EQ(ds->RecNo(), 1);
}

// Which keys may add or remove lines: the grid's key options on top of the data
// grid's own conditions (a dataset that can be modified, a grid that is not
// read-only). Deleting asks first (dgConfirmDelete) and only when it may delete.
TEST_F(WwDBGridTest, KeyOptionsDecideWhichKeysInsertAndDelete) {
    // Each case sets the read-only holder and the key options, puts the cursor on the last record
    // and last column, presses one key, and checks whether a record was inserted, deleted or left
    // alone.
    enum Key { Ins, DownAtEnd, TabAtEnd, CtrlDel };
    enum Holder { Editable, DataSetReadOnly, GridReadOnly };
    enum Outcome { Nothing, Inserted, Deleted };
    const TwwDBGridKeyOptions none, insert{dgAllowInsert}, remove{dgAllowDelete},
        both{dgAllowInsert, dgAllowDelete};
    struct Case {
        Key key;
        TwwDBGridKeyOptions options;
        Holder holder;
        // A zero answer means the case expects no confirmation dialog, so none is scripted.
        TModalResult answer; // to "Delete record?"; 0: not asked
        Outcome outcome;
    };
    const Case cases[] = {
        {Ins, both, Editable, 0, Inserted},
        {Ins, insert, Editable, 0, Inserted},
        {Ins, remove, Editable, 0, Nothing},
        {Ins, none, Editable, 0, Nothing},
        {Ins, both, DataSetReadOnly, 0, Nothing},
        {Ins, both, GridReadOnly, 0, Nothing},
        {DownAtEnd, insert, Editable, 0, Inserted},
        {DownAtEnd, remove, Editable, 0, Nothing},
        {DownAtEnd, insert, DataSetReadOnly, 0, Nothing},
        {TabAtEnd, insert, Editable, 0, Inserted},
        {TabAtEnd, remove, Editable, 0, Nothing},
        {CtrlDel, remove, Editable, mrOk, Deleted},
        {CtrlDel, both, Editable, mrCancel, Nothing},
        {CtrlDel, insert, Editable, 0, Nothing},
        {CtrlDel, none, Editable, 0, Nothing},
        {CtrlDel, remove, DataSetReadOnly, 0, Nothing},
        {CtrlDel, remove, GridReadOnly, 0, Nothing},
    };
    // The default options must equal both, which the insert and delete cases rely on.
    EXPECT_EQ(grid->KeyOptions(), both) << "a new grid inserts and deletes";
    grid->SetFocus();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        // Both read-only flags are reset on every case, so one case's holder cannot carry over
        // into the next.
        ds->SetReadOnly(c.holder == DataSetReadOnly);
        grid->SetReadOnly(c.holder == GridReadOnly);
        grid->SetKeyOptions(c.options);
        // The last record and last column make Down and Tab "at the end", which is where those
        // keys may append.
        ds->Last();
        grid->SetCol(grid->ColCount() - 1);
        kvtest::DialogScript script;
        if (c.answer)
            script.Answer(c.answer, "Delete record?");
        switch (c.key) {
        case Ins:
            Input::PressKey(VK_INSERT);
            break;
        case DownAtEnd:
            Input::PressKey(VK_DOWN);
            break;
        case TabAtEnd:
            Input::PressKey(VK_TAB);
            break;
        case CtrlDel:
            Input::PressKey(VK_DELETE, {ssCtrl});
            break;
        }
        EXPECT_EQ(ds->State() == dsInsert, c.outcome == Inserted);
        // A delete leaves 2 of the 3 records; every other outcome keeps 3.
        EXPECT_EQ(ds->RecordCount(), c.outcome == Deleted ? 2 : 3);
        // The pending insert is cancelled so the next case starts browsing.
        if (ds->State() == dsInsert)
            ds->Cancel();
        // The dataset's read-only flag is cleared before the re-append, since a read-only dataset
        // could not take the new record.
        ds->SetReadOnly(false);
        // Restores a third record, ID 3 with an empty NAME, so the next case again starts from
        // three records.
        if (c.outcome == Deleted) {
            ds->Append();
            ds->FieldByName("ID")->SetAsInteger(3);
            ds->Post();
        }
    }
}

TEST_F(WwDBGridTest, AColumnEditorCoversTheCurrentCellOfItsField) {
    auto* editor = NewComponent<TEdit>(*form);
    editor->SetName("edName");
    editor->SetParent(form.get());
    editor->Hide();
    // Each ControlType entry reads field;CustomEdit;control name. The second entry names no
    // existing control, so ID gets no editor.
    ds->ControlType()->Add("NAME;CustomEdit;edName");
    ds->ControlType()->Add("ID;CustomEdit;noSuchControl");
    EXPECT_EQ(grid->ColumnEditor(ds->FieldByName("NAME")), editor);
    EXPECT_EQ(grid->ColumnEditor(ds->FieldByName("ID")), nullptr);

    grid->SetFocus();
    // Selected index 1 is the NAME column, whose editor is then shown in the current cell.
    grid->SetSelectedIndex(1);
    ASSERT_EQ(grid->ShownColumnEditor(), editor);
    // The editor is re-parented into the grid, and its bounds match the current cell exactly.
    EXPECT_EQ(editor->Parent(), grid);
    EXPECT_TRUE(editor->Visible());
    EXPECT_EQ(editor->BoundsRect(), grid->CellRect(grid->Col(), grid->Row()));
    grid->SetEditorMode(true);
    EXPECT_TRUE(grid->InplaceEditor() == nullptr || !grid->InplaceEditor()->Visible())
        << "the grid's own editor stays away from the cell";

    // Moving to the next record moves the editor to the new row's cell.
    ds->Next();
    EXPECT_EQ(editor->BoundsRect(), grid->CellRect(grid->Col(), grid->Row())) << "follows the row";
    grid->SetSelectedIndex(0);
    EXPECT_EQ(grid->ShownColumnEditor(), nullptr);
    EXPECT_FALSE(editor->Visible());

    // With dgEditing removed, selecting NAME again shows no column editor.
    TDBGridOptions options = grid->Options();
    options.Exclude(dgEditing);
    grid->SetOptions(options);
    grid->SetSelectedIndex(1);
    EXPECT_EQ(grid->ShownColumnEditor(), nullptr) << "nothing is edited in a grid without editing";
}

} // namespace

#pragma once
// Grids: TCustomGrid (rows and columns of cells, fixed rows and columns, the
// current cell and the selection, scrolling, keys and mouse, the in-place
// editor, painting cell by cell), TDrawGrid (the events) and TStringGrid (a
// text and an object per cell).
//
//     auto* grid = NewComponent<TStringGrid>(*form);
//     grid->SetParent(form);
//     grid->SetColCount(4);
//     grid->SetOptions(grid->Options() + TGridOptions{goEditing, goTabs});
//     grid->SetCells(1, 2, "text");                 // column 1, row 2
//     grid->OnDrawCell = {form, &TfrmX::sgDrawCell}; // drawn on grid->Canvas()
//
// Cells are addressed column first. Fixed rows and columns stay at the top and
// left; keys and the mouse move the current cell (Col, Row) among the other
// cells. Col and Row outside the grid raise EInvalidGridOperation "Grid index out
// of range"; TopRow and LeftCol are kept between the fixed lines and the last one.
//
// Layout: every column is ColWidths(i) wide and every row RowHeights(i) high,
// each followed by a grid line of GridLineWidth. The fixed columns come first,
// then the columns from LeftCol on; likewise rows from TopRow. The grid's client
// area is its size less a 2-pixel border on each side (BorderStyle bsSingle).
//
// Keys (when the grid has the focus, after OnKeyDown): the arrows, Home, End,
// Page Up and Page Down move the current cell among the non-fixed cells (Ctrl+
// Home/End: first/last cell; with goRowSelect, Home/End go to the first/last
// row); Tab and Shift+Tab (with goTabs) move to the next/previous column whose
// TabStops is true, wrapping to the next/previous row; Shift with an arrow
// extends the selection under goRangeSelect; F2 and Enter show the editor
// (Enter hides it again) under goEditing. Typing a character with goEditing
// opens the editor with that character. Each move asks SelectCell (OnSelectCell)
// first: CanSelect false keeps the current cell. A move runs OnClick.
//
// The editor (TInplaceEdit) is a child window that takes the focus while it
// shows; it edits GetEditText (a string grid: the cell) and passes every change
// to SetEditText (OnSetEditText; a string grid stores it in the cell). Up, Down,
// Page Up/Down, Esc, Tab and Ctrl+arrows go on to the grid; the grid's
// OnKeyDown and OnKeyPress see the editor's keys.
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Widgetset.h"

#include <memory>
#include <vector>

namespace kv {

class TCustomGrid;
class TStringGrid;

KV_EXCEPTION_CLASS(EInvalidGridOperation, Exception);

struct TGridCoord {
    int X = 0;
    int Y = 0;
    friend constexpr bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// Cells Left..Right by Top..Bottom, inclusive.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    constexpr TGridCoord TopLeft() const { return {Left, Top}; }
    constexpr TGridCoord BottomRight() const { return {Right, Bottom}; }
    constexpr bool Contains(int ACol, int ARow) const {
        return ACol >= Left && ACol <= Right && ARow >= Top && ARow <= Bottom;
    }
    friend constexpr bool operator==(const TGridRect&, const TGridRect&) = default;
};

KV_ENUM(TGridOption, goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
        goDrawFocusSelected, goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs,
        goRowSelect, goAlwaysShowEditor, goThumbTracking);
KV_SET(TGridOptions, TGridOption);
KV_ENUM(TGridDrawStateItem, gdSelected, gdFocused, gdFixed);
KV_SET(TGridDrawState, TGridDrawStateItem);

KV_EVENT(TSelectCellEvent, void(TObject* Sender, int ACol, int ARow, bool& CanSelect));
KV_EVENT(TDrawCellEvent,
         void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State));
KV_EVENT(TGetEditEvent, void(TObject* Sender, int ACol, int ARow, AnsiString& Value));
KV_EVENT(TSetEditEvent, void(TObject* Sender, int ACol, int ARow, const AnsiString& Value));
KV_EVENT(TMovedEvent, void(TObject* Sender, int FromIndex, int ToIndex));

// ---- The in-place editor ----------------------------------------------------------

// A one-line editor of code-page text over the current cell. The caret and the
// selection count bytes and never split a double-byte character.
class TInplaceEdit : public TCustomControl {
    KV_CLASS(TInplaceEdit, TCustomControl)
public:
    explicit TInplaceEdit(TComponent* AOwner);

    TCustomGrid* Grid() const { return grid_; }
    int SelStart() const { return selStart_; }
    void SetSelStart(int Value);
    int SelLength() const { return selLength_; }
    void SetSelLength(int Value);
    AnsiString SelText() const;
    void SelectAll();
    void Deselect();
    // 0: no limit (bytes).
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int Value) { maxLength_ = Value; }

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;
    LRESULT DialogCode() const override;
    void WndProc(TMessage& Message) override;
    void Paint() override;

private:
    friend class TCustomGrid;
    void SetGrid(TCustomGrid* Grid) { grid_ = Grid; }
    // Takes the text of the grid's current cell without telling the grid.
    void UpdateContents();
    void ReplaceSelection(std::string_view Bytes);
    int CharBefore(int Pos) const;
    int CharAfter(int Pos) const;

    TCustomGrid* grid_ = nullptr;
    int selStart_ = 0;
    int selLength_ = 0;
    int maxLength_ = 0;
    bool updating_ = false;
};

// ---- TCustomGrid ------------------------------------------------------------------

class TCustomGridPeer;

class TCustomGrid : public TCustomControl {
    KV_CLASS(TCustomGrid, TCustomControl)
public:
    explicit TCustomGrid(TComponent* AOwner);
    ~TCustomGrid() override;

    // -- Size --
    int ColCount() const { return colCount_; }
    // Values below 1 count as 1; fixed columns shrink to leave one column.
    void SetColCount(int Value);
    int RowCount() const { return rowCount_; }
    void SetRowCount(int Value);
    int FixedCols() const { return fixedCols_; }
    // EInvalidGridOperation "Fixed column count must be less than column count".
    void SetFixedCols(int Value);
    int FixedRows() const { return fixedRows_; }
    // EInvalidGridOperation "Fixed row count must be less than row count".
    void SetFixedRows(int Value);

    int DefaultColWidth() const { return defaultColWidth_; }
    // Sets every column to the width.
    void SetDefaultColWidth(int Value);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int Value);
    // EInvalidGridOperation outside 0..ColCount-1 / 0..RowCount-1.
    int ColWidths(int Index) const;
    void SetColWidths(int Index, int Value);
    int RowHeights(int Index) const;
    void SetRowHeights(int Index, int Value);
    // Whether Tab stops at the column (true by default).
    bool TabStops(int Index) const;
    void SetTabStops(int Index, bool Value);
    int GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int Value);
    // The width and height of all columns / rows with their lines.
    int GridWidth() const;
    int GridHeight() const;

    // -- Current cell and selection --
    int Col() const { return current_.X; }
    void SetCol(int Value);
    int Row() const { return current_.Y; }
    void SetRow(int Value);
    // The cells between the anchor and the current cell (with goRowSelect whole rows).
    TGridRect Selection() const;
    // The anchor goes to the top-left, the current cell to the bottom-right
    // (SelectCell is not asked).
    void SetSelection(const TGridRect& Value);

    // -- Scrolling --
    int TopRow() const { return topLeft_.Y; }
    void SetTopRow(int Value);
    int LeftCol() const { return topLeft_.X; }
    void SetLeftCol(int Value);
    // Non-fixed rows / columns that fit wholly in the client area (at least 1).
    int VisibleRowCount() const;
    int VisibleColCount() const;
    // The largest LeftCol: the last columns then fill the client area.
    int MaxLeftCol() const;
    // When the columns are wider than the grid (or it is scrolled to the
    // side), a horizontal scroll bar of this height takes the bottom of the
    // grid's window, below the client area.
    static constexpr int HorzScrollBarHeight = 17;
    bool HorzScrollBarVisible() const;

    // -- Geometry --
    // The cell's rectangle in client coordinates (without its grid lines); an
    // empty rectangle when the cell is scrolled out of view.
    TRect CellRect(int ACol, int ARow) const;
    // The cell at a client point; -1 parts when the point hits no cell.
    TGridCoord MouseCoord(int X, int Y) const;
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;

    // -- Options and editing --
    TGridOptions Options() const { return options_; }
    // goRowSelect drops goAlwaysShowEditor; goAlwaysShowEditor shows the editor.
    void SetOptions(TGridOptions Value);
    bool EditorMode() const { return editorMode_; }
    void SetEditorMode(bool Value);
    // The editor, once it was needed (null before).
    TInplaceEdit* InplaceEditor() const { return editor_; }

    // -- Appearance --
    TColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor Value);
    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool Value) { defaultDrawing_ = Value; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle Value);

    void InvalidateCell(int ACol, int ARow);
    void InvalidateRow(int ARow);
    void InvalidateCol(int ACol);

    TNotifyEvent OnTopLeftChanged;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

protected:
    friend class TInplaceEdit;
    // Whether the cell may become the current one. Default true.
    virtual bool SelectCell(int ACol, int ARow);
    // Draws one cell; the canvas has the cell's brush and font. Default nothing.
    virtual void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
    // The text the editor starts with / the text edited (each change).
    virtual AnsiString GetEditText(int ACol, int ARow);
    virtual void SetEditText(int ACol, int ARow, const AnsiString& Value);
    virtual bool CanEditShow() const;
    virtual bool CanEditModify() const;
    virtual bool CanEditAcceptKey(char Key) const;
    // A new editor owned by the grid.
    virtual TInplaceEdit* CreateEditor();

    // Moving and removing lines: MoveColumn/MoveRow move sizes and the current
    // cell, then ColumnMoved/RowMoved move the content (descendants).
    virtual void MoveColumn(int FromIndex, int ToIndex);
    virtual void MoveRow(int FromIndex, int ToIndex);
    virtual void ColumnMoved(int FromIndex, int ToIndex);
    virtual void RowMoved(int FromIndex, int ToIndex);
    // DeleteRow: MoveRow to the end, then one row less (likewise columns).
    virtual void DeleteColumn(int ACol);
    virtual void DeleteRow(int ARow);
    // InsertRow: one row more, moved from the end to ARow (likewise columns).
    virtual void InsertColumn(int ACol);
    virtual void InsertRow(int ARow);
    // After ColCount or RowCount changed.
    virtual void SizeChanged(int OldColCount, int OldRowCount);
    virtual void TopLeftChanged();

    // Moves the current cell when SelectCell allows (MoveAnchor: the selection
    // collapses to it), scrolls it into view, then OnClick.
    void FocusCell(int ACol, int ARow, bool MoveAnchor);
    void MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show);
    void ShowEditor();
    void HideEditor();
    void ShowEditorChar(char Ch);
    // The editor follows the current cell (new text when the cell changed).
    void UpdateEdit();
    // The editor takes the text of the current cell again (after the cell changed).
    void InvalidateEditor();

    // The grid's key handling (the toolkit grid's KeyDown/KeyPress after the events).
    void GridKeyDown(Word& Key, TShiftState Shift);
    void GridKeyPress(char& Key);

    void Paint() override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;
    LRESULT DialogCode() const override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void WndProc(TMessage& Message) override;
    TRect NonClientInsets() const override;
    void Loaded() override;

    TCustomGridPeer* GridPeer() const;

private:
    void CheckCol(int Value) const;
    void CheckRow(int Value) const;
    void ResizeCells(int NewColCount, int NewRowCount);
    void MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show);
    void ClampInView();
    void MoveTopLeft(int ALeft, int ATop);
    int MaxTopRow() const;
    // First pixel of a column / row, or -1 when it is not in view.
    int ColStart(int ACol) const;
    int RowStart(int ARow) const;
    bool IsActiveControl() const;
    void HideEdit();
    void UpdateText();
    void DrawCells(TCanvas& canvas);
    void DrawLines(TCanvas& canvas);
    void SelectionChanged();
    void ValidateCount(int Value) const;

    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    std::vector<bool> tabStops_;
    int gridLineWidth_ = 1;
    TGridCoord current_{1, 1};
    TGridCoord anchor_{1, 1};
    TGridCoord topLeft_{1, 1};
    TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    bool editorMode_ = false;
    TInplaceEdit* editor_ = nullptr; // a child owned by the grid
    TGridCoord inplace_{-1, -1};
    TColor fixedColor_ = clBtnFace;
    bool defaultDrawing_ = true;
    TBorderStyle borderStyle_ = bsSingle;
    bool selecting_ = false;

protected:
    // Above 0 while SetEditText stores the edited text (the editor keeps its text).
    int editUpdate_ = 0;
};

// ---- TDrawGrid ----------------------------------------------------------------

// A grid whose cells are drawn by OnDrawCell.
class TDrawGrid : public TCustomGrid {
    KV_CLASS(TDrawGrid, TCustomGrid)
public:
    explicit TDrawGrid(TComponent* AOwner);

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TGetEditEvent OnGetEditMask;
    TGetEditEvent OnGetEditText;
    TSetEditEvent OnSetEditText;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;

protected:
    bool SelectCell(int ACol, int ARow) override;
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    AnsiString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const AnsiString& Value) override;
    void ColumnMoved(int FromIndex, int ToIndex) override;
    void RowMoved(int FromIndex, int ToIndex) override;
};

// ---- TStringGrid ----------------------------------------------------------------

// One column or row of a string grid as a string list (Count = RowCount or
// ColCount). Add fills the first empty cell (-1 when none); Insert and Delete
// raise EInvalidGridOperation "Cannot insert or delete rows from grid"; Clear
// empties the cells.
class TStringGridStrings : public TStrings {
    KV_CLASS(TStringGridStrings, TStrings)
public:
    TStringGridStrings(TStringGrid* Grid, int Index, bool IsColumn);

    int Add(const AnsiString& S) override;
    int AddObject(const AnsiString& S, TObject* AObject) override;
    void Insert(int Index, const AnsiString& S) override;
    void Delete(int Index) override;
    void Clear() override;
    // Cell i takes line i of the source, cells past its end are emptied.
    void Assign(TPersistent* Source) override;

protected:
    AnsiString Get(int Index) const override;
    int GetCount() const override;
    TObject* GetObject(int Index) const override;
    void Put(int Index, const AnsiString& S) override;
    void PutObject(int Index, TObject* AObject) override;

private:
    TStringGrid* grid_;
    int index_;
    bool isColumn_;
};

class TStringGrid : public TDrawGrid {
    KV_CLASS(TStringGrid, TDrawGrid)
public:
    explicit TStringGrid(TComponent* AOwner);
    ~TStringGrid() override;

    // A cell outside the grid reads '' and keeps what is written (it shows once
    // the grid grows); negative indexes raise EInvalidGridOperation.
    AnsiString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const AnsiString& Value);
    TObject* Objects(int ACol, int ARow) const;
    void SetObjects(int ACol, int ARow, TObject* Value);
    // Views of one column / row (valid while the grid lives); setting assigns.
    TStrings* Cols(int Index);
    void SetCols(int Index, TStrings* Value);
    TStrings* Rows(int Index);
    void SetRows(int Index, TStrings* Value);

protected:
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    AnsiString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const AnsiString& Value) override;
    void ColumnMoved(int FromIndex, int ToIndex) override;
    void RowMoved(int FromIndex, int ToIndex) override;
    void SizeChanged(int OldColCount, int OldRowCount) override;

private:
    struct TCell {
        AnsiString Text;
        TObject* Object = nullptr;
    };
    const TCell* FindCell(int ACol, int ARow) const;
    TCell& CellAt(int ACol, int ARow);
    TStringGridStrings* View(std::vector<std::unique_ptr<TStringGridStrings>>& views, int Index,
                             bool IsColumn);

    std::vector<std::vector<TCell>> rows_; // rows_[row][col], grown on demand
    std::vector<std::unique_ptr<TStringGridStrings>> colViews_;
    std::vector<std::unique_ptr<TStringGridStrings>> rowViews_;
};

// ---- Widgetset --------------------------------------------------------------------

// The mirror of a grid. Every notification does nothing by default.
class TCustomGridPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    // Column or row count, sizes or fixed lines changed.
    virtual void LayoutChanged() {}
    // A cell's content changed (-1, -1: any cell).
    virtual void CellChanged(int /*ACol*/, int /*ARow*/) {}
    // The current cell or the selection moved.
    virtual void SelectionChanged() {}
    virtual void TopLeftChanged() {}
    // The editor appeared or went away.
    virtual void EditorChanged() {}
};

} // namespace kv

#pragma once
// The data grid: one row per record of a data source's dataset, one column per
// field (TColumn), the current record marked in the indicator column.
//
//     auto* grid = NewComponent<TDBGrid>(*form);
//     grid->SetParent(form);
//     grid->SetDataSource(dsLines);                  // published "DataSource" (TDataSource)
//     TColumn* c = grid->Columns()->Add();           // without columns: one per visible field
//     c->SetFieldName("QTY");
//     c->Title()->SetCaption("Quantity");
//     grid->OnDrawColumnCell = {form, &TfrmX::gdDrawColumnCell};   // drawn on grid->Canvas()
//
// Rows. The grid asks its data link for as many records as fit below the titles
// and shows the dataset's window of records around the current one; the grid's
// row follows the current record, and moving the row (keys, a click, Row) moves
// the dataset. A record being inserted has a row of its own.
//
// Keys (after OnKeyDown): Up and Down move one record; Down on the last record
// appends one (dgEditing, a dataset and grid that can be modified), Up leaves an
// appended record that was not changed (cancelling it). Page Up/Down move by the
// rows in view, Ctrl+Home/End to the first/last record, Ctrl+Up/Down to the
// first/last row in view. Left, Right, Home, End and (dgTabs) Tab move among the
// columns; Tab past the last column goes on to the next record. Insert inserts a
// record; Ctrl+Delete deletes the current record (or, with SelectedRows, the
// selected ones) after the question "Delete record?" (dgConfirmDelete); Esc
// throws the cell's change away, or, without one, cancels the dataset's edit or
// insert; F2 and Enter show the editor (Enter writes the cell and hides it).
// Typing a character (dgEditing) opens the editor with it: the first change puts
// the dataset into edit state through the data link. The cell's text is written
// through the field's Text when the cell is left (another column, another
// record, Enter, leaving the grid, the dataset posting); a failure keeps the
// editor and the error goes on.
//
// Drawing: every cell is drawn on Canvas() (a recording shows each one): titles
// with the column's Title, data cells with the field's DisplayText in the
// column's font, colour and alignment, then OnDrawDataCell (while the columns are
// the default ones) and OnDrawColumnCell.
//
// While the dataset's controls are disabled the grid does not follow it (no
// repaint per change); it catches up when they are enabled again.
#include "platform/data/DB.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

#include <vector>

namespace kv {

class TCustomDBGrid;
class TColumn;
class TDBGridColumns;

KV_ENUM(TDBGridOption, dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize,
        dgColLines, dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete,
        dgCancelOnExit, dgMultiSelect);
KV_SET(TDBGridOptions, TDBGridOption);
// cbsAuto shows a drop-down button when the column has a pick list.
KV_ENUM(TColumnButtonStyle, cbsAuto, cbsEllipsis, cbsNone);
// csDefault: the grid makes one column per visible field; csCustomized: the
// columns were given.
KV_ENUM(TDBGridColumnsState, csDefault, csCustomized);
// Column values set on the column itself rather than taken from the field or grid.
KV_ENUM(TColumnValue, cvColor, cvWidth, cvFont, cvAlignment, cvReadOnly, cvTitleColor,
        cvTitleCaption, cvTitleAlignment, cvTitleFont);
KV_SET(TColumnValues, TColumnValue);
// What the cell editor offers besides the text.
KV_ENUM(TEditStyle, esSimple, esEllipsis, esPickList);

KV_EVENT(TDrawColumnCellEvent, void(TObject* Sender, const TRect& Rect, int DataCol,
                                    TColumn* Column, TGridDrawState State));
KV_EVENT(TDrawDataCellEvent,
         void(TObject* Sender, const TRect& Rect, TField* Field, TGridDrawState State));
KV_EVENT(TDBGridClickEvent, void(TColumn* Column));

// ---- Columns --------------------------------------------------------------------

// The title of a column. Unset values follow the field and the grid: Caption the
// field's DisplayLabel (the field name while the field is not there), Font the
// grid's TitleFont, Color the grid's FixedColor, Alignment left.
class TColumnTitle : public TPersistent {
    KV_CLASS(TColumnTitle, TPersistent)
public:
    explicit TColumnTitle(TColumn* Column);
    ~TColumnTitle() override;

    TColumn* Column() const { return column_; }
    AnsiString Caption() const;
    void SetCaption(const AnsiString& Value);
    TAlignment Alignment() const;
    void SetAlignment(TAlignment Value);
    TColor Color() const;
    void SetColor(TColor Value);
    // Changing the font makes it the title's own.
    TFont* Font() const;
    void SetFont(TFont* Value);

    AnsiString DefaultCaption() const;
    TColor DefaultColor() const;
    // Every value back to its default.
    void RestoreDefaults();
    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() const override;

private:
    void FontChanged(TObject* Sender);
    TColumn* column_;
    AnsiString caption_;
    TAlignment alignment_ = taLeftJustify;
    TColor color_ = clBtnFace;
    Owned<TFont> font_;
};

// One column of a data grid. Unset values follow the field and the grid: Width
// the field's DisplayWidth in characters of the column's font (the grid's
// DefaultColWidth without a field), Color the grid's colour, Font the grid's
// font, Alignment the field's.
class TColumn : public TCollectionItem {
    KV_CLASS(TColumn, TCollectionItem)
public:
    explicit TColumn(TCollection* Collection);
    ~TColumn() override;

    // The grid the column belongs to (null outside a grid).
    TCustomDBGrid* Grid() const;
    const AnsiString& FieldName() const { return fieldName_; }
    void SetFieldName(const AnsiString& Value);
    // The field named FieldName in the grid's dataset (null when there is none).
    TField* Field() const;
    void SetField(TField* Value);
    TColumnTitle* Title() const { return title_.get(); }
    void SetTitle(TColumnTitle* Value);
    int Width() const;
    void SetWidth(int Value);
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    // The column's own flag: the cell cannot be edited (neither can a read-only
    // field's).
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value);
    TColor Color() const;
    void SetColor(TColor Value);
    // Changing the font makes it the column's own.
    TFont* Font() const;
    void SetFont(TFont* Value);
    TAlignment Alignment() const;
    void SetAlignment(TAlignment Value);
    // Values the cell editor offers in a drop-down list.
    TStrings* PickList() const { return pickList_.get(); }
    void SetPickList(TStrings* Value);
    TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TColumnButtonStyle Value);
    // Lines of the pick list shown at once (default 7).
    int DropDownRows() const { return dropDownRows_; }
    void SetDropDownRows(int Value);

    TColumnValues AssignedValues() const { return assigned_; }
    int DefaultWidth() const;
    TColor DefaultColor() const;
    TAlignment DefaultAlignment() const;
    // Every value back to its default (the title's too).
    void RestoreDefaults();
    // False for a column the grid made itself for a field (csDefault).
    bool IsStored() const { return stored_; }
    void Assign(TPersistent* Source) override;
    AnsiString DisplayName() const override;

private:
    friend class TColumnTitle;
    friend class TCustomDBGrid;
    friend class TDBGridColumns;
    void FontChanged(TObject* Sender);
    void MarkAssigned(TColumnValue Value) { assigned_.Include(Value); }

    mutable TField* field_ = nullptr;
    AnsiString fieldName_;
    Owned<TColumnTitle> title_;
    int width_ = 0;
    bool visible_ = true;
    bool readOnly_ = false;
    TColor color_ = clWindow;
    Owned<TFont> font_;
    TAlignment alignment_ = taLeftJustify;
    Owned<TStringList> pickList_;
    TColumnButtonStyle buttonStyle_ = cbsAuto;
    int dropDownRows_ = 7;
    TColumnValues assigned_;
    bool stored_ = true;
};

// The columns of a grid. Any change lays the grid out again.
class TDBGridColumns : public TOwnedCollection {
    KV_CLASS(TDBGridColumns, TOwnedCollection)
public:
    TDBGridColumns(TCustomDBGrid* Grid, TClass ColumnClass);

    TCustomDBGrid* Grid() const { return grid_; }
    TColumn* Items(int Index) const { return static_cast<TColumn*>(TCollection::Items(Index)); }
    TColumn* operator[](int Index) const { return Items(Index); }
    // A new column at the end; the columns become customized (those the grid
    // made stay, as customized ones).
    TColumn* Add() { return static_cast<TColumn*>(TCollection::Add()); }
    // csCustomized while any column was given; setting csDefault drops them all,
    // setting csCustomized keeps the present columns as given ones.
    TDBGridColumnsState State() const;
    void SetState(TDBGridColumnsState Value);
    // One default column per visible field of the grid's dataset, customized.
    void RebuildColumns();
    void RestoreDefaults();

protected:
    void Update(TCollectionItem* Item) override;

private:
    friend class TCustomDBGrid;
    TCustomDBGrid* grid_;
};

// ---- Selected rows --------------------------------------------------------------

// The bookmarks of the records selected in a grid with dgMultiSelect, in the
// dataset's order at the time they were selected.
class TBookmarkList {
public:
    explicit TBookmarkList(TCustomDBGrid& Grid) : grid_(Grid) {}

    int Count() const { return static_cast<int>(list_.size()); }
    // EListError "List index out of bounds (N)".
    const TBookmark& Items(int Index) const;
    // Whether the current record is selected; setting selects or deselects it.
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool Value);
    // The bookmark's index in the list, or where it would go (false when absent).
    bool Find(const TBookmark& Item, int& Index) const;
    int IndexOf(const TBookmark& Item) const;
    void Clear();
    // Deletes every selected record from the dataset (its controls disabled
    // meanwhile) and empties the list.
    void Delete();
    // Drops the bookmarks whose records are gone; true when any was dropped.
    bool Refresh();

private:
    friend class TCustomDBGrid;
    TDataSet* DataSet() const;
    TBookmark CurrentRow() const;
    void LinkActive(bool Value);
    TCustomDBGrid& grid_;
    std::vector<TBookmark> list_;
};

// ---- The data link --------------------------------------------------------------

// The link of a grid: tells the grid of every change of its data source, and
// keeps whether the current cell holds text not written yet.
class TGridDataLink : public TDataLink {
    KV_CLASS(TGridDataLink, TDataLink)
public:
    explicit TGridDataLink(TCustomDBGrid* Grid) : grid_(Grid) {}

    TCustomDBGrid* Grid() const { return grid_; }
    bool IsModified() const { return modified_; }
    void Modified() { modified_ = true; }
    // Throws the cell's change away; without one, cancels the dataset's edit.
    void Reset();
    // Writes a changed cell into its field.
    void UpdateData() override;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int Distance) override;
    void LayoutChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* Field) override;
    void FocusControl(TField* Field) override;

private:
    friend class TCustomDBGrid;
    TCustomDBGrid* grid_; // null once the grid is going away
    bool modified_ = false;
    bool inUpdateData_ = false;
};

// ---- The cell editor ------------------------------------------------------------

// The editor of a data grid's cell. Besides the text it offers the column's
// button: esEllipsis (Ctrl+Enter or a click on the button at its right edge runs
// the grid's OnEditButtonClick) or esPickList (F4 or Alt+Down opens the list;
// while open Up and Down choose, Enter takes the value, Esc closes it).
class TDBGridInplaceEdit : public TInplaceEdit {
    KV_CLASS(TDBGridInplaceEdit, TInplaceEdit)
public:
    explicit TDBGridInplaceEdit(TComponent* AOwner);

    TEditStyle EditStyle() const { return editStyle_; }
    TStrings* PickList() const { return pickList_.get(); }
    bool ListVisible() const { return listVisible_; }
    // The item chosen in the open list (-1: none).
    int ListIndex() const { return listIndex_; }
    void DropDown();
    // Closes the list; with Accept the chosen item becomes the text.
    void CloseUp(bool Accept);
    // The width of the button at the right edge (0 for esSimple).
    int ButtonWidth() const;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void WndProc(TMessage& Message) override;
    void Paint() override;

private:
    friend class TCustomDBGrid;
    TCustomDBGrid* DBGrid() const;
    // Takes the column's button and list (the grid calls it for each cell).
    void SetupFor(TColumn* Column);
    void ButtonClick();

    TEditStyle editStyle_ = esSimple;
    Owned<TStringList> pickList_;
    int dropDownRows_ = 7;
    bool listVisible_ = false;
    int listIndex_ = -1;
    bool swallowChar_ = false; // the character of a key the open list took
};

// ---- The grid ---------------------------------------------------------------------

// The mirror of a data grid: besides the grid's own notifications, when its
// columns (titles, widths, visibility) or the records shown changed.
class TDBGridPeer : public TCustomGridPeer {
public:
    using TCustomGridPeer::TCustomGridPeer;
    void Replay() override;
    virtual void ColumnsChanged() {}
    virtual void DataChanged() {}
};

class TCustomDBGrid : public TCustomGrid, public TControlLook {
    KV_CLASS(TCustomDBGrid, TCustomGrid)
public:
    explicit TCustomDBGrid(TComponent* AOwner);
    ~TCustomDBGrid() override;
    void BeforeDestruction() override;

    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* Value);
    TGridDataLink* DataLink() const { return dataLink_.get(); }
    TDBGridColumns* Columns() const { return columns_.get(); }
    void SetColumns(TDBGridColumns* Value);
    TDBGridOptions Options() const { return options_; }
    // dgRowSelect drops dgEditing and dgAlwaysShowEditor; leaving dgMultiSelect
    // clears SelectedRows.
    void SetOptions(TDBGridOptions Value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value);
    // The font of titles not given one of their own.
    TFont* TitleFont() const { return titleFont_.get(); }
    void SetTitleFont(TFont* Value);

    // The column of the current cell (Columns index) and its field.
    int SelectedIndex() const;
    void SetSelectedIndex(int Value);
    TField* SelectedField() const;
    // Moves to the column of Value (nothing when no visible column shows it).
    void SetSelectedField(TField* Value);
    // The fields of the visible columns, in grid order.
    int FieldCount() const { return static_cast<int>(visible_.size()); }
    TField* Fields(int Index) const;
    TBookmarkList* SelectedRows() const { return bookmarks_.get(); }

    // Column changes between BeginLayout and the last EndLayout lay the grid out once.
    void BeginLayout();
    void EndLayout();
    int LayoutLock() const { return layoutLock_; }

    // 1 with dgIndicator / dgTitles, else 0.
    int IndicatorOffset() const { return options_.Contains(dgIndicator) ? 1 : 0; }
    int TitleOffset() const { return options_.Contains(dgTitles) ? 1 : 0; }
    // Grid column -> Columns index (-1 for the indicator), and back (-1 when hidden).
    int RawToDataColumn(int ACol) const;
    int DataToRawColumn(int DataCol) const;

    // The standard drawing of a cell's text (the field's DisplayText, aligned).
    void DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column,
                               TGridDrawState State);
    void DefaultDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State);
    // OnEditButtonClick (the editor's button).
    virtual void EditButtonClick();

    using TCustomGrid::MoveColumn;

    TDrawColumnCellEvent OnDrawColumnCell;
    TDrawDataCellEvent OnDrawDataCell;
    TDBGridClickEvent OnCellClick;
    TDBGridClickEvent OnTitleClick;
    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    TNotifyEvent OnEditButtonClick;
    TMovedEvent OnColumnMoved;

    void Loaded() override;

protected:
    friend class TGridDataLink;
    friend class TDBGridColumns;
    friend class TDBGridInplaceEdit;

    // -- Hooks for descendants --
    virtual void DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column,
                                TGridDrawState State);
    virtual void DrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State);
    // The title cell of a column (its title's font, colour and caption).
    virtual void DrawTitleCell(int DataCol, const TRect& Rect, TColumn* Column,
                               TGridDrawState State);
    // The indicator cell of data row DataRow (a mark on the current record).
    virtual void DrawIndicatorCell(int DataRow, const TRect& Rect);
    // Whether a data cell is drawn highlighted (selected, or a selected row).
    virtual bool HighlightCell(int DataCol, int DataRow, const AnsiString& Value,
                               TGridDrawState State);
    virtual void ColEnter();
    virtual void ColExit();
    virtual void CellClick(TColumn* Column);
    virtual void TitleClick(TColumn* Column);

    // -- What the data link reports --
    virtual void LinkActive(bool Value);
    virtual void DataChanged();
    virtual void Scroll(int Distance);
    virtual void LayoutChanged();
    virtual void EditingChanged();
    virtual void RecordChanged(TField* Field);
    // Writes the edited text of the current cell into its field.
    virtual void UpdateData();

    // Moves to grid column RawCol (writing the cell, with OnColExit/OnColEnter).
    void MoveCol(int RawCol, int Direction);
    // The row follows the current record.
    void UpdateActive();
    void UpdateRowCount();
    // Data rows that fit below the titles.
    int DataRowsInView() const;
    // Whether the keys may insert or append a record, and delete one (beyond
    // dgEditing, ReadOnly and the dataset's own CanModify): always here.
    virtual bool CanInsertRecords() const { return true; }
    virtual bool CanDeleteRecords() const { return true; }

    // -- The grid's hooks --
    bool SelectCell(int ACol, int ARow) override;
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    AnsiString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const AnsiString& Value) override;
    bool CanEditShow() const override;
    bool CanEditModify() const override;
    bool CanEditAcceptKey(char Key) const override;
    TInplaceEdit* CreateEditor() override;
    void ColumnMoved(int FromIndex, int ToIndex) override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoExit() override;
    void WndProc(TMessage& Message) override;
    void Resize() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TColumn;
    friend class TColumnTitle;
    friend class TBookmarkList;
    void InternalLayout();
    void RebuildDefaultColumns();
    TColumn* ColumnOfRaw(int ACol) const;
    bool AcquireFocus();
    bool WantsEscape() const;
    void NextRow(bool Select);
    void PriorRow(bool Select);
    void TabMove(bool GoForward);
    void DoSelection(bool Select, int Direction, TShiftState Shift);
    void ClearSelection();
    bool DeletePrompt();
    void WriteText(TCanvas& Canvas, const TRect& Rect, const AnsiString& Text,
                   TAlignment Alignment);
    void TitleFontChanged(TObject* Sender);
    void FontChangedHere();
    TDBGridPeer* DBGridPeer() const;
    void DetachLink();

    Owned<TGridDataLink> dataLink_;
    Owned<TDBGridColumns> columns_;
    Owned<TFont> titleFont_;
    std::unique_ptr<TBookmarkList> bookmarks_;
    std::vector<int> visible_; // Columns indexes of the grid's data columns
    TDBGridOptions options_;
    bool readOnly_ = false;
    int layoutLock_ = 0;
    int inLayout_ = 0;
    int positioning_ = 0;
    bool inColExit_ = false;
    bool selecting_ = false;
    TBookmark selectionAnchor_;
    AnsiString editText_;
};

// The data grid with its published properties.
class TDBGrid : public TCustomDBGrid {
    KV_CLASS(TDBGrid, TCustomDBGrid)
public:
    using TCustomDBGrid::TCustomDBGrid;
};

} // namespace kv

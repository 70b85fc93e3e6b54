#pragma once
// The grid pack's data grid: the data grid with its indicator column shown from
// the start. Column widths and the client width are those of the grid it extends.
//
// Data cells are drawn in this order: the column's font and colour (highlighted
// when selected), DoCalcCellColors (OnCalcCellColors) on the canvas's font and
// brush, then the cell's content: a check box (DrawCheckBox) for a Boolean field
// or a field the dataset's control-type list shows as one (TwwClientDataSet),
// else the field's text; then DrawDataCell (for every column) and
// OnDrawColumnCell.
//
// Title cells take the title's font, colour and alignment, then
// OnCalcTitleAttributes may change them; the caption follows, and the image
// OnCalcTitleImage chooses from TitleImageList (none by default) at the side it
// names. With TitleButtons the titles are drawn raised, as buttons, and a click
// on one runs OnTitleButtonClick with the column's field name (after
// OnTitleClick).
//
// Column editors: a field the dataset's control-type list gives a custom edit
// (TwwClientDataSet) is edited by that control of the grid's owner, placed over
// the current cell while the current cell is in the field's column (and hidden
// again when it leaves it); such a cell never shows the grid's own editor.
//
// KeyOptions: with dgEnterToTab Enter moves to the next cell as Tab does
// (Shift+Enter to the one before), in the grid and in its cell editor. Insert,
// and Down or Tab past the last record, insert or append a record only with
// dgAllowInsert; Ctrl+Delete deletes only with dgAllowDelete (asking first with
// the grid's dgConfirmDelete). Both come on with a new grid; the data grid's own
// conditions (dgEditing, ReadOnly, a dataset that can be modified) still hold.
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/ImgList.h"

namespace kv {

KV_ENUM(TwwDBGridKeyOption, dgEnterToTab, dgAllowDelete, dgAllowInsert);
KV_SET(TwwDBGridKeyOptions, TwwDBGridKeyOption);

// Which title image a column shows and where: ImageIndex -1 shows none.
struct TwwTitleImageAttributes {
    int ImageIndex = -1;
    TAlignment Alignment = taRightJustify;
};

KV_EVENT(TCalcCellColorsEvent, void(TObject* Sender, TField* Field, TGridDrawState State,
                                    bool Highlight, TFont* AFont, TBrush* ABrush));
KV_EVENT(TCalcTitleAttributesEvent, void(TObject* Sender, AnsiString AFieldName, TFont* AFont,
                                         TBrush* ABrush, TAlignment& ATitleAlignment));
KV_EVENT(TCalcTitleImageEvent,
         void(TObject* Sender, TField* Field, TwwTitleImageAttributes& TitleImageAttributes));
KV_EVENT(TTitleButtonClickEvent, void(TObject* Sender, AnsiString AFieldName));

class TwwDBGrid : public TDBGrid {
    KV_CLASS(TwwDBGrid, TDBGrid)
public:
    explicit TwwDBGrid(TComponent* AOwner);

    // The height of the footer band at the bottom of the client area (0: none).
    int FooterHeight() const { return footerHeight_; }
    void SetFooterHeight(int Value);
    bool TitleButtons() const { return titleButtons_; }
    void SetTitleButtons(bool Value);
    TCustomImageList* TitleImageList() const { return titleImageList_; }
    void SetTitleImageList(TCustomImageList* Value);
    TwwDBGridKeyOptions KeyOptions() const { return keyOptions_; }
    void SetKeyOptions(TwwDBGridKeyOptions Value) { keyOptions_ = Value; }

    // The control that edits Field in its cell (null when none).
    TWinControl* ColumnEditor(const TField* Field) const;
    // The column editor shown over the current cell now (null when none).
    TWinControl* ShownColumnEditor() const { return shownEditor_; }

    // The colours of a data cell; the forms' colour conditions hang here.
    TCalcCellColorsEvent OnCalcCellColors;
    TCalcTitleAttributesEvent OnCalcTitleAttributes;
    TCalcTitleImageEvent OnCalcTitleImage;
    TTitleButtonClickEvent OnTitleButtonClick;

protected:
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    void DrawTitleCell(int DataCol, const TRect& Rect, TColumn* Column,
                       TGridDrawState State) override;
    void TitleClick(TColumn* Column) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    TInplaceEdit* CreateEditor() override;
    bool CanEditShow() const override;
    bool CanInsertRecords() const override { return keyOptions_.Contains(dgAllowInsert); }
    bool CanDeleteRecords() const override { return keyOptions_.Contains(dgAllowDelete); }
    void ColEnter() override;
    void DataChanged() override;
    void Scroll(int Distance) override;
    void LayoutChanged() override;
    void TopLeftChanged() override;
    void WndProc(TMessage& Message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Runs OnCalcCellColors for a data cell.
    virtual void DoCalcCellColors(TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                                  TBrush* ABrush);
    // Draws a check box cell: the brush fills Rect, a box in the middle, a tick when Checked.
    virtual void DrawCheckBox(const TRect& Rect, bool Checked);

private:
    void DrawTitleImage(TRect& Rect, TField* Field);
    void DrawRaisedEdge(const TRect& Rect);
    // Shows the current cell's column editor over it and hides another one.
    void PlaceColumnEditor();
    void SetShownEditor(TWinControl* Editor);

    int footerHeight_ = 0;
    bool titleButtons_ = false;
    TCustomImageList* titleImageList_ = nullptr;
    TwwDBGridKeyOptions keyOptions_{dgAllowDelete, dgAllowInsert};
    TWinControl* shownEditor_ = nullptr;
};

} // namespace kv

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
#include "platform/vcl/DBGrids.h"

namespace kv {

KV_EVENT(TCalcCellColorsEvent, void(TObject* Sender, TField* Field, TGridDrawState State,
                                    bool Highlight, TFont* AFont, TBrush* ABrush));

class TwwDBGrid : public TDBGrid {
    KV_CLASS(TwwDBGrid, TDBGrid)
public:
    explicit TwwDBGrid(TComponent* AOwner);

    // The height of the footer band at the bottom of the client area (0: none).
    int FooterHeight() const { return footerHeight_; }
    void SetFooterHeight(int Value);

    // The colours of a data cell; the forms' colour conditions hang here.
    TCalcCellColorsEvent OnCalcCellColors;

protected:
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    // Runs OnCalcCellColors for a data cell.
    virtual void DoCalcCellColors(TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                                  TBrush* ABrush);
    // Draws a check box cell: the brush fills Rect, a box in the middle, a tick when Checked.
    virtual void DrawCheckBox(const TRect& Rect, bool Checked);

private:
    int footerHeight_ = 0;
};

} // namespace kv

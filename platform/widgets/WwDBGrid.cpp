#include "platform/widgets/WwDBGrid.h"

#include "platform/vcl/Graphics.h"
#include "platform/widgets/WwClientDataSet.h"

namespace kv {

KV_IMPLEMENT_CLASS(TwwDBGrid, [](auto& c) {
    c.Property("FooterHeight", &TwwDBGrid::FooterHeight, &TwwDBGrid::SetFooterHeight);
    c.Property("OnCalcCellColors", &TwwDBGrid::OnCalcCellColors);
});

namespace {

// The link reads window record Row for the lifetime (then the current one again).
class TWindowRecordScope {
public:
    TWindowRecordScope(TDataLink& link, int row) : link_(link) { link_.SetActiveRecord(row); }
    ~TWindowRecordScope() { link_.SetActiveRecord(link_.ActiveRecord()); }
    TWindowRecordScope(const TWindowRecordScope&) = delete;
    TWindowRecordScope& operator=(const TWindowRecordScope&) = delete;

private:
    TDataLink& link_;
};

constexpr int kBoxSize = 13;

} // namespace

TwwDBGrid::TwwDBGrid(TComponent* AOwner) : TDBGrid(AOwner) {
    TDBGridOptions options = Options();
    options.Include(dgIndicator);
    SetOptions(options);
}

void TwwDBGrid::SetFooterHeight(int Value) {
    if (Value < 0 || Value == footerHeight_)
        return;
    footerHeight_ = Value;
    Invalidate();
}

void TwwDBGrid::DoCalcCellColors(TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                                 TBrush* ABrush) {
    CallEvent(OnCalcCellColors, this, Field, State, Highlight, AFont, ABrush);
}

void TwwDBGrid::DrawCheckBox(const TRect& Rect, bool Checked) {
    TCanvas& canvas = *Canvas();
    canvas.FillRect(Rect);
    const int x = Rect.Left + (Rect.Width() - kBoxSize) / 2;
    const int y = Rect.Top + (Rect.Height() - kBoxSize) / 2;
    const TBrushData saved = canvas.Brush()->Data();
    const TPenData savedPen = canvas.Pen()->Data();
    canvas.Brush()->SetColor(clWindow);
    canvas.Pen()->SetColor(clBtnShadow);
    canvas.Rectangle(x, y, x + kBoxSize, y + kBoxSize);
    if (Checked) {
        canvas.Pen()->SetColor(clWindowText);
        const TPoint tick[] = {{x + 3, y + 6}, {x + 5, y + 9}, {x + 10, y + 3}};
        canvas.Polyline(tick);
    }
    canvas.Brush()->SetData(saved);
    canvas.Pen()->SetData(savedPen);
}

void TwwDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    const int dataRow = ARow - TitleOffset();
    const int dataCol = ACol < IndicatorOffset() ? -1 : RawToDataColumn(ACol);
    TGridDataLink& link = *DataLink();
    if (dataRow < 0 || dataCol < 0 || !link.Active() || dataRow >= link.RecordCount()) {
        TDBGrid::DrawCell(ACol, ARow, ARect, AState);
        return;
    }
    TColumn* column = Columns()->Items(dataCol);
    TCanvas& canvas = *Canvas();
    canvas.SetFont(column->Font());
    canvas.Brush()->SetColor(column->Color());
    const TWindowRecordScope record(link, dataRow);
    TField* field = column->Field();
    const AnsiString value = field ? field->DisplayText() : AnsiString();
    const bool highlight = HighlightCell(dataCol, dataRow, value, AState);
    if (highlight && DefaultDrawing()) {
        canvas.Brush()->SetColor(clHighlight);
        canvas.Font()->SetColor(clHighlightText);
    }
    DoCalcCellColors(field, AState, highlight, canvas.Font(), canvas.Brush());
    if (!Enabled())
        canvas.Font()->SetColor(clGrayText);
    if (DefaultDrawing()) {
        bool checked = false;
        if (field && FieldCheckBoxState(*field, checked))
            DrawCheckBox(ARect, checked);
        else
            DefaultDrawColumnCell(ARect, dataCol, column, AState);
    }
    DrawDataCell(ARect, field, AState);
    DrawColumnCell(ARect, dataCol, column, AState);
}

} // namespace kv

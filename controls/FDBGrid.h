#pragma once
// The data grid of the document forms: alternating row colours with a colour of
// its own for the current record, check-box images in check-box cells, empty rows
// painted below the last record (continuing the alternation), a click there that
// appends a record, and an amount style that shows chosen amount columns as a row
// of digit cells, as on accounting paper.
//
//     grid->CHNCurrencyFields()->SetCurrencyNames("TJ010;TJ030=3");   // fields, decimals
//     grid->CHNCurrencyFields()->Set_Enabled(true);
#include "platform/vcl/Graphics.h"
#include "platform/widgets/WwDBGrid.h"

namespace vorx {

class TFDBGrid;

// Row colours of the grid; a change re-lays the grid out.
class TFDBGridColors : public kv::TPersistent {
    KV_CLASS(TFDBGridColors, TPersistent)
public:
    explicit TFDBGridColors(TFDBGrid* Grid = nullptr) : grid_(Grid) {}

    kv::TColor OddRecColor() const { return odd_; }
    void SetOddRecColor(kv::TColor Value) { Change(odd_, Value); }
    kv::TColor EvenRecColor() const { return even_; }
    void SetEvenRecColor(kv::TColor Value) { Change(even_, Value); }
    kv::TColor FocusRecColor() const { return focus_; }
    void SetFocusRecColor(kv::TColor Value) { Change(focus_, Value); }

private:
    void Change(kv::TColor& Slot, kv::TColor Value);
    TFDBGrid* grid_;
    kv::TColor odd_ = static_cast<kv::TColor>(15532027);
    kv::TColor even_ = static_cast<kv::TColor>(15202766);
    kv::TColor focus_ = static_cast<kv::TColor>(15916215);
};

// How amount columns are drawn: digit cells with lines between them, the
// decimal line and every third (thousands) line in colours of their own.
class TCurrencyStyle : public kv::TPersistent {
    KV_CLASS(TCurrencyStyle, kv::TPersistent)
public:
    TCurrencyStyle();
    ~TCurrencyStyle() override;
    // Copies only the currency font from another style.
    void Assign(kv::TPersistent* Source) override;

    bool _Enabled() const { return enabled_; }
    void Set_Enabled(bool Value);
    bool FixColWidth() const { return fixColWidth_; }
    void SetFixColWidth(bool Value) { fixColWidth_ = Value; }
    kv::TFont* CurrencyFont() const { return currencyFont_.get(); }
    void SetCurrencyFont(kv::TFont* Value);
    int CHNWidth() const { return chnWidth_; }
    int CHNHeight() const { return chnHeight_; }
    int ENGWidth() const { return engWidth_; }
    int ENGHeight() const { return engHeight_; }
    const kv::AnsiString& CurrencySymbol() const { return symbol_; }
    void SetCurrencySymbol(const kv::AnsiString& Value);
    bool CurrencySymbolAligned() const { return symbolAligned_; }
    void SetCurrencySymbolAligned(bool Value);
    // Only 0 <= Value < DigitalNumber.
    int DecimalNumber() const { return decimals_; }
    void SetDecimalNumber(int Value);
    kv::TColor DecimalSeparatorColor() const { return decimalColor_; }
    void SetDecimalSeparatorColor(kv::TColor Value);
    // Only DecimalNumber <= Value <= 18.
    int DigitalNumber() const { return digits_; }
    void SetDigitalNumber(int Value);
    kv::TColor GridLineColor() const { return lineColor_; }
    void SetGridLineColor(kv::TColor Value);
    int GridLineWidth() const { return lineWidth_; }
    void SetGridLineWidth(int Value);
    kv::TColor KilobitSeparatorColor() const { return kiloColor_; }
    void SetKilobitSeparatorColor(kv::TColor Value);
    // Only 0 to 18; kept.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int Value);
    kv::TColor NegativeColor() const { return negativeColor_; }
    void SetNegativeColor(kv::TColor Value);
    kv::TFont* NegativeFont() const { return negativeFont_.get(); }
    void SetNegativeFont(kv::TFont* Value);
    bool ShowNegativeColor() const { return showNegativeColor_; }
    void SetShowNegativeColor(bool Value);
    bool ShowNegativeFont() const { return showNegativeFont_; }
    void SetShowNegativeFont(bool Value);
    bool ShowNegativeSign() const { return showNegativeSign_; }
    void SetShowNegativeSign(bool Value);
    // 0 top, 1 centre, 2 bottom.
    int TextLayout() const { return textLayout_; }
    void SetTextLayout(int Value);
    // Kept as magnitude and sign.
    double Value() const { return negative_ ? -magnitude_ : magnitude_; }
    void SetValue(double Value);
    kv::TColor Color() const { return color_; }
    void SetColor(kv::TColor Value) { color_ = Value; }
    bool ColorUseGridCellColor() const { return useCellColor_; }
    void SetColorUseGridCellColor(bool Value) { useCellColor_ = Value; }
    bool ZeroEmpty() const { return zeroEmpty_; }
    void SetZeroEmpty(bool Value);
    // Field names, one a line, each optionally "=" and its decimals; ";" separates
    // lines as well.
    kv::AnsiString CurrencyNames() const { return names_->Text(); }
    void SetCurrencyNames(const kv::AnsiString& Value);
    // "0" or "0." and DecimalNumber zeros.
    const kv::AnsiString& NumberFormat() const { return format_; }

    kv::TNotifyEvent OnChange;

    // The decimals of an amount field, or -1 when the field is not one.
    int DecimalsOf(std::string_view FieldName) const;
    // Draws Value in Rect as digit cells for the field (nothing unless enabled and
    // the field is listed). LineWidth: the host's grid lines, which the separators
    // reach up through. Blank: empty digit cells only.
    void Draw(kv::TCanvas& Canvas, const kv::TRect& Rect, std::string_view FieldName, double Value,
              int LineWidth, bool Blank);

private:
    void Changed();
    void ChangedWhileNegative();
    void Measure();
    void FontChanged(kv::TObject* Sender);

    bool enabled_ = false;
    bool fixColWidth_ = true;
    kv::Owned<kv::TFont> currencyFont_;
    int chnWidth_ = 0, chnHeight_ = 0, engWidth_ = 0, engHeight_ = 0;
    kv::AnsiString symbol_;
    bool symbolAligned_ = false;
    int decimals_ = 2;
    kv::TColor decimalColor_ = static_cast<kv::TColor>(255);
    int digits_ = 10;
    kv::TColor lineColor_ = static_cast<kv::TColor>(12632256);
    int lineWidth_ = 1;
    kv::TColor kiloColor_ = static_cast<kv::TColor>(32768);
    int maxLength_ = 18;
    kv::TColor negativeColor_ = static_cast<kv::TColor>(255);
    kv::Owned<kv::TFont> negativeFont_;
    bool showNegativeColor_ = false;
    bool showNegativeFont_ = false;
    bool showNegativeSign_ = true;
    int textLayout_ = 1;
    double magnitude_ = 0;
    bool negative_ = false;
    kv::TColor color_ = static_cast<kv::TColor>(16777215);
    bool useCellColor_ = true;
    bool zeroEmpty_ = false;
    kv::Owned<kv::TStringList> names_;
    kv::AnsiString namesValue_;
    kv::AnsiString format_ = "0.00";
};

class TFDBGrid : public kv::TwwDBGrid {
    KV_CLASS(TFDBGrid, TwwDBGrid)
public:
    explicit TFDBGrid(TComponent* AOwner);
    ~TFDBGrid() override;

    TFDBGridColors* GridColors() const { return colors_.get(); }
    void SetGridColors(TFDBGridColors* Value);
    TCurrencyStyle* CHNCurrencyFields() const { return currency_.get(); }
    bool GrawGridInBlank() const { return drawBlank_; }
    void SetGrawGridInBlank(bool Value);

    // The background of the last row painted.
    kv::TColor LastRowColor() const { return lastRowColor_; }
    // The bottom of the rows that show records (with the titles).
    int DataAreaBottom() const;
    // The record number a window row shows (-1 for a record being inserted).
    int RecordNumberOfRow(int DataRow) const;
    // Lays the grid out again and repaints it.
    void ColorsChanged();

protected:
    void Paint() override;
    void DrawCell(int ACol, int ARow, const kv::TRect& ARect, kv::TGridDrawState AState) override;
    void DoCalcCellColors(kv::TField* Field, kv::TGridDrawState State, bool Highlight,
                          kv::TFont* AFont, kv::TBrush* ABrush) override;
    void DrawCheckBox(const kv::TRect& Rect, bool Checked) override;
    void DrawDataCell(const kv::TRect& Rect, kv::TField* Field, kv::TGridDrawState State) override;
    void MouseDown(kv::TMouseButton Button, kv::TShiftState Shift, int X, int Y) override;

private:
    void CurrencyChanged(TObject* Sender);
    void PaintBlankRows();
    void PaintBlankCell(kv::TCanvas& Canvas, kv::TRect Cell, bool Fixed, bool Clipped,
                        kv::TField* Field);
    // Right of the fixed columns, left of the last column's end, below the records
    // and above the footer.
    bool InBlankArea(int X, int Y) const;
    void AppendByClick(int X);
    void SelectColumnAt(int X, int Y);
    int ClipBottom() const;

    kv::Owned<kv::TBitmap> checked_;
    kv::Owned<kv::TBitmap> unchecked_;
    kv::TColor lastRowColor_ = kv::clNone;
    kv::Owned<TFDBGridColors> colors_;
    kv::Owned<TCurrencyStyle> currency_;
    bool drawBlank_ = true;
    int paintingRow_ = -1;
};

} // namespace vorx

/*
 * Implements a data grid that colours each data row by the parity of its record number and gives
 * the current record a colour of its own. It also paints empty rows below the last record, appends
 * a record on a left click there, and draws listed amount fields as digit cells. The grid owns
 * TFDBGridColors and TCurrencyStyle, and both report changes back: a colour change re-lays the
 * grid out and a style OnChange repaints it. DrawCell stores the row being painted so
 * DoCalcCellColors can find its record. DoCalcCellColors keeps that row's colour, and
 * PaintBlankRows continues the alternation from it.
 */
#include "controls/FDBGrid.h"

#include "controls/CheckImages.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/WwClientDataSet.h"

#include <algorithm>
#include <cmath>

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TFDBGridColors, [](auto& c) {
    c.Property("OddRecColor", &TFDBGridColors::OddRecColor, &TFDBGridColors::SetOddRecColor);
    c.Property("EvenRecColor", &TFDBGridColors::EvenRecColor, &TFDBGridColors::SetEvenRecColor);
    c.Property("FocusRecColor", &TFDBGridColors::FocusRecColor, &TFDBGridColors::SetFocusRecColor);
});

KV_IMPLEMENT_CLASS(TCurrencyStyle, [](auto& c) {
    using S = TCurrencyStyle;
    c.Property("_Enabled", &S::_Enabled, &S::Set_Enabled);
    c.Property("FixColWidth", &S::FixColWidth, &S::SetFixColWidth);
    c.Property("CurrencyFont", &S::CurrencyFont, &S::SetCurrencyFont);
    // Read-only because they are recalculated from the currency font.
    c.ReadOnly("CHNWidth", &S::CHNWidth);
    c.ReadOnly("CHNHeight", &S::CHNHeight);
    c.ReadOnly("ENGWidth", &S::ENGWidth);
    c.ReadOnly("ENGHeight", &S::ENGHeight);
    c.Property("OnChange", &S::OnChange);
    c.Property("CurrencySymbol", &S::CurrencySymbol, &S::SetCurrencySymbol);
    c.Property("CurrencySymbolAligned", &S::CurrencySymbolAligned, &S::SetCurrencySymbolAligned);
    c.Property("DecimalNumber", &S::DecimalNumber, &S::SetDecimalNumber);
    c.Property("DecimalSeparatorColor", &S::DecimalSeparatorColor, &S::SetDecimalSeparatorColor);
    c.Property("DigitalNumber", &S::DigitalNumber, &S::SetDigitalNumber);
    c.Property("GridLineColor", &S::GridLineColor, &S::SetGridLineColor);
    c.Property("GridLineWidth", &S::GridLineWidth, &S::SetGridLineWidth);
    c.Property("KilobitSeparatorColor", &S::KilobitSeparatorColor, &S::SetKilobitSeparatorColor);
    c.Property("MaxLength", &S::MaxLength, &S::SetMaxLength);
    c.Property("NegativeColor", &S::NegativeColor, &S::SetNegativeColor);
    c.Property("NegativeFont", &S::NegativeFont, &S::SetNegativeFont);
    c.Property("ShowNegativeColor", &S::ShowNegativeColor, &S::SetShowNegativeColor);
    c.Property("ShowNegativeFont", &S::ShowNegativeFont, &S::SetShowNegativeFont);
    c.Property("ShowNegativeSign", &S::ShowNegativeSign, &S::SetShowNegativeSign);
    c.Property("TextLayout", &S::TextLayout, &S::SetTextLayout);
    c.Property("Value", &S::Value, &S::SetValue);
    c.Property("Color", &S::Color, &S::SetColor);
    c.Property("ColorUseGridCellColor", &S::ColorUseGridCellColor, &S::SetColorUseGridCellColor);
    c.Property("ZeroEmpty", &S::ZeroEmpty, &S::SetZeroEmpty);
    c.Property("CurrencyNames", &S::CurrencyNames, &S::SetCurrencyNames);
});

KV_IMPLEMENT_CLASS(TFDBGrid, [](auto& c) {
    c.Property("GridColors", &TFDBGrid::GridColors, &TFDBGrid::SetGridColors);
    c.ReadOnly("CHNCurrencyFields", &TFDBGrid::CHNCurrencyFields);
    c.Property("GrawGridInBlank", &TFDBGrid::GrawGridInBlank, &TFDBGrid::SetGrawGridInBlank);
});

// ---- TFDBGridColors -----------------------------------------------------------------

void TFDBGridColors::Change(TColor& Slot, TColor Value) {
    // An equal colour causes no relayout; without a grid the value is only stored.
    if (Slot == Value)
        return;
    Slot = Value;
    if (grid_)
        grid_->ColorsChanged();
}

// ---- TCurrencyStyle -------------------------------------------------------------------

namespace {

// A style setter: stores Value and reports the change when it differs.
template <class T> bool Store(T& Slot, const T& Value) {
    if (Slot == Value)
        return false;
    Slot = Value;
    return true;
}

AnsiString FormatWithDecimals(int Decimals) {
    // Example: 2 gives "0.00"; zero or a negative count gives "0", so FormatFloat prints no
    // decimal point.
    return Decimals > 0 ? "0." + AnsiString(static_cast<std::size_t>(Decimals), '0') : "0";
}

// The field name of a names line ("NAME" or "NAME=decimals") and its decimals (-1: none).
std::pair<AnsiString, int> SplitNameLine(const AnsiString& Line) {
    // Example: "TJ030=3" gives {"TJ030", 3} and "TJ010" gives {"TJ010", -1}. "TJ020=x" fails to
    // parse and gives -1, and "A=2.7" truncates to 2.
    const std::size_t eq = Line.find('=');
    if (eq == AnsiString::npos)
        return {Trim(Line), -1};
    double decimals = 0;
    const bool ok = TryStrToFloat(Trim(Line.substr(eq + 1)), decimals);
    return {Trim(Line.substr(0, eq)), ok ? static_cast<int>(decimals) : -1};
}

} // namespace

TCurrencyStyle::TCurrencyStyle()
    : currencyFont_(New<TFont>()), negativeFont_(New<TFont>()), names_(New<TStringList>()) {
    // The list starts with only empty lines, which DecimalsOf skips, so no field draws as an
    // amount until names are set.
    SetCurrencyNames(";;");
    currencyFont_->SetStyle({});
    // Later changes to the owned font remeasure the sizes and raise OnChange.
    currencyFont_->OnChange = {this, &TCurrencyStyle::FontChanged};
    Measure();
}

TCurrencyStyle::~TCurrencyStyle() = default;

void TCurrencyStyle::Assign(TPersistent* Source) {
    if (auto* other = dynamic_cast<TCurrencyStyle*>(Source)) {
        SetCurrencyFont(other->CurrencyFont());
        return;
    }
    TPersistent::Assign(Source);
}

void TCurrencyStyle::Changed() {
    CallEvent(OnChange, this);
}

// Settings that only affect negatives notify only while the stored Value is negative; Draw tests
// the sign of its own argument instead.
void TCurrencyStyle::ChangedWhileNegative() {
    if (negative_)
        Changed();
}

void TCurrencyStyle::FontChanged(TObject*) {
    Measure();
    Changed();
}

void TCurrencyStyle::Measure() {
    // Measures on a 1 by 1 bitmap canvas, so no window is needed.
    auto screen = New<TBitmap>();
    screen->SetSize(1, 1);
    TCanvas& canvas = *screen->Canvas();
    canvas.SetFont(currencyFont_.get());
    engWidth_ = canvas.TextWidth("0");
    engHeight_ = canvas.TextHeight("09");
    // The measured height is applied back as a negative font height before CHNWidth and CHNHeight
    // are taken, so those come from the resized font while the ENG sizes use the font as set.
    const int h = canvas.TextHeight(KV_T("分"));
    canvas.Font()->SetHeight(-h);
    chnWidth_ = canvas.TextWidth(KV_T("分"));
    chnHeight_ = canvas.TextHeight(KV_T("分"));
}

void TCurrencyStyle::Set_Enabled(bool Value) {
    if (Store(enabled_, Value))
        Changed();
}

void TCurrencyStyle::SetCurrencyFont(TFont* Value) {
    // Copies into the owned font, so the caller keeps its own. It then clears every style, so
    // amounts never draw bold or italic.
    currencyFont_->Assign(Value);
    TFontStyles none;
    currencyFont_->SetStyle(none);
}

void TCurrencyStyle::SetCurrencySymbol(const AnsiString& Value) {
    symbol_ = Value;
    Changed();
}

void TCurrencyStyle::SetCurrencySymbolAligned(bool Value) {
    symbolAligned_ = Value;
    Changed();
}

void TCurrencyStyle::SetDecimalNumber(int Value) {
    // Negatives and values not below DigitalNumber are ignored, which keeps at least one integer
    // cell. format_ follows decimals_.
    if (Value < 0 || Value >= digits_)
        return;
    decimals_ = Value;
    format_ = FormatWithDecimals(Value);
    Changed();
}

void TCurrencyStyle::SetDecimalSeparatorColor(TColor Value) {
    decimalColor_ = Value;
    Changed();
}

void TCurrencyStyle::SetDigitalNumber(int Value) {
    // The digit count must stay at or above DecimalNumber and at most 18; anything else is
    // ignored.
    if (Value < decimals_ || Value > 18)
        return;
    digits_ = Value;
    Changed();
}

void TCurrencyStyle::SetGridLineColor(TColor Value) {
    lineColor_ = Value;
    Changed();
}

void TCurrencyStyle::SetGridLineWidth(int Value) {
    lineWidth_ = Value;
    Changed();
}

void TCurrencyStyle::SetKilobitSeparatorColor(TColor Value) {
    kiloColor_ = Value;
    Changed();
}

void TCurrencyStyle::SetMaxLength(int Value) {
    // Out-of-range values are ignored, and no OnChange is raised either way.
    if (Value >= 0 && Value <= 18)
        maxLength_ = Value;
}

void TCurrencyStyle::SetNegativeColor(TColor Value) {
    negativeColor_ = Value;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetNegativeFont(TFont* Value) {
    negativeFont_->Assign(Value);
    ChangedWhileNegative();
}

void TCurrencyStyle::SetShowNegativeColor(bool Value) {
    showNegativeColor_ = Value;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetShowNegativeFont(bool Value) {
    showNegativeFont_ = Value;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetShowNegativeSign(bool Value) {
    showNegativeSign_ = Value;
    ChangedWhileNegative();
}

void TCurrencyStyle::SetTextLayout(int Value) {
    textLayout_ = Value;
    Changed();
}

void TCurrencyStyle::SetValue(double Value) {
    // Splits into sign and magnitude, so -0.0 counts as non-negative; no OnChange is raised.
    negative_ = Value < 0;
    magnitude_ = std::fabs(Value);
}

void TCurrencyStyle::SetZeroEmpty(bool Value) {
    zeroEmpty_ = Value;
    Changed();
}

void TCurrencyStyle::SetCurrencyNames(const AnsiString& Value) {
    // The raw string is compared, so the same names written differently still reload and notify.
    if (Value == namesValue_)
        return;
    namesValue_ = Value;
    AnsiString text = Value;
    // Both ";" and newlines end a line: "TJ010;TJ030=3" becomes two lines.
    std::replace(text.begin(), text.end(), ';', '\n');
    names_->SetText(text);
    Changed();
}

int TCurrencyStyle::DecimalsOf(std::string_view FieldName) const {
    if (FieldName.empty())
        return -1;
    for (int i = 0; i < names_->Count(); ++i) {
        const auto [name, decimals] = SplitNameLine(names_->Strings(i));
        // The first matching line wins, compared without case. A line without its own decimals
        // uses DecimalNumber. Example: with DecimalNumber 2 and the header's list, "tj010" gives 2
        // and "TJ030" gives 3.
        if (!name.empty() && SameText(name, FieldName))
            return decimals >= 0 ? decimals : decimals_;
    }
    return -1;
}

namespace {

// The digit cells of an amount: N cells w wide, the first with the spare s.
struct TDigitCells {
    TRect rect;
    int n = 0;
    int w = 0;
    int s = 0;
    int line = 1;

    TRect Cell(int k) const {
        if (k == 0)
            return Rect(rect.Left, rect.Top, rect.Left + s + w, rect.Bottom);
        const int left = rect.Left + s + k * (line + w);
        return Rect(left, rect.Top, left + w, rect.Bottom);
    }
    // The x of the line before cell k (k >= 1).
    int LineX(int k) const { return rect.Left + s + k * (line + w) - line; }
};

TColor SeparatorColor(const TCurrencyStyle& style, int n, int d, int k) {
    if (k == n - d)
        return style.DecimalSeparatorColor();
    if ((n - d - k) % 3 == 0)
        return style.KilobitSeparatorColor();
    return style.GridLineColor();
}

} // namespace

void TCurrencyStyle::Draw(TCanvas& Canvas, const TRect& R, std::string_view FieldName, double Value,
                          int LineWidth, bool Blank) {
    if (!enabled_)
        return;
    // Only listed fields are drawn; an empty field name also yields -1.
    const int d = DecimalsOf(FieldName);
    if (d < 0)
        return;
    // c is the one character the decimal point adds to the formatted text without taking a cell.
    const int c = d > 0 ? 1 : 0;
    const bool negative = Value < 0;
    // Font and brush are restored on every exit, so the host's later drawing is unaffected.
    const TFontData savedFont = Canvas.Font()->Data();
    const TColor savedBrush = Canvas.Brush()->Color();
    Canvas.SetFont(negative && showNegativeFont_ ? negativeFont_.get() : currencyFont_.get());

    // g is the one cell reserved for a non-empty currency symbol.
    const int g = symbol_.empty() ? 0 : 1;
    TDigitCells cells;
    cells.rect = R;
    cells.line = lineWidth_;
    if (fixColWidth_) {
        cells.w = Canvas.TextWidth("0") + 1;
        cells.n = (R.Width()) / std::max(1, lineWidth_ + cells.w);
        if (cells.n >= decimals_ && cells.n <= 18)
            digits_ = cells.n;
    } else {
        cells.n = digits_;
        cells.w = cells.n > 0 ? (R.Width() - lineWidth_ * (cells.n - 1)) / cells.n : 0;
    }

    // The host's current brush, which holds the row colour, becomes the stored Color.
    if (useCellColor_)
        color_ = Canvas.Brush()->Color();
    Canvas.Brush()->SetColor(negative && showNegativeColor_ ? negativeColor_ : color_);
    Canvas.FillRect(R);
    // Too narrow for one digit, the decimals and the symbol: the background only.
    if (cells.n < std::max(1, d + g) || cells.w < 1) {
        Canvas.Brush()->SetColor(savedBrush);
        Canvas.Font()->SetData(savedFont);
        return;
    }
    const int n = cells.n;
    const int w = cells.w;
    // s holds the pixels lost to integer division; they go to the first cell.
    cells.s = R.Width() - lineWidth_ * (n - 1) - n * w;

    const TPenData savedPen = Canvas.Pen()->Data();
    Canvas.Pen()->SetWidth(lineWidth_);
    for (int k = 1; k < n; ++k) {
        Canvas.Pen()->SetColor(SeparatorColor(*this, n, d, k));
        const int x = cells.LineX(k);
        // Separators start LineWidth above the rect so they meet the host's grid line above the
        // cell.
        Canvas.MoveTo(x, R.Top - LineWidth);
        Canvas.LineTo(x, R.Bottom);
    }
    Canvas.Pen()->SetData(savedPen);

    // Blank cells, and zero with ZeroEmpty, get empty digit cells only; the separators are already
    // drawn.
    if (Blank || (zeroEmpty_ && Value == 0)) {
        for (int k = 0; k < n; ++k)
            Canvas.FillRect(cells.Cell(k));
    } else {
        // Without ShowNegativeSign the minus is dropped, so only colour or font can mark a
        // negative.
        AnsiString f =
            FormatFloat(FormatWithDecimals(d), showNegativeSign_ ? Value : std::fabs(Value));
        int len = static_cast<int>(f.size());
        // If the text leaves fewer free cells than the symbol needs, '#' fills every cell.
        // Example: n 10, d 2, g 1 gives "#######.##" with len 10.
        if (n + c - len < g) {
            f = AnsiString(static_cast<std::size_t>(n - d - g), '#') + (c ? "." : "") +
                AnsiString(static_cast<std::size_t>(d), '#');
            len = n + c - g;
        }
        // m is the number of leading cells before the first character. Example: n 10 and "1234.56"
        // (len 7, c 1) give m 4, integer digits in cells 4..7 and decimals in 8..9.
        const int m = n + c - len;
        const int zeroWidth = Canvas.TextWidth("0");
        const int h = R.Height();
        // v is the text offset from the top: 0 for layout 0, the bottom for 2, and centred for any
        // other value.
        const int v = textLayout_ == 0   ? 0
                      : textLayout_ == 2 ? h - Canvas.TextHeight("0")
                                         : (h - Canvas.TextHeight("0")) / 2 + 1;
        auto put = [&](int k, std::string_view text) {
            const TRect cell = cells.Cell(k);
            Canvas.FillRect(cell);
            // Cell 0 is wider by the spare, so its text shifts past the spare to line up with the
            // other cells.
            const int left = k == 0 ? cell.Left + cells.s : cell.Left;
            Canvas.TextOut(left + (w - zeroWidth) / 2, R.Top + v, text);
        };
        int symbolCell = -1;
        // The symbol goes in cell 0 when aligned or when only one cell is free; otherwise it goes
        // just before the first character. The check at 543 keeps m at least g.
        if (g == 1)
            symbolCell = symbolAligned_ || m == 1 ? 0 : m - 1;
        for (int k = 0; k < m; ++k) {
            if (k != symbolCell) {
                Canvas.FillRect(cells.Cell(k));
                continue;
            }
            const TRect cell = cells.Cell(k);
            Canvas.FillRect(cell);
            const int symbolWidth = Canvas.TextWidth(symbol_);
            // In cell 0 the symbol is centred in w and shifted by half the spare.
            const int x = k == 0 ? R.Left + (w - symbolWidth) / 2 + cells.s / 2
                                 : cell.Left + (w - symbolWidth) / 2;
            Canvas.TextOut(x, R.Top + v, symbol_);
        }
        const int integerChars = len - d - c;
        // Integer characters, including any minus sign, come from the start of the text; decimals
        // come from its end, past the point.
        for (int i = 0; i < integerChars; ++i)
            put(m + i, std::string_view(f).substr(static_cast<std::size_t>(i), 1));
        for (int i = 0; i < d; ++i)
            put(n - d + i, std::string_view(f).substr(static_cast<std::size_t>(len - d + i), 1));
    }
    Canvas.Brush()->SetColor(savedBrush);
    Canvas.Font()->SetData(savedFont);
}

// ---- TFDBGrid ---------------------------------------------------------------------------

TFDBGrid::TFDBGrid(TComponent* AOwner)
    : TwwDBGrid(AOwner), checked_(CheckBoxImage(cbChecked)), unchecked_(CheckBoxImage(cbUnchecked)),
      colors_(New<TFDBGridColors>(this)), currency_(New<TCurrencyStyle>()) {
    // Every style change repaints the whole grid.
    currency_->OnChange = {this, &TFDBGrid::CurrencyChanged};
}

void TFDBGrid::CurrencyChanged(TObject*) {
    Invalidate();
}

TFDBGrid::~TFDBGrid() = default;

void TFDBGrid::SetGridColors(TFDBGridColors* Value) {
    // Null is ignored. The colours are copied into the owned object, so each one that differs
    // re-lays the grid out.
    if (!Value)
        return;
    colors_->SetOddRecColor(Value->OddRecColor());
    colors_->SetEvenRecColor(Value->EvenRecColor());
    colors_->SetFocusRecColor(Value->FocusRecColor());
}

void TFDBGrid::SetGrawGridInBlank(bool Value) {
    if (Value == drawBlank_)
        return;
    drawBlank_ = Value;
    ColorsChanged();
}

void TFDBGrid::ColorsChanged() {
    LayoutChanged();
    Invalidate();
}

// While browsing, the row's offset from the active row is added to RecNo. Example: active row 3 at
// RecNo 10 makes row 5 record 12.
int TFDBGrid::RecordNumberOfRow(int DataRow) const {
    TDataSet* ds = DataLink()->DataSet();
    if (!ds)
        return 0;
    const int active = DataLink()->ActiveRecord();
    if (ds->State() != dsInsert)
        return ds->RecNo() + (DataRow - active);
    if (DataRow == active)
        return -1;
    // While inserting, the new row has no number. If the active row is the last row, earlier rows
    // count back from RecordCount. Example: with 20 records and active row 4, row 3 is 20 and row
    // 2 is 19.
    if (active == DataLink()->RecordCount() - 1) // appended after the last record
        return ds->RecordCount() - (active - 1 - DataRow);
    // Inserted before the record that now follows it.
    const int following = ds->TDataSet::RecNo();
    // Rows below the new row continue from the following record's number. Rows above count back
    // from that number.
    return DataRow > active ? following + (DataRow - active - 1) : following - (active - DataRow);
}

void TFDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    // paintingRow_ holds the data row only while the base class paints, and is -1 otherwise.
    paintingRow_ = ARow - TitleOffset();
    TwwDBGrid::DrawCell(ACol, ARow, ARect, AState);
    paintingRow_ = -1;
}

void TFDBGrid::DoCalcCellColors(TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                                TBrush* ABrush) {
    if (!DataSource() || !DataSource()->DataSet())
        return;
    // Cells that are only fixed keep the base colours.
    if (State == TGridDrawState{gdFixed})
        return;
    const int number = RecordNumberOfRow(paintingRow_);
    // Parity picks the colour; the new insert row (-1) gets the odd colour.
    const bool even = number >= 0 && number % 2 == 0;
    ABrush->SetColor(even ? colors_->EvenRecColor() : colors_->OddRecColor());
    // Kept before the focus colour is applied, so the blank rows continue the odd and even
    // alternation.
    lastRowColor_ = ABrush->Color();
    if (paintingRow_ == DataLink()->ActiveRecord())
        ABrush->SetColor(colors_->FocusRecColor());
    // Resets the font colour to the grid's own; the base class may still change both afterwards.
    AFont->SetColor(Font()->Color());
    TwwDBGrid::DoCalcCellColors(Field, State, Highlight, AFont, ABrush);
}

void TFDBGrid::DrawCheckBox(const TRect& R, bool Checked) {
    TCanvas& canvas = *Canvas();
    canvas.FillRect(R);
    const TBitmap* image = Checked ? checked_.get() : unchecked_.get();
    // Both images are centred by the checked image's size, then moved 2 pixels right and 1 down.
    const int x = R.Left + (R.Width() - checked_->Width()) / 2 + 2;
    const int y = R.Top + (R.Height() - checked_->Height()) / 2 + 1;
    canvas.Draw(x, y, const_cast<TBitmap*>(image));
}

void TFDBGrid::DrawDataCell(const TRect& R, TField* Field, TGridDrawState State) {
    TwwDBGrid::DrawDataCell(R, Field, State);
    if (!Field)
        return;
    double value = 0;
    // Text that does not parse as a number draws as 0.
    if (!TryStrToFloat(Field->AsString(), value))
        value = 0;
    // Drawn over the base cell; Draw leaves unlisted fields as the base class painted them.
    currency_->Draw(*Canvas(), R, Field->FieldName(), value, GridLineWidth(), false);
}

int TFDBGrid::DataAreaBottom() const {
    const bool rowLines = Options().Contains(dgRowLines);
    const int line = rowLines ? GridLineWidth() : 0;
    int bottom = 0;
    int rows = 0;
    for (int r = 0; r < FixedRows(); ++r, ++rows)
        bottom += RowHeights(r) + line;
    TDataSet* ds = DataLink()->DataSet();
    if (ds && ds->Active() && !ds->IsEmpty())
        for (int r = std::max(TopRow(), FixedRows()); r < RowCount(); ++r, ++rows)
            bottom += RowHeights(r) + line;
    return rowLines && rows > 0 ? bottom - 1 : bottom;
}

int TFDBGrid::ClipBottom() const {
    // The lowest y a blank cell may reach: above the footer and its grid line.
    return ClientHeight() - FooterHeight() - GridLineWidth();
}

void TFDBGrid::Paint() {
    TwwDBGrid::Paint();
    // Blank rows are painted after the base paint, in the space below the records.
    if (drawBlank_)
        PaintBlankRows();
}

void TFDBGrid::PaintBlankRows() {
    TCanvas& canvas = *Canvas();
    const TBrushData savedBrush = canvas.Brush()->Data();
    const TPenData savedPen = canvas.Pen()->Data();
    const bool rowLines = Options().Contains(dgRowLines);
    const bool colLines = Options().Contains(dgColLines);
    const int line = GridLineWidth();
    int y = DataAreaBottom();
    // Rows are counted with the first data row's height, or the default when there is none, but
    // each is drawn DefaultRowHeight high.
    const int rowHeight = RowCount() > 1 ? RowHeights(1) : DefaultRowHeight();
    const int n = (ClientHeight() - y - line - FooterHeight()) / std::max(1, rowHeight + line);
    for (int i = 0; i <= n; ++i) {
        // An odd-coloured row is followed by an even one, and any other colour by an odd one.
        lastRowColor_ = lastRowColor_ == colors_->OddRecColor() ? colors_->EvenRecColor()
                                                                : colors_->OddRecColor();
        const int top = y + (rowLines ? line : 0);
        int x = 0;
        auto paint = [&](int col, bool fixed) {
            const int width = ColWidths(col);
            // The cell is clipped at ClipBottom, and a cell clipped to nothing is skipped.
            TRect cell = Rect(x, top, x + width, top + DefaultRowHeight());
            const bool clipped = cell.Bottom > ClipBottom();
            if (clipped)
                cell.Bottom = ClipBottom();
            TField* field = nullptr;
            if (!fixed) {
                // Only data columns get a field, so amount columns show empty digit cells while
                // the other columns stay plain.
                const int dataCol = RawToDataColumn(col);
                if (dataCol >= 0)
                    field = Columns()->Items(dataCol)->Field();
            }
            canvas.Brush()->SetColor(fixed ? FixedColor() : lastRowColor_);
            if (cell.Bottom > cell.Top)
                PaintBlankCell(canvas, cell, fixed, clipped, field);
            // x advances by the width plus a line when column lines show.
            x += width + (colLines ? line : 0);
        };
        for (int col = 0; col < FixedCols(); ++col)
            paint(col, true);
        // Scrollable columns start at LeftCol, after the fixed ones.
        for (int col = LeftCol(); col < ColCount(); ++col)
            paint(col, false);
        y += DefaultRowHeight() + (rowLines ? line : 0);
    }
    canvas.Brush()->SetData(savedBrush);
    canvas.Pen()->SetData(savedPen);
}

void TFDBGrid::PaintBlankCell(TCanvas& canvas, TRect cell, bool fixed, bool clipped,
                              TField* field) {
    canvas.FillRect(cell);
    const TColor dark = fixed ? clBlack : clBtnShadow;
    canvas.Pen()->SetWidth(1);
    // The clipped last row gets no row edges. White top and dark bottom edges give a raised look,
    // with black on fixed cells.
    if (Options().Contains(dgRowLines) && !clipped) {
        canvas.Pen()->SetColor(clWhite);
        canvas.MoveTo(cell.Left, cell.Top);
        canvas.LineTo(cell.Right, cell.Top);
        canvas.Pen()->SetColor(dark);
        canvas.MoveTo(cell.Left, cell.Bottom - 1);
        canvas.LineTo(cell.Right, cell.Bottom - 1);
    }
    if (Options().Contains(dgColLines)) {
        canvas.Pen()->SetColor(clWhite);
        canvas.MoveTo(cell.Left, cell.Top);
        canvas.LineTo(cell.Left, cell.Bottom);
        canvas.Pen()->SetColor(dark);
        canvas.MoveTo(cell.Right - 1, cell.Top);
        canvas.LineTo(cell.Right - 1, cell.Bottom);
    }
    // With Blank set, only empty digit cells and separators are drawn.
    if (field)
        currency_->Draw(canvas, cell, field->FieldName(), 0, GridLineWidth(), true);
}

bool TFDBGrid::InBlankArea(int X, int Y) const {
    int fixedRight = 0;
    for (int col = 0; col < FixedCols(); ++col)
        fixedRight += ColWidths(col) + GridLineWidth();
    // The right limit is the last column's edge, or the grid width when that column's rect is
    // empty.
    const TRect last = CellRect(ColCount() - 1, 0);
    const int right = last.IsEmpty() ? GridWidth() : last.Right;
    return X > fixedRight && X < right && Y > DataAreaBottom() &&
           Y < ClientHeight() - FooterHeight();
}

void TFDBGrid::SelectColumnAt(int X, int Y) {
    // With row select there is no column to pick.
    if (Options().Contains(dgRowSelect))
        return;
    const TGridCoord at = MouseCoord(X, Y);
    if (at.X >= FixedCols() && RawToDataColumn(at.X) >= 0)
        SetSelectedIndex(RawToDataColumn(at.X));
}

void TFDBGrid::AppendByClick(int X) {
    TDataSet* ds = DataLink()->DataSet();
    if (!ds || !ds->Active())
        return;
    // An untouched insert row is reused when at the end, where only the column changes; elsewhere
    // it is cancelled before appending.
    if (ds->State() == dsInsert && !ds->Modified() && !DataLink()->IsModified()) {
        if (ds->Eof()) {
            SelectColumnAt(X, DataAreaBottom() - 1);
            return;
        }
        ds->Cancel();
    }
    // Appending needs a modifiable data set, a writable grid and editing enabled.
    if (!ds->CanModify() || ReadOnly() || !Options().Contains(dgEditing))
        return;
    // The editor is hidden before Append moves the data set.
    HideEditor();
    ds->Append();
    // One pixel above the data bottom lies in the new last row, so the clicked column becomes
    // selected there.
    SelectColumnAt(X, DataAreaBottom() - 1);
}

void TFDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TwwDBGrid::MouseDown(Button, Shift, X, Y);
    // Base handling runs first; only left clicks in the blank area append.
    if (Button == mbLeft && InBlankArea(X, Y))
        AppendByClick(X);
}

} // namespace vorx

/*
 * Implements a scrolling grid control with an in-place text editor, a draw grid that hands cell
 * work to event handlers, and a string grid that stores text and an object pointer per cell.
 * TCustomGrid keeps column widths, row heights, tab stops, the current cell, the selection anchor,
 * the top-left scroll position and the cell the editor was loaded from (inplace_). ColStart,
 * RowStart, CellRect and MouseCoord turn these into pixels, and scrolling, selection, painting and
 * editing build on them. Keys typed into the editor go through GridKeyDown and GridKeyPress. Text
 * passes between editor and cell through GetEditText and SetEditText, and a grid peer is told of
 * layout, cell, selection, scroll and editor changes.
 */
#include "platform/vcl/Grids.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopedValue.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgetset.h"

#include <algorithm>

namespace kv {

KV_IMPLEMENT_CLASS(TInplaceEdit);
KV_IMPLEMENT_CLASS(TCustomGrid);
// Registers the reflected properties: value properties with a getter and a setter, event
// properties with only the member that holds the handler.
KV_IMPLEMENT_CLASS(TDrawGrid, [](auto& c) {
    c.Property("BorderStyle", &TDrawGrid::BorderStyle, &TDrawGrid::SetBorderStyle);
    c.Property("ColCount", &TDrawGrid::ColCount, &TDrawGrid::SetColCount);
    c.Property("DefaultColWidth", &TDrawGrid::DefaultColWidth, &TDrawGrid::SetDefaultColWidth);
    c.Property("DefaultDrawing", &TDrawGrid::DefaultDrawing, &TDrawGrid::SetDefaultDrawing);
    c.Property("DefaultRowHeight", &TDrawGrid::DefaultRowHeight, &TDrawGrid::SetDefaultRowHeight);
    c.Property("FixedColor", &TDrawGrid::FixedColor, &TDrawGrid::SetFixedColor);
    c.Property("FixedCols", &TDrawGrid::FixedCols, &TDrawGrid::SetFixedCols);
    c.Property("RowCount", &TDrawGrid::RowCount, &TDrawGrid::SetRowCount);
    c.Property("FixedRows", &TDrawGrid::FixedRows, &TDrawGrid::SetFixedRows);
    c.Property("GridLineWidth", &TDrawGrid::GridLineWidth, &TDrawGrid::SetGridLineWidth);
    c.Property("Options", &TDrawGrid::Options, &TDrawGrid::SetOptions);
    c.Property("OnColumnMoved", &TDrawGrid::OnColumnMoved);
    c.Property("OnDrawCell", &TDrawGrid::OnDrawCell);
    c.Property("OnGetEditMask", &TDrawGrid::OnGetEditMask);
    c.Property("OnGetEditText", &TDrawGrid::OnGetEditText);
    c.Property("OnRowMoved", &TDrawGrid::OnRowMoved);
    c.Property("OnSelectCell", &TDrawGrid::OnSelectCell);
    c.Property("OnSetEditText", &TDrawGrid::OnSetEditText);
    c.Property("OnTopLeftChanged", &TDrawGrid::OnTopLeftChanged);
});
KV_IMPLEMENT_CLASS(TStringGridStrings);
KV_IMPLEMENT_CLASS(TStringGrid);

namespace {

// Shared by the grid's index checks, the string grid's cell access and the row and column views;
// it never returns.
[[noreturn]] void IndexOutOfRange() {
    throw EInvalidGridOperation("Grid index out of range");
}

// Code 8 and every byte from 32 up count, so each byte of a multibyte character in a code page
// string counts too; the other control codes do not.
bool IsTextChar(char Key) {
    return Key == 8 || static_cast<unsigned char>(Key) >= 32;
}

// Keeps the canvas's brush, font and pen colours for its lifetime.
class [[nodiscard]] TCanvasColors {
public:
    // Takes the three colours at construction and the destructor puts them back, so drawing code
    // can change them freely inside a scope. Copying is deleted so the restore happens exactly
    // once.
    explicit TCanvasColors(TCanvas& canvas)
        : canvas_(canvas), brush_(canvas.Brush()->Color()), font_(canvas.Font()->Color()),
          pen_(canvas.Pen()->Color()) {}
    ~TCanvasColors() {
        canvas_.Brush()->SetColor(brush_);
        canvas_.Font()->SetColor(font_);
        canvas_.Pen()->SetColor(pen_);
    }
    TCanvasColors(const TCanvasColors&) = delete;
    TCanvasColors& operator=(const TCanvasColors&) = delete;

private:
    TCanvas& canvas_;
    TColor brush_;
    TColor font_;
    TColor pen_;
};

// Pixels of border on each side when borderStyle_ is bsSingle; used by NonClientInsets and
// HorzScrollBarVisible.
constexpr int BorderWidth = 2;
constexpr int TextMargin = 2; // the editor's text from its top left corner
// DrawLines uses the first colour for lines of fixed cells and the second for lines of scrolling
// cells.
const TColor FixedLineColor = clBlack;
const TColor LineColor = clSilver;

} // namespace

// ---- TInplaceEdit -------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomControl(AOwner) {
    // The editor never takes part in tab order and starts hidden; UpdateEdit shows it over the
    // current cell.
    SetTabStop(false);
    SetVisible(false);
}

void TInplaceEdit::SetSelStart(int Value) {
    // Positions are byte offsets into Text(). The start is clamped to the text and the selection
    // collapses, e.g. text "abc" with Value 9 gives start 3 and length 0.
    selStart_ = std::clamp(Value, 0, static_cast<int>(Text().size()));
    selLength_ = 0;
    Invalidate();
}

void TInplaceEdit::SetSelLength(int Value) {
    // Clamped to the bytes left after selStart_: with 5 bytes and start 3, a Value of 10 gives 2
    // and a negative Value gives 0.
    selLength_ = std::clamp(Value, 0, static_cast<int>(Text().size()) - selStart_);
    Invalidate();
}

AnsiString TInplaceEdit::SelText() const {
    return Text().substr(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selLength_));
}

void TInplaceEdit::SelectAll() {
    selStart_ = 0;
    selLength_ = static_cast<int>(Text().size());
    Invalidate();
}

void TInplaceEdit::Deselect() {
    // Puts the caret after the last byte with nothing selected.
    selStart_ = static_cast<int>(Text().size());
    selLength_ = 0;
    Invalidate();
}

// Loads the text of the grid's current cell through GetEditText and then selects all of it.
// updating_ stays true only while SetText runs; WndProc tests it before passing CM_TEXTCHANGED on
// to grid_->UpdateText, so loading a cell never writes the same text back through SetEditText.
void TInplaceEdit::UpdateContents() {
    if (!grid_)
        return;
    {
        const TScopedValue<bool> quiet(updating_, true);
        SetText(grid_->GetEditText(grid_->Col(), grid_->Row()));
    }
    SelectAll();
}

// Returns the start of the last character that begins before Pos, or 0 when Pos is 0. With a
// two-byte character at offset 1 in "aXYb", Pos 3 walks 0 to 1 to 3 and returns 1. Taking at least
// one byte per step keeps the loop moving even when CharLengthAt gives 0.
int TInplaceEdit::CharBefore(int Pos) const {
    // Walk from the start so a trail byte is never taken for a character start.
    int at = 0, previous = 0;
    const AnsiString& text = Text();
    while (at < Pos) {
        previous = at;
        at += static_cast<int>(std::max<std::size_t>(1, CharLengthAt(text, at)));
    }
    return previous;
}

// At or past the end it returns the text size; otherwise it steps over the character that starts
// at Pos, at least one byte.
int TInplaceEdit::CharAfter(int Pos) const {
    const AnsiString& text = Text();
    if (Pos >= static_cast<int>(text.size()))
        return static_cast<int>(text.size());
    return Pos + static_cast<int>(std::max<std::size_t>(1, CharLengthAt(text, Pos)));
}

// Replaces the selected bytes with Bytes, so empty Bytes deletes the selection. When a positive
// maxLength_ would be exceeded, the whole edit is dropped and text and selection stay as they
// were. The caret ends just after the inserted bytes, computed from selStart_ before SetText runs.
void TInplaceEdit::ReplaceSelection(std::string_view Bytes) {
    AnsiString text = Text();
    text.replace(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selLength_), Bytes);
    if (maxLength_ > 0 && static_cast<int>(text.size()) > maxLength_)
        return;
    const int caret = selStart_ + static_cast<int>(Bytes.size());
    SetText(text);
    selStart_ = caret;
    selLength_ = 0;
}

// Decides which keys stay in the editor and which the grid handles. sendToParent runs the grid's
// key handling and then zeroes Key so the editor does not act on it as well. "whole" means nothing
// or everything is selected, so atStart and atEnd are true only when no partial selection exists.
// With goAlwaysShowEditor, Left or Home at the start and Right or End at the end move to the
// neighbouring cell instead of inside the text. Ctrl with these keys always goes to the grid.
void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
    if (!grid_) {
        TCustomControl::KeyDown(Key, Shift);
        return;
    }
    auto sendToParent = [&] {
        grid_->GridKeyDown(Key, Shift);
        Key = 0;
    };
    const int length = static_cast<int>(Text().size());
    const bool whole = selLength_ == 0 || selLength_ == length;
    const bool atStart = selStart_ == 0 && whole;
    const bool atEnd = selStart_ + selLength_ == length && whole;
    const bool forward = grid_->Options().Contains(goAlwaysShowEditor);
    switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE:
        sendToParent();
        break;
    case VK_INSERT:
        if (Shift.Empty())
            sendToParent();
        break;
    case VK_LEFT:
    case VK_HOME:
        if (Shift.Contains(ssCtrl) || (forward && atStart))
            sendToParent();
        break;
    case VK_RIGHT:
    case VK_END:
        if (Shift.Contains(ssCtrl) || (forward && atEnd))
            sendToParent();
        break;
    // F2 gives the grid's OnKeyDown a chance first. When the handler leaves the key alone, the
    // caret goes to the end of the text. The early return skips the second OnKeyDown call at the
    // end.
    case VK_F2:
        CallEvent(grid_->OnKeyDown, grid_, Key, Shift);
        if (Key == VK_F2) {
            Deselect();
            Key = 0;
        }
        return;
    case VK_TAB:
        if (!Shift.Contains(ssAlt))
            sendToParent();
        break;
    // Ctrl+Delete goes to the grid; a plain Delete is dropped when the grid says the cell cannot
    // be modified.
    case VK_DELETE:
        if (Shift.Contains(ssCtrl))
            sendToParent();
        else if (!grid_->CanEditModify())
            Key = 0;
        break;
    default:
        break;
    }
    // A key nobody consumed goes to the grid's OnKeyDown and then to the control's own key
    // handling.
    if (Key != 0) {
        CallEvent(grid_->OnKeyDown, grid_, Key, Shift);
        if (Key != 0)
            TCustomControl::KeyDown(Key, Shift);
    }
}

// The grid sees the character first through GridKeyPress. When goAlwaysShowEditor is off, that
// call already zeroes code 13, so case 13 below is reached only in always-show mode. Printable
// bytes that CanEditAcceptKey rejects are dropped before the switch.
void TInplaceEdit::KeyPress(char& Key) {
    if (!grid_) {
        TCustomControl::KeyPress(Key);
        return;
    }
    grid_->GridKeyPress(Key);
    if (static_cast<unsigned char>(Key) >= 32 && !grid_->CanEditAcceptKey(Key))
        Key = 0;
    switch (Key) {
    // Codes 9 and 27 are swallowed so the editor never inserts or acts on them.
    case 9:
    case 27:
        Key = 0;
        break;
    case 13:
        // Code 13 toggles between all text selected and the caret at the end.
        if (selStart_ == 0 && selLength_ == static_cast<int>(Text().size()))
            Deselect();
        else
            SelectAll();
        Key = 0;
        break;
    default:
        // Text characters and the two control codes 22 and 24 are blocked when the cell cannot be
        // modified.
        if ((IsTextChar(Key) || Key == 22 || Key == 24) && !grid_->CanEditModify())
            Key = 0;
        break;
    }
    if (Key != 0)
        TCustomControl::KeyPress(Key);
}

// The caret is taken as the end of the selection. Because the selection is stored as start and
// length, Shift keeps selStart_ as the fixed end: with start 2, length 3 (caret 5), Shift+Left
// targets CharBefore(5) = 4 and gives start 2, length 2, while Shift+Home gives start 0, length 2.
void TInplaceEdit::DefaultKeyDown(Word Key, TShiftState Shift) {
    const int length = static_cast<int>(Text().size());
    const int caret = selStart_ + selLength_;
    auto moveTo = [&](int target) {
        if (Shift.Contains(ssShift)) {
            const int anchor = selStart_;
            selStart_ = std::min(anchor, target);
            selLength_ = std::abs(target - anchor);
        } else {
            selStart_ = target;
            selLength_ = 0;
        }
    };
    switch (Key) {
    case VK_LEFT:
        // Without Shift, Left collapses an existing selection to its start and Right collapses it
        // to its end, instead of moving one character.
        moveTo(selLength_ > 0 && !Shift.Contains(ssShift) ? selStart_ : CharBefore(caret));
        break;
    case VK_RIGHT:
        moveTo(selLength_ > 0 && !Shift.Contains(ssShift) ? caret : CharAfter(caret));
        break;
    case VK_HOME:
        moveTo(0);
        break;
    case VK_END:
        moveTo(length);
        break;
    case VK_DELETE:
        // With no selection, Delete selects the one character after the caret. At the end of the
        // text CharAfter returns the size, so the length is 0 and nothing is removed.
        if (selLength_ == 0)
            selLength_ = CharAfter(selStart_) - selStart_;
        ReplaceSelection({});
        break;
    default:
        break;
    }
}

void TInplaceEdit::DefaultKeyPress(char Key) {
    if (Key == 1) { // Ctrl+A
        SelectAll();
    } else if (Key == 8) {
        // With no selection, code 8 selects the character before the caret. At offset 0 the length
        // is 0 and nothing is removed.
        if (selLength_ == 0) {
            const int from = CharBefore(selStart_);
            selLength_ = selStart_ - from;
            selStart_ = from;
        }
        ReplaceSelection({});
    } else if (static_cast<unsigned char>(Key) >= 32) {
        // Each byte is inserted on its own over the selection, so a multibyte character arrives as
        // successive single-byte inserts.
        ReplaceSelection(std::string_view(&Key, 1));
    }
}

// Asks for arrow keys always and for Tab only when the grid has goTabs.
LRESULT TInplaceEdit::DialogCode() const {
    LRESULT code = DLGC_WANTARROWS;
    if (grid_ && grid_->Options().Contains(goTabs))
        code |= DLGC_WANTTAB;
    return code;
}

// The selection is saved before dispatch so any message that moves the caret or selection leads to
// a repaint. Text changes made by the user, not by UpdateContents, are written to the grid's cell
// before the base handler runs.
void TInplaceEdit::WndProc(TMessage& Message) {
    const int start = selStart_;
    const int length = selLength_;
    if (Message.Msg == CM_TEXTCHANGED && !updating_ && grid_)
        grid_->UpdateText();
    TCustomControl::WndProc(Message);
    // What is typed, the caret and the selection show as they change; the
    // caret only while the editor has the focus.
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CM_ENTER:
    case CM_EXIT:
        Invalidate();
        break;
    default:
        if (selStart_ != start || selLength_ != length)
            Invalidate();
        break;
    }
}

// Draws the whole text, then draws the selected bytes again over it in highlight colours, starting
// at the width of the text before the selection. E.g. with selStart_ 2 in "abcd", x is TextMargin
// plus the width of "ab". With no selection and focus, a caret line is drawn at x, clipped to the
// client bottom. Canvas colours are restored on return.
void TInplaceEdit::Paint() {
    TCanvas* canvas = Canvas();
    const TRect client = ClientRect();
    const AnsiString& text = Text();
    canvas->FillRect(client);
    canvas->TextRect(client, TextMargin, TextMargin, text);
    const int before = canvas->TextWidth(std::string_view(text).substr(0, selStart_));
    const int x = TextMargin + before;
    const TCanvasColors kept(*canvas);
    if (selLength_ > 0) {
        const int width = canvas->TextWidth(SelText());
        canvas->Brush()->SetColor(clHighlight);
        canvas->Font()->SetColor(clHighlightText);
        canvas->TextRect(Rect(x, client.Top, x + width, client.Bottom), x, TextMargin, SelText());
    } else if (Focused()) {
        canvas->Pen()->SetColor(canvas->Font()->Color());
        canvas->MoveTo(x, TextMargin);
        canvas->LineTo(x, std::min(client.Bottom - 1, TextMargin + canvas->TextHeight("Hg")));
    }
}

// ---- TCustomGrid ------------------------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
    // Sizes the per-column and per-row vectors to the starting counts, fills them with the default
    // sizes and makes every column a tab stop.
    colWidths_.assign(static_cast<std::size_t>(colCount_), defaultColWidth_);
    rowHeights_.assign(static_cast<std::size_t>(rowCount_), defaultRowHeight_);
    tabStops_.assign(static_cast<std::size_t>(colCount_), true);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 320, 120);
}

TCustomGrid::~TCustomGrid() = default;

// Null when there is no peer or the peer is not a grid peer, so every notification call checks the
// result.
TCustomGridPeer* TCustomGrid::GridPeer() const {
    return dynamic_cast<TCustomGridPeer*>(Peer());
}

void TCustomGrid::CheckCol(int Value) const {
    if (Value < 0 || Value >= colCount_)
        IndexOutOfRange();
}

void TCustomGrid::CheckRow(int Value) const {
    if (Value < 0 || Value >= rowCount_)
        IndexOutOfRange();
}

// -- Size --

void TCustomGrid::ResizeCells(int NewColCount, int NewRowCount) {
    const int oldCols = colCount_, oldRows = rowCount_;
    colCount_ = NewColCount;
    rowCount_ = NewRowCount;
    colWidths_.resize(static_cast<std::size_t>(colCount_), defaultColWidth_);
    rowHeights_.resize(static_cast<std::size_t>(rowCount_), defaultRowHeight_);
    tabStops_.resize(static_cast<std::size_t>(colCount_), true);
    auto clampCoord = [&](TGridCoord& c) {
        c.X = std::min(c.X, colCount_ - 1);
        c.Y = std::min(c.Y, rowCount_ - 1);
    };
    clampCoord(current_);
    clampCoord(anchor_);
    if (options_.Contains(goRowSelect))
        anchor_.X = colCount_ - 1;
    topLeft_.X = std::clamp(topLeft_.X, fixedCols_, colCount_ - 1);
    topLeft_.Y = std::clamp(topLeft_.Y, fixedRows_, rowCount_ - 1);
    if (inplace_.X >= colCount_ || inplace_.Y >= rowCount_)
        inplace_ = {-1, -1};
    SizeChanged(oldCols, oldRows);
    if (auto* p = GridPeer())
        p->LayoutChanged();
    UpdateEdit();
    Invalidate();
}

void TCustomGrid::SetColCount(int Value) {
    // The count never drops below 1. When it reaches the fixed count, the fixed count shrinks to
    // one less, e.g. 3 fixed columns and a count of 2 leave 1 fixed. This keeps fixedCols_ below
    // colCount_, which the clamp in ResizeCells relies on.
    Value = std::max(1, Value);
    if (Value == colCount_)
        return;
    if (Value <= fixedCols_)
        fixedCols_ = Value - 1;
    ResizeCells(Value, rowCount_);
}

void TCustomGrid::SetRowCount(int Value) {
    Value = std::max(1, Value);
    if (Value == rowCount_)
        return;
    if (Value <= fixedRows_)
        fixedRows_ = Value - 1;
    ResizeCells(colCount_, Value);
}

// Zero fixed lines are allowed; only negative counts throw.
void TCustomGrid::ValidateCount(int Value) const {
    if (Value < 0)
        IndexOutOfRange();
}

// An equal value returns before validation. A new fixed count resets scroll, current and anchor
// column to the first scrolling column, leaving rows as they were; in row-select mode the anchor
// spans to the last column.
void TCustomGrid::SetFixedCols(int Value) {
    if (fixedCols_ == Value)
        return;
    ValidateCount(Value);
    if (Value >= colCount_)
        throw EInvalidGridOperation("Fixed column count must be less than column count");
    fixedCols_ = Value;
    topLeft_.X = current_.X = anchor_.X = fixedCols_;
    if (options_.Contains(goRowSelect))
        anchor_.X = colCount_ - 1;
    if (auto* p = GridPeer())
        p->LayoutChanged();
    SelectionChanged();
}

// Same rules as SetFixedCols, applied to rows; row selection does not affect the row anchor.
void TCustomGrid::SetFixedRows(int Value) {
    if (fixedRows_ == Value)
        return;
    ValidateCount(Value);
    if (Value >= rowCount_)
        throw EInvalidGridOperation("Fixed row count must be less than row count");
    fixedRows_ = Value;
    topLeft_.Y = current_.Y = anchor_.Y = fixedRows_;
    if (auto* p = GridPeer())
        p->LayoutChanged();
    SelectionChanged();
}

// Overwrites the width of every column, discarding widths set one by one; columns added later by
// ResizeCells also get this value.
void TCustomGrid::SetDefaultColWidth(int Value) {
    defaultColWidth_ = Value;
    colWidths_.assign(static_cast<std::size_t>(colCount_), Value);
    if (auto* p = GridPeer())
        p->LayoutChanged();
    UpdateEdit();
    Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int Value) {
    defaultRowHeight_ = Value;
    rowHeights_.assign(static_cast<std::size_t>(rowCount_), Value);
    if (auto* p = GridPeer())
        p->LayoutChanged();
    UpdateEdit();
    Invalidate();
}

int TCustomGrid::ColWidths(int Index) const {
    CheckCol(Index);
    return colWidths_[static_cast<std::size_t>(Index)];
}

// Negative widths are stored as 0, so such a column takes only its grid line.
void TCustomGrid::SetColWidths(int Index, int Value) {
    CheckCol(Index);
    colWidths_[static_cast<std::size_t>(Index)] = std::max(0, Value);
    if (auto* p = GridPeer())
        p->LayoutChanged();
    UpdateEdit();
    Invalidate();
}

int TCustomGrid::RowHeights(int Index) const {
    CheckRow(Index);
    return rowHeights_[static_cast<std::size_t>(Index)];
}

void TCustomGrid::SetRowHeights(int Index, int Value) {
    CheckRow(Index);
    rowHeights_[static_cast<std::size_t>(Index)] = std::max(0, Value);
    if (auto* p = GridPeer())
        p->LayoutChanged();
    UpdateEdit();
    Invalidate();
}

bool TCustomGrid::TabStops(int Index) const {
    CheckCol(Index);
    return tabStops_[static_cast<std::size_t>(Index)];
}

// Only Tab navigation in DefaultKeyDown reads tab stops.
void TCustomGrid::SetTabStops(int Index, bool Value) {
    CheckCol(Index);
    tabStops_[static_cast<std::size_t>(Index)] = Value;
}

void TCustomGrid::SetGridLineWidth(int Value) {
    gridLineWidth_ = std::max(0, Value);
    if (auto* p = GridPeer())
        p->LayoutChanged();
    UpdateEdit();
    Invalidate();
}

// Every column adds its width plus one grid line, the last column included, e.g. widths 64 and 64
// with a 1-pixel line give 130.
int TCustomGrid::GridWidth() const {
    int w = 0;
    for (int width : colWidths_)
        w += width + gridLineWidth_;
    return w;
}

int TCustomGrid::GridHeight() const {
    int h = 0;
    for (int height : rowHeights_)
        h += height + gridLineWidth_;
    return h;
}

// Called by ResizeCells after counts and size vectors are updated, with the counts from before the
// change.
void TCustomGrid::SizeChanged(int, int) {}

// -- Geometry --

int TCustomGrid::ColStart(int ACol) const {
    if (ACol < 0 || ACol >= colCount_)
        return -1;
    int x = 0;
    if (ACol < fixedCols_) {
        for (int i = 0; i < ACol; ++i)
            x += colWidths_[static_cast<std::size_t>(i)] + gridLineWidth_;
        return x;
    }
    if (ACol < topLeft_.X)
        return -1;
    for (int i = 0; i < fixedCols_; ++i)
        x += colWidths_[static_cast<std::size_t>(i)] + gridLineWidth_;
    for (int i = topLeft_.X; i < ACol; ++i)
        x += colWidths_[static_cast<std::size_t>(i)] + gridLineWidth_;
    return x < ClientWidth() ? x : -1;
}

// Same rules as ColStart, for rows against topLeft_.Y and the client height.
int TCustomGrid::RowStart(int ARow) const {
    if (ARow < 0 || ARow >= rowCount_)
        return -1;
    int y = 0;
    if (ARow < fixedRows_) {
        for (int i = 0; i < ARow; ++i)
            y += rowHeights_[static_cast<std::size_t>(i)] + gridLineWidth_;
        return y;
    }
    if (ARow < topLeft_.Y)
        return -1;
    for (int i = 0; i < fixedRows_; ++i)
        y += rowHeights_[static_cast<std::size_t>(i)] + gridLineWidth_;
    for (int i = topLeft_.Y; i < ARow; ++i)
        y += rowHeights_[static_cast<std::size_t>(i)] + gridLineWidth_;
    return y < ClientHeight() ? y : -1;
}

// Empty rectangle when either line is hidden; callers test IsEmpty. Only the start is tested, so a
// partly visible cell can reach past the client edge.
TRect TCustomGrid::CellRect(int ACol, int ARow) const {
    const int x = ColStart(ACol);
    const int y = RowStart(ARow);
    if (x < 0 || y < 0)
        return {};
    return Bounds(x, y, colWidths_[static_cast<std::size_t>(ACol)],
                  rowHeights_[static_cast<std::size_t>(ARow)]);
}

TGridCoord TCustomGrid::MouseCoord(int X, int Y) const {
    TGridCoord hit{-1, -1};
    if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight())
        return hit;
    auto find = [&](int pos, int count, int fixed, int first, const std::vector<int>& sizes) {
        int at = 0;
        auto step = [&](int i) {
            const int end = at + sizes[static_cast<std::size_t>(i)] + gridLineWidth_;
            const bool inside = pos >= at && pos < end;
            at = end;
            return inside;
        };
        for (int i = 0; i < fixed; ++i)
            if (step(i))
                return i;
        for (int i = first; i < count; ++i)
            if (step(i))
                return i;
        return -1;
    };
    hit.X = find(X, colCount_, fixedCols_, topLeft_.X, colWidths_);
    hit.Y = find(Y, rowCount_, fixedRows_, topLeft_.Y, rowHeights_);
    if (hit.X < 0 || hit.Y < 0)
        return {-1, -1};
    return hit;
}

void TCustomGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
    const TGridCoord c = MouseCoord(X, Y);
    ACol = c.X;
    ARow = c.Y;
}

// The border adds to every side when single; the bottom also gets the horizontal scroll bar's
// height while it shows.
TRect TCustomGrid::NonClientInsets() const {
    const int b = borderStyle_ == bsSingle ? BorderWidth : 0;
    return {b, b, b, b + (HorzScrollBarVisible() ? HorzScrollBarHeight : 0)};
}

// Shows the bar when scrolled past the first scrolling column, or when all columns minus the final
// line are wider than the control inside its borders. E.g. five columns of 64 with 1-pixel lines
// take 324 pixels, more than 320 - 4, so the bar shows.
bool TCustomGrid::HorzScrollBarVisible() const {
    if (topLeft_.X > fixedCols_)
        return true;
    const int b = borderStyle_ == bsSingle ? BorderWidth : 0;
    int columns = 0;
    for (const int w : colWidths_)
        columns += w + gridLineWidth_;
    return columns - gridLineWidth_ > Width() - 2 * b;
}

void TCustomGrid::SetBorderStyle(TBorderStyle Value) {
    if (borderStyle_ == Value)
        return;
    borderStyle_ = Value;
    Invalidate();
}

// After a resize a visible editor is moved to the current cell's new rectangle.
void TCustomGrid::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (editor_ && editor_->Visible())
        editor_->SetBoundsRect(CellRect(current_.X, current_.Y));
}

// -- Scrolling --

int TCustomGrid::VisibleRowCount() const {
    int room = ClientHeight();
    for (int i = 0; i < fixedRows_; ++i)
        room -= rowHeights_[static_cast<std::size_t>(i)] + gridLineWidth_;
    int count = 0;
    for (int i = topLeft_.Y; i < rowCount_; ++i) {
        room -= rowHeights_[static_cast<std::size_t>(i)] + gridLineWidth_;
        if (room < 0)
            break;
        ++count;
    }
    return std::max(1, count);
}

// Same as VisibleRowCount, for columns and the client width.
int TCustomGrid::VisibleColCount() const {
    int room = ClientWidth();
    for (int i = 0; i < fixedCols_; ++i)
        room -= colWidths_[static_cast<std::size_t>(i)] + gridLineWidth_;
    int count = 0;
    for (int i = topLeft_.X; i < colCount_; ++i) {
        room -= colWidths_[static_cast<std::size_t>(i)] + gridLineWidth_;
        if (room < 0)
            break;
        ++count;
    }
    return std::max(1, count);
}

// The smallest top row that still shows the last row whole. With 10 rows of 24, 1-pixel lines, one
// fixed row and client 100: 75 pixels left, row 9 leaves 50, rows 8 and 7 fit, row 6 would go
// below 0, so 7 is returned. If the last row alone does not fit, the last row itself is returned.
int TCustomGrid::MaxTopRow() const {
    int room = ClientHeight();
    for (int i = 0; i < fixedRows_; ++i)
        room -= rowHeights_[static_cast<std::size_t>(i)] + gridLineWidth_;
    int top = rowCount_ - 1;
    room -= rowHeights_[static_cast<std::size_t>(top)] + gridLineWidth_;
    while (top > fixedRows_) {
        room -= rowHeights_[static_cast<std::size_t>(top - 1)] + gridLineWidth_;
        if (room < 0)
            break;
        --top;
    }
    return std::max(top, fixedRows_);
}

// Same as MaxTopRow, for columns and the client width.
int TCustomGrid::MaxLeftCol() const {
    int room = ClientWidth();
    for (int i = 0; i < fixedCols_; ++i)
        room -= colWidths_[static_cast<std::size_t>(i)] + gridLineWidth_;
    int left = colCount_ - 1;
    room -= colWidths_[static_cast<std::size_t>(left)] + gridLineWidth_;
    while (left > fixedCols_) {
        room -= colWidths_[static_cast<std::size_t>(left - 1)] + gridLineWidth_;
        if (room < 0)
            break;
        --left;
    }
    return std::max(left, fixedCols_);
}

void TCustomGrid::SetTopRow(int Value) {
    MoveTopLeft(topLeft_.X, Value);
}

void TCustomGrid::SetLeftCol(int Value) {
    MoveTopLeft(Value, topLeft_.Y);
}

// Clamps to the scrolling lines but not to MaxLeftCol or MaxTopRow, so scrolling set this way can
// leave empty space past the last line; keyboard scrolling clamps to those limits first. The
// std::max keeps the clamp's lower bound not above its upper bound. An unchanged position returns
// early, so TopLeftChanged and its event fire only on real moves.
void TCustomGrid::MoveTopLeft(int ALeft, int ATop) {
    ALeft = std::clamp(ALeft, fixedCols_, std::max(fixedCols_, colCount_ - 1));
    ATop = std::clamp(ATop, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
    if (ALeft == topLeft_.X && ATop == topLeft_.Y)
        return;
    topLeft_ = {ALeft, ATop};
    TopLeftChanged();
    Invalidate();
}

// A visible editor follows its cell. When the cell scrolls out, HideEdit writes the text back and
// hides it, but editorMode_ stays set, so a later UpdateEdit can show it again. The peer and then
// OnTopLeftChanged are told last.
void TCustomGrid::TopLeftChanged() {
    if (editor_ && editor_->Visible()) {
        const TRect r = CellRect(current_.X, current_.Y);
        if (r.IsEmpty())
            HideEdit();
        else
            editor_->SetBoundsRect(r);
    }
    if (auto* p = GridPeer())
        p->TopLeftChanged();
    CallEvent(OnTopLeftChanged, this);
}

// Scrolls as little as possible to show the current cell; an axis whose current line is fixed does
// not scroll. A line before the top becomes the top. Otherwise the loops find the smallest top
// that shows the current line whole at the far edge, and the larger of that and the present top is
// kept. E.g. 75 pixels under the fixed rows, 25-pixel rows, current row 12 and top 3: the top
// becomes 10.
void TCustomGrid::ClampInView() {
    TGridCoord tl = topLeft_;
    if (current_.Y >= fixedRows_) {
        if (current_.Y < tl.Y)
            tl.Y = current_.Y;
        else {
            int room = ClientHeight();
            for (int i = 0; i < fixedRows_; ++i)
                room -= rowHeights_[static_cast<std::size_t>(i)] + gridLineWidth_;
            // The smallest top row that still shows the current row whole.
            int top = current_.Y;
            room -= rowHeights_[static_cast<std::size_t>(top)] + gridLineWidth_;
            while (top > fixedRows_ &&
                   room - (rowHeights_[static_cast<std::size_t>(top - 1)] + gridLineWidth_) >= 0) {
                --top;
                room -= rowHeights_[static_cast<std::size_t>(top)] + gridLineWidth_;
            }
            tl.Y = std::max(tl.Y, top);
        }
    }
    // In row-select mode the current column is not used, so this method never scrolls sideways
    // there.
    if (current_.X >= fixedCols_ && !options_.Contains(goRowSelect)) {
        if (current_.X < tl.X)
            tl.X = current_.X;
        else {
            int room = ClientWidth();
            for (int i = 0; i < fixedCols_; ++i)
                room -= colWidths_[static_cast<std::size_t>(i)] + gridLineWidth_;
            int left = current_.X;
            room -= colWidths_[static_cast<std::size_t>(left)] + gridLineWidth_;
            while (left > fixedCols_ &&
                   room - (colWidths_[static_cast<std::size_t>(left - 1)] + gridLineWidth_) >= 0) {
                --left;
                room -= colWidths_[static_cast<std::size_t>(left)] + gridLineWidth_;
            }
            tl.X = std::max(tl.X, left);
        }
    }
    MoveTopLeft(tl.X, tl.Y);
}

// -- Current cell and selection --

TGridRect TCustomGrid::Selection() const {
    TGridRect r{std::min(current_.X, anchor_.X), std::min(current_.Y, anchor_.Y),
                std::max(current_.X, anchor_.X), std::max(current_.Y, anchor_.Y)};
    if (options_.Contains(goRowSelect)) {
        r.Left = fixedCols_;
        r.Right = colCount_ - 1;
    }
    return r;
}

// All four edges are checked before anything changes, so an out-of-range rectangle throws and
// leaves the grid as it was. The anchor takes the top-left corner and the current cell the
// bottom-right, so the view scrolls to that corner. OnSelectCell is not consulted here.
void TCustomGrid::SetSelection(const TGridRect& Value) {
    CheckCol(Value.Left);
    CheckCol(Value.Right);
    CheckRow(Value.Top);
    CheckRow(Value.Bottom);
    anchor_ = Value.TopLeft();
    current_ = Value.BottomRight();
    if (options_.Contains(goRowSelect)) {
        anchor_.X = colCount_ - 1;
        current_.X = fixedCols_;
    }
    ClampInView();
    UpdateEdit();
    SelectionChanged();
}

// Tells the peer and repaints the whole control.
void TCustomGrid::SelectionChanged() {
    if (auto* p = GridPeer())
        p->SelectionChanged();
    Invalidate();
}

bool TCustomGrid::SelectCell(int, int) {
    return true;
}

// A SelectCell veto returns before anything changes, including the editor. The editor is closed
// unless goAlwaysShowEditor is set. The anchor follows the current cell unless the caller keeps it
// and range selection is on. In row-select mode the columns are forced so the selection spans the
// row. UpdateEdit is left to callers such as FocusCell and MouseDown.
void TCustomGrid::MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show) {
    CheckCol(ACol);
    CheckRow(ARow);
    if (!SelectCell(ACol, ARow))
        return;
    current_ = {ACol, ARow};
    if (!options_.Contains(goAlwaysShowEditor))
        HideEditor();
    if (MoveAnchor || !options_.Contains(goRangeSelect)) {
        anchor_ = current_;
        if (options_.Contains(goRowSelect))
            anchor_.X = colCount_ - 1;
    }
    if (options_.Contains(goRowSelect))
        current_.X = fixedCols_;
    if (Show)
        ClampInView();
    SelectionChanged();
}

void TCustomGrid::MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show) {
    MoveCurrent(ACol, ARow, MoveAnchor, Show);
}

// Moves the current cell, updates the editor and fires Click, so keyboard and programmatic moves
// click as well.
void TCustomGrid::FocusCell(int ACol, int ARow, bool MoveAnchor) {
    MoveCurrent(ACol, ARow, MoveAnchor, true);
    UpdateEdit();
    Click();
}

// An unchanged value does nothing, so no Click fires; a change moves the anchor along.
void TCustomGrid::SetCol(int Value) {
    if (Value != current_.X)
        FocusCell(Value, current_.Y, true);
}

void TCustomGrid::SetRow(int Value) {
    if (Value != current_.Y)
        FocusCell(current_.X, Value, true);
}

// -- Options and the editor --

void TCustomGrid::SetOptions(TGridOptions Value) {
    if (Value.Contains(goRowSelect))
        Value.Exclude(goAlwaysShowEditor);
    if (Value == options_)
        return;
    options_ = Value;
    if (!editorMode_) {
        if (options_.Contains(goAlwaysShowEditor))
            ShowEditor();
        else
            HideEditor();
    }
    if (options_.Contains(goRowSelect)) {
        anchor_.X = colCount_ - 1;
        current_.X = fixedCols_;
    }
    SelectionChanged();
}

void TCustomGrid::SetFixedColor(TColor Value) {
    if (fixedColor_ == Value)
        return;
    fixedColor_ = Value;
    Invalidate();
}

// True when the grid or its editor has focus, or when the parent form's active control is one of
// them. Painting uses it for the focused cell and CanEditShow uses it to show the editor.
bool TCustomGrid::IsActiveControl() const {
    if (Focused() || (editor_ && editor_->Focused()))
        return true;
    const TCustomForm* form = GetParentForm(this);
    return form && form->ActiveControl() &&
           (form->ActiveControl() == this || form->ActiveControl() == editor_);
}

// All of these must hold: editing allowed, not row select, editor mode on, not designing, and
// either always-show or the grid active.
bool TCustomGrid::CanEditShow() const {
    return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && editorMode_ &&
           !ComponentState().Contains(csDesigning) &&
           (options_.Contains(goAlwaysShowEditor) || IsActiveControl());
}

bool TCustomGrid::CanEditModify() const {
    return true;
}

bool TCustomGrid::CanEditAcceptKey(char) const {
    return true;
}

// The base grid holds no text, so its editor starts empty and SetEditText below discards edits.
AnsiString TCustomGrid::GetEditText(int, int) {
    return {};
}

void TCustomGrid::SetEditText(int, int, const AnsiString&) {}

// The grid owns the editor; UpdateEdit calls this once, the first time the editor must show.
TInplaceEdit* TCustomGrid::CreateEditor() {
    return NewComponent<TInplaceEdit>(*this);
}

// Writes to the cell the editor was loaded from, not to the current cell, which may already have
// moved. With no loaded cell, (-1, -1), nothing is written.
void TCustomGrid::UpdateText() {
    if (editor_ && inplace_.X >= 0 && inplace_.Y >= 0)
        SetEditText(inplace_.X, inplace_.Y, editor_->Text());
}

// Creates the editor the first time it is needed. When the current cell moved, the old text is
// written back to the old cell before inplace_ changes and the new cell's text is loaded. A cell
// that is scrolled out leaves the editor where it is. The peer hears of it only when the editor
// goes from hidden to shown, and focus moves to the editor only if the grid itself had it.
void TCustomGrid::UpdateEdit() {
    if (!CanEditShow())
        return;
    if (!editor_) {
        editor_ = CreateEditor();
        editor_->SetGrid(this);
        editor_->SetParent(this);
    }
    if (inplace_ != current_) {
        UpdateText();
        inplace_ = current_;
        editor_->UpdateContents();
    }
    const TRect r = CellRect(current_.X, current_.Y);
    if (r.IsEmpty())
        return;
    const bool appearing = !editor_->Visible();
    editor_->SetBoundsRect(r);
    editor_->Show();
    if (appearing)
        if (auto* p = GridPeer())
            p->EditorChanged();
    if (Focused() && editor_->CanFocus())
        editor_->SetFocus();
}

// Reloads the editor when its cell changed from outside. TStringGrid raises editUpdate_ while
// storing the editor's own text, so that write does not reload the editor and select all of it
// mid-typing.
void TCustomGrid::InvalidateEditor() {
    if (editUpdate_ == 0 && editor_ && inplace_ == current_ && editor_->Visible())
        editor_->UpdateContents();
}

// Writes the text back and forgets the loaded cell even when the editor is already hidden. Focus
// returns to the grid before hiding so it is not lost. editorMode_ is not changed here.
void TCustomGrid::HideEdit() {
    if (!editor_)
        return;
    UpdateText();
    inplace_ = {-1, -1};
    if (!editor_->Visible())
        return;
    if (editor_->Focused() && CanFocus())
        SetFocus();
    editor_->Hide();
    if (auto* p = GridPeer())
        p->EditorChanged();
}

void TCustomGrid::ShowEditor() {
    editorMode_ = true;
    UpdateEdit();
}

void TCustomGrid::HideEditor() {
    editorMode_ = false;
    HideEdit();
}

// Turning the mode on also puts the caret at the end, instead of the select-all that
// UpdateContents leaves.
void TCustomGrid::SetEditorMode(bool Value) {
    if (!Value) {
        HideEditor();
        return;
    }
    ShowEditor();
    if (editor_)
        editor_->Deselect();
}

// Typing in the grid starts editing: the editor shows and gets the character as WM_CHAR, so it
// passes the editor's KeyPress rules and replaces the selected-all text.
void TCustomGrid::ShowEditorChar(char Ch) {
    ShowEditor();
    if (editor_ && editor_->Visible())
        editor_->Perform(WM_CHAR, static_cast<unsigned char>(Ch));
}

// Applies goAlwaysShowEditor once the control's properties are loaded.
void TCustomGrid::Loaded() {
    TCustomControl::Loaded();
    if (options_.Contains(goAlwaysShowEditor))
        ShowEditor();
}

// -- Moving, inserting and deleting lines --

namespace {

// Removes the item and inserts it at `to` in the shortened vector, so it ends at `to`: [A,B,C,D]
// moving 0 to 2 gives [B,C,A,D]. Both indices must be valid.
template <class T> void MoveItem(std::vector<T>& v, int from, int to) {
    if (from == to)
        return;
    T item = std::move(v[static_cast<std::size_t>(from)]);
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, std::move(item));
}

// Where an index lands when the line at `from` moves to `to`.
int MovedIndex(int index, int from, int to) {
    if (index == from)
        return to;
    // E.g. moving 1 to 3: index 1 becomes 3, 2 becomes 1, 3 becomes 2, and 0 and 4 stay.
    if (from < to && index > from && index <= to)
        return index - 1;
    if (from > to && index >= to && index < from)
        return index + 1;
    return index;
}

} // namespace

// The editor is hidden first so its text goes to its own cell before columns shift under it. Tab
// stops go through a std::vector<char> copy for MoveItem and back. Current and anchor follow the
// moved columns, but the scroll position does not change. ColumnMoved runs before the peer and
// editor refresh so subclass data is already in place.
void TCustomGrid::MoveColumn(int FromIndex, int ToIndex) {
    CheckCol(FromIndex);
    CheckCol(ToIndex);
    if (FromIndex == ToIndex)
        return;
    HideEdit();
    MoveItem(colWidths_, FromIndex, ToIndex);
    std::vector<char> stops(tabStops_.begin(), tabStops_.end());
    MoveItem(stops, FromIndex, ToIndex);
    tabStops_.assign(stops.begin(), stops.end());
    current_.X = MovedIndex(current_.X, FromIndex, ToIndex);
    anchor_.X = MovedIndex(anchor_.X, FromIndex, ToIndex);
    if (options_.Contains(goRowSelect)) {
        anchor_.X = colCount_ - 1;
        current_.X = fixedCols_;
    }
    ColumnMoved(FromIndex, ToIndex);
    if (auto* p = GridPeer())
        p->LayoutChanged();
    UpdateEdit();
    SelectionChanged();
}

// Same steps as MoveColumn for rows, without tab stops.
void TCustomGrid::MoveRow(int FromIndex, int ToIndex) {
    CheckRow(FromIndex);
    CheckRow(ToIndex);
    if (FromIndex == ToIndex)
        return;
    HideEdit();
    MoveItem(rowHeights_, FromIndex, ToIndex);
    current_.Y = MovedIndex(current_.Y, FromIndex, ToIndex);
    anchor_.Y = MovedIndex(anchor_.Y, FromIndex, ToIndex);
    RowMoved(FromIndex, ToIndex);
    if (auto* p = GridPeer())
        p->LayoutChanged();
    UpdateEdit();
    SelectionChanged();
}

void TCustomGrid::ColumnMoved(int, int) {}

void TCustomGrid::RowMoved(int, int) {}

// Moves the column to the end and then drops the last column, so subclass data for it leaves in
// SizeChanged and ColumnMoved fires along the way. With one column both calls change nothing,
// since the count never drops below 1.
void TCustomGrid::DeleteColumn(int ACol) {
    MoveColumn(ACol, colCount_ - 1);
    SetColCount(colCount_ - 1);
}

void TCustomGrid::DeleteRow(int ARow) {
    MoveRow(ARow, rowCount_ - 1);
    SetRowCount(rowCount_ - 1);
}

// ACol may equal the count, which appends. The grid grows by one column of the default width and
// then moves it into place; when appending, the move is a no-op.
void TCustomGrid::InsertColumn(int ACol) {
    if (ACol < 0 || ACol > colCount_)
        IndexOutOfRange();
    SetColCount(colCount_ + 1);
    MoveColumn(colCount_ - 1, ACol);
}

void TCustomGrid::InsertRow(int ARow) {
    if (ARow < 0 || ARow > rowCount_)
        IndexOutOfRange();
    SetRowCount(rowCount_ + 1);
    MoveRow(rowCount_ - 1, ARow);
}

// -- Keys and mouse --

LRESULT TCustomGrid::DialogCode() const {
    LRESULT code = DLGC_WANTARROWS;
    if (options_.Contains(goTabs))
        code |= DLGC_WANTTAB;
    if (options_.Contains(goEditing))
        code |= DLGC_WANTCHARS;
    return code;
}

// The grid's own KeyDown runs first and may zero Key to suppress the default navigation. The
// editor calls this for the keys it forwards.
void TCustomGrid::GridKeyDown(Word& Key, TShiftState Shift) {
    KeyDown(Key, Shift);
    if (Key != 0)
        DefaultKeyDown(Key, Shift);
}

// Without always-show, code 13 toggles the editor here and is zeroed so the editor does not act on
// it too.
void TCustomGrid::GridKeyPress(char& Key) {
    KeyPress(Key);
    if (Key == 13 && !options_.Contains(goAlwaysShowEditor)) {
        DefaultKeyPress(Key);
        Key = 0;
    }
}

// Code 13 opens or closes the editor unless goAlwaysShowEditor is set, where the editor stays up.
void TCustomGrid::DefaultKeyPress(char Key) {
    if (Key != 13 || options_.Contains(goAlwaysShowEditor))
        return;
    if (editorMode_)
        HideEditor();
    else
        ShowEditor();
}

// Works on copies of current and scroll position, clamps both at the end, scrolls first and then
// moves the current cell through FocusCell, which scrolls again if needed. Shift keeps the anchor
// to extend a range. With Ctrl, Up and Down scroll without moving the cell, Left and Right page
// sideways, PgUp and PgDn jump to the first and last visible rows, and Home and End go to the
// corners. In row-select mode plain Left and Right scroll instead of moving.
void TCustomGrid::DefaultKeyDown(Word Key, TShiftState Shift) {
    const bool rowSelect = options_.Contains(goRowSelect);
    const int pageHeight = VisibleRowCount();
    const int pageWidth = VisibleColCount();
    TGridCoord cur = current_;
    TGridCoord tl = topLeft_;
    bool moveAnchor = !Shift.Contains(ssShift);
    if (Shift.Contains(ssCtrl)) {
        switch (Key) {
        case VK_UP:
            --tl.Y;
            break;
        case VK_DOWN:
            ++tl.Y;
            break;
        case VK_LEFT:
            if (!rowSelect) {
                cur.X -= pageWidth;
                tl.X -= pageWidth;
            }
            break;
        case VK_RIGHT:
            if (!rowSelect) {
                cur.X += pageWidth;
                tl.X += pageWidth;
            }
            break;
        case VK_PRIOR:
            cur.Y = topLeft_.Y;
            break;
        case VK_NEXT:
            cur.Y = topLeft_.Y + pageHeight - 1;
            break;
        case VK_HOME:
            cur = {fixedCols_, fixedRows_};
            break;
        case VK_END:
            cur = {colCount_ - 1, rowCount_ - 1};
            break;
        default:
            return;
        }
    } else {
        switch (Key) {
        case VK_UP:
            --cur.Y;
            break;
        case VK_DOWN:
            ++cur.Y;
            break;
        case VK_LEFT:
            if (rowSelect)
                --tl.X;
            else
                --cur.X;
            break;
        case VK_RIGHT:
            if (rowSelect)
                ++tl.X;
            else
                ++cur.X;
            break;
        case VK_NEXT:
            cur.Y += pageHeight;
            tl.Y += pageHeight;
            break;
        case VK_PRIOR:
            cur.Y -= pageHeight;
            tl.Y -= pageHeight;
            break;
        case VK_HOME:
            if (rowSelect)
                cur.Y = fixedRows_;
            else
                cur.X = fixedCols_;
            break;
        case VK_END:
            if (rowSelect)
                cur.Y = rowCount_ - 1;
            else
                cur.X = colCount_ - 1;
            break;
        // Tab walks right and wraps to the next row, or with Shift walks left and wraps up, also
        // wrapping between last and first row. E.g. scrolling columns 1 to 4, current (4,2): Tab
        // gives (1,3). The loop stops at a tab stop or back at the starting column, so a grid
        // without tab stops cannot loop forever. Tab always moves the anchor.
        case VK_TAB:
            if (!options_.Contains(goTabs) || Shift.Contains(ssAlt) || rowSelect ||
                colCount_ - fixedCols_ < 1)
                return;
            moveAnchor = true;
            do {
                if (Shift.Contains(ssShift)) {
                    if (--cur.X < fixedCols_) {
                        cur.X = colCount_ - 1;
                        if (--cur.Y < fixedRows_)
                            cur.Y = rowCount_ - 1;
                    }
                } else if (++cur.X >= colCount_) {
                    cur.X = fixedCols_;
                    if (++cur.Y >= rowCount_)
                        cur.Y = fixedRows_;
                }
            } while (!tabStops_[static_cast<std::size_t>(cur.X)] && cur.X != current_.X);
            break;
        case VK_F2:
            if (options_.Contains(goEditing))
                SetEditorMode(true);
            return;
        default:
            return;
        }
    }
    // Keyboard scrolling is kept within MaxLeftCol and MaxTopRow so no empty space shows past the
    // last line; the current cell is kept in the scrolling area.
    tl.X = std::clamp(tl.X, fixedCols_, MaxLeftCol());
    tl.Y = std::clamp(tl.Y, fixedRows_, MaxTopRow());
    if (tl.X != topLeft_.X || tl.Y != topLeft_.Y)
        MoveTopLeft(tl.X, tl.Y);
    cur.X = std::clamp(cur.X, fixedCols_, colCount_ - 1);
    cur.Y = std::clamp(cur.Y, fixedRows_, rowCount_ - 1);
    if (cur.X != current_.X || cur.Y != current_.Y)
        FocusCell(cur.X, cur.Y, moveAnchor);
}

// The grid takes focus first. If it is still not the active control, only the base handler runs.
// Single left clicks in the scrolling area pick a cell. With editing, a click on the current cell
// opens the editor, any other cell moves there, and Click fires at once. Without editing,
// selecting_ is set so Click fires on button release in WndProc. Shift-click with range selection
// keeps the anchor. Clicks on fixed cells and double clicks select nothing.
void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    selecting_ = false;
    if (CanFocus() && GetParentForm(this)) {
        if (!Focused() && !(editor_ && editor_->Focused()))
            SetFocus();
        if (!IsActiveControl()) {
            TCustomControl::MouseDown(Button, Shift, X, Y);
            return;
        }
    }
    if (Button == mbLeft && !Shift.Contains(ssDouble)) {
        const TGridCoord hit = MouseCoord(X, Y);
        if (hit.X >= fixedCols_ && hit.Y >= fixedRows_) {
            if (options_.Contains(goEditing)) {
                if (hit == current_)
                    ShowEditor();
                else {
                    MoveCurrent(hit.X, hit.Y, true, true);
                    UpdateEdit();
                }
                Click();
            } else {
                selecting_ = true;
                const bool extend = Shift.Contains(ssShift) && options_.Contains(goRangeSelect);
                if (extend) {
                    const TGridCoord keep = anchor_;
                    MoveCurrent(hit.X, hit.Y, false, true);
                    anchor_ = keep;
                    SelectionChanged();
                } else
                    MoveCurrent(hit.X, hit.Y, true, true);
            }
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

// A text character while editing is allowed and the editor is hidden opens the editor with that
// character, and the grid's own handler never sees it.
void TCustomGrid::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_CHAR: {
        const char ch = static_cast<char>(Message.WParam);
        if (options_.Contains(goEditing) && IsTextChar(ch) && !(editor_ && editor_->Visible())) {
            ShowEditorChar(ch);
            return;
        }
        break;
    }
    case WM_LBUTTONUP: {
        // The grid clicks when the current cell moves, not on every button release.
        MouseUp(mbLeft, KeysToShiftState(Message.WParam), LoWordSigned(Message.LParam),
                HiWordSigned(Message.LParam));
        if (selecting_) {
            selecting_ = false;
            UpdateEdit();
            Click();
        }
        return;
    }
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

// -- Painting --

void TCustomGrid::DrawCell(int, int, const TRect&, TGridDrawState) {}

// Each of these repaints the whole control, whatever line or cell is given.
void TCustomGrid::InvalidateCell(int, int) {
    Invalidate();
}

void TCustomGrid::InvalidateRow(int) {
    Invalidate();
}

void TCustomGrid::InvalidateCol(int) {
    Invalidate();
}

// Cells first, then lines, so grid lines lie over the cell edges.
void TCustomGrid::Paint() {
    TCanvas& canvas = *Canvas();
    DrawCells(canvas);
    DrawLines(canvas);
}

// Before each DrawCell the canvas font and brush are reset, so what one cell's drawing changed
// does not carry into the next. Fixed cells take fixedColor_. Other cells take the control colour,
// or highlight when selected, except for the focused cell unless goDrawFocusSelected or row select
// is on. The cell under a visible editor is skipped. Rows and columns after the fixed ones stop at
// the first that starts outside the client area.
void TCustomGrid::DrawCells(TCanvas& canvas) {
    const bool active = IsActiveControl();
    const TGridRect sel = Selection();
    const bool editorShows = editor_ && editor_->Visible();
    const int width = ClientWidth(), height = ClientHeight();
    auto paintCell = [&](int c, int r) {
        const TRect rect = CellRect(c, r);
        if (rect.IsEmpty())
            return;
        TGridDrawState state;
        canvas.Font()->Assign(Font());
        if (c < fixedCols_ || r < fixedRows_) {
            state.Include(gdFixed);
            canvas.Brush()->SetColor(fixedColor_);
        } else {
            if (active && c == current_.X && r == current_.Y)
                state.Include(gdFocused);
            if (sel.Contains(c, r))
                state.Include(gdSelected);
            if (state.Contains(gdFocused) && editorShows)
                return; // the editor covers it
            canvas.Brush()->SetColor(Color());
            if (state.Contains(gdSelected) &&
                (!state.Contains(gdFocused) || options_.Contains(goDrawFocusSelected) ||
                 options_.Contains(goRowSelect))) {
                canvas.Brush()->SetColor(clHighlight);
                canvas.Font()->SetColor(clHighlightText);
            }
        }
        DrawCell(c, r, rect, state);
        // The focus rectangle goes over DrawCell's output only with default drawing, outside row
        // select, and not when the editor is always shown.
        if (defaultDrawing_ && state.Contains(gdFocused) && !options_.Contains(goRowSelect) &&
            !(options_.Contains(goEditing) && options_.Contains(goAlwaysShowEditor)))
            canvas.FocusRect(rect);
    };
    auto rows = [&](auto visit) {
        for (int r = 0; r < fixedRows_; ++r)
            visit(r);
        for (int r = topLeft_.Y; r < rowCount_; ++r) {
            const int y = RowStart(r);
            if (y < 0 || y >= height)
                break;
            visit(r);
        }
    };
    rows([&](int r) {
        for (int c = 0; c < fixedCols_; ++c)
            paintCell(c, r);
        for (int c = topLeft_.X; c < colCount_; ++c) {
            const int x = ColStart(c);
            if (x < 0 || x >= width)
                break;
            paintCell(c, r);
        }
    });
}

// Each line is drawn at a cell's right or bottom edge and runs from 0 to the smaller of the client
// size and the grid's extent, so lines stop at the last column or row. Separate options turn lines
// of fixed and scrolling cells on and off.
void TCustomGrid::DrawLines(TCanvas& canvas) {
    if (gridLineWidth_ <= 0)
        return;
    canvas.Pen()->SetWidth(gridLineWidth_);
    const int width = std::min(ClientWidth(), GridWidth());
    const int height = std::min(ClientHeight(), GridHeight());
    auto vertical = [&](int c) {
        const int x = ColStart(c);
        if (x < 0)
            return;
        const bool fixed = c < fixedCols_;
        if (!options_.Contains(fixed ? goFixedVertLine : goVertLine))
            return;
        const int lineX = x + colWidths_[static_cast<std::size_t>(c)];
        canvas.Pen()->SetColor(fixed ? FixedLineColor : LineColor);
        canvas.MoveTo(lineX, 0);
        canvas.LineTo(lineX, height);
    };
    auto horizontal = [&](int r) {
        const int y = RowStart(r);
        if (y < 0)
            return;
        const bool fixed = r < fixedRows_;
        if (!options_.Contains(fixed ? goFixedHorzLine : goHorzLine))
            return;
        const int lineY = y + rowHeights_[static_cast<std::size_t>(r)];
        canvas.Pen()->SetColor(fixed ? FixedLineColor : LineColor);
        canvas.MoveTo(0, lineY);
        canvas.LineTo(width, lineY);
    };
    for (int c = 0; c < colCount_; ++c)
        vertical(c);
    for (int r = 0; r < rowCount_; ++r)
        horizontal(r);
}

// ---- TDrawGrid --------------------------------------------------------------------

TDrawGrid::TDrawGrid(TComponent* AOwner) : TCustomGrid(AOwner) {}

// OnSelectCell may clear canSelect to stop the move; without a handler the cell can be selected.
bool TDrawGrid::SelectCell(int ACol, int ARow) {
    bool canSelect = true;
    CallEvent(OnSelectCell, this, ACol, ARow, canSelect);
    return canSelect;
}

void TDrawGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    CallEvent(OnDrawCell, this, ACol, ARow, ARect, AState);
}

// Without a handler setting the value, the editor gets an empty string.
AnsiString TDrawGrid::GetEditText(int ACol, int ARow) {
    AnsiString value;
    CallEvent(OnGetEditText, this, ACol, ARow, value);
    return value;
}

void TDrawGrid::SetEditText(int ACol, int ARow, const AnsiString& Value) {
    CallEvent(OnSetEditText, this, ACol, ARow, Value);
}

void TDrawGrid::ColumnMoved(int FromIndex, int ToIndex) {
    CallEvent(OnColumnMoved, this, FromIndex, ToIndex);
}

void TDrawGrid::RowMoved(int FromIndex, int ToIndex) {
    CallEvent(OnRowMoved, this, FromIndex, ToIndex);
}

// ---- TStringGridStrings -----------------------------------------------------------

TStringGridStrings::TStringGridStrings(TStringGrid* Grid, int Index, bool IsColumn)
    : grid_(Grid), index_(Index), isColumn_(IsColumn) {}

// A view of one column, whose strings run down the rows, or of one row, whose strings run across
// the columns. The count always follows the grid's size.
int TStringGridStrings::GetCount() const {
    return isColumn_ ? grid_->RowCount() : grid_->ColCount();
}

// Indexes outside the line go to IndexError; reads then come from the grid's cells.
AnsiString TStringGridStrings::Get(int Index) const {
    if (Index < 0 || Index >= GetCount())
        IndexError(Index);
    return isColumn_ ? grid_->Cells(index_, Index) : grid_->Cells(Index, index_);
}

TObject* TStringGridStrings::GetObject(int Index) const {
    if (Index < 0 || Index >= GetCount())
        IndexError(Index);
    return isColumn_ ? grid_->Objects(index_, Index) : grid_->Objects(Index, index_);
}

void TStringGridStrings::Put(int Index, const AnsiString& S) {
    if (Index < 0 || Index >= GetCount())
        IndexError(Index);
    if (isColumn_)
        grid_->SetCells(index_, Index, S);
    else
        grid_->SetCells(Index, index_, S);
}

void TStringGridStrings::PutObject(int Index, TObject* AObject) {
    if (Index < 0 || Index >= GetCount())
        IndexError(Index);
    if (isColumn_)
        grid_->SetObjects(index_, Index, AObject);
    else
        grid_->SetObjects(Index, index_, AObject);
}

int TStringGridStrings::Add(const AnsiString& S) {
    return AddObject(S, nullptr);
}

// Fills the first empty cell of the line instead of appending, and returns -1 when no cell is
// empty. An empty S is stored as one space so the cell counts as filled later. E.g. cells "", "x",
// "": Add("y") gives 0, then Add("") stores " " at 2.
int TStringGridStrings::AddObject(const AnsiString& S, TObject* AObject) {
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i).empty()) {
            Put(i, S.empty() ? AnsiString(" ") : S);
            PutObject(i, AObject);
            return i;
        }
    return -1;
}

// The line's length is set by the grid's size, so inserting and deleting single strings throw.
void TStringGridStrings::Insert(int, const AnsiString&) {
    throw EInvalidGridOperation("Cannot insert or delete rows from grid");
}

void TStringGridStrings::Delete(int) {
    throw EInvalidGridOperation("Cannot insert or delete rows from grid");
}

// Empties text and objects; the count stays the grid's.
void TStringGridStrings::Clear() {
    for (int i = 0; i < GetCount(); ++i) {
        Put(i, {});
        PutObject(i, nullptr);
    }
}

// From another string list, copies as many strings and objects as both have and blanks the rest of
// the line; extra source strings are dropped. Other sources go to TStrings::Assign.
void TStringGridStrings::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TStrings*>(Source);
    if (!source) {
        TStrings::Assign(Source);
        return;
    }
    for (int i = 0; i < GetCount(); ++i) {
        const bool has = i < source->Count();
        Put(i, has ? source->Strings(i) : AnsiString());
        PutObject(i, has ? source->Objects(i) : nullptr);
    }
}

// ---- TStringGrid ------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {}

TStringGrid::~TStringGrid() = default;

// Cell storage is a jagged list of rows that grows only when written. A cell past what is stored
// gives nullptr, which readers show as empty text and a null object. Only negative indexes throw;
// the grid's counts are not checked.
const TStringGrid::TCell* TStringGrid::FindCell(int ACol, int ARow) const {
    if (ACol < 0 || ARow < 0)
        IndexOutOfRange();
    if (static_cast<std::size_t>(ARow) >= rows_.size())
        return nullptr;
    const auto& row = rows_[static_cast<std::size_t>(ARow)];
    return static_cast<std::size_t>(ACol) < row.size() ? &row[static_cast<std::size_t>(ACol)]
                                                       : nullptr;
}

// Grows the row list and the row so the cell exists, with new cells default-constructed, and
// returns it.
TStringGrid::TCell& TStringGrid::CellAt(int ACol, int ARow) {
    if (ACol < 0 || ARow < 0)
        IndexOutOfRange();
    if (static_cast<std::size_t>(ARow) >= rows_.size())
        rows_.resize(static_cast<std::size_t>(ARow) + 1);
    auto& row = rows_[static_cast<std::size_t>(ARow)];
    if (static_cast<std::size_t>(ACol) >= row.size())
        row.resize(static_cast<std::size_t>(ACol) + 1);
    return row[static_cast<std::size_t>(ACol)];
}

AnsiString TStringGrid::Cells(int ACol, int ARow) const {
    const TCell* cell = FindCell(ACol, ARow);
    return cell ? cell->Text : AnsiString();
}

// Equal text returns early, so no repaint or peer notice follows. Writing the current cell reloads
// the editor through InvalidateEditor.
void TStringGrid::SetCells(int ACol, int ARow, const AnsiString& Value) {
    TCell& cell = CellAt(ACol, ARow);
    if (cell.Text == Value)
        return;
    cell.Text = Value;
    if (ACol == Col() && ARow == Row())
        InvalidateEditor();
    if (auto* p = GridPeer())
        p->CellChanged(ACol, ARow);
    InvalidateCell(ACol, ARow);
}

TObject* TStringGrid::Objects(int ACol, int ARow) const {
    const TCell* cell = FindCell(ACol, ARow);
    return cell ? cell->Object : nullptr;
}

// Only stores the pointer; no repaint or peer notice follows.
void TStringGrid::SetObjects(int ACol, int ARow, TObject* Value) {
    CellAt(ACol, ARow).Object = Value;
}

// Creates the view for an index on first use and keeps it, so later calls return the same object;
// the grid owns it through the unique_ptr.
TStringGridStrings* TStringGrid::View(std::vector<std::unique_ptr<TStringGridStrings>>& views,
                                      int Index, bool IsColumn) {
    if (Index < 0)
        IndexOutOfRange();
    if (static_cast<std::size_t>(Index) >= views.size())
        views.resize(static_cast<std::size_t>(Index) + 1);
    auto& view = views[static_cast<std::size_t>(Index)];
    if (!view)
        view = std::make_unique<TStringGridStrings>(this, Index, IsColumn);
    return view.get();
}

TStrings* TStringGrid::Cols(int Index) {
    return View(colViews_, Index, true);
}

// Copies Value's strings and objects into the column; Value itself is not kept.
void TStringGrid::SetCols(int Index, TStrings* Value) {
    Cols(Index)->Assign(Value);
}

TStrings* TStringGrid::Rows(int Index) {
    return View(rowViews_, Index, false);
}

void TStringGrid::SetRows(int Index, TStrings* Value) {
    Rows(Index)->Assign(Value);
}

// With default drawing the cell text is drawn 2 pixels in from the top left, then the OnDrawCell
// handler draws over it.
void TStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    if (DefaultDrawing())
        Canvas()->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, Cells(ACol, ARow));
    TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}

// Starts from the stored text and lets OnGetEditText change what the editor shows.
AnsiString TStringGrid::GetEditText(int ACol, int ARow) {
    AnsiString value = Cells(ACol, ARow);
    CallEvent(OnGetEditText, this, ACol, ARow, value);
    return value;
}

// editUpdate_ is raised only while the cell is stored, so InvalidateEditor skips reloading the
// editor with its own text. OnSetEditText then gets the value.
void TStringGrid::SetEditText(int ACol, int ARow, const AnsiString& Value) {
    {
        const TScopedValue<int> storing(editUpdate_, editUpdate_ + 1);
        SetCells(ACol, ARow, Value);
    }
    TDrawGrid::SetEditText(ACol, ARow, Value);
}

// Rows are jagged, so each stored row is padded to cover both indexes before its cells move. The
// editor reloads because the text under the current cell may have changed.
void TStringGrid::ColumnMoved(int FromIndex, int ToIndex) {
    const std::size_t needed = static_cast<std::size_t>(std::max(FromIndex, ToIndex)) + 1;
    for (auto& row : rows_) {
        if (row.size() < needed)
            row.resize(needed);
        MoveItem(row, FromIndex, ToIndex);
    }
    InvalidateEditor();
    TDrawGrid::ColumnMoved(FromIndex, ToIndex);
}

// The row list is padded to cover both indexes before the move, then the editor reloads.
void TStringGrid::RowMoved(int FromIndex, int ToIndex) {
    const std::size_t needed = static_cast<std::size_t>(std::max(FromIndex, ToIndex)) + 1;
    if (rows_.size() < needed)
        rows_.resize(needed);
    MoveItem(rows_, FromIndex, ToIndex);
    InvalidateEditor();
    TDrawGrid::RowMoved(FromIndex, ToIndex);
}

// Only a shrinking count trims storage, dropping text and objects of lines past the new count,
// such as the line DeleteRow moved to the end. Growing leaves storage alone; cells are added when
// written.
void TStringGrid::SizeChanged(int OldColCount, int OldRowCount) {
    if (static_cast<int>(rows_.size()) > RowCount() && RowCount() < OldRowCount)
        rows_.resize(static_cast<std::size_t>(RowCount()));
    if (ColCount() < OldColCount)
        for (auto& row : rows_)
            if (static_cast<int>(row.size()) > ColCount())
                row.resize(static_cast<std::size_t>(ColCount()));
    TDrawGrid::SizeChanged(OldColCount, OldRowCount);
}

// ---- Peer ---------------------------------------------------------------------------

void TCustomGridPeer::Replay() {
    TWinControlPeer::Replay();
    LayoutChanged();
    CellChanged(-1, -1);
    SelectionChanged();
    TopLeftChanged();
    EditorChanged();
}

} // namespace kv

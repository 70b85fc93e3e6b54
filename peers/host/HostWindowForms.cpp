/*
 * Builds and shows the modal windows that answer the host's window requests: a pick window with a
 * filterable grid and optional multiple marking, a month calendar for a date, and a one-line text
 * window for phrases and characteristic values. Each form places its controls in its constructor,
 * and its Offer then sets the captions in the user-interface language, loads the request's data
 * and resets its state before ShowModal. ShowHostWindow picks the form by window kind and turns
 * the modal result into a WindowAnswer of row indexes, a text value or Cancel. Every window text
 * is converted into code page 936.
 */
#include "peers/host/HostWindowForms.h"

#include "peers/host/HostSql.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/ModalDriver.h"

#include <algorithm>
#include <cctype>

namespace kvpeer {

using namespace kv;

KV_IMPLEMENT_CLASS(THostPickForm);
KV_IMPLEMENT_CLASS(THostDateForm);
KV_IMPLEMENT_CLASS(THostTextForm);

namespace {

// The windows' texts and the rows are GB, the database's code page.
constexpr int FormCodePage = 936;

// A text of the windows in the three languages (UTF-8).
struct Words {
    const char* simplified;
    const char* traditional;
    const char* english;
};

// Any code page other than 950 or 437 gets the simplified texts. The chosen text is always
// converted to 936, not to uiCodePage, because the window font uses the GB2312 character set.
AnsiString Say(const Words& words, int uiCodePage) {
    const char* text = uiCodePage == 950   ? words.traditional
                       : uiCodePage == 437 ? words.english
                                           : words.simplified;
    return Utf8ToAnsi(text, FormCodePage);
}

constexpr Words OkWords{"确定", "確定", "OK"};
constexpr Words CancelWords{"取消", "取消", "Cancel"};
constexpr Words PickWords{"选择", "選擇", "Pick"};
constexpr Words FilterWords{"查找(&F):", "查找(&F):", "&Find:"};
constexpr Words DateWords{"选择日期", "選擇日期", "Pick a date"};
constexpr Words PhraseWords{"常用短语", "常用片語", "Phrase"};
constexpr Words PhrasePrompt{"短语(&P):", "片語(&P):", "&Phrase:"};
constexpr Words CharacterWords{"特征值", "特徵值", "Characteristic"};
constexpr Words CharacterPrompt{"值(&V):", "值(&V):", "&Value:"};
constexpr Words WeekdayWords[7] = {{"日", "日", "Su"}, {"一", "一", "Mo"}, {"二", "二", "Tu"},
                                   {"三", "三", "We"}, {"四", "四", "Th"}, {"五", "五", "Fr"},
                                   {"六", "六", "Sa"}};

// Every window: a dialog in the middle of the screen, in a font that shows GB.
void DressWindow(TForm& form, const AnsiString& caption) {
    // KeyPreview lets the form's OnKeyDown see keys before the focused control, and the pick and
    // date forms use this for Enter, Escape, arrow and page keys.
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poScreenCenter);
    form.SetKeyPreview(true);
    form.SetCaption(caption);
    form.Font()->SetName("SimSun");
    form.Font()->SetCharset(GB2312_CHARSET);
    form.Font()->SetSize(9);
}

template <class C>
C* Place(TForm& form, const char* name, int left, int top, int width, int height) {
    // Creates a control on the form, names it, shows it on the form and gives it a position and
    // size in client pixels.
    C* c = NewComponent<C>(form);
    c->SetName(name);
    c->SetParent(&form);
    c->SetBounds(left, top, width, height);
    return c;
}

// OK (Default) and Cancel (Cancel, mrCancel) at the bottom right.
void PlaceButtons(TForm& form, TButton*& ok, TButton*& cancel, int uiCodePage) {
    // Both buttons start at 0,0 and are moved by ButtonsAtBottom once the client size is known.
    // Cancel closes with mrCancel by itself, but OK has no modal result here, so each form decides
    // how OK closes.
    ok = Place<TButton>(form, "btnOK", 0, 0, 75, 25);
    ok->SetCaption(Say(OkWords, uiCodePage));
    ok->SetDefault(true);
    cancel = Place<TButton>(form, "btnCancel", 0, 0, 75, 25);
    cancel->SetCaption(Say(CancelWords, uiCodePage));
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
}

void ButtonsAtBottom(TForm& form, TButton& ok, TButton& cancel) {
    // The buttons sit 33 pixels above the bottom edge with an 8-pixel right margin. For example, a
    // client 436 wide puts Cancel at 353 and OK at 270.
    const int top = form.ClientHeight() - 33;
    cancel.SetBounds(form.ClientWidth() - 83, top, 75, 25);
    ok.SetBounds(form.ClientWidth() - 166, top, 75, 25);
}

// A cell's text for the filter: UTF-8 (no byte of a double-byte character is
// taken for a letter), ASCII letters in upper case.
std::string SearchText(const AnsiString& text) {
    std::string utf8 = AnsiToUtf8(text, FormCodePage);
    std::transform(utf8.begin(), utf8.end(), utf8.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return utf8;
}

AnsiString CellText(const Variant& value) {
    // A value whose text conversion throws shows as an empty cell instead of aborting the window.
    try {
        return VarIsEmptyOrNull(value) ? AnsiString() : VarToStr(value);
    } catch (const Exception&) {
        return AnsiString();
    }
}

// Width of a column for its texts: about 7 pixels a byte, within reason.
int ColumnWidth(std::size_t bytes) {
    // For example, 4 bytes give 38, which is raised to 40; 10 bytes give 80; and 40 bytes give
    // 290, which is cut to 260.
    return std::clamp(static_cast<int>(bytes) * 7 + 10, 40, 260);
}

const Variant& ArgAt(const std::vector<Variant>& args, std::size_t index) {
    static const Variant empty;
    return index < args.size() ? args[index] : empty;
}

// An Empty, Null or unconvertible flag counts as false, so the pick window allows only one choice
// unless the caller passes a true flag.
bool AsBool(const Variant& value) {
    try {
        return !VarIsEmptyOrNull(value) && VarToBool(value);
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

// ---- THostPickForm --------------------------------------------------------------

THostPickForm::THostPickForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("frmHostPick");
    lblFilter = Place<TLabel>(*this, "lblFilter", 8, 12, 70, 14);
    edFilter = Place<TEdit>(*this, "edFilter", 80, 8, 200, 21);
    lblFilter->SetFocusControl(edFilter);
    grdRows = Place<TStringGrid>(*this, "grdRows", 8, 36, 400, 300);
    grdRows->SetFixedCols(0);
    // With row selection the whole row is highlighted, and with column sizing the user can widen a
    // column.
    grdRows->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine,
                                     goRowSelect, goColSizing});
    grdRows->SetDefaultRowHeight(20);
    // These captions are replaced by Offer in the requested language.
    PlaceButtons(*this, btnOK, btnCancel, 936);
    // The edit, the grid, OK and the form's keys all lead to the same ApplyFilter, MoveRow,
    // ToggleMark and Pick steps.
    edFilter->OnChange = {this, &THostPickForm::FilterChange};
    grdRows->OnKeyPress = {this, &THostPickForm::GridKeyPress};
    grdRows->OnDblClick = {this, &THostPickForm::GridDblClick};
    btnOK->OnClick = {this, &THostPickForm::OkClick};
    OnKeyDown = {this, &THostPickForm::FormKeyDown};
    SetActiveControl(edFilter);
}

void THostPickForm::Offer(const Variant& Rows, const std::vector<AnsiString>& Titles,
                          const AnsiString& Text, bool Several, int UiCodePage) {
    DressWindow(*this, Say(PickWords, UiCodePage));
    lblFilter->SetCaption(Say(FilterWords, UiCodePage));
    btnOK->SetCaption(Say(OkWords, UiCodePage));
    btnCancel->SetCaption(Say(CancelWords, UiCodePage));
    // A non-array Rows becomes an empty 0..-1 array, so the loops below and CurrentRow find no
    // rows.
    rows_ = VarIsArray(Rows) ? Rows : VarArrayCreate({0, -1});
    titles_ = Titles;
    several_ = Several;
    marked_.clear();
    search_.clear();
    // The column count is the largest of the title count, the widest row and 1, and a row that is
    // a single value counts as one column.
    columns_ = static_cast<int>(titles_.size());
    const int last = VarArrayHighBound(rows_, 1);
    for (int r = VarArrayLowBound(rows_, 1); r <= last; ++r) {
        const Variant& row = rows_.Get(r);
        std::string search;
        if (VarIsArray(row)) {
            const int cells = VarArrayHighBound(row, 1) - VarArrayLowBound(row, 1) + 1;
            columns_ = std::max(columns_, cells);
            for (int c = VarArrayLowBound(row, 1); c <= VarArrayHighBound(row, 1); ++c)
                search += SearchText(CellText(row.Get(c))) + '\t';
        } else {
            columns_ = std::max(columns_, 1);
            search = SearchText(CellText(row));
        }
        search_.push_back(std::move(search));
    }
    columns_ = std::max(columns_, 1);
    // Layout needs columns_ and rows_, and ApplyFilter needs search_, so both run only after the
    // loop above.
    Layout();
    edFilter->SetText(Text);
    ApplyFilter();
    // The seeded filter text is selected, so the first key typed replaces it.
    edFilter->SelectAll();
}

void THostPickForm::Layout() {
    grdRows->SetColCount(DataCol() + columns_);
    // Widths are measured in bytes, both of the titles and of each cell's text.
    std::vector<std::size_t> widest(static_cast<std::size_t>(columns_), 0);
    for (int c = 0; c < columns_; ++c)
        if (static_cast<std::size_t>(c) < titles_.size())
            widest[static_cast<std::size_t>(c)] = titles_[static_cast<std::size_t>(c)].size();
    const int low = VarArrayLowBound(rows_, 1);
    for (int r = low; r <= VarArrayHighBound(rows_, 1); ++r) {
        const Variant& row = rows_.Get(r);
        for (int c = 0; c < columns_; ++c) {
            const AnsiString text = VarIsArray(row)
                                        ? (c + VarArrayLowBound(row, 1) <= VarArrayHighBound(row, 1)
                                               ? CellText(row.Get(c + VarArrayLowBound(row, 1)))
                                               : AnsiString())
                                        : (c == 0 ? CellText(row) : AnsiString());
            auto& w = widest[static_cast<std::size_t>(c)];
            w = std::max(w, text.size());
        }
    }
    int total = 0;
    // With multiple choice, grid column 0 holds the check marks and is 24 pixels wide. Every
    // column adds one pixel for its grid line.
    if (several_) {
        grdRows->SetColWidths(0, 24);
        total += 25;
    }
    for (int c = 0; c < columns_; ++c) {
        const int width = ColumnWidth(widest[static_cast<std::size_t>(c)]);
        grdRows->SetColWidths(DataCol() + c, width);
        total += width + 1;
        grdRows->SetCells(DataCol() + c, 0,
                          static_cast<std::size_t>(c) < titles_.size()
                              ? titles_[static_cast<std::size_t>(c)]
                              : AnsiString());
    }
    // Wide enough for the columns (with a vertical scroll bar), within the screen.
    const int gridWidth = std::clamp(total + 24, 420, 900);
    // For example, three columns of 100 pixels give a total of 303, which is clamped to 420, so
    // the client is 436 wide. The grid gets the height between the filter row and the buttons: 420
    // - 36 - 41 = 343.
    SetClientWidth(gridWidth + 16);
    SetClientHeight(420);
    // The filter edit is never wider than 260 and leaves 72 pixels of the grid width for its
    // label.
    edFilter->SetWidth(std::min(260, gridWidth - 72));
    grdRows->SetBounds(8, 36, gridWidth, ClientHeight() - 36 - 41);
    ButtonsAtBottom(*this, *btnOK, *btnCancel);
}

void THostPickForm::ApplyFilter() {
    // The test is a substring match on the upper-cased UTF-8 search texts, and an empty filter
    // shows every row. shown_ holds row offsets counted from the low bound of rows_.
    const std::string needle = SearchText(edFilter->Text());
    shown_.clear();
    for (std::size_t i = 0; i < search_.size(); ++i)
        if (needle.empty() || search_[i].find(needle) != std::string::npos)
            shown_.push_back(static_cast<int>(i));
    ShowRows();
}

void THostPickForm::ShowRows() {
    const int low = VarArrayLowBound(rows_, 1);
    // At least one data row stays below the title row, so when nothing matches, row 1 is blanked
    // instead of removed.
    grdRows->SetRowCount(std::max<int>(2, static_cast<int>(shown_.size()) + 1));
    for (int c = 0; c < grdRows->ColCount(); ++c)
        grdRows->SetCells(c, 1, AnsiString());
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const int gridRow = static_cast<int>(i) + 1;
        // shown_ holds offsets, which are turned back into array indexes by adding the low bound.
        const Variant& row = rows_.Get(low + shown_[i]);
        if (several_)
            grdRows->SetCells(0, gridRow,
                              marked_.count(shown_[i]) ? Utf8ToAnsi("√", FormCodePage)
                                                       : AnsiString());
        for (int c = 0; c < columns_; ++c) {
            AnsiString text;
            if (VarIsArray(row)) {
                const int at = VarArrayLowBound(row, 1) + c;
                if (at <= VarArrayHighBound(row, 1))
                    text = CellText(row.Get(at));
            } else if (c == 0) {
                text = CellText(row);
            }
            grdRows->SetCells(DataCol() + c, gridRow, text);
        }
    }
    // The selection goes back to the first data row after every refill.
    grdRows->SetRow(1);
}

int THostPickForm::CurrentRow() const {
    // Grid row 1 is the first shown row. The title row, or the blank row 1 when nothing matches,
    // gives -1.
    const int index = grdRows->Row() - 1;
    return index >= 0 && index < static_cast<int>(shown_.size())
               ? shown_[static_cast<std::size_t>(index)]
               : -1;
}

void THostPickForm::MoveRow(int By) {
    if (shown_.empty())
        return;
    // The selection stays within rows 1 to the number shown. For example, a page of 10 from row 5
    // with 8 rows shown stops at 8.
    const int row = std::clamp(grdRows->Row() + By, 1, static_cast<int>(shown_.size()));
    grdRows->SetRow(row);
}

void THostPickForm::ToggleMark() {
    const int current = CurrentRow();
    if (!several_ || current < 0)
        return;
    // erase returns 0 when the row was not marked, and in that case the row is marked instead.
    if (!marked_.erase(current))
        marked_.insert(current);
    grdRows->SetCells(0, grdRows->Row(),
                      marked_.count(current) ? Utf8ToAnsi("√", FormCodePage) : AnsiString());
}

void THostPickForm::Pick() {
    picked_.clear();
    // When rows are marked, all of them are returned, even ones the filter now hides; otherwise
    // the current row is returned. With no current row the window stays open.
    if (several_ && !marked_.empty()) {
        picked_.assign(marked_.begin(), marked_.end());
    } else {
        const int current = CurrentRow();
        if (current < 0)
            return;
        picked_.push_back(current);
    }
    SetModalResult(mrOk);
}

void THostPickForm::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
    const bool inFilter = ActiveControl() == edFilter;
    switch (Key) {
    case VK_RETURN:
        // Enter picks unless Cancel has the focus, in which case Key is left alone and Cancel acts
        // on it.
        if (ActiveControl() != btnCancel) {
            Pick();
            Key = 0;
        }
        break;
    case VK_ESCAPE:
        SetModalResult(mrCancel);
        Key = 0;
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // Arrow and page keys in the filter edit move the grid selection instead of the caret, so
        // the user can filter and choose without leaving the edit. The page size is the number of
        // visible rows, at least 1.
        if (inFilter) {
            const int page = std::max(1, grdRows->VisibleRowCount());
            MoveRow(Key == VK_UP ? -1 : Key == VK_DOWN ? 1 : Key == VK_PRIOR ? -page : page);
            Key = 0;
        }
        break;
    case VK_SPACE:
        // Space toggles a mark on the grid, or with Ctrl in the filter, so a plain space can still
        // be typed into the filter.
        if (several_ && (ActiveControl() == grdRows || (inFilter && Shift.Contains(ssCtrl)))) {
            ToggleMark();
            Key = 0;
        }
        break;
    default:
        break;
    }
}

void THostPickForm::FilterChange(TObject*) {
    ApplyFilter();
}

// A character typed on the grid goes on the filter's text.
void THostPickForm::GridKeyPress(TObject*, char& Key) {
    // Control characters are left to the grid, and so is a space in multiple-choice mode, where
    // FormKeyDown uses it to toggle the mark.
    if (static_cast<unsigned char>(Key) < 0x20 || (several_ && Key == ' '))
        return;
    const char typed = Key;
    Key = 0;
    edFilter->SetFocus();
    edFilter->SetText(edFilter->Text() + typed);
    // The caret goes to the end so that further typing continues the text.
    edFilter->SetSelStart(static_cast<int>(edFilter->Text().size()));
}

void THostPickForm::GridDblClick(TObject*) {
    Pick();
}

void THostPickForm::OkClick(TObject*) {
    Pick();
}

// ---- THostDateForm --------------------------------------------------------------

THostDateForm::THostDateForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("frmHostDate");
    // There are seven day columns of 33 pixels plus margins. The height fits seven grid rows of 23
    // pixels plus the month row and the button row.
    SetClientWidth(7 * 33 + 19);
    SetClientHeight(7 * 23 + 90);
    btnPrior = Place<TButton>(*this, "btnPrior", 8, 8, 28, 23);
    btnPrior->SetCaption("<");
    lblMonth = Place<TLabel>(*this, "lblMonth", 40, 12, ClientWidth() - 80, 14);
    lblMonth->SetAlignment(taCenter);
    btnNext = Place<TButton>(*this, "btnNext", ClientWidth() - 36, 8, 28, 23);
    btnNext->SetCaption(">");
    // Row 0 holds the weekday titles, and rows 1 to 6 hold up to 42 day cells.
    grdDays = Place<TStringGrid>(*this, "grdDays", 8, 38, 7 * 33 + 3, 7 * 23 + 3);
    grdDays->SetColCount(7);
    grdDays->SetRowCount(7);
    grdDays->SetFixedCols(0);
    grdDays->SetFixedRows(1);
    grdDays->SetDefaultColWidth(32);
    grdDays->SetDefaultRowHeight(22);
    grdDays->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine});
    PlaceButtons(*this, btnOK, btnCancel, 936);
    ButtonsAtBottom(*this, *btnOK, *btnCancel);
    grdDays->OnClick = {this, &THostDateForm::GridClick};
    grdDays->OnDblClick = {this, &THostDateForm::GridDblClick};
    grdDays->OnSelectCell = {this, &THostDateForm::GridSelectCell};
    btnPrior->OnClick = {this, &THostDateForm::PriorClick};
    btnNext->OnClick = {this, &THostDateForm::NextClick};
    // OK closes with mrOk, and the answer is whatever day_ holds at that moment.
    btnOK->SetModalResult(mrOk);
    OnKeyDown = {this, &THostDateForm::FormKeyDown};
    SetActiveControl(grdDays);
}

void THostDateForm::Offer(const AnsiString& Seed, int UiCodePage) {
    DressWindow(*this, Say(DateWords, UiCodePage));
    btnOK->SetCaption(Say(OkWords, UiCodePage));
    btnCancel->SetCaption(Say(CancelWords, UiCodePage));
    for (int d = 0; d < 7; ++d)
        grdDays->SetCells(d, 0, Say(WeekdayWords[d], UiCodePage));
    TDateTime day = 0;
    const AnsiString seed = Trim(Seed);
    // After trimming, the seed must be exactly eight yyyymmdd digits. Any other length, a month of
    // 13 or a day the month lacks falls back to the current date.
    if (seed.size() != 8 ||
        !TryEncodeDate(StrToIntDef(seed.substr(0, 4), 0), StrToIntDef(seed.substr(4, 2), 0),
                       StrToIntDef(seed.substr(6, 2), 0), day))
        day = Date();
    GoTo(day);
}

AnsiString THostDateForm::DayText() const {
    return FormatDateTime("yyyymmdd", day_);
}

void THostDateForm::GoTo(TDateTime Day) {
    // DateOf drops the time of day, so day_ holds a date only.
    day_ = DateOf(Day);
    ShowMonth();
}

void THostDateForm::ShowMonth() {
    int year = 0, month = 0, day = 0;
    DecodeDate(day_, year, month, day);
    lblMonth->SetCaption(FormatDateTime("yyyy-mm", day_));
    // firstCell_ is the column of day 1 counted from the first weekday title, and it is used both
    // for filling the cells and for DayAt.
    firstCell_ = DayOfWeek(EncodeDate(year, month, 1)) - 1;
    const int days = DaysInAMonth(year, month);
    // filling_ stops GridSelectCell and GridClick from treating the cell moves below as the user's
    // choice.
    filling_ = true;
    for (int cell = 0; cell < 42; ++cell) {
        // Cells before day 1 and after the last day of the month are blanked. For example, with
        // firstCell_ 3 and 30 days, cells 3 to 32 hold days 1 to 30.
        const int d = cell - firstCell_ + 1;
        grdDays->SetCells(cell % 7, 1 + cell / 7, d >= 1 && d <= days ? IntToStr(d) : AnsiString());
    }
    const int cell = firstCell_ + day - 1;
    // Rows are cut to the weeks in use. For example, firstCell_ 3 and 30 days give (3 + 30 + 6) /
    // 7 = 5 week rows below the title row.
    grdDays->SetRowCount(1 + (firstCell_ + days + 6) / 7);
    grdDays->SetCol(cell % 7);
    grdDays->SetRow(1 + cell / 7);
    filling_ = false;
}

int THostDateForm::DayAt(int ACol, int ARow) const {
    if (ARow < 1)
        return 0;
    int year = 0, month = 0, day = 0;
    DecodeDate(day_, year, month, day);
    // This reverses the cell layout. For example, row 2, column 0 with firstCell_ 3 gives (1 * 7)
    // + 0 - 3 + 1 = day 5.
    const int d = (ARow - 1) * 7 + ACol - firstCell_ + 1;
    return d >= 1 && d <= DaysInAMonth(year, month) ? d : 0;
}

void THostDateForm::GridSelectCell(TObject*, int ACol, int ARow, bool& CanSelect) {
    // Once filling is over, blank cells cannot be selected.
    if (!filling_)
        CanSelect = DayAt(ACol, ARow) != 0;
}

void THostDateForm::GridClick(TObject*) {
    if (filling_)
        return;
    const int d = DayAt(grdDays->Col(), grdDays->Row());
    if (d == 0)
        return;
    int year = 0, month = 0, day = 0;
    DecodeDate(day_, year, month, day);
    // Only the day changes; the shown year and month stay as they are.
    day_ = EncodeDate(year, month, d);
}

void THostDateForm::GridDblClick(TObject*) {
    // A double-click takes the clicked day and closes with mrOk.
    GridClick(grdDays);
    SetModalResult(mrOk);
}

void THostDateForm::PriorClick(TObject*) {
    GoTo(IncMonth(day_, -1));
}

void THostDateForm::NextClick(TObject*) {
    GoTo(IncMonth(day_, 1));
}

void THostDateForm::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
    // The page keys move one month, or 12 months with Ctrl. Left and right move a day and up and
    // down a week, and GoTo redraws when that crosses into another month.
    const int years = Shift.Contains(ssCtrl) ? 12 : 1;
    switch (Key) {
    case VK_LEFT:
        GoTo(day_ - 1);
        break;
    case VK_RIGHT:
        GoTo(day_ + 1);
        break;
    case VK_UP:
        GoTo(day_ - 7);
        break;
    case VK_DOWN:
        GoTo(day_ + 7);
        break;
    case VK_PRIOR:
        GoTo(IncMonth(day_, -years));
        break;
    case VK_NEXT:
        GoTo(IncMonth(day_, years));
        break;
    case VK_RETURN:
        // Enter on Cancel returns without clearing Key, so the button still receives it.
        if (ActiveControl() == btnCancel)
            return;
        SetModalResult(mrOk);
        break;
    case VK_ESCAPE:
        SetModalResult(mrCancel);
        break;
    default:
        // Keys that are not handled keep their code for the focused control; handled keys are
        // cleared below.
        return;
    }
    Key = 0;
}

// ---- THostTextForm --------------------------------------------------------------

THostTextForm::THostTextForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("frmHostText");
    SetClientWidth(380);
    SetClientHeight(84);
    lblPrompt = Place<TLabel>(*this, "lblPrompt", 8, 14, 70, 14);
    edText = Place<TEdit>(*this, "edText", 80, 10, 292, 21);
    lblPrompt->SetFocusControl(edText);
    PlaceButtons(*this, btnOK, btnCancel, 936);
    // Both buttons close the window by modal result, and the text is read from edText after
    // ShowModal.
    btnOK->SetModalResult(mrOk);
    ButtonsAtBottom(*this, *btnOK, *btnCancel);
    SetActiveControl(edText);
}

void THostTextForm::Offer(const AnsiString& Caption, const AnsiString& Prompt,
                          const AnsiString& Text, int UiCodePage) {
    DressWindow(*this, Caption);
    lblPrompt->SetCaption(Prompt);
    btnOK->SetCaption(Say(OkWords, UiCodePage));
    btnCancel->SetCaption(Say(CancelWords, UiCodePage));
    edText->SetText(Text);
    // The seeded text is selected, so typing replaces it.
    edText->SelectAll();
}

// ---- Showing them ---------------------------------------------------------------

namespace {

WindowAnswer ShowPick(const WindowRequest& request, int uiCodePage) {
    // The first argument is the same array F2GetData read, and element 3 is the multiple-choice
    // flag.
    const std::vector<Variant> pick = ParameterValues(ArgAt(request.args, 0));
    auto form = New<THostPickForm>(nullptr);
    form->Offer(request.candidates, request.titles, request.text, AsBool(ArgAt(pick, 3)),
                uiCodePage);
    // Closing with no picked rows also counts as Cancel.
    if (form->ShowModal() != mrOk || form->Picked().empty())
        return WindowAnswer::Cancel();
    return WindowAnswer::Rows(form->Picked());
}

WindowAnswer ShowDate(const WindowRequest& request, int uiCodePage) {
    const std::vector<Variant> day = ParameterValues(ArgAt(request.args, 0));
    auto form = New<THostDateForm>(nullptr);
    // Element 1 of the first argument is the seed text of the date.
    form->Offer(CellText(ArgAt(day, 1)), uiCodePage);
    if (form->ShowModal() != mrOk)
        return WindowAnswer::Cancel();
    return WindowAnswer::Value(Variant(form->DayText()));
}

WindowAnswer ShowText(const Words& caption, const Words& prompt, const AnsiString& text,
                      int uiCodePage) {
    auto form = New<THostTextForm>(nullptr);
    form->Offer(Say(caption, uiCodePage), Say(prompt, uiCodePage), text, uiCodePage);
    if (form->ShowModal() != mrOk)
        return WindowAnswer::Cancel();
    // The edit's text is returned as it stands, so pressing OK at once gives back the seeded text.
    return WindowAnswer::Value(Variant(form->edText->Text()));
}

} // namespace

WindowAnswer ShowHostWindow(const WindowRequest& Request, int UiCodePage) {
    switch (Request.window) {
    case HostWindow::Pick:
        return ShowPick(Request, UiCodePage);
    case HostWindow::InputDay:
        return ShowDate(Request, UiCodePage);
    case HostWindow::Phrase:
        // The phrase window starts from argument 3, the caller's in/out text, while the characters
        // window starts empty.
        return ShowText(PhraseWords, PhrasePrompt, CellText(ArgAt(Request.args, 3)), UiCodePage);
    case HostWindow::Characters:
        return ShowText(CharacterWords, CharacterPrompt, AnsiString(), UiCodePage);
    case HostWindow::Calculator:
        // Calculator has no form here and falls through to the Cancel answer below.
        break;
    }
    return WindowAnswer::Cancel();
}

} // namespace kvpeer

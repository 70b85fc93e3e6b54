#pragma once
// The host's windows on a screen: forms of the platform, which the widgetset in
// use shows (the Qt widgetset as real windows; headless they run through the
// modal driver like any modal form).
//
// - THostPickForm: the pick window. A grid of the candidate rows under the
//   titles of their columns; typing filters the rows (a row stays when one of its
//   cells holds the typed text, without regard to case); Enter or a double click
//   picks the current row, Esc cancels. Asked for several rows, a mark column
//   comes first: Space marks or unmarks the current row and Enter picks the
//   marked rows (the current one when none is marked).
// - THostDateForm: the date window, a month's calendar. The arrows move a day or
//   a week, Page Up and Page Down a month (with Ctrl a year), Enter or a double
//   click picks the day, Esc cancels.
// - THostTextForm: the phrase window and the character window: a line of text
//   seeded with the caller's, Enter takes it, Esc cancels.
//
// Their texts are GB (code page 936, the database's, so that the rows show as
// they are stored) in the language of the host's interface code page.
#include "peers/host/WindowScript.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

#include <set>
#include <vector>

namespace kvpeer {

class THostPickForm : public kv::TForm {
    KV_CLASS(THostPickForm, kv::TForm)
public:
    explicit THostPickForm(kv::TComponent* AOwner);

    // The rows offered (a 0-based array of 0-based rows; anything else offers
    // none), the titles of their columns, the text the filter starts with and
    // whether several rows may be picked. UiCodePage chooses the language.
    void Offer(const kv::Variant& Rows, const std::vector<kv::AnsiString>& Titles,
               const kv::AnsiString& Text, bool Several, int UiCodePage);
    // The picked rows (indexes into the rows offered), once the form closed with mrOk.
    const std::vector<int>& Picked() const { return picked_; }
    // The indexes of the rows the filter lets through, in order.
    const std::vector<int>& Shown() const { return shown_; }

    kv::TLabel* lblFilter = nullptr;
    kv::TEdit* edFilter = nullptr;
    kv::TStringGrid* grdRows = nullptr;
    kv::TButton* btnOK = nullptr;
    kv::TButton* btnCancel = nullptr;

private:
    void FormKeyDown(kv::TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void FilterChange(kv::TObject* Sender);
    void GridKeyPress(kv::TObject* Sender, char& Key);
    void GridDblClick(kv::TObject* Sender);
    void OkClick(kv::TObject* Sender);
    void Layout();
    void ApplyFilter();
    void ShowRows();
    void ToggleMark();
    void MoveRow(int By);
    void Pick();
    // The candidate row under the grid's current row; -1 when none is shown.
    int CurrentRow() const;
    int DataCol() const { return several_ ? 1 : 0; }

    kv::Variant rows_;
    std::vector<kv::AnsiString> titles_;
    // Each candidate's cells in UTF-8 and upper case, for the filter.
    std::vector<std::string> search_;
    std::vector<int> shown_;
    std::set<int> marked_;
    std::vector<int> picked_;
    int columns_ = 0;
    bool several_ = false;
};

class THostDateForm : public kv::TForm {
    KV_CLASS(THostDateForm, kv::TForm)
public:
    explicit THostDateForm(kv::TComponent* AOwner);

    // Starts on the day of Seed ("yyyymmdd"; today when it is no date).
    void Offer(const kv::AnsiString& Seed, int UiCodePage);
    // The day shown as chosen, "yyyymmdd".
    kv::AnsiString DayText() const;

    kv::TButton* btnPrior = nullptr;
    kv::TLabel* lblMonth = nullptr;
    kv::TButton* btnNext = nullptr;
    kv::TStringGrid* grdDays = nullptr;
    kv::TButton* btnOK = nullptr;
    kv::TButton* btnCancel = nullptr;

private:
    void FormKeyDown(kv::TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void GridClick(kv::TObject* Sender);
    void GridDblClick(kv::TObject* Sender);
    void GridSelectCell(kv::TObject* Sender, int ACol, int ARow, bool& CanSelect);
    void PriorClick(kv::TObject* Sender);
    void NextClick(kv::TObject* Sender);
    void GoTo(kv::TDateTime Day);
    void ShowMonth();
    // The day of a cell of the shown month; 0 for a cell outside it.
    int DayAt(int ACol, int ARow) const;

    kv::TDateTime day_ = 0;
    int firstCell_ = 0; // the cell (row-major from the first day row) of day 1
    bool filling_ = false;
};

class THostTextForm : public kv::TForm {
    KV_CLASS(THostTextForm, kv::TForm)
public:
    explicit THostTextForm(kv::TComponent* AOwner);

    void Offer(const kv::AnsiString& Caption, const kv::AnsiString& Prompt,
               const kv::AnsiString& Text, int UiCodePage);

    kv::TLabel* lblPrompt = nullptr;
    kv::TEdit* edText = nullptr;
    kv::TButton* btnOK = nullptr;
    kv::TButton* btnCancel = nullptr;
};

// Shows the window the request asks for and gives the user's answer (the
// calculator is not shown and is cancelled). UiCodePage chooses the language.
WindowAnswer ShowHostWindow(const WindowRequest& Request, int UiCodePage);

} // namespace kvpeer

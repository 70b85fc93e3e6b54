#pragma once
// The confirm-date dialog: asks for the date a document is confirmed or unconfirmed
// on. One date edit typed digit by digit over a blank date template (the separators
// are skipped, "$" gives today), a lookup button opening the host's date picker, and
// OK / Cancel. The document form prepares it with InitDate, shows it modally and,
// after OK, reads ConfirmDate.
#include "controls/KVDialogCF.h"

namespace kv {
class TPanel;
class TLabel;
class TEdit;
class TButton;
} // namespace kv

namespace vorx {

class TF2Button;

class TKVConfirmDateForm : public TfrmKVDialog {
    KV_CLASS(TKVConfirmDateForm, TfrmKVDialog)
public:
    explicit TKVConfirmDateForm(TComponent* AOwner);

    // ---- Components ----
    kv::TPanel* Panel1 = nullptr;
    kv::TLabel* lbl01 = nullptr;
    kv::TEdit* edDate01 = nullptr;
    TF2Button* btn01 = nullptr;
    kv::TPanel* Panel2 = nullptr;
    kv::TButton* btnOK = nullptr;
    kv::TButton* btnCancel = nullptr;

    // The date entered as "yyyymmdd"; "0" when the edit holds no valid date.
    kv::AnsiString ConfirmDate;

    // Mode "1" proposes today, any other Mode the "yyyymmdd" DateText (nothing when it
    // names no date). The label reads the confirm word followed by Caption, or the
    // confirm-date text when Caption holds the confirm word already.
    void InitDate(const kv::AnsiString& Mode, const kv::AnsiString& DateText,
                  const kv::AnsiString& Caption);

    // ---- Handlers ----
    void edDate01Enter(TObject* Sender);
    void edDate01Exit(TObject* Sender);
    void edDate01KeyPress(TObject* Sender, char& Key);
    void btnOKClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormKeyDown(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);

    // The inherited action, then the host's date picker for the date edit.
    void DoF2Key(kv::Word& Key, TWinControl* Control) override;

private:
    kv::AnsiString LangText(const kv::AnsiString& Id, const kv::AnsiString& Default);
    void LayOut();
    // A non-blank text that names no date gives E/000005 and the focus back; false then.
    bool CheckDateEdit(kv::TCustomEdit* Edit);
    kv::TCustomEdit* EditBefore(const kv::TWinControl* Control) const;
    void TypeDigit(kv::AnsiString Text, int Caret, char Digit);
    void BlankBefore(kv::AnsiString Text, int Caret);
    void ShowText(const kv::AnsiString& Text, int Caret);
};

} // namespace vorx

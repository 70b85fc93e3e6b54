#pragma once
// The root of every modal dialog a business form opens. It takes its owner's broker,
// date format and caption, converts its texts once when it is created, turns the keys
// F2, F3 and F4 and the lookup window messages into DoF2Key..DoF4Key, moves on to the
// next control with Enter (not in memos and grids), and picks dates and fills rows of
// edits and labels through the host's date picker, pick window and lookups.
//
// The owner must be a business form. The controls cannot see the framework, so the
// business form tells the dialog what it needs through IDialogOwner, which only the
// business form implements; any other owner is refused when the dialog is constructed.
#include "controls/KVForm.h"

#include <cstdint>
#include <vector>

namespace kv {
class TCustomEdit;
}

namespace vorx {

// What a dialog reads from its owner: the business form (TfrmRadical).
class IDialogOwner {
public:
    virtual ~IDialogOwner();
    virtual int DialogDateType() const = 0;
    virtual kv::AnsiString DialogDateSign() const = 0;
    // Owned by the owner form; the dialog never frees it.
    virtual TBrokers* DialogBroker() const = 0;
};

// The owner as a dialog owner; raises EComponentError naming the owner's class when
// it is none (or when there is no owner).
IDialogOwner& DialogOwnerOf(kv::TComponent* Owner);

// An empty date template of the date type with its separator: blanks where the digits
// go (four for the year of types 1 to 3, two for type 4, three for type 5, none for
// any other), the year first except for types 2 and 3.
kv::AnsiString BlankDateText(int DateType, const kv::AnsiString& DateSign);

class TfrmKVDialog : public TKVForm {
    KV_CLASS(TfrmKVDialog, TKVForm)
public:
    // Raises when Owner is not a business form.
    explicit TfrmKVDialog(TComponent* AOwner);

    // The owner's date format and broker, taken at creation.
    int DateType = 0;
    kv::AnsiString DateSign;
    TBrokers* Broker = nullptr;

    // ---- Published handlers; descendants call them first ----
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormKeyDown(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);

    // ---- The function keys: by default the control takes the focus when it can ----
    virtual void DoF2Key(kv::Word& Key, TWinControl* Control);
    virtual void DoF3Key(kv::Word& Key, TWinControl* Control);
    virtual void DoF4Key(kv::Word& Key, TWinControl* Control);

    kv::AnsiString GetBlankDateText() const;
    // The host's date picker opened on the edit's date (today when it holds none);
    // the date chosen is written into the edit by the owner's date format.
    void PickDate(kv::TCustomEdit* Edit);
    // LookupFill with the edit alone.
    void LookupEdit(kv::TCustomEdit* Edit, const kv::AnsiString& Table,
                    const kv::AnsiString& WindowNo, const kv::Variant& Params);
    // The host's pick window seeded by the first control's text; control i takes
    // column i of the row chosen (an edit its text, a label its caption; other
    // controls skip their column). Controls past the row's last column stay as they
    // are; so does everything when nothing is chosen.
    void LookupFill(const std::vector<TControl*>& Controls, const kv::AnsiString& Table,
                    const kv::AnsiString& WindowNo, const kv::Variant& Params);
    // Checks the text of the first control, an edit, by the host's lookup and fills
    // the controls after it with the columns of the row found (control k takes column
    // k - 1). True for an empty edit (nothing checked); false when the first control
    // is no edit or the lookup refuses the text, which message kind "E" (E/000001,
    // with the focus back on the edit) or "W" (W/000004; a refusal of the message
    // aborts silently) reports with the control's caption.
    bool CheckAndFill(const std::vector<TControl*>& Controls, const kv::AnsiString& Table,
                      const kv::AnsiString& CheckNo, const kv::Variant& Params,
                      const kv::AnsiString& MsgKind);
    // The control's published Caption, else the caption of the dialog's first label
    // whose FocusControl is the control, else ''.
    kv::AnsiString GetControlCaption(TControl* Control) const;

protected:
    void WndProc(kv::TMessage& Message) override;

private:
    void RunFunctionKey(kv::Word& Key, TWinControl* Control);
    void ResetComboTexts();
    void FillFromRow(const std::vector<TControl*>& Controls, std::size_t First,
                     const kv::Variant& Row);
    void ReportRefusal(kv::TCustomEdit* Edit, const kv::AnsiString& MsgKind);
    void ToFront();
};

} // namespace vorx

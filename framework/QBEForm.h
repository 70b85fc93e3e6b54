#pragma once
// The query dialog of the document forms: the clerk types a condition and an
// order on the header's fields and the dialog hands them back. It keeps the header
// (and the lines) it was bound to, the row limit of the next query and the texts
// of its last build; a saved plan loads its texts into the dialog.
#include "controls/KVForm.h"

namespace kv {
class TEdit;
class TButton;
class TLabel;
class TComboBox;
class TDataSet;
} // namespace kv

namespace vorx {

// The row limit when the typed one is not a number.
inline constexpr int DefaultTopRowLimit = 500;
// The height of the row-limit band at the top of the dialog.
inline constexpr int TopRowHeight = 33;

class TQBEForm : public TKVForm {
    KV_CLASS(TQBEForm, TKVForm)
public:
    explicit TQBEForm(TComponent* AOwner);

    // ---- Components ----
    kv::TLabel* lblTopRow = nullptr;
    kv::TComboBox* cbTopRow = nullptr;
    kv::TLabel* lblCondition = nullptr;
    kv::TEdit* edCondition = nullptr;
    kv::TLabel* lblOrder = nullptr;
    kv::TEdit* edOrder = nullptr;
    kv::TButton* btnOK = nullptr;
    kv::TButton* btnCancel = nullptr;

    // ---- State ----
    kv::TDataSet* HeadDataSet = nullptr;
    kv::AnsiString HeadTable;
    kv::AnsiString HeadKeyFields;
    kv::AnsiString HeadAliases;
    kv::AnsiString HeadWhere;
    kv::AnsiString OrderBy;
    kv::TDataSet* BodyDataSet = nullptr;
    kv::AnsiString BodyTable;
    kv::AnsiString BodyKeyFields;
    kv::AnsiString BodyAliases;
    kv::AnsiString BodyJoin;
    bool BodyBound = false;
    bool ConvertedOnce = false;

    // Binds the header; the row limit is hidden when HideTopRow.
    void Init(kv::TDataSet* DataSet, const kv::AnsiString& Table, const kv::AnsiString& KeyFields,
              const kv::AnsiString& Aliases, bool HideTopRow);
    void InitBody(kv::TDataSet* DataSet, const kv::AnsiString& Table,
                  const kv::AnsiString& KeyFields, const kv::AnsiString& Aliases,
                  const kv::AnsiString& Join);
    // Selects N in the row-limit list, putting it first when the list lacks it.
    void SetTopRowLimit(int N);
    // The typed row limit; DefaultTopRowLimit when it is not a number.
    int GetTopRowLimit() const;
    // Modal; OK gives the condition and the order (the header keys when none was
    // typed), both back in the program's text form.
    bool Execute(kv::AnsiString& Where, kv::AnsiString& Order);
    void GetWhere(kv::AnsiString& Where) const;
    // The texts of the dialog's current contents, without showing it.
    void GetCondition(kv::AnsiString& Where, kv::AnsiString& Order);
    // A saved plan's texts into the dialog: Content holds the condition, then a
    // line with the order.
    void LoadPlan(const kv::AnsiString& Page, const kv::AnsiString& Content);
    // Builds HeadWhere and OrderBy from the edits.
    void DoCondition();

    // ---- Handlers ----
    void btnOKClick(TObject* Sender);

private:
    kv::AnsiString FromScreen(const kv::AnsiString& Text);
    void MoveBelowTopRow(int By);
};

} // namespace vorx

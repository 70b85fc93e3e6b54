#pragma once
// The purchase-return document form: the header-and-lines form configured for the
// return tables (PURTI and its lines PURTJ), its fields shown or hidden by the
// company's settings, its own toolbar buttons following the document's confirm
// and transfer states, and the serial-number form of the current line. Every
// rule that runs while a value is typed lives in its data module TdmVorx52, which
// shares the flags of TVorx52FormFlags with it.
#include "framework/DoubleCF.h"
#include "purchase_return/Vorx52CD.h"

namespace kv {
class TButton;
class TMemo;
class TwwDBComboBox;
} // namespace kv

namespace vorx {

using namespace kv;

class TKvBtnDBEdit;
class TKvDBEdit;
class TKvDBComboBox;
class TFDbCheckBox;

// The report program the form prints with unless the host names another.
inline constexpr const char* Vorx52PrintKey = "VORW87";
inline constexpr const char* Vorx52VersionStamp = "20011207";
// The number of mainland invoice kinds at the top of Memo1.
inline constexpr int MainlandInvoiceKinds = 8;
// The document nature of a multi-party-trade return.
inline constexpr const char* MultiPartyNature = "29";

// The serial-number form of the current line, owned by Owner; nil when it cannot
// be made (there is no serial-number form yet, so it is always nil for now).
TCustomForm* CreateSerialForm(TComponent* Owner);

class TfrmVorx52 : public TfrmDouble, public TVorx52FormFlags {
    KV_CLASS(TfrmVorx52, TfrmDouble)
public:
    explicit TfrmVorx52(TComponent* AOwner);
    ~TfrmVorx52() override;

    // ---- Components ----
    TKvBtnDBCombo* edTI001 = nullptr;
    TKvDBEdit* edTI002 = nullptr;
    TKvBtnDBEdit* edTI014 = nullptr;
    TKvBtnDBEdit* edTI004 = nullptr;
    TFDbCheckBox* chkTI024 = nullptr;
    TTabSheet* tbsHead2 = nullptr;
    TKvBtnDBEdit* edTI005 = nullptr;
    TKvBtnDBEdit* edTI039 = nullptr;
    TKvBtnDBEdit* edTI006 = nullptr;
    TKvDBEdit* edTI007 = nullptr;
    TKvDBEdit* edTI012 = nullptr;
    TKvDBEdit* edTI021 = nullptr;
    TKvBtnDBEdit* edTI030 = nullptr;
    TKvBtnDBEdit* edTI033 = nullptr;
    TKvBtnDBEdit* edTI035 = nullptr;
    TKvBtnDBEdit* edTI046 = nullptr;
    TKvDBEdit* edTI003 = nullptr;
    TKvDBEdit* edTI010 = nullptr;
    TKvDBEdit* edTI026 = nullptr;
    TKvDBEdit* edTI034 = nullptr;
    TKvDBEdit* edTI037 = nullptr;
    TKvDBEdit* edTI038 = nullptr;
    TKvDBComboBox* cboTI032 = nullptr;
    TKvDBComboBox* cboTI036 = nullptr;
    TKvDBComboBox* CboTI040 = nullptr;
    TKvDBComboBox* cboTI009 = nullptr;
    TKvDBEdit* edTI027 = nullptr;
    TKvDBComboBox* cboTI008 = nullptr;
    TKvDBEdit* edTI017 = nullptr;
    TKvDBEdit* edTI018 = nullptr;
    TKvBtnDBEdit* edTI023 = nullptr;
    TKvDBEdit* edTI011 = nullptr;
    TKvDBEdit* edTI015 = nullptr;
    TKvDBEdit* edTI011C = nullptr;
    TKvDBEdit* edTI022 = nullptr;
    TKvDBEdit* edTI028 = nullptr;
    TKvDBEdit* edTI029 = nullptr;
    TKvDBEdit* edTI029C = nullptr;
    TKvDBEdit* edTI031 = nullptr;
    TwwDBComboBox* cboTI008G = nullptr;
    TwwDBComboBox* cboTI019G = nullptr;
    TwwDBComboBox* cboTI013G = nullptr;
    TKvBtnDBCombo* cboTJ004 = nullptr;
    TKvBtnDBCombo* cboTJ007 = nullptr;
    TKvBtnDBCombo* cboTJ011 = nullptr;
    TKvBtnDBCombo* cboTJ012 = nullptr;
    TKvBtnDBCombo* cboTJ013 = nullptr;
    TKvBtnDBCombo* cboTJ016 = nullptr;
    TKvBtnDBCombo* cboTJ019 = nullptr;
    TKvBtnDBCombo* cboTJ029G = nullptr;
    TwwDBComboBox* cboTJ035 = nullptr;
    TKvBtnDBCombo* cboTJ044 = nullptr;
    TKvBtnDBCombo* cboTJ046G = nullptr;
    TKvBtnDBCombo* cboTJ047G = nullptr;
    TwwDBComboBox* cboTJC01G = nullptr;
    TKvBtnDBCombo* cboTJ038C = nullptr;
    TKvBtnDBCombo* cboTJ042C = nullptr;
    TKvBtnDBCombo* cboTJ043C = nullptr;
    TButton* gdBody1IButton = nullptr;
    TMemo* Memo1 = nullptr;
    TMemo* MemoHint = nullptr;
    TToolButton* btnInvEdit = nullptr;
    TToolButton* btnMoney = nullptr;
    TToolButton* BtnSearchs = nullptr;
    TPopupMenu* PopSearchs = nullptr;
    TToolButton* btnGOYQ29 = nullptr;
    TToolButton* btncall = nullptr;
    TToolButton* btnGOYQ38 = nullptr;

    // ---- Fields ----
    // The serial-number form of the current line; nil when it could not be made.
    TCustomForm* SerialForm = nullptr;

    // ---- Overrides, in slot order ----
    void AfterInit() override;
    void LoadConfig() override;
    void ApplyLayout() override;
    bool Init(const Variant& Params) override;
    void UpdateButtons() override;
    TClass GetDataModuleClass() override;
    bool Add(bool Fresh) override;
    bool Modify() override;

    TdmVorx52* ReturnModule() const;

    // ---- Handlers ----
    // The data module first, then the document form's creation.
    void FormCreate(TObject* Sender);
    // Leaving the lines for the header posts the pending line; the supplier and
    // project edits then follow whether the document has lines.
    void gdBody1Exit(TObject* Sender);

private:
    // A company setting by name; empty when the company has none.
    AnsiString SysParam(const char* Name);
    // The field of the header or the lines; null when the module lacks it.
    TField* HeadField(const char* Name) const;
    TField* LineField(const char* Name) const;
    void ShowFields(TDataSet* DataSet, std::initializer_list<const char*> Names, bool Show);
    // Field visibility by the company's settings, before the inherited step.
    void GateFieldsBySettings();
    void GateTransferFields();
    // What the company's settings decide after the inherited step.
    void ApplyEditMasks();
    void UseMainlandInvoiceKinds();
    void GateProjectField();
    // The form's own buttons by the document's state.
    void UpdateInvoiceButton(bool Browsing);
    void UpdateMoneyButton(bool Browsing);
    void UpdateTransferButtons();
    // The supplier and project edits open only while the document has no lines.
    void LockHeaderWhenLined(bool ProjectToo);
    void ArmEntryFlags();
    bool DocumentHasLines() const;
    // Whether the control taking the focus lies on the header panel or its pages.
    bool FocusGoesToHeader() const;
};

} // namespace vorx

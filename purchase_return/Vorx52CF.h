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
kv::TCustomForm* CreateSerialForm(kv::TComponent* Owner);

class TfrmVorx52 : public TfrmDouble, public TVorx52FormFlags {
    KV_CLASS(TfrmVorx52, TfrmDouble)
public:
    explicit TfrmVorx52(TComponent* AOwner);
    ~TfrmVorx52() override;

    // ---- Components ----
    kv::TKvBtnDBCombo* edTI001 = nullptr;
    TKvDBEdit* edTI002 = nullptr;
    TKvBtnDBEdit* edTI014 = nullptr;
    TKvBtnDBEdit* edTI004 = nullptr;
    TFDbCheckBox* chkTI024 = nullptr;
    kv::TTabSheet* tbsHead2 = nullptr;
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
    kv::TwwDBComboBox* cboTI008G = nullptr;
    kv::TwwDBComboBox* cboTI019G = nullptr;
    kv::TwwDBComboBox* cboTI013G = nullptr;
    kv::TKvBtnDBCombo* cboTJ004 = nullptr;
    kv::TKvBtnDBCombo* cboTJ007 = nullptr;
    kv::TKvBtnDBCombo* cboTJ011 = nullptr;
    kv::TKvBtnDBCombo* cboTJ012 = nullptr;
    kv::TKvBtnDBCombo* cboTJ013 = nullptr;
    kv::TKvBtnDBCombo* cboTJ016 = nullptr;
    kv::TKvBtnDBCombo* cboTJ019 = nullptr;
    kv::TKvBtnDBCombo* cboTJ029G = nullptr;
    kv::TwwDBComboBox* cboTJ035 = nullptr;
    kv::TKvBtnDBCombo* cboTJ044 = nullptr;
    kv::TKvBtnDBCombo* cboTJ046G = nullptr;
    kv::TKvBtnDBCombo* cboTJ047G = nullptr;
    kv::TwwDBComboBox* cboTJC01G = nullptr;
    kv::TKvBtnDBCombo* cboTJ038C = nullptr;
    kv::TKvBtnDBCombo* cboTJ042C = nullptr;
    kv::TKvBtnDBCombo* cboTJ043C = nullptr;
    kv::TButton* gdBody1IButton = nullptr;
    kv::TMemo* Memo1 = nullptr;
    kv::TMemo* MemoHint = nullptr;
    kv::TToolButton* btnInvEdit = nullptr;
    kv::TToolButton* btnMoney = nullptr;
    kv::TToolButton* BtnSearchs = nullptr;
    kv::TPopupMenu* PopSearchs = nullptr;
    kv::TToolButton* btnGOYQ29 = nullptr;
    kv::TToolButton* btncall = nullptr;
    kv::TToolButton* btnGOYQ38 = nullptr;

    // ---- Fields ----
    // The serial-number form of the current line; nil when it could not be made.
    TCustomForm* SerialForm = nullptr;

    // ---- Overrides, in slot order ----
    void AfterInit() override;
    void LoadConfig() override;
    void ApplyLayout() override;
    bool Init(const kv::Variant& Params) override;
    void UpdateButtons() override;
    kv::TClass GetDataModuleClass() override;
    bool Add(bool Fresh) override;
    bool Modify() override;

    TdmVorx52* ReturnModule() const;

    // ---- Handlers ----
    // The data module first, then the document form's creation.
    void FormCreate(TObject* Sender);

private:
    // A company setting by name; empty when the company has none.
    kv::AnsiString SysParam(const char* Name);
    // The field of the header or the lines; null when the module lacks it.
    kv::TField* HeadField(const char* Name) const;
    kv::TField* LineField(const char* Name) const;
    void ShowFields(kv::TDataSet* DataSet, std::initializer_list<const char*> Names, bool Show);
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

    // ---- form checks ----
public:
    bool ValidateRequired(kv::TDataSet* DataSet) override;
    bool Save() override;
    bool Delete(bool Ask) override;
    bool CanChangeState(std::uint8_t Action) override;
    void miInvalidClick(TObject* Sender);
    void miUnConfirmClick(TObject* Sender);
    void gdBody1Exit(TObject* Sender);
    void gdBody1KeyDown(TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void gdBody1ColEnter(TObject* Sender);
    void gdBody1KeyPress(TObject* Sender, char& Key);
    void gdBody1IButtonClick(TObject* Sender);

private:
    // What a line without lot asks by its item's lot management.
    enum class TLotNeed { None, Required, Warned };
    // The outsourced line a return refers to (TI037, TI038) and whether its flag is
    // to be reset once the return is deleted or voided.
    struct TOutsourcedLine {
        kv::AnsiString Type;
        kv::AnsiString No;
        bool ResetDue = false;
    };
    // The record check of the current line after the inherited one; the refusals
    // that end the post raise the silent abort.
    bool CheckLineRecord();
    void CheckLineWarehouse();
    bool CheckShelfLifeDates();
    void CheckMultiPartyReceipt();
    void CheckOrderReference();
    void CheckLineUnit();
    // The save walk's tests of the current line: the code of the first failing
    // test, '' when it passes; a lot that only warns sets Warned.
    kv::AnsiString FailedSaveTest(bool& Warned);
    // Walks the lines from the first; stops on the first failure (its message
    // shown) and answers false there.
    bool WalkLinesBeforeSave();
    bool WalkLotsBeforeConfirm();
    TLotNeed LineLotNeed() const;
    // Refuses (E/200467, silent abort) a return whose outsourced line is confirmed.
    TOutsourcedLine CheckOutsourcedReturn();
    bool OutsourcedRowsExist(const kv::AnsiString& Condition, const TOutsourcedLine& Line);
    void ResetOutsourcedLine(const TOutsourcedLine& Line);
    bool IsTransferred() const;
    bool CurrentLineHasSerials() const;
    bool FocusGoesToHeader() const;
    // The project edit opens only with projects in use and no lines yet.
    void GateProjectEditByLines();
    void OpenSerialForm();
    [[noreturn]] void RefuseLine(const char* Code, const kv::AnsiString& Argument = {});
    void ShowCheckMessage(const char* Code, const kv::AnsiString& Argument = {});

    // ---- pick keys ----
public:
    // F2, F3 and F4 open the host's pick window for the field under the cursor (a
    // line cell of gdBody1 or a header edit) and fill the line or the header.
    void DoF2Key(kv::Word& Key, TObject* Control) override;
    void DoF3Key(kv::Word& Key, TObject* Control) override;
    void DoF4Key(kv::Word& Key, TObject* Control) override;

private:
    bool IsBodyCell(TObject* Control) const;
    // The line field under the grid's cursor, the lines put into edit first.
    kv::TField* BodyCellField();
    void EditLine();
    void LineF2(kv::Word& Key, kv::TField* Field);
    void HeaderF2(kv::Word& Key, kv::TField* Field);
    // F2 forwarded from the invoice dialog's pricing-unit edit.
    void PricingUnitF2();
    // The item of a formal-item line, then what the picked item brings along.
    void PickFormalItem(kv::TField* Item);
    void ItemSteps();
    void TakeDefaultWarehouse();
    void WriteSupplierPrice();
    void ResetPacking();
    // F3: the supplier's price list; F4: the receipt line to return.
    void PickSupplierPrice(kv::TField* Item);
    void TakeStockUnit();
    void PickReceiptLine(kv::TField* Item);
    void PickOrderLine(kv::TField* Field);
    void PickReceiptLineF2(kv::TField* Field);
    // "1" for an engineering-item line, "2" for a formal-item line.
    kv::AnsiString LineKind() const;
    bool IsFormalLine() const;
    // The header project when projects are used, else ''.
    kv::AnsiString PickProject() const;
    kv::AnsiString HeadText(const char* Name) const;
    kv::AnsiString LineText(const char* Name) const;
};

} // namespace vorx

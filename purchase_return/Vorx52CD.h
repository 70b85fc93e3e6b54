#pragma once
// The data module of the purchase-return document: the header cdsMain (PURTI),
// its lines cdsBody1 (PURTJ) and each line's product serial numbers cdsFoot, with
// every business rule of the document as a field or dataset handler: defaults of
// a new header and a new line, the header rules, line entry, quantities, prices,
// amounts, taxes and header totals, and the line save checks.
#include "framework/DoubleCD.h"
#include "platform/data/Fields.h"

#include <vector>

namespace vorx {

class TfrmDouble;

// The flags the purchase-return form shares with its data module. The form
// derives from this; a module without such an owner keeps its own set.
class TVorx52FormFlags {
public:
    virtual ~TVorx52FormFlags();
    // The line rules run only while it is set; rules clear it while they write.
    bool HandlersOn = false;
    // Quantity and packing quantity follow each other only while it is set.
    bool QuantityCascadeOn = false;
    // The line save checks run only while it is set.
    bool LineCheckOn = false;
    // The amount was typed: the unit price is derived from it.
    bool AmountTyped = false;
    // The next invoice-kind rule only clears it.
    bool SkipInvoiceKindCheck = false;
    // The item rule refused an item change (the item lookup then fills nothing).
    bool ItemChangeRefused = false;
    // Unit, lot and lot note read-only in the server layout.
    bool UnitReadOnlyInLayout = false;
    bool LotReadOnlyInLayout = false;
    bool LotNoteReadOnlyInLayout = false;
};

inline constexpr const char* Vorx52LangClass = "TdmVorx52";
// No lot, no storage location, locations switched off, no project.
inline constexpr const char* NoLot = "********************";
inline constexpr const char* NoLocation = "**********";
inline constexpr const char* NoLocationsInUse = "##########";
inline constexpr const char* NoProject = "********************";

class TdmVorx52 : public TdmDouble {
    KV_CLASS(TdmVorx52, TdmDouble)
public:
    explicit TdmVorx52(TComponent* AOwner);

    // ---- Components beyond the inherited ones ----
    kv::TClientDataSet* cdsFoot = nullptr;
    kv::TDataSource* dsFoot = nullptr;

    // ---- Field objects ----
    // cdsMain
    kv::TStringField* cdsMainTI001 = nullptr;
    kv::TStringField* cdsMainTI001C = nullptr;
    kv::TStringField* cdsMainTI002 = nullptr;
    kv::TStringField* cdsMainTI014 = nullptr;
    kv::TStringField* cdsMainTI004 = nullptr;
    kv::TStringField* cdsMainTI004C = nullptr;
    kv::TStringField* cdsMainTI024 = nullptr;
    kv::TStringField* cdsMainTI005 = nullptr;
    kv::TStringField* cdsMainTI005C = nullptr;
    kv::TStringField* cdsMainTI039 = nullptr;
    kv::TStringField* cdsMainTI039C = nullptr;
    kv::TStringField* cdsMainTI006 = nullptr;
    kv::TFloatField* cdsMainTI007 = nullptr;
    kv::TFloatField* cdsMainTI021 = nullptr;
    kv::TStringField* cdsMainTI030 = nullptr;
    kv::TStringField* cdsMainTI030C = nullptr;
    kv::TStringField* cdsMainTI012 = nullptr;
    kv::TFloatField* cdsMainTI010 = nullptr;
    kv::TStringField* cdsMainTI003 = nullptr;
    kv::TStringField* cdsMainTI026 = nullptr;
    kv::TStringField* cdsMainTI026C = nullptr;
    kv::TStringField* cdsMainTI017 = nullptr;
    kv::TStringField* cdsMainTI008 = nullptr;
    kv::TStringField* cdsMainTI023 = nullptr;
    kv::TStringField* cdsMainTI018 = nullptr;
    kv::TStringField* cdsMainTI009 = nullptr;
    kv::TFloatField* cdsMainTI027 = nullptr;
    kv::TStringField* cdsMainTI046 = nullptr;
    kv::TStringField* cdsMainTI046C = nullptr;
    kv::TFloatField* cdsMainTI011 = nullptr;
    kv::TFloatField* cdsMainTI015 = nullptr;
    kv::TFloatField* cdsMainTI011C = nullptr;
    kv::TFloatField* cdsMainTI028 = nullptr;
    kv::TFloatField* cdsMainTI029 = nullptr;
    kv::TFloatField* cdsMainTI029C = nullptr;
    kv::TFloatField* cdsMainTI022 = nullptr;
    kv::TStringField* cdsMainTI013 = nullptr;
    kv::TStringField* cdsMainTI032 = nullptr;
    kv::TStringField* cdsMainTI033 = nullptr;
    kv::TFloatField* cdsMainTI031 = nullptr;
    kv::TFloatField* cdsMainTI034 = nullptr;
    kv::TStringField* cdsMainTI035 = nullptr;
    kv::TStringField* cdsMainTI035C = nullptr;
    kv::TStringField* cdsMainTI036 = nullptr;
    kv::TStringField* cdsMainTI037 = nullptr;
    kv::TStringField* cdsMainTI040 = nullptr;
    kv::TStringField* cdsMainTI038 = nullptr;
    kv::TStringField* cdsMainTI019 = nullptr;
    kv::TStringField* cdsMainTI025 = nullptr;
    kv::TStringField* cdsMainTI020 = nullptr;
    kv::TStringField* cdsMainCOMPANY = nullptr;
    kv::TStringField* cdsMainCREATOR = nullptr;
    kv::TStringField* cdsMainUSR_GROUP = nullptr;
    kv::TStringField* cdsMainCREATE_DATE = nullptr;
    kv::TStringField* cdsMainMODIFIER = nullptr;
    kv::TStringField* cdsMainMODI_DATE = nullptr;
    kv::TIntegerField* cdsMainFLAG = nullptr;
    kv::TDataSetField* cdsMainqryBody = nullptr;
    kv::TStringField* cdsMainMQ024C = nullptr;
    kv::TStringField* cdsMainTI016 = nullptr;
    kv::TStringField* cdsMainTI006C = nullptr;
    kv::TStringField* cdsMainTI001E = nullptr;
    kv::TStringField* cdsMainTI001D = nullptr;
    kv::TStringField* cdsMainTI001C1 = nullptr;
    kv::TStringField* cdsMainTI001C2 = nullptr;
    kv::TStringField* cdsMainMA053C = nullptr;
    kv::TStringField* cdsMainUDF01 = nullptr;
    kv::TStringField* cdsMainUDF02 = nullptr;
    kv::TStringField* cdsMainUDF03 = nullptr;
    kv::TStringField* cdsMainUDF04 = nullptr;
    kv::TStringField* cdsMainUDF05 = nullptr;
    kv::TStringField* cdsMainUDF06 = nullptr;
    kv::TStringField* cdsMainUDF07 = nullptr;
    kv::TStringField* cdsMainUDF08 = nullptr;
    kv::TStringField* cdsMainUDF09 = nullptr;
    kv::TStringField* cdsMainUDF10 = nullptr;
    kv::TStringField* cdsMainUDF11 = nullptr;
    kv::TStringField* cdsMainUDF12 = nullptr;
    kv::TFloatField* cdsMainUDF51 = nullptr;
    kv::TFloatField* cdsMainUDF52 = nullptr;
    kv::TFloatField* cdsMainUDF53 = nullptr;
    kv::TFloatField* cdsMainUDF54 = nullptr;
    kv::TFloatField* cdsMainUDF55 = nullptr;
    kv::TFloatField* cdsMainUDF56 = nullptr;
    kv::TFloatField* cdsMainUDF57 = nullptr;
    kv::TFloatField* cdsMainUDF58 = nullptr;
    kv::TFloatField* cdsMainUDF59 = nullptr;
    kv::TFloatField* cdsMainUDF60 = nullptr;
    kv::TFloatField* cdsMainUDF61 = nullptr;
    kv::TFloatField* cdsMainUDF62 = nullptr;
    kv::TStringField* cdsMainMQC02C = nullptr;
    // cdsBody1
    kv::TStringField* cdsBody1TJ003 = nullptr;
    kv::TStringField* cdsBody1TJC01 = nullptr;
    kv::TStringField* cdsBody1TJ004 = nullptr;
    kv::TStringField* cdsBody1TJ005 = nullptr;
    kv::TStringField* cdsBody1TJ006 = nullptr;
    kv::TStringField* cdsBody1TJ035 = nullptr;
    kv::TFloatField* cdsBody1TJ009 = nullptr;
    kv::TStringField* cdsBody1TJ007 = nullptr;
    kv::TFloatField* cdsBody1TJ024 = nullptr;
    kv::TStringField* cdsBody1TJ034 = nullptr;
    kv::TStringField* cdsBody1TJ023 = nullptr;
    kv::TFloatField* cdsBody1TJ048 = nullptr;
    kv::TStringField* cdsBody1TJ047 = nullptr;
    kv::TFloatField* cdsBody1TJ008 = nullptr;
    kv::TFloatField* cdsBody1TJ010 = nullptr;
    kv::TFloatField* cdsBody1TJ030 = nullptr;
    kv::TFloatField* cdsBody1TJ031 = nullptr;
    kv::TFloatField* cdsBody1TJ033 = nullptr;
    kv::TFloatField* cdsBody1TJ032 = nullptr;
    kv::TStringField* cdsBody1TJ011 = nullptr;
    kv::TStringField* cdsBody1TJ011C1 = nullptr;
    kv::TStringField* cdsBody1TJ046 = nullptr;
    kv::TStringField* cdsBody1TJ012 = nullptr;
    kv::TStringField* cdsBody1TJ044 = nullptr;
    kv::TStringField* cdsBody1TJ038 = nullptr;
    kv::TStringField* cdsBody1TJ042 = nullptr;
    kv::TStringField* cdsBody1TJ043 = nullptr;
    kv::TStringField* cdsBody1TJ013 = nullptr;
    kv::TStringField* cdsBody1TJ014 = nullptr;
    kv::TStringField* cdsBody1TJ015 = nullptr;
    kv::TStringField* cdsBody1TJ016 = nullptr;
    kv::TStringField* cdsBody1TJ017 = nullptr;
    kv::TStringField* cdsBody1TJ018 = nullptr;
    kv::TStringField* cdsBody1TJ029 = nullptr;
    kv::TStringField* cdsBody1TJ019 = nullptr;
    kv::TStringField* cdsBody1TJ021 = nullptr;
    kv::TStringField* cdsBody1TJ056 = nullptr;
    kv::TFloatField* cdsBody1TJ036 = nullptr;
    kv::TStringField* cdsBody1TJ004C2 = nullptr;
    kv::TStringField* cdsBody1TJ004C3 = nullptr;
    kv::TFloatField* cdsBody1TJ039 = nullptr;
    kv::TFloatField* cdsBody1TJ040 = nullptr;
    kv::TStringField* cdsBody1MB454C = nullptr;
    kv::TFloatField* cdsBody1TJC02 = nullptr;
    kv::TFloatField* cdsBody1TJ022 = nullptr;
    kv::TStringField* cdsBody1TJ049 = nullptr;
    kv::TStringField* cdsBody1TJ004C = nullptr;
    kv::TStringField* cdsBody1TJ005C = nullptr;
    kv::TStringField* cdsBody1TJ006C = nullptr;
    kv::TStringField* cdsBody1COMPANY = nullptr;
    kv::TStringField* cdsBody1CREATOR = nullptr;
    kv::TStringField* cdsBody1USR_GROUP = nullptr;
    kv::TStringField* cdsBody1CREATE_DATE = nullptr;
    kv::TStringField* cdsBody1MODIFIER = nullptr;
    kv::TStringField* cdsBody1MODI_DATE = nullptr;
    kv::TIntegerField* cdsBody1FLAG = nullptr;
    kv::TStringField* cdsBody1TJ004C1 = nullptr;
    kv::TStringField* cdsBody1MB066C = nullptr;
    kv::TStringField* cdsBody1MB022C = nullptr;
    kv::TStringField* cdsBody1TD016C = nullptr;
    kv::TStringField* cdsBody1TC004C = nullptr;
    kv::TStringField* cdsBody1TH014C = nullptr;
    kv::TFloatField* cdsBody1TD015C = nullptr;
    kv::TFloatField* cdsBody1TJ009C = nullptr;
    kv::TStringField* cdsBody1TJ011C = nullptr;
    kv::TStringField* cdsBody1TJ007C = nullptr;
    kv::TStringField* cdsBody1TJ020 = nullptr;
    kv::TStringField* cdsBody1TJ002 = nullptr;
    kv::TStringField* cdsBody1TJ001 = nullptr;
    kv::TStringField* cdsBody1TJ028 = nullptr;
    kv::TStringField* cdsBody1MB090C = nullptr;
    kv::TStringField* cdsBody1MB091C = nullptr;
    kv::TStringField* cdsBody1TJ027 = nullptr;
    kv::TStringField* cdsBody1TJ026 = nullptr;
    kv::TStringField* cdsBody1TJ025 = nullptr;
    kv::TFloatField* cdsBody1TJ041 = nullptr;
    kv::TStringField* cdsBody1TJ004C4 = nullptr;
    kv::TStringField* cdsBody1TJ004C5 = nullptr;
    kv::TStringField* cdsBody1TJ037 = nullptr;
    kv::TFloatField* cdsBody1TJ042C = nullptr;
    kv::TFloatField* cdsBody1TJ043C = nullptr;
    kv::TStringField* cdsBody1TJ045 = nullptr;
    kv::TStringField* cdsBody1UDF01 = nullptr;
    kv::TStringField* cdsBody1UDF02 = nullptr;
    kv::TStringField* cdsBody1UDF03 = nullptr;
    kv::TStringField* cdsBody1UDF04 = nullptr;
    kv::TStringField* cdsBody1UDF05 = nullptr;
    kv::TStringField* cdsBody1UDF06 = nullptr;
    kv::TFloatField* cdsBody1UDF51 = nullptr;
    kv::TFloatField* cdsBody1UDF52 = nullptr;
    kv::TFloatField* cdsBody1UDF53 = nullptr;
    kv::TFloatField* cdsBody1UDF54 = nullptr;
    kv::TFloatField* cdsBody1UDF55 = nullptr;
    kv::TFloatField* cdsBody1UDF56 = nullptr;
    kv::TDataSetField* cdsBody1qryFoot = nullptr;
    kv::TStringField* cdsBody1OLDTJ012 = nullptr;
    kv::TStringField* cdsBody1TJ004CC = nullptr;
    // cdsFoot
    kv::TStringField* cdsFootCHECKED = nullptr;
    kv::TStringField* cdsFootMB004 = nullptr;
    kv::TStringField* cdsFootCOMPANY = nullptr;
    kv::TStringField* cdsFootCREATOR = nullptr;
    kv::TStringField* cdsFootUSR_GROUP = nullptr;
    kv::TStringField* cdsFootCREATE_DATE = nullptr;
    kv::TStringField* cdsFootMODIFIER = nullptr;
    kv::TStringField* cdsFootMODI_DATE = nullptr;
    kv::TIntegerField* cdsFootFLAG = nullptr;
    kv::TStringField* cdsFootUDF01 = nullptr;
    kv::TStringField* cdsFootUDF02 = nullptr;
    kv::TStringField* cdsFootUDF03 = nullptr;
    kv::TStringField* cdsFootUDF04 = nullptr;
    kv::TStringField* cdsFootUDF05 = nullptr;
    kv::TStringField* cdsFootUDF06 = nullptr;
    kv::TStringField* cdsFootUDF07 = nullptr;
    kv::TStringField* cdsFootUDF08 = nullptr;
    kv::TStringField* cdsFootUDF09 = nullptr;
    kv::TStringField* cdsFootUDF10 = nullptr;
    kv::TStringField* cdsFootUDF11 = nullptr;
    kv::TStringField* cdsFootUDF12 = nullptr;
    kv::TFloatField* cdsFootUDF51 = nullptr;
    kv::TFloatField* cdsFootUDF52 = nullptr;
    kv::TFloatField* cdsFootUDF53 = nullptr;
    kv::TFloatField* cdsFootUDF54 = nullptr;
    kv::TFloatField* cdsFootUDF55 = nullptr;
    kv::TFloatField* cdsFootUDF56 = nullptr;
    kv::TFloatField* cdsFootUDF57 = nullptr;
    kv::TFloatField* cdsFootUDF58 = nullptr;
    kv::TFloatField* cdsFootUDF59 = nullptr;
    kv::TFloatField* cdsFootUDF60 = nullptr;
    kv::TFloatField* cdsFootUDF61 = nullptr;
    kv::TFloatField* cdsFootUDF62 = nullptr;
    kv::TStringField* cdsFootMB001 = nullptr;
    kv::TStringField* cdsFootMB002 = nullptr;
    kv::TStringField* cdsFootMB003 = nullptr;
    kv::TStringField* cdsFootMB005 = nullptr;
    kv::TStringField* cdsFootMB006 = nullptr;

    // ---- Own state ----
    // The decimals of the piece count TJ040 (the system setting SYS068).
    kv::AnsiString PieceDecimals;
    // The line amount last computed as unit price x pricing quantity; 0 otherwise.
    double LastAmount = 0;

    // ---- Overrides ----
    void InitNewRecord() override;
    void InitBodyRecord() override;
    void UpdateHeadTotals() override;

    // ---- Operations ----
    // The amount of the current line (TJ010).
    void ComputeLineAmount();
    // The tax split of the current line.
    void ComputeLineTax();
    // Every line's tax split and the header totals.
    void RecomputeAllLines();
    // Read-only states of TJ024 and TJ009; with Reset, the zeroing the return type asks.
    void ApplyPackingStates(bool Reset);
    double ConvertLineQty(const kv::AnsiString& FromUnit, const kv::AnsiString& ToUnit, double Qty);
    double SumQty(const std::vector<double>& Values);
    // Read-only states of the fields an item brings along, and the line hints.
    void ApplyItemEditStates();
    void ApplyLineHints();
    // The return quantity ceilings of the current line.
    void CheckReturnCeilings();
    // The stock check of the current line (the form's line record check decides when).
    void CheckLineStock();

    // ---- Module and datasets ----
    void cdsMainAfterScroll(kv::TDataSet* DataSet);
    void cdsBody1AfterScroll(kv::TDataSet* DataSet);
    void cdsBody1BeforeScroll(kv::TDataSet* DataSet);
    void cdsBody1BeforePost(kv::TDataSet* DataSet);

    // ---- Header rules ----
    void cdsMainTI001Validate(kv::TField* Sender);
    void cdsMainTI002Validate(kv::TField* Sender);
    void cdsMainTI014Validate(kv::TField* Sender);
    void cdsMainTI004SetText(kv::TField* Sender, const kv::AnsiString& Text);
    void cdsMainTI004Validate(kv::TField* Sender);
    void cdsMainTI005Validate(kv::TField* Sender);
    void cdsMainTI039Validate(kv::TField* Sender);
    void cdsMainTI006Validate(kv::TField* Sender);
    void cdsMainTI007Validate(kv::TField* Sender);
    void cdsMainTI021Validate(kv::TField* Sender);
    void cdsMainTI030Validate(kv::TField* Sender);
    void cdsMainTI017Validate(kv::TField* Sender);
    void cdsMainTI008Validate(kv::TField* Sender);
    void cdsMainTI023Validate(kv::TField* Sender);
    void cdsMainTI018Validate(kv::TField* Sender);
    void cdsMainTI009Validate(kv::TField* Sender);
    void cdsMainTI027Validate(kv::TField* Sender);
    void cdsMainTI046Validate(kv::TField* Sender);
    void cdsMainTI033Validate(kv::TField* Sender);
    void cdsMainTI035Validate(kv::TField* Sender);

    // ---- Line rules ----
    void cdsBody1TJC01Validate(kv::TField* Sender);
    void cdsBody1TJ004SetText(kv::TField* Sender, const kv::AnsiString& Text);
    void cdsBody1TJ004Validate(kv::TField* Sender);
    void cdsBody1TJ035Validate(kv::TField* Sender);
    void cdsBody1TJ011Validate(kv::TField* Sender);
    void cdsBody1TJ046Validate(kv::TField* Sender);
    void cdsBody1TJ012Validate(kv::TField* Sender);
    void cdsBody1TJ038Validate(kv::TField* Sender);
    void cdsBody1TJ013Validate(kv::TField* Sender);
    void cdsBody1TJ014Validate(kv::TField* Sender);
    void cdsBody1TJ015Validate(kv::TField* Sender);
    void cdsBody1TJ016Validate(kv::TField* Sender);
    void cdsBody1TJ017Validate(kv::TField* Sender);
    void cdsBody1TJ018Validate(kv::TField* Sender);
    void cdsBody1MB022CValidate(kv::TField* Sender);
    void cdsBody1TJ011CValidate(kv::TField* Sender);

    // ---- Quantities, units, prices, amounts and taxes ----
    void cdsBody1TJ009Validate(kv::TField* Sender);
    void cdsBody1TJ007Validate(kv::TField* Sender);
    void cdsBody1TJ024Validate(kv::TField* Sender);
    void cdsBody1TJ034Validate(kv::TField* Sender);
    void cdsBody1TJ048Validate(kv::TField* Sender);
    void cdsBody1TJ047Validate(kv::TField* Sender);
    void cdsBody1TJ008Validate(kv::TField* Sender);
    void cdsBody1TJ010Validate(kv::TField* Sender);
    void cdsBody1TJ031Validate(kv::TField* Sender);
    void cdsBody1TJ033Validate(kv::TField* Sender);
    void cdsBody1TJ039Validate(kv::TField* Sender);
    void cdsBody1TJ040Validate(kv::TField* Sender);
    void cdsBody1TJC02Validate(kv::TField* Sender);
    void cdsBody1TJ022Validate(kv::TField* Sender);

protected:
    // The flags of the owner form, else the module's own.
    TVorx52FormFlags& Flags();
    // The owner as a document form; null without one.
    TfrmDouble* DocForm() const;

private:
    TVorx52FormFlags OwnFlags;

    // ---- Helpers of the header and line rules ----
    // The system setting's value; empty without a broker.
    kv::AnsiString SysParam(const kv::AnsiString& Name) const;
    // The message E/Code with one text argument, then the silent abort.
    [[noreturn]] void Refuse(const kv::AnsiString& Code, const kv::AnsiString& Label);
    // A component of the owner form by name, null when there is none.
    TComponent* FormPart(const kv::AnsiString& Name) const;
    // A control of the owner form by name; null when there is none.
    kv::TControl* FormEditor(const kv::AnsiString& Name) const;
    void EnableEditor(const kv::AnsiString& Name, bool On);
    // The flow TI035 required and open, or optional and locked, with its editor.
    void ApplyFlowState(bool FlowRequired);
    // TI027 := a fraction, written as its percent text.
    void WriteRatePercent(double Fraction);
    // TI002 := a new number from the form; a failed draw leaves TI002 as it was.
    void DrawDocNo();
    bool FormAdds() const;
    // TI007 := the exchange rate of TI006 on TI014.
    void WriteExchangeRate();
    // The tax split arguments of the current line.
    kv::Variant TaxArgs();

    // ---- Line entry: private steps of the line rules ----
    // The project the order and receipt lookups pass: TI046 when projects are used.
    kv::AnsiString LineProject() const;
    void ShowInEditor(const char* Name, const kv::AnsiString& Text);
    void RefuseItemChange();
    // The item of the line's type; false when the rule ends there (no item).
    bool EnterEngineeringItem();
    bool EnterFormalItem();
    // Dates, states, warehouse, price, packing and lot that follow a formal item.
    void CompleteFormalItem(const TLookupRow& Item);
    void TakeEngineeringItem();
    void TakeFormalItem(const TLookupRow& Item);
    void TakeItemFromPickup(const TLookupRow& Item);
    void ApplyShelfLife(const TLookupRow& Item);
    // The order line's item into TJ004C; true when the line has a complete order reference.
    bool LookupOrderLineItem();
    void RefuseOtherOrderItem();
    void WarnOtherOrderItem();
    void FillDefaultLocation();
    void RefuseSerialLot();
    void TakeReceiptLine(const TLookupRow& Receipt, bool UnderFlow);
    void TakeOrderLine(const TLookupRow& Order);
    void TakeOrderWarehouse(const kv::AnsiString& Warehouse);
    kv::AnsiString OrderPricingQty(const TLookupRow& Order);
    // The supplier's unit price as a number text, '' when the server answers no number.
    kv::AnsiString SupplierPriceText();
    void ApplyLotStates();
    void ApplyLineTypeStates();
    void UpdateMoneyButton();

    // ---- line save checks ----
    // E/000002 when another line returns the same receipt line, or the same order line
    // without a receipt reference.
    void RefuseDuplicateReferences();
    // The return price ceiling of a formal item (E/100344), with HandlersOn cleared meanwhile.
    void CheckLinePrice();
    // In dual units, TJ009 and TJ048 in the server's normal form.
    void NormaliseDualQuantities();
    // The quantity the price ceiling counts: a formal item's in dual units as a plain one.
    double PriceCheckQty();
    // Whether item and document type limit the return price; Excess := the allowed excess.
    bool PriceCeilingApplies(double& Excess);
    // Whether the line's price is tested: no reference, or a referenced price it departs from.
    bool PriceIsTested();
    bool OrderPrice(double& Price);
    bool ReceiptPrice(double& Price);
    void CheckReceiptCeiling();
    void CheckOrderCeiling();
    // A referenced line's quantity in FromUnit, converted into ToUnit.
    double ConvertCeilingQty(const kv::AnsiString& Item, const kv::AnsiString& FromUnit,
                             const kv::AnsiString& ToUnit, double Qty);
    void RefuseMissingProductionDate();

    // ---- line computations ----
    bool IsFormalLine() const;
    // SYS024 "1" or "3" with SYS070 "Y": the line has its own pricing unit and quantity.
    bool SeparatePricingUnit() const;
    // QtyAdd of the line's item; the plain sum when the server answers no number.
    double ServerQtyAdd(double First, double Second);
    // QtyDTos of the line's item in one unit; 0 when the server answers no number.
    double ServerQtyDToS(double Qty, const kv::AnsiString& Unit);
    // UnitConvert of the line's item; false when it fails or answers no number.
    bool ServerUnitConvert(double Qty, const kv::AnsiString& FromUnit, const kv::AnsiString& ToUnit,
                           double& Converted);
    // TJ048, or for a formal item in dual-unit mode its plain decimal quantity.
    double PricingQty();
    void WriteNumber(kv::TField* Field, double Value);
    void RedrawBodyGrid();
    void RecomputeEveryLineTax();
    // TJ022 := TJ009 + TJC02 in the stock unit.
    void WriteStockQty();
    // TJ040 := the quantity per TJ039, unless TJ039 is 0.
    void WritePieces();
    // Packing mode, a packing unit and the item's fixed-weight flag MB091C = Direction.
    bool PackingCoupled(const char* Direction) const;
    void PackingFromQuantity();
    void QuantityFromPacking();
    // E/100026 unless the unit converts for the item.
    void CheckConvertibleUnit(kv::TField* Unit, const kv::AnsiString& Label);
    bool HasOrderOrReceiptRef() const;
    // TJ008 := the supplier's price, unless the server answers no number.
    void WriteSupplierPrice();
};

} // namespace vorx

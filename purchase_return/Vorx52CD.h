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

using namespace kv;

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
    TClientDataSet* cdsFoot = nullptr;
    TDataSource* dsFoot = nullptr;

    // ---- Field objects ----
    // cdsMain
    TStringField* cdsMainTI001 = nullptr;
    TStringField* cdsMainTI001C = nullptr;
    TStringField* cdsMainTI002 = nullptr;
    TStringField* cdsMainTI014 = nullptr;
    TStringField* cdsMainTI004 = nullptr;
    TStringField* cdsMainTI004C = nullptr;
    TStringField* cdsMainTI024 = nullptr;
    TStringField* cdsMainTI005 = nullptr;
    TStringField* cdsMainTI005C = nullptr;
    TStringField* cdsMainTI039 = nullptr;
    TStringField* cdsMainTI039C = nullptr;
    TStringField* cdsMainTI006 = nullptr;
    TFloatField* cdsMainTI007 = nullptr;
    TFloatField* cdsMainTI021 = nullptr;
    TStringField* cdsMainTI030 = nullptr;
    TStringField* cdsMainTI030C = nullptr;
    TStringField* cdsMainTI012 = nullptr;
    TFloatField* cdsMainTI010 = nullptr;
    TStringField* cdsMainTI003 = nullptr;
    TStringField* cdsMainTI026 = nullptr;
    TStringField* cdsMainTI026C = nullptr;
    TStringField* cdsMainTI017 = nullptr;
    TStringField* cdsMainTI008 = nullptr;
    TStringField* cdsMainTI023 = nullptr;
    TStringField* cdsMainTI018 = nullptr;
    TStringField* cdsMainTI009 = nullptr;
    TFloatField* cdsMainTI027 = nullptr;
    TStringField* cdsMainTI046 = nullptr;
    TStringField* cdsMainTI046C = nullptr;
    TFloatField* cdsMainTI011 = nullptr;
    TFloatField* cdsMainTI015 = nullptr;
    TFloatField* cdsMainTI011C = nullptr;
    TFloatField* cdsMainTI028 = nullptr;
    TFloatField* cdsMainTI029 = nullptr;
    TFloatField* cdsMainTI029C = nullptr;
    TFloatField* cdsMainTI022 = nullptr;
    TStringField* cdsMainTI013 = nullptr;
    TStringField* cdsMainTI032 = nullptr;
    TStringField* cdsMainTI033 = nullptr;
    TFloatField* cdsMainTI031 = nullptr;
    TFloatField* cdsMainTI034 = nullptr;
    TStringField* cdsMainTI035 = nullptr;
    TStringField* cdsMainTI035C = nullptr;
    TStringField* cdsMainTI036 = nullptr;
    TStringField* cdsMainTI037 = nullptr;
    TStringField* cdsMainTI040 = nullptr;
    TStringField* cdsMainTI038 = nullptr;
    TStringField* cdsMainTI019 = nullptr;
    TStringField* cdsMainTI025 = nullptr;
    TStringField* cdsMainTI020 = nullptr;
    TStringField* cdsMainCOMPANY = nullptr;
    TStringField* cdsMainCREATOR = nullptr;
    TStringField* cdsMainUSR_GROUP = nullptr;
    TStringField* cdsMainCREATE_DATE = nullptr;
    TStringField* cdsMainMODIFIER = nullptr;
    TStringField* cdsMainMODI_DATE = nullptr;
    TIntegerField* cdsMainFLAG = nullptr;
    TDataSetField* cdsMainqryBody = nullptr;
    TStringField* cdsMainMQ024C = nullptr;
    TStringField* cdsMainTI016 = nullptr;
    TStringField* cdsMainTI006C = nullptr;
    TStringField* cdsMainTI001E = nullptr;
    TStringField* cdsMainTI001D = nullptr;
    TStringField* cdsMainTI001C1 = nullptr;
    TStringField* cdsMainTI001C2 = nullptr;
    TStringField* cdsMainMA053C = nullptr;
    TStringField* cdsMainUDF01 = nullptr;
    TStringField* cdsMainUDF02 = nullptr;
    TStringField* cdsMainUDF03 = nullptr;
    TStringField* cdsMainUDF04 = nullptr;
    TStringField* cdsMainUDF05 = nullptr;
    TStringField* cdsMainUDF06 = nullptr;
    TStringField* cdsMainUDF07 = nullptr;
    TStringField* cdsMainUDF08 = nullptr;
    TStringField* cdsMainUDF09 = nullptr;
    TStringField* cdsMainUDF10 = nullptr;
    TStringField* cdsMainUDF11 = nullptr;
    TStringField* cdsMainUDF12 = nullptr;
    TFloatField* cdsMainUDF51 = nullptr;
    TFloatField* cdsMainUDF52 = nullptr;
    TFloatField* cdsMainUDF53 = nullptr;
    TFloatField* cdsMainUDF54 = nullptr;
    TFloatField* cdsMainUDF55 = nullptr;
    TFloatField* cdsMainUDF56 = nullptr;
    TFloatField* cdsMainUDF57 = nullptr;
    TFloatField* cdsMainUDF58 = nullptr;
    TFloatField* cdsMainUDF59 = nullptr;
    TFloatField* cdsMainUDF60 = nullptr;
    TFloatField* cdsMainUDF61 = nullptr;
    TFloatField* cdsMainUDF62 = nullptr;
    TStringField* cdsMainMQC02C = nullptr;
    // cdsBody1
    TStringField* cdsBody1TJ003 = nullptr;
    TStringField* cdsBody1TJC01 = nullptr;
    TStringField* cdsBody1TJ004 = nullptr;
    TStringField* cdsBody1TJ005 = nullptr;
    TStringField* cdsBody1TJ006 = nullptr;
    TStringField* cdsBody1TJ035 = nullptr;
    TFloatField* cdsBody1TJ009 = nullptr;
    TStringField* cdsBody1TJ007 = nullptr;
    TFloatField* cdsBody1TJ024 = nullptr;
    TStringField* cdsBody1TJ034 = nullptr;
    TStringField* cdsBody1TJ023 = nullptr;
    TFloatField* cdsBody1TJ048 = nullptr;
    TStringField* cdsBody1TJ047 = nullptr;
    TFloatField* cdsBody1TJ008 = nullptr;
    TFloatField* cdsBody1TJ010 = nullptr;
    TFloatField* cdsBody1TJ030 = nullptr;
    TFloatField* cdsBody1TJ031 = nullptr;
    TFloatField* cdsBody1TJ033 = nullptr;
    TFloatField* cdsBody1TJ032 = nullptr;
    TStringField* cdsBody1TJ011 = nullptr;
    TStringField* cdsBody1TJ011C1 = nullptr;
    TStringField* cdsBody1TJ046 = nullptr;
    TStringField* cdsBody1TJ012 = nullptr;
    TStringField* cdsBody1TJ044 = nullptr;
    TStringField* cdsBody1TJ038 = nullptr;
    TStringField* cdsBody1TJ042 = nullptr;
    TStringField* cdsBody1TJ043 = nullptr;
    TStringField* cdsBody1TJ013 = nullptr;
    TStringField* cdsBody1TJ014 = nullptr;
    TStringField* cdsBody1TJ015 = nullptr;
    TStringField* cdsBody1TJ016 = nullptr;
    TStringField* cdsBody1TJ017 = nullptr;
    TStringField* cdsBody1TJ018 = nullptr;
    TStringField* cdsBody1TJ029 = nullptr;
    TStringField* cdsBody1TJ019 = nullptr;
    TStringField* cdsBody1TJ021 = nullptr;
    TStringField* cdsBody1TJ056 = nullptr;
    TFloatField* cdsBody1TJ036 = nullptr;
    TStringField* cdsBody1TJ004C2 = nullptr;
    TStringField* cdsBody1TJ004C3 = nullptr;
    TFloatField* cdsBody1TJ039 = nullptr;
    TFloatField* cdsBody1TJ040 = nullptr;
    TStringField* cdsBody1MB454C = nullptr;
    TFloatField* cdsBody1TJC02 = nullptr;
    TFloatField* cdsBody1TJ022 = nullptr;
    TStringField* cdsBody1TJ049 = nullptr;
    TStringField* cdsBody1TJ004C = nullptr;
    TStringField* cdsBody1TJ005C = nullptr;
    TStringField* cdsBody1TJ006C = nullptr;
    TStringField* cdsBody1COMPANY = nullptr;
    TStringField* cdsBody1CREATOR = nullptr;
    TStringField* cdsBody1USR_GROUP = nullptr;
    TStringField* cdsBody1CREATE_DATE = nullptr;
    TStringField* cdsBody1MODIFIER = nullptr;
    TStringField* cdsBody1MODI_DATE = nullptr;
    TIntegerField* cdsBody1FLAG = nullptr;
    TStringField* cdsBody1TJ004C1 = nullptr;
    TStringField* cdsBody1MB066C = nullptr;
    TStringField* cdsBody1MB022C = nullptr;
    TStringField* cdsBody1TD016C = nullptr;
    TStringField* cdsBody1TC004C = nullptr;
    TStringField* cdsBody1TH014C = nullptr;
    TFloatField* cdsBody1TD015C = nullptr;
    TFloatField* cdsBody1TJ009C = nullptr;
    TStringField* cdsBody1TJ011C = nullptr;
    TStringField* cdsBody1TJ007C = nullptr;
    TStringField* cdsBody1TJ020 = nullptr;
    TStringField* cdsBody1TJ002 = nullptr;
    TStringField* cdsBody1TJ001 = nullptr;
    TStringField* cdsBody1TJ028 = nullptr;
    TStringField* cdsBody1MB090C = nullptr;
    TStringField* cdsBody1MB091C = nullptr;
    TStringField* cdsBody1TJ027 = nullptr;
    TStringField* cdsBody1TJ026 = nullptr;
    TStringField* cdsBody1TJ025 = nullptr;
    TFloatField* cdsBody1TJ041 = nullptr;
    TStringField* cdsBody1TJ004C4 = nullptr;
    TStringField* cdsBody1TJ004C5 = nullptr;
    TStringField* cdsBody1TJ037 = nullptr;
    TFloatField* cdsBody1TJ042C = nullptr;
    TFloatField* cdsBody1TJ043C = nullptr;
    TStringField* cdsBody1TJ045 = nullptr;
    TStringField* cdsBody1UDF01 = nullptr;
    TStringField* cdsBody1UDF02 = nullptr;
    TStringField* cdsBody1UDF03 = nullptr;
    TStringField* cdsBody1UDF04 = nullptr;
    TStringField* cdsBody1UDF05 = nullptr;
    TStringField* cdsBody1UDF06 = nullptr;
    TFloatField* cdsBody1UDF51 = nullptr;
    TFloatField* cdsBody1UDF52 = nullptr;
    TFloatField* cdsBody1UDF53 = nullptr;
    TFloatField* cdsBody1UDF54 = nullptr;
    TFloatField* cdsBody1UDF55 = nullptr;
    TFloatField* cdsBody1UDF56 = nullptr;
    TDataSetField* cdsBody1qryFoot = nullptr;
    TStringField* cdsBody1OLDTJ012 = nullptr;
    TStringField* cdsBody1TJ004CC = nullptr;
    // cdsFoot
    TStringField* cdsFootCHECKED = nullptr;
    TStringField* cdsFootMB004 = nullptr;
    TStringField* cdsFootCOMPANY = nullptr;
    TStringField* cdsFootCREATOR = nullptr;
    TStringField* cdsFootUSR_GROUP = nullptr;
    TStringField* cdsFootCREATE_DATE = nullptr;
    TStringField* cdsFootMODIFIER = nullptr;
    TStringField* cdsFootMODI_DATE = nullptr;
    TIntegerField* cdsFootFLAG = nullptr;
    TStringField* cdsFootUDF01 = nullptr;
    TStringField* cdsFootUDF02 = nullptr;
    TStringField* cdsFootUDF03 = nullptr;
    TStringField* cdsFootUDF04 = nullptr;
    TStringField* cdsFootUDF05 = nullptr;
    TStringField* cdsFootUDF06 = nullptr;
    TStringField* cdsFootUDF07 = nullptr;
    TStringField* cdsFootUDF08 = nullptr;
    TStringField* cdsFootUDF09 = nullptr;
    TStringField* cdsFootUDF10 = nullptr;
    TStringField* cdsFootUDF11 = nullptr;
    TStringField* cdsFootUDF12 = nullptr;
    TFloatField* cdsFootUDF51 = nullptr;
    TFloatField* cdsFootUDF52 = nullptr;
    TFloatField* cdsFootUDF53 = nullptr;
    TFloatField* cdsFootUDF54 = nullptr;
    TFloatField* cdsFootUDF55 = nullptr;
    TFloatField* cdsFootUDF56 = nullptr;
    TFloatField* cdsFootUDF57 = nullptr;
    TFloatField* cdsFootUDF58 = nullptr;
    TFloatField* cdsFootUDF59 = nullptr;
    TFloatField* cdsFootUDF60 = nullptr;
    TFloatField* cdsFootUDF61 = nullptr;
    TFloatField* cdsFootUDF62 = nullptr;
    TStringField* cdsFootMB001 = nullptr;
    TStringField* cdsFootMB002 = nullptr;
    TStringField* cdsFootMB003 = nullptr;
    TStringField* cdsFootMB005 = nullptr;
    TStringField* cdsFootMB006 = nullptr;

    // ---- Own state ----
    // The decimals of the piece count TJ040 (the system setting SYS068).
    AnsiString PieceDecimals;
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
    double ConvertLineQty(const AnsiString& FromUnit, const AnsiString& ToUnit, double Qty);
    double SumQty(const std::vector<double>& Values);
    // Read-only states of the fields an item brings along, and the line hints.
    void ApplyItemEditStates();
    void ApplyLineHints();
    // The return quantity ceilings of the current line.
    void CheckReturnCeilings();
    // The stock check of the current line (the form's line record check decides when).
    void CheckLineStock();

    // ---- Module and datasets ----
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsBody1AfterScroll(TDataSet* DataSet);
    void cdsBody1BeforeScroll(TDataSet* DataSet);
    void cdsBody1BeforePost(TDataSet* DataSet);

    // ---- Header rules ----
    void cdsMainTI001Validate(TField* Sender);
    void cdsMainTI002Validate(TField* Sender);
    void cdsMainTI014Validate(TField* Sender);
    void cdsMainTI004SetText(TField* Sender, const AnsiString& Text);
    void cdsMainTI004Validate(TField* Sender);
    void cdsMainTI005Validate(TField* Sender);
    void cdsMainTI039Validate(TField* Sender);
    void cdsMainTI006Validate(TField* Sender);
    void cdsMainTI007Validate(TField* Sender);
    void cdsMainTI021Validate(TField* Sender);
    void cdsMainTI030Validate(TField* Sender);
    void cdsMainTI017Validate(TField* Sender);
    void cdsMainTI008Validate(TField* Sender);
    void cdsMainTI023Validate(TField* Sender);
    void cdsMainTI018Validate(TField* Sender);
    void cdsMainTI009Validate(TField* Sender);
    void cdsMainTI027Validate(TField* Sender);
    void cdsMainTI046Validate(TField* Sender);
    void cdsMainTI033Validate(TField* Sender);
    void cdsMainTI035Validate(TField* Sender);

    // ---- Line rules ----
    void cdsBody1TJC01Validate(TField* Sender);
    void cdsBody1TJ004SetText(TField* Sender, const AnsiString& Text);
    void cdsBody1TJ004Validate(TField* Sender);
    void cdsBody1TJ035Validate(TField* Sender);
    void cdsBody1TJ011Validate(TField* Sender);
    void cdsBody1TJ046Validate(TField* Sender);
    void cdsBody1TJ012Validate(TField* Sender);
    void cdsBody1TJ038Validate(TField* Sender);
    void cdsBody1TJ013Validate(TField* Sender);
    void cdsBody1TJ014Validate(TField* Sender);
    void cdsBody1TJ015Validate(TField* Sender);
    void cdsBody1TJ016Validate(TField* Sender);
    void cdsBody1TJ017Validate(TField* Sender);
    void cdsBody1TJ018Validate(TField* Sender);
    void cdsBody1MB022CValidate(TField* Sender);
    void cdsBody1TJ011CValidate(TField* Sender);

    // ---- Quantities, units, prices, amounts and taxes ----
    void cdsBody1TJ009Validate(TField* Sender);
    void cdsBody1TJ007Validate(TField* Sender);
    void cdsBody1TJ024Validate(TField* Sender);
    void cdsBody1TJ034Validate(TField* Sender);
    void cdsBody1TJ048Validate(TField* Sender);
    void cdsBody1TJ047Validate(TField* Sender);
    void cdsBody1TJ008Validate(TField* Sender);
    void cdsBody1TJ010Validate(TField* Sender);
    void cdsBody1TJ031Validate(TField* Sender);
    void cdsBody1TJ033Validate(TField* Sender);
    void cdsBody1TJ039Validate(TField* Sender);
    void cdsBody1TJ040Validate(TField* Sender);
    void cdsBody1TJC02Validate(TField* Sender);
    void cdsBody1TJ022Validate(TField* Sender);

protected:
    // The flags of the owner form, else the module's own.
    TVorx52FormFlags& Flags();
    // The owner as a document form; null without one.
    TfrmDouble* DocForm() const;

private:
    TVorx52FormFlags OwnFlags;

    // ---- Helpers of the header and line rules ----
    // The system setting's value; empty without a broker.
    AnsiString SysParam(const AnsiString& Name) const;
    // The message E/Code with one text argument, then the silent abort.
    [[noreturn]] void Refuse(const AnsiString& Code, const AnsiString& Label);
    // A component of the owner form by name, null when there is none.
    TComponent* FormPart(const AnsiString& Name) const;
    // A control of the owner form by name; null when there is none.
    TControl* FormEditor(const AnsiString& Name) const;
    void EnableEditor(const AnsiString& Name, bool On);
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
    Variant TaxArgs();

    // ---- Line entry: private steps of the line rules ----
    // The project the order and receipt lookups pass: TI046 when projects are used.
    AnsiString LineProject() const;
    void ShowInEditor(const char* Name, const AnsiString& Text);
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
    void TakeOrderWarehouse(const AnsiString& Warehouse);
    AnsiString OrderPricingQty(const TLookupRow& Order);
    // The supplier's unit price as a number text, '' when the server answers no number.
    AnsiString SupplierPriceText();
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
    double ConvertCeilingQty(const AnsiString& Item, const AnsiString& FromUnit,
                             const AnsiString& ToUnit, double Qty);
    void RefuseMissingProductionDate();

    // ---- line computations ----
    bool IsFormalLine() const;
    // SYS024 "1" or "3" with SYS070 "Y": the line has its own pricing unit and quantity.
    bool SeparatePricingUnit() const;
    // QtyAdd of the line's item; the plain sum when the server answers no number.
    double ServerQtyAdd(double First, double Second);
    // QtyDTos of the line's item in one unit; 0 when the server answers no number.
    double ServerQtyDToS(double Qty, const AnsiString& Unit);
    // UnitConvert of the line's item; false when it fails or answers no number.
    bool ServerUnitConvert(double Qty, const AnsiString& FromUnit, const AnsiString& ToUnit,
                           double& Converted);
    // TJ048, or for a formal item in dual-unit mode its plain decimal quantity.
    double PricingQty();
    void WriteNumber(TField* Field, double Value);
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
    void CheckConvertibleUnit(TField* Unit, const AnsiString& Label);
    bool HasOrderOrReceiptRef() const;
    // TJ008 := the supplier's price, unless the server answers no number.
    void WriteSupplierPrice();
};

} // namespace vorx

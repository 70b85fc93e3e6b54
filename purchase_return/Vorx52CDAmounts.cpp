/*
 * Keeps a purchase-return line's quantity, stock quantity, pricing quantity, packing, pieces,
 * price, amount and tax consistent as its fields change, and rolls the line sums up into the
 * header. Field rules such as cdsBody1TJ009Validate derive the dependent fields and end in
 * ComputeLineAmount. ComputeLineAmount writes TJ010, whose rule derives the price back and calls
 * ComputeLineTax. The rules share Flags(): HandlersOn and QuantityCascadeOn are switched off with
 * TScopedValue so that a rule's own writes do not run it or its counterpart again. LastAmount and
 * AmountTyped carry the amount into TJ010's rule and are cleared afterwards. Quantity arithmetic
 * goes to server counters through Broker when SYS024 is "2" or the line is formal, and is plain
 * arithmetic otherwise.
 */
#include "purchase_return/Vorx52CD.h"

#include "framework/DoubleCF.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/ScopedValue.h"
#include "platform/rtl/SysUtils.h"
#include "purchase_return/Vorx52CDRules.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"

#include <functional>

using namespace kv;

namespace vorx {

// ============================================================================
// Quantities, units, prices, amounts, taxes and totals
// ============================================================================

namespace {

// `Value` with `Decimals` decimals through the "%0.<n>f" text, read back; decimals below 0
// are not known yet and leave the value as it is.
double FormattedValue(int Decimals, double Value) {
    if (Decimals < 0)
        return Value;
    // The value is rounded through its text form; for example Decimals 2 and 3.14159 give "3.14",
    // read back as 3.14.
    return StrToFloat(Format("%0.*f", {Decimals, Value}));
}

bool IsEditing(const TDataSet* DataSet) {
    // Used to decide whether a Post is needed before scrolling, or whether field values may be
    // reset at all.
    return DataSet->State() == dsEdit || DataSet->State() == dsInsert;
}

// The amount rule's state (`LastAmount`, `AmountTyped`) back to 0 on every exit.
class [[nodiscard]] TResetOnExit {
public:
    // The callable is stored and run once, by the destructor.
    explicit TResetOnExit(std::function<void()> Reset) : reset_(std::move(Reset)) {}
    // Runs on every exit from the scope, including the EAbort that Abort raises, so the reset also
    // happens when a rule refuses a value.
    ~TResetOnExit() { reset_(); }
    // Copying is deleted so that the reset cannot run twice.
    TResetOnExit(const TResetOnExit&) = delete;
    TResetOnExit& operator=(const TResetOnExit&) = delete;

private:
    std::function<void()> reset_;
};

} // namespace

// ---- Server functions of the line ----

bool TdmVorx52::IsFormalLine() const {
    // Every other TJC01 value, empty included, counts as not formal, and the server quantity paths
    // are skipped for such lines.
    return cdsBody1TJC01->AsString() == "2";
}

bool TdmVorx52::SeparatePricingUnit() const {
    // The pricing quantity has its own unit only when SYS024 is "1" or "3" and SYS070 is "Y";
    // OrderPricingQty in the line rules repeats this test.
    const AnsiString mode = SysParam("SYS024");
    return (mode == "1" || mode == "3") && SysParam("SYS070") == "Y";
}

double TdmVorx52::ServerQtyAdd(double First, double Second) {
    // The "QtyAdd" counter gets the line's item TJ004 and both numbers, so the sum is formed by
    // the server for that item.
    Variant answer;
    Broker->GetCounter("QtyAdd", VarArrayOf({cdsBody1TJ004->AsString(), First, Second}), answer);
    double sum = 0;
    // A server that answers no number leaves the plain sum.
    return ServerNumber(answer, sum) ? sum : First + Second;
}

double TdmVorx52::ServerQtyDToS(double Qty, const AnsiString& Unit) {
    // The quantity goes in with a 0 and with Unit as both units.
    Variant answer;
    Broker->GetCounter("QtyDTos", VarArrayOf({cdsBody1TJ004->AsString(), Qty, 0, Unit, Unit}),
                       answer);
    double plain = 0;
    // Unlike ServerQtyAdd, a missing number gives 0 here and not the quantity that was passed in.
    return ServerNumber(answer, plain) ? plain : 0;
}

bool TdmVorx52::ServerUnitConvert(double Qty, const AnsiString& FromUnit, const AnsiString& ToUnit,
                                  double& Converted) {
    Variant answer;
    // EAbort is rethrown so that a user abort still cancels the whole rule; any other exception is
    // logged and reported as a failed conversion.
    try {
        Broker->GetCounter("UnitConvert",
                           VarArrayOf({cdsBody1TJ004->AsString(), Qty, FromUnit, ToUnit}), answer);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        WriteAlertLog("Vorx52Qty", "UnitConvert: " + e.Message(), "D");
        return false;
    }
    // The answer must be an array with at least one element; a high bound below the low bound
    // means the array is empty. Converted is read from its first element.
    if (!VarIsArray(answer) || VarArrayHighBound(answer, 1) < VarArrayLowBound(answer, 1))
        return false;
    return ServerNumber(answer[VarArrayLowBound(answer, 1)], Converted);
}

// Under SYS024 "2" on a formal line the pricing quantity TJ048 is passed through QtyDTos with the
// pricing unit TJ047; in every other case TJ048 is used as it stands.
double TdmVorx52::PricingQty() {
    if (SysParam("SYS024") == "2" && IsFormalLine())
        return ServerQtyDToS(cdsBody1TJ048->AsFloat(), cdsBody1TJ047->AsString());
    return cdsBody1TJ048->AsFloat();
}

void TdmVorx52::WriteNumber(TField* Field, double Value) {
    // Every numeric write in these rules goes through NumberText with the same flag that
    // SetFieldValue gets elsewhere.
    SetFieldValue(Field, NumberText(Value), true);
}

void TdmVorx52::RedrawBodyGrid() {
    // Does nothing when there is no document form or the form has no body grid.
    if (TfrmDouble* form = DocForm())
        if (TCustomDBGrid* grid = form->GetBodyGrid())
            grid->Invalidate();
}

// ---- Amount, tax and totals ----

void TdmVorx52::ComputeLineAmount() {
    // Also when the amount rule is off: LastAmount lives only until TJ010 is written.
    const TResetOnExit reset([this] { LastAmount = 0; });
    // The amount is the price times the pricing quantity: price 2.5 and pricing quantity 4 put 10
    // into TJ010, and TJ010's rule can read the same 10 from LastAmount.
    LastAmount = cdsBody1TJ008->AsFloat() * PricingQty();
    SetFieldValue(cdsBody1TJ010, NumberText(LastAmount), true);
}

Variant TdmVorx52::TaxArgs() {
    // The order of these ten values is the argument order that CalcTaxAmounts and
    // CalcTaxAmountsOnGross both take. PricingQty may ask the server.
    return VarArrayOf({cdsMainTI006->AsString(), SysParam("SYS003"), cdsMainTI027->AsString(),
                       cdsMainTI009->AsString(), cdsMainTI007->AsString(),
                       GetFieldDecimals("TI011"), GetFieldDecimals("TJ032"),
                       cdsBody1TJ010->AsFloat(), PricingQty(), cdsBody1TJ008->AsFloat()});
}

void TdmVorx52::ComputeLineTax() {
    AnsiString failure;
    // The gross variant is used only for an invoice kind T, W or A together with tax type "1".
    const bool onGross = OneOf(cdsMainTI008->AsString(), "TWA") && cdsMainTI009->AsString() == "1";
    const Variant split =
        onGross ? CalcTaxAmountsOnGross(TaxArgs(), failure) : CalcTaxAmounts(TaxArgs(), failure);
    if (!VarIsArray(split)) {
        // The line keeps its tax fields; what failed goes to the log.
        WriteAlertLog("Vorx52Tax",
                      "Tax split of line " + cdsBody1TJ003->AsString() + ": " + failure, "D");
        return;
    }
    // The split's four elements go, in order, to TJ030, TJ031, TJ032 and TJ033.
    const int low = VarArrayLowBound(split, 1);
    SetFieldValue(cdsBody1TJ030, VarToStr(split[low]), true);
    SetFieldValue(cdsBody1TJ031, VarToStr(split[low + 1]), true);
    // TJ031's and TJ033's rules derive TJ030, TJ032 and TJ033 from other fields, so TJ032 is
    // written last to leave the split's own value in it.
    SetFieldValue(cdsBody1TJ033, VarToStr(split[low + 3]), true);
    SetFieldValue(cdsBody1TJ032, VarToStr(split[low + 2]), true);
}

void TdmVorx52::RecomputeAllLines() {
    // With an inactive body there is nothing to recompute and the header is left as it is.
    if (!cdsBody1->Active())
        return;
    // An open line edit is posted first, because the loop below moves from row to row.
    if (IsEditing(cdsBody1))
        cdsBody1->Post();
    {
        // While controls are disabled and source events are off, the per-line writes do not redraw
        // or signal anything; the kept bookmark brings the current row back afterwards.
        const TControlsDisabled controls(cdsBody1);
        {
            const TSourceEventsOff events(dsBody1);
            const TBookmarkKept row(cdsBody1, TBookmarkKept::TOpenEdit::Cancelled);
            RecomputeEveryLineTax();
        }
        RecountBodyTotals();
        UpdateHeadTotals();
    }
    // Totals are computed once more after the controls are enabled again.
    UpdateHeadTotals();
    // The header ends in edit state, so a browsing header becomes editable after the recompute.
    if (cdsMain->State() == dsBrowse)
        cdsMain->Edit();
}

void TdmVorx52::RecomputeEveryLineTax() {
    // Every line is edited, re-taxed and posted in turn; an exception from Post or a refusal ends
    // the loop at that line.
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        cdsBody1->Edit();
        ComputeLineTax();
        cdsBody1->Post();
    }
}

void TdmVorx52::UpdateHeadTotals() {
    // Both datasets must be open; the base class's totals come first and the sums below follow
    // them.
    if (!cdsMain->Active() || !cdsBody1->Active())
        return;
    TdmDouble::UpdateHeadTotals();
    // The quantity sum takes -2 as its decimals argument under SYS024 "2" and -1 otherwise, like
    // the other five sums.
    const int quantityDecimals = SysParam("SYS024") == "2" ? -2 : -1;
    // One pass over the lines for all six sums.
    SetHeadTotals(
        {cdsMainTI011, cdsMainTI015, cdsMainTI028, cdsMainTI029, cdsMainTI022, cdsMainTI031},
        {"TJ030", "TJ031", "TJ032", "TJ033", "TJ009", "TJ024"},
        {-1, -1, -1, -1, quantityDecimals, -1}, {"", "", "", "", "", ""});
    // The combined fields are sums of header totals: TI011 100 and TI015 5 give TI011C 105.
    SetFieldValue(cdsMainTI011C, NumberText(cdsMainTI011->AsFloat() + cdsMainTI015->AsFloat()),
                  true);
    SetFieldValue(cdsMainTI029C, NumberText(cdsMainTI028->AsFloat() + cdsMainTI029->AsFloat()),
                  true);
}

// ---- Packing, conversion and sums ----

void TdmVorx52::ApplyPackingStates(bool Reset) {
    // TJ035 "2" marks a price allowance. A line without a packing unit TJ034 also has no packing
    // quantity.
    const bool allowance = cdsBody1TJ035->AsString() == "2";
    const bool noPacking = allowance || cdsBody1TJ034->AsString().empty();
    cdsBody1TJ024->SetReadOnly(noPacking);
    cdsBody1TJ009->SetReadOnly(allowance);
    // The read-only states are set on every call; values are reset only when Reset is true and the
    // line is being edited, so a call after scrolling (Reset false) changes states only.
    if (!Reset || !IsEditing(cdsBody1))
        return;
    if (noPacking)
        SetFieldValue(cdsBody1TJ024, "0", true);
    if (!allowance)
        return;
    // A price allowance carries no quantity.
    SetFieldValue(cdsBody1TJ009, "0", true);
    SetFieldValue(cdsBody1TJ022, "0", true);
    SetFieldValue(cdsBody1TJ048, "0", true);
}

double TdmVorx52::ConvertLineQty(const AnsiString& FromUnit, const AnsiString& ToUnit, double Qty) {
    // The quantity is returned unchanged under SYS024 "2", for zero, for equal units or an empty
    // source unit, and when the server conversion fails. For example 0 comes back as 0 without any
    // call.
    if (SysParam("SYS024") == "2" || CompareFloat(Qty, 0) == 0 || FromUnit == ToUnit ||
        FromUnit.empty())
        return Qty;
    double converted = 0;
    return ServerUnitConvert(Qty, FromUnit, ToUnit, converted) ? converted : Qty;
}

double TdmVorx52::SumQty(const std::vector<double>& Values) {
    // Outside SYS024 "2" the values are simply added: {1.5, 2} give 3.5.
    if (SysParam("SYS024") != "2") {
        double sum = 0;
        for (double v : Values)
            sum += v;
        return sum;
    }
    AnsiString list;
    // Under SYS024 "2" each value goes through NumberText, the results are joined by commas, and
    // the list is sent to "QtyAdd" with two zeros. An empty vector gives 0 without a call, and an
    // answer without a number also gives 0.
    for (std::size_t i = 0; i < Values.size(); ++i)
        list += (i ? "," : "") + NumberText(Values[i]);
    if (Trim(list).empty())
        return 0;
    Variant answer;
    Broker->GetCounter("QtyAdd", VarArrayOf({cdsBody1TJ004->AsString(), 0, 0, list}), answer);
    double sum = 0;
    return ServerNumber(answer, sum) ? sum : 0;
}

// ---- Quantity, unit and packing rules ----

void TdmVorx52::WriteStockQty() {
    const double quantity = cdsBody1TJ009->AsFloat();
    const double gifts = cdsBody1TJC02->AsFloat();
    // The stock quantity TJ022 is quantity plus gifts: 10 and 2 give 12 on a line that is not
    // formal.
    if (!IsFormalLine()) {
        WriteNumber(cdsBody1TJ022, quantity + gifts);
        return;
    }
    // A formal line adds the two on the server and converts the sum from the line unit TJ007 into
    // the stock unit TJ049.
    WriteNumber(cdsBody1TJ022, ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ049->AsString(),
                                              ServerQtyAdd(quantity, gifts)));
}

void TdmVorx52::WritePieces() {
    const double perPiece = cdsBody1TJ039->AsFloat();
    double quantity = cdsBody1TJ009->AsFloat();
    try {
        Variant answer;
        // The quantity in its plain form comes from "QtyDTos", with TJ007 given as both units.
        Broker->GetCounter("QtyDTos",
                           VarArrayOf({cdsBody1TJ004->AsString(), quantity, 0,
                                       cdsBody1TJ007->AsString(), cdsBody1TJ007->AsString()}),
                           answer);
        ServerNumber(answer, quantity);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // The pieces follow the plain quantity.
        WriteAlertLog("Vorx52Qty", "QtyDTos: " + e.Message(), "D");
    }
    // A zero per-piece count leaves TJ040 untouched instead of dividing by zero.
    if (CompareFloat(perPiece, 0) == 0)
        return;
    // Decimals below 0 are not known: the pieces stay unrounded.
    const int decimals = StrToIntDef(Trim(PieceDecimals), 0);
    // Quantity 24 with 6 per piece and 0 decimals writes 4 pieces.
    const double pieces = quantity / perPiece;
    WriteNumber(cdsBody1TJ040, decimals < 0 ? pieces : RoundFloat(decimals, pieces));
}

bool TdmVorx52::PackingCoupled(const char* Direction) const {
    // Packing and quantity are coupled only under SYS024 "3" with a packing unit, and only in the
    // direction that MB091C names. "Y" (packing follows quantity) and "y" (quantity follows
    // packing) differ, because the comparison is case-sensitive.
    return SysParam("SYS024") == "3" && !cdsBody1TJ034->AsString().empty() &&
           cdsBody1MB091C->AsString() == Direction;
}

void TdmVorx52::PackingFromQuantity() {
    double packing = 0;
    // TJ024 is written only when the server converts the quantity; otherwise the old packing
    // quantity stays.
    if (ServerUnitConvert(cdsBody1TJ009->AsFloat(), cdsBody1TJ007->AsString(),
                          cdsBody1TJ034->AsString(), packing))
        WriteNumber(cdsBody1TJ024, packing);
}

void TdmVorx52::QuantityFromPacking() {
    double quantity = 0;
    // TJ009 is written only when the server converts the packing quantity; otherwise the old
    // quantity stays.
    if (ServerUnitConvert(cdsBody1TJ024->AsFloat(), cdsBody1TJ034->AsString(),
                          cdsBody1TJ007->AsString(), quantity))
        WriteNumber(cdsBody1TJ009, quantity);
}

void TdmVorx52::CheckConvertibleUnit(TField* Unit, const AnsiString& Label) {
    // A unit that has no "INVMD" "01" row for the line's item is refused, with Label in the
    // message.
    if (!LookupAndFill(Unit, "INVMD", "01", "",
                       VarArrayOf({cdsBody1TJ004->AsString(), Unit->AsString()}), "N"))
        RefuseValue(MsgUnitNotConvertible, {Label});
}

void TdmVorx52::cdsBody1TJ009Validate(TField*) {
    // The order of steps matters: TJ022 and TJ048 are settled before ComputeLineAmount, because
    // the amount is built from PricingQty.
    TVorx52FormFlags& flags = Flags();
    if (!flags.HandlersOn)
        return;
    if (!IsFormalLine()) {
        // A line that is not formal copies the quantity into the pricing quantity and converts
        // quantity plus gifts into the stock unit, with no server normalising.
        WriteNumber(cdsBody1TJ048, cdsBody1TJ009->AsFloat());
        WriteNumber(cdsBody1TJ022,
                    ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ049->AsString(),
                                   cdsBody1TJ009->AsFloat() + cdsBody1TJC02->AsFloat()));
        return;
    }
    {
        // The server's normal form of the quantity, written without running this rule again.
        const TScopedValue off(flags.HandlersOn, false);
        WriteNumber(cdsBody1TJ009, ServerQtyAdd(cdsBody1TJ009->AsFloat(), 0));
    }
    CheckReturnCeilings();
    WriteStockQty();
    // With a separate pricing unit the pricing quantity is the quantity converted into TJ047;
    // otherwise it equals the quantity.
    if (SeparatePricingUnit() && !cdsBody1TJ047->AsString().empty())
        WriteNumber(cdsBody1TJ048,
                    ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ047->AsString(),
                                   cdsBody1TJ009->AsFloat()));
    else
        WriteNumber(cdsBody1TJ048, cdsBody1TJ009->AsFloat());
    // Turning QuantityCascadeOn off while packing follows the quantity makes TJ024's rule return
    // at once, so the packing value is not converted back into TJ009.
    if (flags.QuantityCascadeOn && PackingCoupled("Y")) {
        const TScopedValue cascade(flags.QuantityCascadeOn, false);
        PackingFromQuantity();
    }
    // A packing quantity can exist only with a packing unit on a line that is not a price
    // allowance; otherwise it is set to 0, again without cascading.
    if (flags.QuantityCascadeOn &&
        (cdsBody1TJ034->AsString().empty() || cdsBody1TJ035->AsString() == "2")) {
        const TScopedValue cascade(flags.QuantityCascadeOn, false);
        SetFieldValue(cdsBody1TJ024, "0", true);
    }
    ComputeLineAmount();
    RedrawBodyGrid();
    WritePieces();
}

void TdmVorx52::cdsBody1TJ007Validate(TField*) {
    TVorx52FormFlags& flags = Flags();
    // Engineering lines (TJC01 "1") skip the whole unit rule.
    if (!flags.HandlersOn || cdsBody1TJC01->AsString() == "1")
        return;
    // The item lookup fills TJ007C. A unit different from that value must be convertible for the
    // item.
    const bool found = LookupAndFill(cdsBody1TJ004, "INVMB", "01", ",,TJ007C",
                                     VarArrayOf({cdsBody1TJ004->AsString()}), "N");
    if (found && cdsBody1TJ007->AsString() != cdsBody1TJ007C->AsString())
        CheckConvertibleUnit(cdsBody1TJ007, AnsiString());
    {
        // The cascade stays off while one side of the packing pair follows the other, so neither
        // rule of TJ009 or TJ024 pushes the value back.
        const TScopedValue cascade(flags.QuantityCascadeOn, false);
        if (PackingCoupled("Y"))
            PackingFromQuantity();
        else if (PackingCoupled("y"))
            QuantityFromPacking();
    }
    ApplyPackingStates(true);
    WriteStockQty();
    // Without a separate pricing unit, the pricing unit TJ047 simply takes the line unit.
    if (SeparatePricingUnit())
        WriteNumber(cdsBody1TJ048,
                    ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ047->AsString(),
                                   cdsBody1TJ009->AsFloat()));
    else
        SetFieldValue(cdsBody1TJ047, cdsBody1TJ007->AsString(), false);
}

void TdmVorx52::cdsBody1TJ024Validate(TField*) {
    TVorx52FormFlags& flags = Flags();
    // Runs only when quantity follows packing ("y") and no cascade is already under way.
    if (!flags.QuantityCascadeOn || !PackingCoupled("y"))
        return;
    {
        // With the cascade off, the written TJ009 does not convert its value back into packing.
        const TScopedValue cascade(flags.QuantityCascadeOn, false);
        QuantityFromPacking();
    }
    RedrawBodyGrid();
}

void TdmVorx52::cdsBody1TJ034Validate(TField*) {
    ApplyPackingStates(true);
}

// ---- Pricing quantity, pricing unit, price and amount rules ----

bool TdmVorx52::HasOrderOrReceiptRef() const {
    // A reference counts only when all three of its fields are filled: order TJ016 to TJ018, or
    // receipt TJ013 to TJ015.
    return AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}) ||
           AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015});
}

void TdmVorx52::WriteSupplierPrice() {
    // An empty text means the server gave no price, and TJ008 keeps its value.
    if (const AnsiString price = SupplierPriceText(); !price.empty())
        SetFieldValue(cdsBody1TJ008, price, true);
}

void TdmVorx52::cdsBody1TJ048Validate(TField*) {
    // A negative pricing quantity gets a warning only; the value is kept.
    if (CompareFloat(cdsBody1TJ048->AsFloat(), 0) < 0)
        Broker->ShowMsg("W", MsgPricingQtyNegative, {cdsBody1TJ048->DisplayLabel()});
    // The supplier price is refreshed only for formal lines without an order or receipt reference,
    // whose price does not come from that line.
    if (IsFormalLine() && !HasOrderOrReceiptRef()) {
        TLookupRow prices;
        LookupRow(cdsBody1TJ048, "PURMB", "03",
                  VarArrayOf({cdsBody1TJ004->AsString(), cdsMainTI004->AsString(),
                              cdsMainTI006->AsString(), cdsBody1TJ047->AsString(),
                              cdsMainTI014->AsString(), cdsMainTI014->AsString()}),
                  prices);
        // The supplier's price depends on the quantity.
        if (prices.HasColumns() && prices.Column(2) == "Y")
            WriteSupplierPrice();
    }
    ComputeLineAmount();
}

void TdmVorx52::cdsBody1TJ047Validate(TField*) {
    // Returns at once without a unit, without an item, or while rules are off.
    if (cdsBody1TJ047->AsString().empty() || cdsBody1TJ004->AsString().empty() ||
        !Flags().HandlersOn)
        return;
    if (IsFormalLine()) {
        TLookupRow item;
        LookupRow(cdsBody1TJ047, "INVMB", "01", VarArrayOf({cdsBody1TJ004->AsString()}), item);
        if (item.HasColumns() && cdsBody1TJ047->AsString() != item.Column(3))
            CheckConvertibleUnit(cdsBody1TJ047, cdsBody1TJ047->DisplayLabel());
        // With a reference the price comes from the order or receipt line, so only the amount is
        // recomputed.
        if (HasOrderOrReceiptRef()) {
            ComputeLineAmount();
            return;
        }
        WriteSupplierPrice();
    }
    ComputeLineAmount();
}

void TdmVorx52::cdsBody1TJ008Validate(TField*) {
    // A price change recomputes the amount, which in turn runs TJ010's rule and the tax.
    if (Flags().HandlersOn)
        ComputeLineAmount();
}

void TdmVorx52::cdsBody1TJ010Validate(TField*) {
    TVorx52FormFlags& flags = Flags();
    // The price is derived from the amount: amount 10 with pricing quantity 4 writes 2.5 into
    // TJ008, without TJ008's rule.
    if (!flags.HandlersOn)
        return;
    {
        // The reset is declared after HandlersOn is switched off, so it runs before the flag comes
        // back; both flags are cleared even when the pricing quantity is 0 and the price is left
        // alone.
        const TScopedValue off(flags.HandlersOn, false);
        const TResetOnExit reset([this, &flags] {
            flags.AmountTyped = false;
            LastAmount = 0;
        });
        const double quantity = PricingQty();
        if (CompareFloat(quantity, 0) != 0) {
            // A typed amount is taken from the field; otherwise the amount kept by
            // ComputeLineAmount is used.
            const double amount = flags.AmountTyped ? cdsBody1TJ010->AsFloat() : LastAmount;
            SetFieldValueNoValidate(cdsBody1TJ008, NumberText(amount / quantity), true);
            RedrawBodyGrid();
        }
    }
    // The tax is computed once rules are on again.
    ComputeLineTax();
}

// ---- Pieces and gifts ----

void TdmVorx52::cdsBody1TJ039Validate(TField* Sender) {
    // Negative piece counts are refused before the pieces are worked out again.
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        RefuseValue(MsgNegativeValue, {Sender->DisplayLabel()});
    WritePieces();
}

void TdmVorx52::cdsBody1TJ040Validate(TField* Sender) {
    // Negative piece counts are refused.
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        RefuseValue(MsgNegativeValue, {Sender->DisplayLabel()});
    // The header project stays open only while the document has no lines.
    EnableEditor("edTI046", SysParam("SYS180") == "Y" && cdsBody1->IsEmpty());
}

void TdmVorx52::cdsBody1TJC02Validate(TField* Sender) {
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        RefuseValue(MsgNegativeValue, {Sender->DisplayLabel()});
    // The gifts count in the stock quantity TJ022.
    WriteStockQty();
}

// TJ022 has no rule of its own.
void TdmVorx52::cdsBody1TJ022Validate(TField*) {}

// ---- Tax rules ----

void TdmVorx52::cdsBody1TJ031Validate(TField*) {
    // With tax type "1" the net is amount minus tax: TJ010 105 and TJ031 5 give TJ030 100.
    if (cdsMainTI009->AsString() == "1")
        WriteNumber(cdsBody1TJ030, cdsBody1TJ010->AsFloat() - cdsBody1TJ031->AsFloat());
    if (cdsMainTI006->AsString() != SysParam("SYS003"))
        return;
    // A document in local currency: the local fields are the document's.
    WriteNumber(cdsBody1TJ032, cdsBody1TJ030->AsFloat());
    WriteNumber(cdsBody1TJ033, cdsBody1TJ031->AsFloat());
}

// Only tax type "1" derives the local net.
void TdmVorx52::cdsBody1TJ033Validate(TField*) {
    if (cdsMainTI009->AsString() != "1")
        return;
    // The local net is the amount times the rate minus the local tax: 105 × 30 − 150 gives 3000,
    // formatted to TJ032's decimals.
    const double local =
        cdsBody1TJ010->AsFloat() * cdsMainTI007->AsFloat() - cdsBody1TJ033->AsFloat();
    WriteNumber(cdsBody1TJ032, FormattedValue(GetFieldDecimals("TJ032"), local));
}

} // namespace vorx

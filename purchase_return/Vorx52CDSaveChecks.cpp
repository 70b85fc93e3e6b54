/*
 * Runs the checks a purchase-return line must pass before it is posted. cdsBody1BeforePost runs
 * the inherited check, then refuses duplicate receipt or order references and holds the line
 * amount against a price ceiling on every line; the quantity-ceiling and production-date checks
 * run only while Flags().LineCheckOn is set. Prices and quantities left come from LookupRow rows
 * and from Broker->GetCounter server functions, and answers that do not read as numbers fall back
 * to the line's own values. Each breach is reported through Refuse with a message code.
 */
#include "purchase_return/Vorx52CD.h"

#include "platform/rtl/NumConv.h"
#include "platform/rtl/ScopedValue.h"
#include "platform/rtl/SysUtils.h"
#include "purchase_return/Vorx52CDRules.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"

using namespace kv;

namespace vorx {

// ============================================================================
// Line save checks
// ============================================================================

namespace {

// Value rounded to Decimals; none known (a negative count) leaves it unrounded.
double RoundedTo(int Decimals, double Value) {
    return Decimals < 0 ? Value : RoundFloat(Decimals, Value);
}

// The receipt line's unit price, selected by the receipt line's key alone.
constexpr const char* ReceiptPriceSql =
    "SELECT TH018 FROM $$PURTH WHERE TH001 = ? AND TH002 = ? AND TH003 = ?";

} // namespace

void TdmVorx52::cdsBody1BeforePost(TDataSet* DataSet) {
    TdmDouble::cdsBody1BeforePost(DataSet);
    RefuseDuplicateReferences();
    CheckLinePrice();
    // Only the duplicate and price checks above run when line checking is off.
    if (!Flags().LineCheckOn)
        return;
    CheckReturnCeilings();
    RefuseMissingProductionDate();
    RefuseOtherOrderItem();
}

void TdmVorx52::RefuseDuplicateReferences() {
    const auto labels = [](TField* A, TField* B, TField* C) {
        return A->DisplayLabel() + "+" + B->DisplayLabel() + "+" + C->DisplayLabel();
    };
    // The receipt key TJ013–TJ015 is tested only when all three parts are filled. The order key
    // TJ016–TJ018 is tested only when the receipt key is wholly empty, so a line carrying both is
    // tested on its receipt key alone, and a half-filled receipt key skips both tests.
    const bool received = AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015});
    if (received && IsDuplicateBodyKey(cdsBody1TJ013, "TJ013+TJ014+TJ015"))
        Refuse(MsgAlreadyExists, labels(cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015));
    const bool noReceipt = cdsBody1TJ013->AsString().empty() && cdsBody1TJ014->AsString().empty() &&
                           cdsBody1TJ015->AsString().empty();
    if (noReceipt && AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}) &&
        IsDuplicateBodyKey(cdsBody1TJ016, "TJ016+TJ017+TJ018"))
        Refuse(MsgAlreadyExists, labels(cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018));
}

void TdmVorx52::CheckLinePrice() {
    // Flags().HandlersOn stays false while this method rewrites TJ009 and TJ048 through
    // NormaliseDualQuantities.
    const TScopedValue handlers(Flags().HandlersOn, false);
    NormaliseDualQuantities();
    double excess = 0;
    // Short-circuit order matters: PriceCeilingApplies must fill excess before it is used, and
    // only TJC01 "2" lines get this far.
    if (cdsBody1TJC01->AsString() != "2" || !PriceCeilingApplies(excess) || !PriceIsTested())
        return;
    const AnsiString price = SupplierPriceText();
    // No price known: nothing to hold the amount against.
    if (price.empty())
        return;
    // Example: price 10, excess 0.05 and quantity 4 give 10 × 1.05 × 4 = 42, rounded to TI011's
    // decimals; a TJ010 of 42.5 is then refused.
    const double ceiling =
        RoundedTo(GetFieldDecimals("TI011"), StrToFloat(price) * (1 + excess) * PriceCheckQty());
    if (CompareFloat(cdsBody1TJ010->AsFloat(), ceiling) > 0)
        Refuse(MsgReturnAbovePriceLimit, "");
}

void TdmVorx52::NormaliseDualQuantities() {
    // Applies only with SYS024 "2" and a non-zero TJ009.
    if (SysParam("SYS024") != "2" || CompareFloat(cdsBody1TJ009->AsFloat(), 0) == 0)
        return;
    Variant sum;
    double value = 0;
    Broker->GetCounter("QtyAdd",
                       VarArrayOf({cdsBody1TJ004->AsString(), cdsBody1TJ009->AsFloat(), 0}), sum);
    // The QtyAdd answer replaces TJ009 only when it reads as a number; TJ048 is rewritten either
    // way.
    if (ServerNumber(sum, value))
        SetFieldValue(cdsBody1TJ009, NumberText(value), false);
    SetFieldValueNoValidate(cdsBody1TJ048, NumberText(SumQty({cdsBody1TJ048->AsFloat(), 0})),
                            false);
}

double TdmVorx52::PriceCheckQty() {
    const double pricing = cdsBody1TJ048->AsFloat();
    // Outside dual-quantity mode, TJ048 is used as it stands.
    if (SysParam("SYS024") != "2" || CompareFloat(cdsBody1TJ009->AsFloat(), 0) == 0)
        return pricing;
    const AnsiString unit = cdsBody1TJ047->AsString();
    Variant plain;
    double value = 0;
    // TJ047 is passed as both the from and the to unit; an unreadable answer keeps TJ048.
    Broker->GetCounter("QtyDTos", VarArrayOf({cdsBody1TJ004->AsString(), pricing, 0, unit, unit}),
                       plain);
    return ServerNumber(plain, value) ? value : pricing;
}

bool TdmVorx52::PriceCeilingApplies(double& Excess) {
    TLookupRow item, docType;
    LookupRow(cdsBody1TJ004, "INVMB", "04", VarArrayOf({cdsBody1TJ004->AsString()}), item);
    // Both the item row's column 8 and the document type row's column 3 must be "Y".
    if (!item.HasColumns() || item.Column(8) != "Y")
        return false;
    LookupRow(cdsMainTI001, "CMSMQ", "14", VarArrayOf({cdsMainTI001->AsString()}), docType);
    if (!docType.HasColumns() || docType.Column(3) != "Y")
        return false;
    // An empty or unreadable column 9 gives an excess of 0, so the ceiling is plain price ×
    // quantity.
    Excess = NumberOf(item.Column(9));
    return true;
}

bool TdmVorx52::PriceIsTested() {
    const double price = cdsBody1TJ008->AsFloat();
    const bool ordered = AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018});
    const bool received = AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015});
    double referenced = 0;
    // The line is tested when a fully filled reference supplies a readable price that differs from
    // TJ008. A reference whose price matches or cannot be read leaves the line untested; a line
    // with neither reference fully filled is always tested.
    if (ordered && OrderPrice(referenced) && CompareFloat(referenced, price) != 0)
        return true;
    if (received && ReceiptPrice(referenced) && CompareFloat(referenced, price) != 0)
        return true;
    // A referenced line's own price is not tested.
    return !ordered && !received;
}

bool TdmVorx52::OrderPrice(double& Price) {
    TLookupRow order;
    LookupRow(cdsBody1TJ018, "PURTD", "04",
              VarArrayOf({cdsBody1TJ016->AsString(), cdsBody1TJ017->AsString(),
                          cdsBody1TJ018->AsString()}),
              order);
    // The order line's price is column 8 of the PURTD "04" row.
    return order.HasColumns() && TryStrToFloat(Trim(order.Column(8)), Price);
}

bool TdmVorx52::ReceiptPrice(double& Price) {
    const Variant key = VarArrayOf(
        {cdsBody1TJ013->AsString(), cdsBody1TJ014->AsString(), cdsBody1TJ015->AsString()});
    Variant rows;
    // The three key parts fill the statement's placeholders. The answer is read as an array of
    // rows, each an array of columns; an empty outer or inner array gives false.
    Broker->GetCounter("SimpleSql",
                       VarArrayOf({ReceiptPriceSql, "TH018", Broker->DBName, "N", key}), rows);
    if (!VarIsArray(rows) || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return false;
    const Variant first = rows[VarArrayLowBound(rows, 1)];
    if (!VarIsArray(first) || VarArrayHighBound(first, 1) < VarArrayLowBound(first, 1))
        return false;
    return ServerNumber(first[VarArrayLowBound(first, 1)], Price);
}

void TdmVorx52::CheckReturnCeilings() {
    if (cdsBody1TJ004->AsString().empty())
        return;
    // Both ceilings run when both references are filled, the receipt first.
    CheckReceiptCeiling();
    CheckOrderCeiling();
}

void TdmVorx52::CheckReceiptCeiling() {
    if (!AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015}))
        return;
    // A non-blank TI035 selects lookup "13" instead of "01"; the order check does the same with
    // "09" and "03".
    const bool underFlow = !Trim(cdsMainTI035->AsString()).empty();
    TLookupRow line;
    LookupRow(
        cdsBody1TJ015, "PURTH", underFlow ? "13" : "01",
        VarArrayOf({cdsMainTI004->AsString(), cdsMainTI006->AsString(), cdsMainTI014->AsString(),
                    cdsMainTI008->AsString(), cdsMainTI009->AsString(), cdsBody1TJ013->AsString(),
                    cdsBody1TJ014->AsString(), cdsBody1TJ015->AsString()}),
        line);
    if (!line.HasColumns())
        return;
    // The quantity left is column 14, held in column 5's unit and converted into the line's unit
    // TJ007 before it is compared with TJ009.
    const double left = ConvertCeilingQty(cdsBody1TJ004->AsString(), line.Column(5),
                                          cdsBody1TJ007->AsString(), NumberOf(line.Column(14)));
    if (CompareFloat(cdsBody1TJ009->AsFloat(), left) > 0)
        Refuse(MsgReturnExceedsReceipt, "");
    // The packing check runs only with SYS024 "3" and TJ034 filled, and holds TJ024 against column
    // 26 without conversion.
    if (SysParam("SYS024") == "3" && !cdsBody1TJ034->AsString().empty() &&
        CompareFloat(cdsBody1TJ024->AsFloat(), NumberOf(line.Column(26))) > 0)
        Refuse(MsgPackingExceedsLeft, "");
}

void TdmVorx52::CheckOrderCeiling() {
    if (!AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}))
        return;
    const bool underFlow = !Trim(cdsMainTI035->AsString()).empty();
    TLookupRow line;
    LookupRow(
        cdsBody1TJ018, "PURTD", underFlow ? "09" : "03",
        VarArrayOf({cdsBody1TJ016->AsString(), cdsBody1TJ017->AsString(), cdsBody1TJ018->AsString(),
                    cdsMainTI004->AsString(), cdsMainTI006->AsString(), cdsMainTI009->AsString()}),
        line);
    if (!line.HasColumns())
        return;
    // For the order line the quantity left is column 5, held in column 7's unit.
    const double left = ConvertCeilingQty(cdsBody1TJ004->AsString(), line.Column(7),
                                          cdsBody1TJ007->AsString(), NumberOf(line.Column(5)));
    if (CompareFloat(cdsBody1TJ009->AsFloat(), left) > 0)
        Refuse(MsgReturnExceedsLeft, "");
}

double TdmVorx52::ConvertCeilingQty(const AnsiString& Item, const AnsiString& FromUnit,
                                    const AnsiString& ToUnit, double Qty) {
    // A zero quantity returns at once, with no server call.
    if (CompareFloat(Qty, 0) == 0)
        return Qty;
    double result = Qty;
    Variant answer;
    // With SYS024 "2" and TJ023 filled, QtyDTos runs first; a thrown exception or unreadable
    // answer returns the unconverted Qty and skips the unit conversion too.
    if (SysParam("SYS024") == "2" && !cdsBody1TJ023->AsString().empty()) {
        try {
            Broker->GetCounter("QtyDTos", VarArrayOf({Item, Qty, 0, FromUnit, ToUnit}), answer);
        } catch (const Exception&) {
            return Qty;
        }
        if (!ServerNumber(answer, result))
            return Qty;
    }
    if (FromUnit == ToUnit)
        return result;
    try {
        // UnitConvert is sent the original Qty, not the QtyDTos result; its first element replaces
        // result only when readable, and a thrown exception keeps result.
        Broker->GetCounter("UnitConvert", VarArrayOf({Item, Qty, FromUnit, ToUnit}), answer);
    } catch (const Exception&) {
        return result;
    }
    if (VarIsArray(answer) && VarArrayHighBound(answer, 1) >= VarArrayLowBound(answer, 1))
        ServerNumber(answer[VarArrayLowBound(answer, 1)], result);
    return result;
}

void TdmVorx52::RefuseMissingProductionDate() {
    // A shelf-life item (TJ004C5 "Y") on a TJC01 "2" line must carry TJ038.
    if (cdsBody1TJC01->AsString() == "2" && cdsBody1TJ004C5->AsString() == "Y" &&
        cdsBody1TJ038->AsString().empty())
        Refuse(MsgShelfLifeDatesRequired, "");
}

void TdmVorx52::CheckLineStock() {
    Variant answer;
    Broker->GetCounter(
        "StockCheck",
        VarArrayOf({cdsBody1TJ004->AsString(), cdsBody1TJ011->AsString(),
                    NumberText(cdsBody1TJ022->AsFloat()), cdsBody1TJ049->AsString(), "N",
                    cdsBody1TJ012->AsString(), NumberText(cdsBody1TJ024->AsFloat()),
                    cdsBody1TJ046->AsString()}),
        answer);
    // An array answer counts as empty, so only a plain "E" or "W" raises the warning, whose
    // message follows SYS024.
    const AnsiString result = VarIsArray(answer) ? AnsiString() : VarToStr(answer);
    if (result != "E" && result != "W")
        return;
    // Only a warning: OK goes on with the save, any other answer aborts it.
    Broker->ShowMsg("W", SysParam("SYS024") == "3" ? MsgPackedStockShort : MsgStockShort,
                    {AnsiString()});
}

} // namespace vorx

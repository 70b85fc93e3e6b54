/*
 * Rules for the lines of the purchase-return document: the item, for engineering lines (TJC01
 * other than "2") and formal lines, then the unit, warehouse, location, lot and shelf-life dates.
 * They also cover the receipt and order references, which pull a whole line from a receipt or
 * order line, and the field states and hints set after a scroll. An item enters through
 * cdsBody1TJ004Validate, which calls EnterEngineeringItem or EnterFormalItem, then the Take step
 * and, for formal items, CompleteFormalItem. When a receipt is taken over, TJ015's rule switches
 * HandlersOn off and marks TJ015, so the item rule follows the pickup path and the other rules
 * return early. The reference fields clear their followers in a chain: TJ013 clears TJ014, TJ014
 * clears TJ015, TJ016 clears TJ017 and TJ017 clears TJ018.
 */
#include "purchase_return/Vorx52CD.h"

#include "framework/DoubleCF.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/ScopedValue.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "purchase_return/Vorx52CDRules.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"

#include <span>

using namespace kv;

namespace vorx {

// ============================================================================
// Line rules
// ============================================================================

namespace {

// A one-letter lot kind T, Y or W counts as managed.
constexpr const char* LotManagedKinds = "T;Y;W";

// The hint list lines the line editors take their hints from.
enum THintLine {
    // Values count from 0 and index the lines of the MemoHint memo in this order.
    HintItem,
    HintItemSupplier,
    HintReceipt,
    HintItemAttr,
    HintEngItem,
    HintUnit,
    HintProject
};

void SetReadOnly(std::initializer_list<TField*> Fields, bool ReadOnly) {
    for (TField* f : Fields)
        f->SetReadOnly(ReadOnly);
}

void Clear(std::initializer_list<TField*> Fields) {
    for (TField* f : Fields)
        SetFieldValue(f, "", false);
}

// The months or days of the shelf-life unit column.
const char* ShelfLifeUnit(const AnsiString& Unit) {
    // Unit "2" means months; every other value, empty included, means days.
    return Unit == "2" ? "M" : "D";
}

// The receipt pickup's mark on TJ015 for the guard's lifetime.
class [[nodiscard]] TPickupMark {
public:
    // TJ015 carries tag 1 while a receipt is being taken over; TakeItemFromPickup checks for that
    // tag to keep the receipt's warehouse.
    explicit TPickupMark(TField* Field) : field_(Field) { field_->SetTag(1); }
    // The tag goes back to 0 on every exit, a refusal included.
    ~TPickupMark() { field_->SetTag(0); }
    TPickupMark(const TPickupMark&) = delete;
    TPickupMark& operator=(const TPickupMark&) = delete;

private:
    TField* field_;
};

// One column of a receipt line and the line field it goes to; NoRule writes it without
// the field's rule.
struct TReceiptColumn {
    // Field name in cdsBody1, resolved through FieldByName.
    const char* Field;
    // Position of the value in the looked-up receipt row.
    int Column;
    bool NoRule;
};

// The receipt line's columns in the order the line takes them: without a trade flow
// (check "18") and under one (check "19", which leaves the location alone).
constexpr TReceiptColumn ReceiptColumns[] = {
    {"TJC01", 39, false},  {"TJ004", 1, false},   {"TJ005", 2, false},    {"TJ006", 3, false},
    {"TJ034", 24, false},  {"TJ007", 5, false},   {"TJ023", 6, false},    {"TJ047", 35, true},
    {"TJ048", 36, true},   {"TJ049", 37, true},   {"TJ022", 38, true},    {"TJ008", 7, false},
    {"TJ010", 8, false},   {"TJ011", 9, false},   {"TJ046", 34, false},   {"TJ012", 10, false},
    {"TJ016", 11, false},  {"TJ017", 12, false},  {"TJ018", 13, false},   {"TJ009", 14, false},
    {"TH014C", 15, false}, {"MB022C", 17, false}, {"TJ011C1", 20, false}, {"TJ004C1", 21, false},
    {"MB066C", 22, false}, {"TJ029", 23, false},  {"TJ024", 26, false},   {"TJ038", 27, false},
    {"TJ042", 28, false},  {"TJ043", 29, false},  {"TJ039", 31, false},   {"TJ040", 32, false},
    {"TJ041", 33, false},  {"MB091C", 25, false}, {"TJC02", 40, false}};

// TJ009 comes before TJ024 in both tables, so TJ009C copies the receipt quantity. TJ016, TJ017 and
// TJ018 keep their order, because each one's rule clears the next. The flow table has no TJ046 and
// reads TJ047, TJ048, TJ049 and TJ022 from other columns (TJ048: 36 without a flow, 34 under one).
constexpr TReceiptColumn FlowReceiptColumns[] = {
    {"TJC01", 39, false},  {"TJ004", 1, false},    {"TJ005", 2, false},    {"TJ006", 3, false},
    {"TJ034", 24, false},  {"TJ007", 5, false},    {"TJ023", 6, false},    {"TJ008", 7, false},
    {"TJ010", 8, false},   {"TJ011", 9, false},    {"TJ012", 10, false},   {"TJ016", 11, false},
    {"TJ017", 12, false},  {"TJ018", 13, false},   {"TJ009", 14, false},   {"TH014C", 15, false},
    {"MB022C", 17, false}, {"TJ011C1", 20, false}, {"TJ004C1", 21, false}, {"MB066C", 22, false},
    {"TJ029", 23, false},  {"TJ024", 26, false},   {"TJ038", 27, false},   {"TJ042", 28, false},
    {"TJ043", 29, false},  {"TJ039", 31, false},   {"TJ040", 32, false},   {"TJ041", 33, false},
    {"TJ047", 38, true},   {"TJ048", 34, true},    {"TJ049", 36, true},    {"TJ022", 37, true},
    {"MB091C", 25, false}, {"TJC02", 40, false}};

} // namespace

AnsiString TdmVorx52::LineProject() const {
    // Outside SYS180 "Y" the lookups get an empty project.
    return SysParam("SYS180") == "Y" ? cdsMainTI046->AsString() : AnsiString();
}

void TdmVorx52::ShowInEditor(const char* Name, const AnsiString& Text) {
    // Only a control of that name gets the text.
    if (auto* editor = dynamic_cast<TControl*>(FormPart(Name)))
        editor->SetText(Text);
}

// ---- Item ----

void TdmVorx52::cdsBody1TJ004SetText(TField* Sender, const AnsiString& Text) {
    // Barcode handling runs only while rules are on; the pickup paths write the item code as plain
    // text.
    if (Flags().HandlersOn)
        BarCodeFieldSetText(Sender, Text, "INVMB", "63", Variant());
    else
        Sender->SetAsString(Text);
}

void TdmVorx52::RefuseItemChange() {
    // The item goes back to the last accepted one, TJ004CC, both in the field (without its rule)
    // and in the editor, before Abort refuses the change.
    Broker->ShowMsg("E", MsgLineHasSerialNumbers, {AnsiString()});
    Flags().ItemChangeRefused = true;
    const AnsiString accepted = cdsBody1TJ004CC->AsString();
    SetFieldValueNoValidate(cdsBody1TJ004, accepted, false);
    ShowInEditor("cboTJ004", accepted);
    Abort();
}

void TdmVorx52::cdsBody1TJ004Validate(TField*) {
    // An item cannot change while the line has rows in cdsFoot.
    if (cdsBody1TJ004->AsString() != cdsBody1TJ004CC->AsString() && cdsFoot && cdsFoot->Active() &&
        !cdsFoot->IsEmpty())
        RefuseItemChange();
    const bool goesOn =
        cdsBody1TJC01->AsString() != "2" ? EnterEngineeringItem() : EnterFormalItem();
    // TJ004CC is updated only when entry goes on, so clearing the item keeps the last accepted
    // item.
    if (!goesOn)
        return;
    WarnOtherOrderItem();
    SetFieldValue(cdsBody1TJ004CC, cdsBody1TJ004->AsString(), false);
}

bool TdmVorx52::EnterEngineeringItem() {
    // Clearing the item of an engineering line clears its names.
    if (cdsBody1TJ004->AsString().empty()) {
        Clear({cdsBody1TJ005, cdsBody1TJ006, cdsBody1TJ004C1});
        return false;
    }
    TakeEngineeringItem();
    return true;
}

bool TdmVorx52::EnterFormalItem() {
    TLookupRow item;
    LookupRow(cdsBody1TJ004, "INVMB", "03", VarArrayOf({cdsBody1TJ004->AsString()}), item);
    // A blocked item (column 59 "Y") is refused before any of its fields are taken.
    if (item.HasColumns() && item.Column(59) == "Y")
        RefuseValue(MsgItemBlocked);
    // With rules off the pickup path runs, and neither an empty item nor a missing row is refused
    // there; both paths end in CompleteFormalItem.
    if (!Flags().HandlersOn) {
        TakeItemFromPickup(item);
    } else if (cdsBody1TJ004->AsString().empty()) {
        Clear({cdsBody1TJ005, cdsBody1TJ006, cdsBody1TJ004C1});
        SetFieldValue(cdsBody1MB454C, "N", false);
        return false;
    } else {
        TakeFormalItem(item);
    }
    CompleteFormalItem(item);
    return true;
}

void TdmVorx52::CompleteFormalItem(const TLookupRow& Item) {
    ApplyShelfLife(Item);
    // Under SYS024 "2" a known item fixes its unit and TJ023.
    if (SysParam("SYS024") == "2")
        SetReadOnly({cdsBody1TJ007, cdsBody1TJ023}, true);
    ApplyItemEditStates();
    // An empty warehouse takes the item's default warehouse TJ011C.
    if (cdsBody1TJ011->AsString().empty())
        SetFieldValue(cdsBody1TJ011, cdsBody1TJ011C->AsString(), false);
    // The supplier price is written here without TJ008's rule; an empty answer keeps the price.
    if (const AnsiString price = SupplierPriceText(); !price.empty())
        SetFieldValue(cdsBody1TJ008, price, false);
    if (cdsBody1TJ034->AsString().empty())
        SetFieldValue(cdsBody1TJ024, "0", false);
    ApplyPackingStates(true);
    // A new item starts with NoLot and an empty lot note.
    SetFieldValue(cdsBody1TJ012, NoLot, false);
    Clear({cdsBody1TJ044});
}

void TdmVorx52::TakeEngineeringItem() {
    TLookupRow item;
    LookupRow(cdsBody1TJ004, "BOMMI", "01", VarArrayOf({cdsBody1TJ004->AsString()}), item);
    // An item without a "BOMMI" row is refused, after its name is cleared.
    if (!item.HasColumns()) {
        Clear({cdsBody1TJ004C1});
        RefuseValue(MsgNotFoundOrInvalid, {cdsBody1TJ004->DisplayLabel()});
    }
    SetFieldValue(cdsBody1TJ005, item.Column(1), false);
    SetFieldValue(cdsBody1TJ006, item.Column(2), false);
    // The line, stock and pricing units all start as the same column 3.
    SetFieldValue(cdsBody1TJ007, item.Column(3), false);
    SetFieldValue(cdsBody1TJ049, item.Column(3), false);
    SetFieldValue(cdsBody1TJ047, item.Column(3), false);
    LookupField(cdsBody1TJ004, "C", "04", ",TJ011,TJ011C", "N");
    // The warehouse comes from the "C" "04" lookup and the price from "C" "14", which uses the
    // supplier, item, unit, currency and tax type.
    LookupAndFill(
        cdsBody1TJ004, "C", "14", ",TJ008",
        VarArrayOf({cdsMainTI004->AsString(), cdsBody1TJ004->AsString(), cdsBody1TJ007->AsString(),
                    cdsMainTI006->AsString(), cdsMainTI009->AsString()}),
        "N");
    RefuseOtherOrderItem();
}

void TdmVorx52::TakeFormalItem(const TLookupRow& Item) {
    // A missing row is refused before any field is written, and a differing order item is refused
    // before the item's fields are taken.
    if (!Item.HasColumns()) {
        Clear({cdsBody1TJ004C1});
        RefuseValue(MsgNotFoundOrInvalid, {cdsBody1TJ004->DisplayLabel()});
    }
    RefuseOtherOrderItem();
    const auto put = [&Item](TField* Field, int Column) {
        SetFieldValue(Field, Item.Column(Column), false);
    };
    SetFieldValue(cdsBody1TJ004C1, cdsBody1TJ004->AsString(), false);
    put(cdsBody1TJ005, 1);
    put(cdsBody1TJ006, 2);
    put(cdsBody1MB022C, 3);
    put(cdsBody1TJ042C, 4);
    put(cdsBody1TJ043C, 5);
    put(cdsBody1MB066C, 6);
    put(cdsBody1TJ011C, 8);
    put(cdsBody1TJ034, 27);
    put(cdsBody1MB090C, 27);
    put(cdsBody1MB091C, 28);
    put(cdsBody1TJ007, 7);
    put(cdsBody1TJ049, 7);
    // The unit rule runs twice: the unit ends as the purchase unit.
    put(cdsBody1TJ007, 69);
    put(cdsBody1TJ047, 70);
    // The warehouse is replaced only when the item names one.
    if (!Item.Column(8).empty())
        put(cdsBody1TJ011, 8);
    put(cdsBody1TJ023, 9);
    SetFieldValue(cdsBody1TJ004C1, cdsBody1TJ004->AsString(), false);
    put(cdsBody1TJ004C2, 38);
    put(cdsBody1TJ004C3, 39);
    put(cdsBody1TJ004C4, 37);
    put(cdsBody1TJ004C5, 35);
    put(cdsBody1MB454C, 76);
}

void TdmVorx52::TakeItemFromPickup(const TLookupRow& Item) {
    // Without an item row nothing is taken.
    if (!Item.HasColumns())
        return;
    const auto put = [&Item](TField* Field, int Column) {
        SetFieldValue(Field, Item.Column(Column), false);
    };
    put(cdsBody1MB022C, 3);
    put(cdsBody1TJ042C, 4);
    put(cdsBody1TJ043C, 5);
    put(cdsBody1MB066C, 6);
    put(cdsBody1MB091C, 28);
    put(cdsBody1TJ004C5, 35);
    put(cdsBody1TJ004C2, 38);
    put(cdsBody1TJ004C3, 39);
    put(cdsBody1TJ004C4, 37);
    // A receipt pickup brings its own warehouse.
    if (!Item.Column(8).empty() && cdsBody1TJ015->Tag() == 0) {
        put(cdsBody1TJ011, 8);
        put(cdsBody1TJ011C1, 14);
    }
    SetFieldValue(cdsBody1TJ004C1, cdsBody1TJ004->AsString(), false);
    put(cdsBody1TJ005, 1);
    put(cdsBody1TJ006, 2);
    put(cdsBody1TJ049, 7);
    put(cdsBody1TJ023, 9);
    put(cdsBody1MB022C, 3);
    put(cdsBody1MB066C, 6);
    put(cdsBody1TJ011C, 8);
    put(cdsBody1TJ034, 27);
    put(cdsBody1MB091C, 28);
    put(cdsBody1TJ047, 70);
    // The stock unit, where the editing path ends with the purchase unit.
    put(cdsBody1TJ007, 7);
    put(cdsBody1MB454C, 76);
}

void TdmVorx52::ApplyShelfLife(const TLookupRow& Item) {
    // The three date fields of the line: production TJ038 and the two dates derived from it.
    TField* dates[] = {cdsBody1TJ038, cdsBody1TJ042, cdsBody1TJ043};
    // An item without shelf life (TJ004C5 not "Y") clears and locks all three dates.
    if (cdsBody1TJ004C5->AsString() != "Y") {
        for (TField* f : dates) {
            SetFieldValue(f, "", false);
            f->SetReadOnly(true);
        }
        return;
    }
    for (TField* f : dates)
        f->SetReadOnly(false);
    // The production date starts as the document date TI014.
    SetFieldValue(cdsBody1TJ038, cdsMainTI014->AsString(), false);
    if (!Item.HasColumns())
        return;
    const char* unit = ShelfLifeUnit(Item.Column(72));
    const AnsiString produced = cdsBody1TJ038->AsString();
    // Both dates are the production date plus the item's counts from columns 4 and 5, in the unit
    // from column 72: column 72 "2" with column 4 "6" gives six months later.
    SetFieldValue(cdsBody1TJ042, IncDate8(produced, unit, StrToIntDef(Item.Column(4), 0)), false);
    SetFieldValue(cdsBody1TJ043, IncDate8(produced, unit, StrToIntDef(Item.Column(5), 0)), false);
}

AnsiString TdmVorx52::SupplierPriceText() {
    Variant answer;
    Broker->GetCounter(
        "PurUnitPrice",
        VarArrayOf({cdsMainTI004->AsString(), cdsBody1TJ004->AsString(), cdsBody1TJ047->AsString(),
                    cdsMainTI006->AsString(), cdsMainTI009->AsString(), cdsMainTI014->AsString(),
                    cdsBody1TJ048->AsFloat(), cdsMainTI027->AsFloat()}),
        answer);
    double price = 0;
    // An empty or null answer, an array, or text that is not a number all give an empty price.
    if (VarIsEmptyOrNull(answer) || VarIsArray(answer) ||
        !TryStrToFloat(Trim(VarToStr(answer)), price))
        return {};
    return FloatToStr(price);
}

bool TdmVorx52::LookupOrderLineItem() {
    // Returns false unless all three order fields are filled; otherwise returns true whatever the
    // lookup finds, with TJ004C filled from the order line.
    if (!AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}))
        return false;
    LookupAndFill(
        cdsBody1TJ004, "PURTD", "18", "TJ004C",
        VarArrayOf({cdsBody1TJ016->AsString(), cdsBody1TJ017->AsString(), cdsBody1TJ018->AsString(),
                    cdsMainTI006->AsString(), cdsMainTI009->AsString(), LineProject()}),
        "N");
    return true;
}

void TdmVorx52::RefuseOtherOrderItem() {
    // A different item is refused only under TI001C1 "Y".
    if (LookupOrderLineItem() && cdsBody1TJ004->AsString() != cdsBody1TJ004C->AsString() &&
        cdsMainTI001C1->AsString() == "Y")
        RefuseValue(MsgItemDiffersFromOrder, {AnsiString()});
}

void TdmVorx52::WarnOtherOrderItem() {
    // Under TI001C1 "N" a different item is accepted; the user is warned and the order reference
    // is cleared.
    if (!LookupOrderLineItem() || cdsBody1TJ004->AsString() == cdsBody1TJ004C->AsString() ||
        cdsMainTI001C1->AsString() != "N")
        return;
    Broker->ShowMsg("W", MsgClearOrderReference, {AnsiString()});
    Clear({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018});
}

// ---- Line type, return type and states ----

void TdmVorx52::cdsBody1TJC01Validate(TField*) {
    // Changing the line type clears the item first; an engineering line also loses its lot, TJ023
    // and packing.
    SetFieldValue(cdsBody1TJ004, "", false);
    if (cdsBody1TJC01->AsString() == "1") {
        Clear({cdsBody1TJ012, cdsBody1TJ023});
        SetFieldValue(cdsBody1TJ024, "0", false);
        Clear({cdsBody1TJ034});
    }
    ApplyLineTypeStates();
    ApplyLineHints();
}

void TdmVorx52::ApplyLineTypeStates() {
    // Engineering lines lock the unit, warehouse, lot, TJ023 and packing quantity.
    const bool engineering = cdsBody1TJC01->AsString() == "1";
    if (TfrmDouble* form = DocForm())
        form->DocumentFields = engineering ? AnsiString() : AnsiString("cdsBody1:TJ004");
    SetReadOnly({cdsBody1TJ007, cdsBody1TJ011, cdsBody1TJ012, cdsBody1TJ023, cdsBody1TJ024},
                engineering);
    // TJ034 is only ever locked here; formal lines leave its state to other rules.
    if (engineering)
        cdsBody1TJ034->SetReadOnly(true);
}

void TdmVorx52::ApplyLineHints() {
    auto* memo = dynamic_cast<TCustomMemo*>(FormPart("MemoHint"));
    const auto line = [memo](THintLine n) {
        // A missing memo, or a memo with too few lines, gives empty parts, so the item hint can be
        // just "->".
        return memo && n < memo->Lines()->Count() ? memo->Lines()->Strings(n) : AnsiString();
    };
    const auto hint = [this](const char* name, const AnsiString& text) {
        if (auto* editor = dynamic_cast<TControl*>(FormPart(name)))
            editor->SetHint(text);
    };
    if (cdsBody1TJC01->AsString() != "2") {
        hint("cboTJ004", line(HintEngItem) + "->" + line(HintReceipt));
        hint("cboTJ007", "");
        hint("cboTJ029G", "");
        hint("cboTJ047G", "");
        return;
    }
    hint("cboTJ004", line(HintItem) + "->" + line(HintItemSupplier) + "->" + line(HintReceipt) +
                         "->" + line(HintItemAttr));
    hint("cboTJ007", line(HintUnit));
    hint("cboTJ029G", line(HintProject));
    hint("cboTJ047G", line(HintUnit));
}

void TdmVorx52::cdsBody1TJ035Validate(TField*) {
    ApplyPackingStates(true);
    // Only a price allowance (TJ035 "2") sets the gifts to 0 and locks them.
    if (cdsBody1TJ035->AsString() != "2") {
        cdsBody1TJC02->SetReadOnly(false);
        return;
    }
    SetFieldValue(cdsBody1TJC02, "0", false);
    cdsBody1TJC02->SetReadOnly(true);
}

void TdmVorx52::ApplyItemEditStates() {
    // The item's names are fixed when MB066C is "N" and the item is known.
    const bool fixedName =
        cdsBody1MB066C->AsString() == "N" && !cdsBody1TJ004C1->AsString().empty();
    SetReadOnly({cdsBody1TJ005, cdsBody1TJ006}, fixedName);
    // A price allowance has no editable quantity.
    cdsBody1TJ009->SetReadOnly(cdsBody1TJ035->AsString() == "2");
}

// ---- Warehouse, location, lot and dates ----

void TdmVorx52::cdsBody1TJ011Validate(TField*) {
    if (!Flags().HandlersOn)
        return;
    const Variant warehouse = VarArrayOf({cdsBody1TJ011->AsString()});
    // A known item checks the warehouse with "E", and an unknown one with "N", clearing the name
    // when that lookup fails.
    if (!cdsBody1TJ004C1->AsString().empty())
        LookupAndFill(cdsBody1TJ011, "CMSMC", "01", "TJ011C1", warehouse, "E");
    else if (!LookupAndFill(cdsBody1TJ011, "CMSMC", "01", "TJ011C1", warehouse, "N"))
        Clear({cdsBody1TJ011C1});
    FillDefaultLocation();
}

void TdmVorx52::FillDefaultLocation() {
    // SYS093 "N" marks the line as using no locations.
    if (SysParam("SYS093") == "N") {
        SetFieldValue(cdsBody1TJ046, NoLocationsInUse, false);
        return;
    }
    Clear({cdsBody1TJ046});
    // The item's warehouse row gives the default location; an empty result becomes NoLocation.
    LookupAndFill(cdsBody1TJ011, "INVMC", "01", ",,,,,,,,,,,,TJ046",
                  VarArrayOf({cdsBody1TJ004->AsString(), cdsBody1TJ011->AsString()}), "N");
    if (cdsBody1TJ046->AsString().empty())
        SetFieldValue(cdsBody1TJ046, NoLocation, false);
}

void TdmVorx52::cdsBody1TJ011CValidate(TField*) {
    // An empty default leaves the warehouse alone.
    if (!cdsBody1TJ011C->AsString().empty())
        SetFieldValue(cdsBody1TJ011, cdsBody1TJ011C->AsString(), false);
}

void TdmVorx52::cdsBody1TJ046Validate(TField*) {
    const AnsiString location = cdsBody1TJ046->AsString();
    // Neither "no location" nor "locations switched off" names a location to look up.
    if (cdsBody1TJ011->AsString().empty() || location == NoLocation || location == NoLocationsInUse)
        return;
    LookupAndFill(cdsBody1TJ046, "CMSNI", "02", "",
                  VarArrayOf({cdsBody1TJ011->AsString(), location}), "E");
}

void TdmVorx52::RefuseSerialLot() {
    // Without an open cdsFoot there is nothing to check.
    if (!cdsFoot || !cdsFoot->Active())
        return;
    const TControlsDisabled controls(cdsFoot);
    // The first serial row that has a "PSMMA" match shows the error, puts back the previous lot
    // kept in OLDTJ012, and aborts.
    for (cdsFoot->First(); !cdsFoot->Eof(); cdsFoot->Next()) {
        TLookupRow serial;
        LookupRow(cdsBody1TJ012, "PSMMA", "05",
                  VarArrayOf({cdsFootMB004->AsString(), cdsBody1TJ004->AsString()}), serial);
        if (!serial.HasColumns())
            continue;
        Broker->ShowMsg("E", MsgLotSerialMismatch, {AnsiString()});
        const AnsiString accepted = cdsBody1OLDTJ012->AsString();
        SetFieldValueNoValidate(cdsBody1TJ012, accepted, false);
        ShowInEditor("cboTJ012", accepted);
        Abort();
    }
}

void TdmVorx52::cdsBody1TJ012Validate(TField*) {
    // The serial check runs even while rules are off.
    RefuseSerialLot();
    if (cdsBody1TJ012->AsString().empty()) {
        Clear({cdsBody1TJ044});
        return;
    }
    if (!Flags().HandlersOn)
        return;
    // Only formal lines with a real lot are looked up; an unknown lot gives a warning only, and
    // the lot note comes from column 7.
    if (cdsBody1TJC01->AsString() == "2" && cdsBody1TJ012->AsString() != NoLot) {
        TLookupRow lot;
        LookupRow(cdsBody1TJ012, "INVME", "01",
                  VarArrayOf({cdsBody1TJ004->AsString(), cdsBody1TJ012->AsString()}), lot);
        if (lot.HasColumns())
            SetFieldValue(cdsBody1TJ044, lot.Column(7), false);
        else
            Broker->ShowMsg("W", MsgLotNotFoundContinue, {AnsiString()});
    }
    // The accepted lot is stored for RefuseSerialLot to restore.
    SetFieldValueNoValidate(cdsBody1OLDTJ012, cdsBody1TJ012->AsString(), false);
}

void TdmVorx52::ApplyLotStates() {
    const AnsiString kind = cdsBody1MB022C->AsString();
    const bool managed =
        !kind.empty() && AnsiString(LotManagedKinds).find(kind) != AnsiString::npos;
    SetReadOnly({cdsBody1TJ012, cdsBody1TJ044}, !managed);
    // The layout flags can lock the lot and its note whatever the lot kind.
    if (Flags().LotReadOnlyInLayout)
        cdsBody1TJ012->SetReadOnly(true);
    if (Flags().LotNoteReadOnlyInLayout)
        cdsBody1TJ044->SetReadOnly(true);
}

void TdmVorx52::cdsBody1MB022CValidate(TField*) {
    ApplyLotStates();
}

void TdmVorx52::cdsBody1TJ038Validate(TField* Sender) {
    DateFieldValidate(Sender);
    const AnsiString produced = cdsBody1TJ038->AsString();
    // Engineering lines and an empty production date derive nothing.
    if (cdsBody1TJC01->AsString() == "1" || produced.empty())
        return;
    TLookupRow item;
    const bool found =
        LookupRow(cdsBody1TJ004, "INVMB", "03", VarArrayOf({cdsBody1TJ004->AsString()}), item);
    // A found row without columns gives "1" and a missing row gives ""; both mean days.
    const AnsiString unit = item.HasColumns() ? item.Column(72) : AnsiString(found ? "1" : "");
    const char* part = ShelfLifeUnit(unit);
    // The counts come from TJ042C and TJ043C, which TakeFormalItem fills from the item's columns 4
    // and 5.
    SetFieldValue(cdsBody1TJ042,
                  IncDate8(produced, part, StrToIntDef(cdsBody1TJ042C->AsString(), 0)), false);
    SetFieldValue(cdsBody1TJ043,
                  IncDate8(produced, part, StrToIntDef(cdsBody1TJ043C->AsString(), 0)), false);
}

// ---- Receipt and order references ----

void TdmVorx52::cdsBody1TJ013Validate(TField*) {
    // A new receipt document clears the receipt line.
    Clear({cdsBody1TJ014});
}

void TdmVorx52::cdsBody1TJ014Validate(TField*) {
    // A new receipt number clears the receipt line.
    Clear({cdsBody1TJ015});
}

void TdmVorx52::cdsBody1TJ016Validate(TField*) {
    // A new order document clears the order number.
    Clear({cdsBody1TJ017});
}

void TdmVorx52::cdsBody1TJ017Validate(TField*) {
    // A new order number clears the order line.
    Clear({cdsBody1TJ018});
}

void TdmVorx52::cdsBody1TJ015Validate(TField*) {
    TField* const receipt[] = {cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015};
    // Nothing happens until all three receipt fields are filled.
    if (!AllFilled({receipt[0], receipt[1], receipt[2]}))
        return;
    // For the whole take-over, rules stay off and TJ015 stays marked, so the item is taken through
    // the pickup path.
    const TScopedValue handlers(Flags().HandlersOn, false);
    const TPickupMark mark(cdsBody1TJ015);
    // A filled flow TI035 chooses lookup "19" and its column table; otherwise "18" is used.
    const bool underFlow = !Trim(cdsMainTI035->AsString()).empty();
    TLookupRow line;
    LookupRow(
        cdsBody1TJ015, "PURTH", underFlow ? "19" : "18",
        VarArrayOf({cdsMainTI004->AsString(), cdsMainTI006->AsString(), cdsMainTI014->AsString(),
                    cdsMainTI008->AsString(), cdsMainTI009->AsString(), cdsBody1TJ013->AsString(),
                    cdsBody1TJ014->AsString(), cdsBody1TJ015->AsString(), LineProject()}),
        line);
    if (!line.HasColumns())
        RefuseValue(MsgOrderReceiptMismatch, {AnsiString()});
    TakeReceiptLine(line, underFlow);
    if (cdsBody1TJ034->AsString().empty())
        SetFieldValue(cdsBody1TJ024, "0", false);
    ApplyPackingStates(true);
    ComputeLineTax();
    // After the take-over, a document dated (as text) before the receipt date TH014C is refused.
    if (AllFilled({receipt[0], receipt[1], receipt[2]}) &&
        cdsMainTI014->AsString() < cdsBody1TH014C->AsString())
        RefuseValue(MsgReturnExceedsReceipt, {AnsiString()});
    ApplyItemEditStates();
}

void TdmVorx52::TakeReceiptLine(const TLookupRow& Receipt, bool UnderFlow) {
    const std::span<const TReceiptColumn> columns =
        UnderFlow ? std::span<const TReceiptColumn>(FlowReceiptColumns)
                  : std::span<const TReceiptColumn>(ReceiptColumns);
    for (const TReceiptColumn& c : columns) {
        TField* field = cdsBody1->FieldByName(c.Field);
        // NoRule columns are written without their rules, so the pricing values come from the
        // receipt instead of being recomputed.
        if (c.NoRule)
            SetFieldValueNoValidate(field, Receipt.Column(c.Column), false);
        else
            SetFieldValue(field, Receipt.Column(c.Column), false);
        // The quantity taken over from the receipt line.
        if (field == cdsBody1TJ024)
            SetFieldValue(cdsBody1TJ009C, FloatToStr(cdsBody1TJ009->AsFloat()), false);
    }
}

void TdmVorx52::cdsBody1TJ018Validate(TField*) {
    // Runs only with rules on and all three order fields filled.
    if (!Flags().HandlersOn || !AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}))
        return;
    const AnsiString project = LineProject();
    // When a receipt reference exists, the receipt line must belong to this order line.
    if (AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015}) &&
        !LookupAndFill(cdsBody1TJ018, "PURTH", "20", "",
                       VarArrayOf({cdsBody1TJ013->AsString(), cdsBody1TJ014->AsString(),
                                   cdsBody1TJ015->AsString(), cdsBody1TJ016->AsString(),
                                   cdsBody1TJ017->AsString(), cdsBody1TJ018->AsString(), project}),
                       "N"))
        RefuseValue(MsgReceiptNotOfOrder, {AnsiString()});
    TLookupRow order;
    LookupRow(cdsBody1TJ018, "PURTD", "19",
              VarArrayOf({cdsBody1TJ016->AsString(), cdsBody1TJ017->AsString(),
                          cdsBody1TJ018->AsString(), cdsMainTI004->AsString(),
                          cdsMainTI006->AsString(), cdsMainTI009->AsString(), project}),
              order);
    if (!order.HasColumns())
        RefuseValue(MsgOrderLineMissing, {AnsiString()});
    TakeOrderLine(order);
}

void TdmVorx52::TakeOrderWarehouse(const AnsiString& Warehouse) {
    // With rules off, TJ011's own rule does not run; the name is cleared and looked up here
    // instead.
    const TScopedValue handlers(Flags().HandlersOn, false);
    SetFieldValue(cdsBody1TJ011, Warehouse, false);
    Clear({cdsBody1TJ011C1});
    LookupAndFill(cdsBody1TJ011, "CMSMC", "01", "TJ011C1", VarArrayOf({Warehouse}), "N");
    FillDefaultLocation();
}

AnsiString TdmVorx52::OrderPricingQty(const TLookupRow& Order) {
    const AnsiString unitMode = SysParam("SYS024");
    // Without a separate pricing unit, the pricing quantity is the quantity.
    if (!((unitMode == "1" || unitMode == "3") && SysParam("SYS070") == "Y"))
        return FloatToStr(cdsBody1TJ009->AsFloat());
    double ordered = 0, quantity = 0, pricing = 0;
    // The pricing quantity scales the order's pricing quantity by quantity over ordered: 10 of 20
    // ordered with 40 priced give 20. A zero or unreadable number gives "0".
    if (!TryStrToFloat(Trim(Order.Column(6)), ordered) || CompareFloat(ordered, 0) == 0 ||
        !TryStrToFloat(Trim(Order.Column(5)), quantity) ||
        !TryStrToFloat(Trim(Order.Column(39)), pricing))
        return "0";
    return FloatToStr(quantity / ordered * pricing);
}

void TdmVorx52::TakeOrderLine(const TLookupRow& Order) {
    const auto put = [&Order](TField* Field, int Column) {
        SetFieldValue(Field, Order.Column(Column), false);
    };
    // The line type is taken first, so the later fields are written for the right kind of line.
    put(cdsBody1TJC01, 37);
    put(cdsBody1TJ004, 1);
    put(cdsBody1TJ005, 2);
    put(cdsBody1TJ006, 3);
    TakeOrderWarehouse(Order.Column(4));
    put(cdsBody1TJ007, 7);
    put(cdsBody1TJ009, 5);
    put(cdsBody1TJ047, 38);
    // The pricing quantity is written without its rule, after its unit TJ047.
    SetFieldValueNoValidate(cdsBody1TJ048, OrderPricingQty(Order), false);
    put(cdsBody1TJ049, 36);
    put(cdsBody1TJC02, 40);
    const double quantity = cdsBody1TJ009->AsFloat();
    const double gifts = cdsBody1TJC02->AsFloat();
    double stock = quantity + gifts;
    // A formal line adds quantity and gifts on the server; an answer that is not a number gives 0,
    // and the sum is then converted into the stock unit.
    if (cdsBody1TJC01->AsString() == "2") {
        Variant sum;
        Broker->GetCounter("QtyAdd", VarArrayOf({cdsBody1TJ004->AsString(), quantity, gifts}), sum);
        double added = 0;
        stock = TryStrToFloat(Trim(VarToStr(sum)), added) ? added : 0;
        stock = ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ049->AsString(), stock);
    }
    SetFieldValue(cdsBody1TJ022, FloatToStr(stock), false);
    put(cdsBody1TJ008, 8);
    put(cdsBody1TD016C, 11);
    put(cdsBody1TJ023, 14);
    put(cdsBody1TJ029, 22);
    put(cdsBody1TJ004C1, 23);
    put(cdsBody1TJ034, 27);
    put(cdsBody1TJ039, 31);
    put(cdsBody1TJ040, 32);
    put(cdsBody1TJ041, 33);
    if (cdsBody1TJ034->AsString().empty())
        SetFieldValue(cdsBody1TJ024, "0", false);
    ApplyPackingStates(true);
    LookupAndFill(cdsBody1TJ011, "CMSMC", "01", "TJ011C1", VarArrayOf({cdsBody1TJ011->AsString()}),
                  "N");
    // The amount is computed last, from the taken price and pricing quantity.
    ComputeLineAmount();
}

// ---- Line scroll ----

void TdmVorx52::UpdateMoneyButton() {
    auto* button = dynamic_cast<TControl*>(FormPart("btnMoney"));
    if (!button)
        return;
    IDataModuleOwner* owner = OwnerForm();
    // The button is allowed only while browsing, or when there is no owner form.
    const bool browsing = !owner || owner->GetEditState() == 0;
    // The button's current enabled state is one of the conditions, so this call can only keep it
    // on or turn it off.
    button->SetEnabled(browsing && !cdsBody1TJ001->AsString().empty() &&
                       !cdsBody1TJ008->ReadOnly() && cdsBody1TJ008->Visible() &&
                       button->Enabled() && cdsBody1TJ020->AsString() == "Y" &&
                       cdsMainTI001C2->AsString() != "29");
}

void TdmVorx52::cdsBody1AfterScroll(TDataSet* DataSet) {
    TdmDouble::cdsBody1AfterScroll(DataSet);
    // The line's field states reach the controls once, when they are all decided.
    const TFieldChangesHeld fieldChanges(cdsBody1);
    IDataModuleOwner* owner = OwnerForm();
    // Field states are set only while the form is editing.
    if (owner && owner->GetEditState() != 0) {
        cdsBody1TJ007->SetReadOnly(Flags().UnitReadOnlyInLayout);
        cdsBody1TJ023->SetReadOnly(false);
        if (SysParam("SYS024") == "2" && !cdsBody1TJ004C1->AsString().empty())
            SetReadOnly({cdsBody1TJ007, cdsBody1TJ023}, true);
        ApplyItemEditStates();
        ApplyPackingStates(false);
    }
    UpdateMoneyButton();
    const bool formal = cdsBody1TJC01->AsString() == "2";
    // Dates are locked on engineering lines and on items whose TJ004C5 is "N".
    const bool datesLocked = !formal || cdsBody1TJ004C5->AsString() == "N";
    SetReadOnly({cdsBody1TJ038, cdsBody1TJ042, cdsBody1TJ043}, datesLocked);
    ApplyLotStates();
    // Decided last: the line type's own states win over the ones above.
    ApplyLineTypeStates();
    ApplyLineHints();
}

} // namespace vorx

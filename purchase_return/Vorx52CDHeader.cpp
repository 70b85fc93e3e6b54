/*
 * Rules for the header fields of the purchase-return document: document type and number, dates,
 * supplier, currency and rate, invoice kind and number, tax type and rate, and the multi-party
 * trade flow. Each rule looks up its value, fills the dependent header fields, and refuses a bad
 * value through Refuse, which shows an error and aborts. Changes to the rate, the invoice kind,
 * the tax type and the tax rate go through RecomputeAllLines, so every line's tax and the header
 * totals follow. The header scroll and the document type both apply the flow state through
 * ApplyFlowState. Form editors are reached by name through the owner of the data module.
 */
#include "purchase_return/Vorx52CD.h"

#include "framework/DoubleCF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "purchase_return/Vorx52CDRules.h"
#include "services/LibRTTI.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"

using namespace kv;

namespace vorx {

// ============================================================================
// Header rules
// ============================================================================

namespace {

// The invoice regimes of SYS026 and their invoice kinds.
constexpr const char* DigitInvoiceKinds = "123456";
constexpr const char* LetterInvoiceKinds = "AGNSTWZB";
// The document nature of a multi-party-trade return.
constexpr const char* FlowNature = "29";
// The colours of the flow editor: locked, and open for entry.
constexpr TColor FlowOpenColor = RGB(255, 255, 175);

// The number drawn for a new document, unless the draw failed ("unknown" after its
// message, or "unKnow" from a host that has none).
bool IsDrawnNumber(const AnsiString& No) {
    // Case and surrounding blanks are ignored, so " UNKNOWN" counts as a failed draw as well.
    const AnsiString lower = LowerCase(Trim(No));
    return !lower.empty() && lower != "unknown" && lower != "unknow";
}

} // namespace

void TdmVorx52::cdsMainAfterScroll(TDataSet* DataSet) {
    // The base class's scroll handling comes first; the states below are applied on top of it.
    TdmDouble::cdsMainAfterScroll(DataSet);
    ApplyFlowState(cdsMainTI001C2->AsString() == FlowNature);
    // Invoice kind "B" locks the rate editor and leaves the tax-type editor as it was; every other
    // kind opens both.
    if (cdsMainTI008->AsString() == "B") {
        EnableEditor("edTI027", false);
    } else {
        EnableEditor("cboTI009", true);
        EnableEditor("edTI027", true);
    }
    // The line-type field is editable only when the document type allows it through MQC02C "Y".
    cdsBody1TJC01->SetReadOnly(cdsMainMQC02C->AsString() != "Y");
    // The supplier can be changed only while the document has no lines.
    EnableEditor("edTI004", !cdsBody1->Active() || cdsBody1->IsEmpty());
}

TComponent* TdmVorx52::FormPart(const AnsiString& Name) const {
    // Gives nullptr without an owner or when the owner has no component of that name.
    return Owner() ? Owner()->FindComponent(Name) : nullptr;
}

TControl* TdmVorx52::FormEditor(const AnsiString& Name) const {
    return dynamic_cast<TControl*>(FormPart(Name));
}

void TdmVorx52::EnableEditor(const AnsiString& Name, bool On) {
    // A missing editor, or a component that is not a control, is skipped silently.
    if (TControl* editor = FormEditor(Name))
        editor->SetEnabled(On);
}

void TdmVorx52::ApplyFlowState(bool FlowRequired) {
    // Under a trade flow, TI035 is required and editable; otherwise it is optional and locked.
    if (TfrmDouble* form = DocForm()) {
        if (FlowRequired)
            form->AddRequiredFields("cdsMain:TI035");
        else
            form->RemoveRequiredFields("cdsMain:TI035");
    }
    cdsMainTI035->SetReadOnly(!FlowRequired);
    if (TControl* editor = FormEditor("edTI035")) {
        // ReadOnly is set through RTTI only when the editor has that property; focus by tab and
        // the colour follow the same state.
        if (HasPropByName(editor, "ReadOnly"))
            SetOrdPropByName(editor, "ReadOnly", FlowRequired ? 0 : 1);
        if (auto* control = dynamic_cast<TWinControl*>(editor))
            control->SetTabStop(FlowRequired);
        editor->SetColor(FlowRequired ? FlowOpenColor : clBtnFace);
    }
}

void TdmVorx52::Refuse(const AnsiString& Code, const AnsiString& Label) {
    // Abort raises the silent EAbort, so the calling rule stops here and the value is refused.
    Broker->ShowMsg("E", Code, {Label});
    Abort();
}

AnsiString TdmVorx52::SysParam(const AnsiString& Name) const {
    // Without Broker, or when GetSysParam gives nothing, the result is empty.
    AnsiString value;
    if (Broker)
        Broker->GetSysParam(Name, value);
    return value;
}

void TdmVorx52::WriteRatePercent(double Fraction) {
    // A fraction becomes a percent, rounded to 10 decimals: 0.05 writes 5.
    SetFieldValue(cdsMainTI027, NumberText(RoundFloat(10, Fraction * 100)), true);
}

void TdmVorx52::DrawDocNo() {
    TfrmDouble* form = DocForm();
    // Without a document form no number is drawn, and a failed draw leaves TI002 as it was.
    if (!form)
        return;
    AnsiString no;
    form->GetNewDocNo(no);
    if (IsDrawnNumber(no))
        SetFieldValue(cdsMainTI002, no, false);
}

bool TdmVorx52::FormAdds() const {
    IDataModuleOwner* owner = OwnerForm();
    // True only when an owner form exists and reports edit state 2.
    return owner && owner->GetEditState() == 2;
}

void TdmVorx52::cdsMainTI001Validate(TField* Sender) {
    // Clearing the type clears its name, its C1 field and the document number.
    if (Sender->AsString().empty()) {
        SetFieldValue(cdsMainTI001C, "", false);
        SetFieldValue(cdsMainTI001C1, "", false);
        SetFieldValue(cdsMainTI002, "", false);
        return;
    }
    TLookupRow row;
    LookupRow(Sender, "CMSMQ", "49",
              VarArrayOf({Sender->AsString(), "35", "29", "2", Broker->UserID}), row);
    // A type without a "CMSMQ" row for this user is refused before any field is written.
    if (!row.HasColumns())
        Refuse(MsgNotDocumentType, "");
    const AnsiString nature = row.Column(2);
    SetFieldValue(cdsMainTI001C, row.Column(1), false);
    SetFieldValue(cdsMainTI001C2, nature, false);
    SetFieldValue(cdsMainTI001E, row.Column(15), false);
    SetFieldValue(cdsMainMQ024C, row.Column(20), false);
    // Column 15 fills TI001E and TI001C1 and decides whether the order reference fields TJ016 to
    // TJ018 are required on every line.
    SetFieldValue(cdsMainTI001C1, row.Column(15), false);
    TfrmDouble* form = DocForm();
    if (form && row.Column(15) == "Y")
        form->AddRequiredFields("cdsBody1:TJ016,TJ017,TJ018");
    else if (form)
        form->RemoveRequiredFields("cdsBody1:TJ016,TJ017,TJ018");
    // Numbers are drawn automatically unless column 3 is "4"; a drawn number is followed by focus
    // on the flow field or the date.
    SetAutoNumber(row.Column(3) != "4");
    if (AutoNumber) {
        DrawDocNo();
        FocusFieldControl(nature == FlowNature ? cdsMainTI035 : cdsMainTI014);
    }
    ApplyFlowState(nature == FlowNature);
    if (form) {
        form->ConfirmAfterAdd = row.Column(11) == "Y";
        form->PrintAfterAdd = row.Column(12) == "Y";
    }
    Variant signOff;
    // TI032 becomes "0" when a sign-off row exists for this program and type, and "N" otherwise.
    const bool needsSignOff = CheckFieldValue(
        Sender, "ADMMQ", "02", VarArrayOf({Broker->ProgramID, Sender->AsString()}), signOff, "N");
    SetFieldValue(cdsMainTI032, needsSignOff ? "0" : "N", false);
    TLookupRow lineType;
    // When the "C" "17" lookup gives a row, its first column decides whether lines may change
    // their line type.
    LookupRow(Sender, "C", "17", VarArrayOf({Sender->AsString()}), lineType);
    if (lineType.HasColumns()) {
        SetFieldValue(cdsMainMQC02C, lineType.Column(1), false);
        cdsBody1TJC01->SetReadOnly(lineType.Column(1) != "Y");
    }
}

void TdmVorx52::cdsMainTI002Validate(TField* Sender) {
    // The pair TI001 and TI002 must not already exist.
    CheckDuplicate(Sender, "PURTI", "02", "TI001,TI002", "E");
}

void TdmVorx52::cdsMainTI014Validate(TField* Sender) {
    DateFieldValidate(Sender);
    const AnsiString date = Sender->AsString();
    // The date text is compared with SYS011 as text, so both must be written in the same
    // fixed-width form.
    if (!date.empty() && date < Trim(SysParam("SYS011")))
        Refuse(MsgBeforeClosingDate, Sender->DisplayLabel());
    // A new number is drawn only while a document is being added with automatic numbering.
    if (AutoNumber && FormAdds())
        DrawDocNo();
    // The exchange rate is read again for the new date, and TI003 takes the same date.
    WriteExchangeRate();
    SetFieldValue(cdsMainTI003, date, false);
}

void TdmVorx52::WriteExchangeRate() {
    Variant rate;
    Broker->GetCounter("ExchangeRate",
                       VarArrayOf({cdsMainTI006->AsString(), "O", cdsMainTI014->AsString()}), rate);
    // Whatever the counter answers is read with NumberOf before it is written to TI007.
    SetFieldValue(cdsMainTI007, NumberText(NumberOf(VarToStr(rate))), true);
}

void TdmVorx52::cdsMainTI004SetText(TField* Sender, const AnsiString& Text) {
    ProviderFieldSetText(Sender, Text, "61");
}

void TdmVorx52::cdsMainTI004Validate(TField* Sender) {
    // Clearing the supplier clears its name.
    if (Sender->AsString().empty())
        SetFieldValue(cdsMainTI004C, "", false);
    TLookupRow row;
    const bool found = LookupRow(Sender, "PURMA", "01", VarArrayOf({Sender->AsString()}), row);
    // An unknown supplier gives a warning only, and the value is kept.
    if (!found)
        Broker->ShowMsg("W", MsgNotFoundContinue, {Sender->DisplayLabel()});
    if (!row.HasColumns())
        return;
    SetFieldValue(cdsMainTI004C, row.Column(1), false);
    SetFieldValue(cdsMainTI006, row.Column(2), false);
    SetFieldValue(cdsMainTI016, row.Column(5), false);
    SetFieldValue(cdsMainTI017, row.Column(6), false);
    SetFieldValue(cdsMainTI008, row.Column(17), false);
    SetFieldValue(cdsMainTI009, row.Column(18), false);
    SetFieldValue(cdsMainTI030, row.Column(3), false);
    SetFieldValue(cdsMainMA053C, row.Column(27), false);
    // The suspended (status "2") and closed (status "3") refusals come after the supplier's fields
    // have been written.
    const AnsiString status = row.Column(13);
    if (status == "2")
        Refuse(MsgSupplierSuspended, "");
    if (status == "3")
        Refuse(MsgSupplierClosed, "");
}

void TdmVorx52::cdsMainTI005Validate(TField* Sender) {
    LookupField(Sender, "CMSMB", "01", "TI005C", "E");
}

void TdmVorx52::cdsMainTI039Validate(TField* Sender) {
    LookupField(Sender, "CMSME", "01", "TI039C", "E");
}

void TdmVorx52::cdsMainTI006Validate(TField* Sender) {
    // The currency is checked first; the rate then follows the new currency and the current date.
    LookupField(Sender, "CMSMF", "01", "", "E");
    WriteExchangeRate();
}

void TdmVorx52::cdsMainTI007Validate(TField* Sender) {
    // A zero or negative rate is refused; any other rate re-taxes every line.
    if (CompareFloat(Sender->AsFloat(), 0) <= 0)
        Refuse(MsgZeroExchangeRate, Sender->DisplayLabel());
    RecomputeAllLines();
}

void TdmVorx52::cdsMainTI021Validate(TField* Sender) {
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        Refuse(MsgNegativeValue, Sender->DisplayLabel());
}

void TdmVorx52::cdsMainTI030Validate(TField* Sender) {
    LookupAndFill(Sender, "CMSNA", "01", "TI030C", VarArrayOf({"1", Sender->AsString()}), "E");
}

void TdmVorx52::cdsMainTI017Validate(TField* Sender) {
    const AnsiString id = Sender->AsString();
    // The check digit is tested only under SYS026 "1", and a failure gives a warning, not a
    // refusal.
    if (!id.empty() && SysParam("SYS026") == "1" && !CheckTaxIDNo(id))
        Broker->ShowMsg("W", MsgTaxIdCheckDigit, {Sender->DisplayLabel()});
}

void TdmVorx52::cdsMainTI008Validate(TField*) {
    TVorx52FormFlags& flags = Flags();
    // SkipInvoiceKindCheck is a one-shot flag: it is cleared here, and the next change of kind
    // runs the rule in full.
    if (flags.SkipInvoiceKindCheck) {
        flags.SkipInvoiceKindCheck = false;
        return;
    }
    EnableEditor("cboTI009", true);
    EnableEditor("edTI027", true);
    const AnsiString kind = cdsMainTI008->AsString();
    // The kind chooses the tax type: B and T or W give "1", S, N, A or G give "2", Z gives "9",
    // and other kinds leave TI009 as it is. B also sets the rate to 0 and locks its editor.
    if (kind == "B") {
        SetFieldValue(cdsMainTI009, "1", false);
        SetFieldValue(cdsMainTI027, "0", true);
        EnableEditor("edTI027", false);
    } else if (OneOf(kind, "SNAG")) {
        SetFieldValue(cdsMainTI009, "2", false);
    } else if (OneOf(kind, "TW")) {
        SetFieldValue(cdsMainTI009, "1", false);
    } else if (kind == "Z") {
        SetFieldValue(cdsMainTI009, "9", false);
    }
    RecomputeAllLines();
}

void TdmVorx52::cdsMainTI023Validate(TField* Sender) {
    DateFieldValidate(Sender);
}

void TdmVorx52::cdsMainTI018Validate(TField* Sender) {
    const AnsiString regime = SysParam("SYS026");
    const AnsiString kind = cdsMainTI008->AsString();
    // The first character of SYS026 chooses the set of allowed kinds: digits under "1", letters
    // under "2"; any other regime checks no kind.
    const AnsiString first = regime.substr(0, 1);
    if (first == "1") {
        if (!OneOf(kind, DigitInvoiceKinds))
            Refuse(MsgInvalidInvoiceKind, "");
        // Under regime "1", kind "6" has rate 0 and every other kind takes the rate from SYS004.
        if (kind == "6")
            SetFieldValue(cdsMainTI027, "0", true);
        else
            WriteRatePercent(NumberOf(SysParam("SYS004")));
    } else if (first == "2") {
        if (!OneOf(kind, LetterInvoiceKinds))
            Refuse(MsgInvalidInvoiceKind, "");
        if (kind == "T")
            SetFieldValue(cdsMainTI009, "1", false);
    }
    const AnsiString no = Sender->AsString();
    // The number form is checked only for a filled number under regime "1" with a kind other than
    // "6".
    if (no.empty() || first != "1" || kind == "6")
        return;
    const AnsiString form = CheckInvoiceNo(no);
    if (form == "Y")
        return;
    // A form that is not "Y" gives only a warning for kind "1", and is refused for every other
    // kind.
    if (kind == "1") {
        Broker->ShowMsg("W", MsgInvoicePatternContinue, {Sender->DisplayLabel()});
        return;
    }
    Refuse(form == "N" ? MsgInvoicePattern : MsgInvoiceNumberForm, Sender->DisplayLabel());
}

void TdmVorx52::cdsMainTI009Validate(TField*) {
    const AnsiString taxType = cdsMainTI009->AsString();
    // Tax types 3, 4 and 9, and invoice kind B, carry rate 0.
    if (OneOf(taxType, "349") || cdsMainTI008->AsString() == "B") {
        SetFieldValue(cdsMainTI027, "0", true);
    } else {
        // Only a supplier row gives a rate: an empty supplier is passed without asking.
        Variant supplier;
        const bool found = CheckFieldValue(cdsMainTI004, "PURMA", "01", Variant(), supplier, "N");
        // The supplier's rate is taken from element 30 of its row only when the row has at least
        // 31 elements; otherwise SYS004 gives the rate.
        if (found && VarIsArray(supplier) &&
            VarArrayHighBound(supplier, 1) - VarArrayLowBound(supplier, 1) >= 30) {
            WriteRatePercent(NumberOf(VarToStr(supplier[VarArrayLowBound(supplier, 1) + 30])));
        } else {
            WriteRatePercent(NumberOf(SysParam("SYS004")));
        }
    }
    RecomputeAllLines();
    if (cdsBody1->Active())
        UpdateHeadTotals();
}

void TdmVorx52::cdsMainTI027Validate(TField* Sender) {
    // A negative tax rate is refused; any other rate re-taxes every line.
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        Refuse(MsgNegativeValue, Sender->DisplayLabel());
    RecomputeAllLines();
}

void TdmVorx52::cdsMainTI046Validate(TField* Sender) {
    LookupAndFill(Sender, "CMSNO", "01", "TI046C", VarArrayOf({Sender->AsString()}), "E");
}

void TdmVorx52::cdsMainTI033Validate(TField* Sender) {
    LookupAndFill(Sender, "CUSTA", "01", "", VarArrayOf({Sender->AsString(), Sender->AsString()}),
                  "E");
}

void TdmVorx52::cdsMainTI035Validate(TField* Sender) {
    // Clearing the flow clears its name.
    if (Sender->AsString().empty())
        SetFieldValue(cdsMainTI035C, "", false);
    TLookupRow row;
    const bool found = LookupRow(Sender, "MTPMA", "04", VarArrayOf({Sender->AsString(), "2"}), row);
    // An unknown flow gives a warning only.
    if (!found)
        Broker->ShowMsg("W", MsgNotFoundContinue, {Sender->DisplayLabel()});
    if (!row.HasColumns())
        return;
    // A flow kept in another database is refused before any field is taken from it.
    if (row.Column(10) != Broker->DBName)
        Refuse(MsgTradeFlowElsewhere, "");
    // The flow brings its supplier, name and TI030 fields, written without running their rules.
    SetFieldValue(cdsMainTI004, row.Column(3), false);
    SetFieldValue(cdsMainTI004C, row.Column(4), false);
    SetFieldValue(cdsMainTI030, row.Column(8), false);
    SetFieldValue(cdsMainTI030C, row.Column(5), false);
    SetFieldValue(cdsMainTI035C, row.Column(1), false);
}

} // namespace vorx

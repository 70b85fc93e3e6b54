/*
 * Drives a purchase-return entry form built on TfrmDouble. It works on a head dataset cdsMain, a
 * line dataset cdsBody1 and a serial dataset cdsFoot, all held by a TdmVorx52 data module.
 * FormCreate, LoadConfig and AfterInit register field roles with the base form and the module,
 * then show or hide fields by system parameters read through SysParam. Save, confirm, unconfirm,
 * delete and void run line checks that show a message code and stop, or that query and update
 * outsourced records with SQL sent through Brokers. The F2, F3 and F4 keys dispatch on the focused
 * field to lookups that fill head or line fields, switching HandlersOn off while a pick writes the
 * line.
 */
#include "purchase_return/Vorx52CF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/KrvEdit.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopedValue.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "platform/widgets/WwDBComb.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"

using namespace kv;

namespace vorx {

// Registers each control field and event handler under its name with the class's reflection
// record, so the names given here must match the members exactly.
KV_IMPLEMENT_CLASS(TfrmVorx52, [](auto& c) {
    c.Field("edTI001", &TfrmVorx52::edTI001);
    c.Field("edTI002", &TfrmVorx52::edTI002);
    c.Field("edTI014", &TfrmVorx52::edTI014);
    c.Field("edTI004", &TfrmVorx52::edTI004);
    c.Field("chkTI024", &TfrmVorx52::chkTI024);
    c.Field("tbsHead2", &TfrmVorx52::tbsHead2);
    c.Field("edTI005", &TfrmVorx52::edTI005);
    c.Field("edTI039", &TfrmVorx52::edTI039);
    c.Field("edTI006", &TfrmVorx52::edTI006);
    c.Field("edTI007", &TfrmVorx52::edTI007);
    c.Field("edTI012", &TfrmVorx52::edTI012);
    c.Field("edTI021", &TfrmVorx52::edTI021);
    c.Field("edTI030", &TfrmVorx52::edTI030);
    c.Field("edTI033", &TfrmVorx52::edTI033);
    c.Field("edTI035", &TfrmVorx52::edTI035);
    c.Field("edTI046", &TfrmVorx52::edTI046);
    c.Field("edTI003", &TfrmVorx52::edTI003);
    c.Field("edTI010", &TfrmVorx52::edTI010);
    c.Field("edTI026", &TfrmVorx52::edTI026);
    c.Field("edTI034", &TfrmVorx52::edTI034);
    c.Field("edTI037", &TfrmVorx52::edTI037);
    c.Field("edTI038", &TfrmVorx52::edTI038);
    c.Field("cboTI032", &TfrmVorx52::cboTI032);
    c.Field("cboTI036", &TfrmVorx52::cboTI036);
    c.Field("CboTI040", &TfrmVorx52::CboTI040);
    c.Field("cboTI009", &TfrmVorx52::cboTI009);
    c.Field("edTI027", &TfrmVorx52::edTI027);
    c.Field("cboTI008", &TfrmVorx52::cboTI008);
    c.Field("edTI017", &TfrmVorx52::edTI017);
    c.Field("edTI018", &TfrmVorx52::edTI018);
    c.Field("edTI023", &TfrmVorx52::edTI023);
    c.Field("edTI011", &TfrmVorx52::edTI011);
    c.Field("edTI015", &TfrmVorx52::edTI015);
    c.Field("edTI011C", &TfrmVorx52::edTI011C);
    c.Field("edTI022", &TfrmVorx52::edTI022);
    c.Field("edTI028", &TfrmVorx52::edTI028);
    c.Field("edTI029", &TfrmVorx52::edTI029);
    c.Field("edTI029C", &TfrmVorx52::edTI029C);
    c.Field("edTI031", &TfrmVorx52::edTI031);
    c.Field("cboTI008G", &TfrmVorx52::cboTI008G);
    c.Field("cboTI019G", &TfrmVorx52::cboTI019G);
    c.Field("cboTI013G", &TfrmVorx52::cboTI013G);
    c.Field("cboTJ004", &TfrmVorx52::cboTJ004);
    c.Field("cboTJ007", &TfrmVorx52::cboTJ007);
    c.Field("cboTJ011", &TfrmVorx52::cboTJ011);
    c.Field("cboTJ012", &TfrmVorx52::cboTJ012);
    c.Field("cboTJ013", &TfrmVorx52::cboTJ013);
    c.Field("cboTJ016", &TfrmVorx52::cboTJ016);
    c.Field("cboTJ019", &TfrmVorx52::cboTJ019);
    c.Field("cboTJ029G", &TfrmVorx52::cboTJ029G);
    c.Field("cboTJ035", &TfrmVorx52::cboTJ035);
    c.Field("cboTJ044", &TfrmVorx52::cboTJ044);
    c.Field("cboTJ046G", &TfrmVorx52::cboTJ046G);
    c.Field("cboTJ047G", &TfrmVorx52::cboTJ047G);
    c.Field("cboTJC01G", &TfrmVorx52::cboTJC01G);
    c.Field("cboTJ038C", &TfrmVorx52::cboTJ038C);
    c.Field("cboTJ042C", &TfrmVorx52::cboTJ042C);
    c.Field("cboTJ043C", &TfrmVorx52::cboTJ043C);
    c.Field("gdBody1IButton", &TfrmVorx52::gdBody1IButton);
    c.Field("Memo1", &TfrmVorx52::Memo1);
    c.Field("MemoHint", &TfrmVorx52::MemoHint);
    c.Field("btnInvEdit", &TfrmVorx52::btnInvEdit);
    c.Field("btnMoney", &TfrmVorx52::btnMoney);
    c.Field("BtnSearchs", &TfrmVorx52::BtnSearchs);
    c.Field("PopSearchs", &TfrmVorx52::PopSearchs);
    c.Field("btnGOYQ29", &TfrmVorx52::btnGOYQ29);
    c.Field("btncall", &TfrmVorx52::btncall);
    c.Field("btnGOYQ38", &TfrmVorx52::btnGOYQ38);
    c.Method("FormCreate", &TfrmVorx52::FormCreate);
    c.Method("miInvalidClick", &TfrmVorx52::miInvalidClick);
    c.Method("miUnConfirmClick", &TfrmVorx52::miUnConfirmClick);
    c.Method("gdBody1Exit", &TfrmVorx52::gdBody1Exit);
    c.Method("gdBody1KeyDown", &TfrmVorx52::gdBody1KeyDown);
    c.Method("gdBody1ColEnter", &TfrmVorx52::gdBody1ColEnter);
    c.Method("gdBody1KeyPress", &TfrmVorx52::gdBody1KeyPress);
    c.Method("gdBody1IButtonClick", &TfrmVorx52::gdBody1IButtonClick);
});

namespace {

// Exact, case-sensitive match: "y" is false. Values from SysParam are already trimmed, so " Y "
// arrives here as "Y" and counts.
bool IsYes(const AnsiString& Value) {
    return Value == "Y";
}

// Tolerates a null control, so optional controls can be gated without a check at each call.
void SetEnabledIf(TControl* Control, bool Enabled) {
    if (Control)
        Control->SetEnabled(Enabled);
}

void SetVisibleIf(TControl* Control, bool Visible) {
    if (Control)
        Control->SetVisible(Visible);
}

// The first MainlandInvoiceKinds lines of Kinds as "text<TAB>letter" items.
void FillMainlandKinds(TStrings* Items, TStrings* Kinds) {
    Items->Clear();
    for (int i = 0; i < MainlandInvoiceKinds && i < Kinds->Count(); ++i) {
        const AnsiString text = Kinds->Strings(i);
        Items->Add(text + "\t" + text.substr(0, 1));
    }
}

} // namespace

TCustomForm* CreateSerialForm(TComponent*) {
    return nullptr;
}

TfrmVorx52::TfrmVorx52(TComponent* AOwner) : TfrmDouble(AOwner) {}
TfrmVorx52::~TfrmVorx52() = default;

// Null when DataModule is not a TdmVorx52. Most helpers below test for that and fall back to an
// empty or absent field.
TdmVorx52* TfrmVorx52::ReturnModule() const {
    return dynamic_cast<TdmVorx52*>(DataModule);
}

// The data module is created before the base FormCreate runs, so the base already finds DataModule
// set.
void TfrmVorx52::FormCreate(TObject* Sender) {
    DataModule = TClassRef<TdmRadical>(GetDataModuleClass()).Create(this);
    TfrmDouble::FormCreate(Sender);
    VersionStamp = Vorx52VersionStamp;
}

TClass TfrmVorx52::GetDataModuleClass() {
    return TdmVorx52::StaticClass();
}

// The broker fills value by reference. The result is trimmed, so comparisons such as == "3" or
// IsYes ignore surrounding blanks.
AnsiString TfrmVorx52::SysParam(const char* Name) {
    AnsiString value;
    Brokers->GetSysParam(Name, value);
    return Trim(value);
}

// Null when there is no data module or cdsMain has no such field. Callers guard against null
// rather than assuming the field exists.
TField* TfrmVorx52::HeadField(const char* Name) const {
    TdmVorx52* dm = ReturnModule();
    return dm ? dm->cdsMain->FindField(Name) : nullptr;
}

TField* TfrmVorx52::LineField(const char* Name) const {
    TdmVorx52* dm = ReturnModule();
    return dm ? dm->cdsBody1->FindField(Name) : nullptr;
}

// Field visibility is what decides whether a grid or a view shows the column. Names missing from
// the dataset are skipped silently.
void TfrmVorx52::ShowFields(TDataSet* DataSet, std::initializer_list<const char*> Names,
                            bool Show) {
    if (!DataSet)
        return;
    for (const char* name : Names)
        if (TField* f = DataSet->FindField(name))
            f->SetVisible(Show);
}

// ---- Configuration ----------------------------------------------------------------

void TfrmVorx52::LoadConfig() {
    // The base configuration runs first. The roles below then name head fields (cdsMain, prefix
    // TI) and line fields (cdsBody1, prefix TJ) by their lists.
    TfrmDouble::LoadConfig();
    AddFocusControl = edTI001;
    ModifyFocusControl = edTI014;
    BodyKeyDisplayFields = "TJ004,TJ005";
    SetRequiredFields("cdsMain:TI014,TI004,TI005,TI006,TI008,TI009,TI019,TI025,TI046;"
                      "cdsBody1:TJ004,TJ011,TJ046,TJ012");
    BodyCarryOverFields = "TJ011";
    PriceFields = "CdsMain:TI011,TI015,TI011C,TI028,TI029,TI029C;"
                  "cdsBody1:TJ008,TJ010,TJ030,TJ031,TJ032,TJ033";
    SetConfirmField("TI013");
    SetBodyConfirmField("TJ020");
    SetConfirmDateField("TI003");
    SmallUnitFields = "cdsBody1:TJ023";
    PackageFields = "cdsBody1:TJ034,TJ024";
    PrintKey = Vorx52PrintKey;
    DocumentFields = "cdsBody1:TJ004";
    SetSignOffStatusField("TI032");
    TdmVorx52* dm = ReturnModule();
    if (!dm)
        return;
    // Restored in this order into the next new return: the document type's rule
    // draws the number for the date, so the date comes first.
    dm->SetCarryOverFields("TI014,TI005,TI001");
    dm->SetBodySeqAuto(true);
    dm->AutoNumberField = "TI002";
    dm->NumberDateField = "TI014";
    dm->SetFixedDecimalFields(0, "CdsMain:TI021");
    dm->SetQuantityFields("CdsMain:TI022,TI031;CdsBody1:TJ009,TJ022,TJ024,TJ048");
    dm->SetFixedDecimalFields(7, "CdsMain:TI007");
    // TI006 is the currency that the line price TJ008 and the listed money fields are tied to. The
    // last group is registered with no currency field at all.
    TField* currency = dm->cdsMain->FindField("TI006");
    dm->RegisterCurrencyFields(currency, cdtPrice, "CdsBody1:TJ008");
    dm->RegisterCurrencyFields(currency, cdtMoney,
                               "CdsMain:TI011,TI015,TI011C;CdsBody1:TJ010,TJ030,TJ031");
    dm->RegisterCurrencyFields(nullptr, cdtMoney,
                               "CdsBody1:TJ032,TJ033;cdsMain:TI028,TI029,TI029C");
    // Null when the head has no MQ024C field, because FindField does not raise.
    dm->ItemInputModeField = dm->cdsMain->FindField("MQ024C");
}

void TfrmVorx52::AfterInit() {
    if (TdmVorx52* dm = ReturnModule())
        dm->PieceDecimals = SysParam("SYS068");
    // Visibility is gated first. PageLastControls is then cleared and rebuilt, so calling
    // AfterInit again does not pile up stale entries.
    GateFieldsBySettings();
    PageLastControls->Clear();
    LastControl = nullptr;
    GetPagesLastControls(pgHead, PageLastControls.get(), LastControl);
    GateTransferFields();
    TfrmDouble::AfterInit();
    TdmVorx52* dm = ReturnModule();
    // TJ029 is shown only when SYS180 is not Y. GateProjectField keys the TI046 editor to the same
    // parameter.
    ShowFields(dm ? dm->cdsBody1 : nullptr, {"TJ029"}, !IsYes(SysParam("SYS180")));
    ApplyEditMasks();
    const AnsiString sys024 = SysParam("SYS024");
    // Any SYS024 value other than "3", an empty one included, hides the TJ024 and TI031 pair and
    // the TI031 editor.
    if (sys024 != "3") {
        ShowFields(dm ? dm->cdsBody1 : nullptr, {"TJ024"}, false);
        ShowFields(dm ? dm->cdsMain : nullptr, {"TI031"}, false);
        SetVisibleIf(edTI031, false);
    }
    if (SysParam("SYS026") == "2")
        UseMainlandInvoiceKinds();
    ShowFields(dm ? dm->cdsBody1 : nullptr, {"TJ039", "TJ040", "TJ004C2", "TJ004C3"},
               IsYes(SysParam("SYS048")));
    ShowFields(dm ? dm->cdsBody1 : nullptr, {"TJC01"}, IsYes(SysParam("SYS175")));
    GateProjectField();
}

void TfrmVorx52::GateFieldsBySettings() {
    TdmVorx52* dm = ReturnModule();
    TDataSet* head = dm ? dm->cdsMain : nullptr;
    TDataSet* lines = dm ? dm->cdsBody1 : nullptr;
    const AnsiString sys024 = SysParam("SYS024");
    ShowFields(lines, {"TJ046"}, IsYes(SysParam("SYS093")));
    // TJ047 shows only when SYS024 is "1" or "3" and SYS070 is Y. TakeStockUnit writes the line
    // unit under the same condition.
    ShowFields(lines, {"TJ047"}, (sys024 == "1" || sys024 == "3") && IsYes(SysParam("SYS070")));
    ShowFields(lines, {"MB454C"}, IsYes(SysParam("SYS179")));
    // Each head option below hides or shows its dataset field and its editor together, so that
    // neither can be left visible alone.
    const bool outsourced = IsYes(SysParam("SYS078"));
    ShowFields(head, {"TI037", "TI038"}, outsourced);
    SetVisibleIf(edTI037, outsourced);
    SetVisibleIf(edTI038, outsourced);
    const bool signOff = IsYes(SysParam("SYS060"));
    ShowFields(head, {"TI032"}, signOff);
    SetVisibleIf(cboTI032, signOff);
    const bool sendCount = IsYes(SysParam("SYS042"));
    ShowFields(head, {"TI034"}, sendCount);
    SetVisibleIf(edTI034, sendCount);
    const bool handbook = IsYes(SysParam("SYS047"));
    ShowFields(head, {"TI033"}, handbook);
    SetVisibleIf(edTI033, handbook);
    const bool remittance = IsYes(SysParam("SYS089"));
    ShowFields(head, {"TI040"}, remittance);
    SetVisibleIf(CboTI040, remittance);
}

void TfrmVorx52::GateTransferFields() {
    // Acts only on an exact "N". Any other value, empty included, leaves the transfer fields as
    // they are.
    if (SysParam("SYS041") != "N")
        return;
    TdmVorx52* dm = ReturnModule();
    ShowFields(dm ? dm->cdsMain : nullptr, {"TI035", "TI035C", "TI036"}, false);
    SetVisibleIf(edTI035, false);
    // The label is hidden separately because hiding the edit alone leaves its caption on the page.
    if (edTI035 && edTI035->EditLabel())
        edTI035->EditLabel()->SetVisible(false);
    SetVisibleIf(cboTI036, false);
    SetVisibleIf(btnGOYQ29, false);
    SetVisibleIf(btnGOYQ38, false);
}

void TfrmVorx52::ApplyEditMasks() {
    TdmVorx52* dm = ReturnModule();
    if (!dm)
        return;
    AnsiString date, yearMonth, percent;
    dm->DateFieldEditMask(date);
    dm->YMFieldEditMask(yearMonth);
    dm->PercentFieldEditMask(percent);
    // A grid column is as wide as the text the mask shows (a date of 8 stored
    // characters shows 10).
    auto apply = [](TField* f, const AnsiString& mask) {
        if (!f)
            return;
        f->SetEditMask(mask);
        // The width of the shown text is taken from the mask. With the date mask, 8 stored
        // characters are shown as 10, so the column grows to 10. The lambda only widens and never
        // narrows a column.
        const int shown = TEditMaskFormat(mask).Length();
        if (f->DisplayWidth() < shown)
            f->SetDisplayWidth(shown);
    };
    for (const char* name : {"TI014", "TI023"})
        apply(HeadField(name), date);
    for (const char* name : {"TJ038", "TJ042", "TJ043"})
        apply(LineField(name), date);
    apply(HeadField("TI025"), yearMonth);
    apply(HeadField("TI027"), percent);
    // The return date shows as a date too, without a mask of its own.
    if (TField* f = HeadField("TI003"); f && f->DisplayWidth() < TEditMaskFormat(date).Length())
        f->SetDisplayWidth(TEditMaskFormat(date).Length());
}

// Both invoice-kind combos are refilled from Memo1's lines. Without Memo1 nothing changes.
void TfrmVorx52::UseMainlandInvoiceKinds() {
    if (!Memo1)
        return;
    if (cboTI008)
        FillMainlandKinds(cboTI008->Items(), Memo1->Lines());
    if (cboTI008G)
        FillMainlandKinds(cboTI008G->Items(), Memo1->Lines());
    if (cboTI008) {
        // Unbinding and rebinding makes the combo show the current TI008 value against the new
        // list.
        cboTI008->SetDataField("");
        cboTI008->SetDataField("TI008");
    }
}

// With SYS180 = Y the project editor is editable, in the tab order and required. Otherwise it is
// read-only, greyed with clBtnFace and dropped from the required list.
void TfrmVorx52::GateProjectField() {
    if (!edTI046)
        return;
    const bool projects = IsYes(SysParam("SYS180"));
    edTI046->SetReadOnly(!projects);
    edTI046->SetTabStop(projects);
    if (projects) {
        AddRequiredFields("cdsMain:TI046");
    } else {
        edTI046->SetColor(clBtnFace);
        RemoveRequiredFields("cdsMain:TI046");
    }
}

// The read-only states are read after the base layout has been applied, so they reflect that
// layout. A missing field counts as writable.
void TfrmVorx52::ApplyLayout() {
    TfrmDouble::ApplyLayout();
    auto readOnly = [this](const char* name) {
        TField* f = LineField(name);
        return f && f->ReadOnly();
    };
    UnitReadOnlyInLayout = readOnly("TJ007");
    LotReadOnlyInLayout = readOnly("TJ012");
    LotNoteReadOnlyInLayout = readOnly("TJ044");
}

bool TfrmVorx52::Init(const Variant& Params) {
    const bool result = TfrmDouble::Init(Params);
    if (!SerialForm)
        SerialForm = CreateSerialForm(this);
    return result;
}

// ---- Buttons -----------------------------------------------------------------------

void TfrmVorx52::UpdateButtons() {
    // Both buttons are switched on before the base update, so the base can still switch them off.
    // The checks below can only narrow what the base left.
    SetEnabledIf(btnMoney, true);
    SetEnabledIf(btnInvEdit, true);
    TfrmDouble::UpdateButtons();
    const bool browsing = EditState == esBrowse;
    UpdateInvoiceButton(browsing);
    UpdateMoneyButton(browsing);
    UpdateTransferButtons();
}

void TfrmVorx52::UpdateInvoiceButton(bool Browsing) {
    TField* confirm = HeadField("TI013");
    // The invoice button stays usable only while browsing a head whose TI013 equals ConfirmDone. A
    // missing TI013 disables it.
    if (!Browsing || !confirm || confirm->AsString() != ConfirmDone)
        SetEnabledIf(btnInvEdit, false);
}

void TfrmVorx52::UpdateMoneyButton(bool Browsing) {
    if (!btnMoney)
        return;
    TField* line = LineField("TJ001");
    TField* price = LineField("TJ008");
    TField* lineConfirm = LineField("TJ020");
    TField* nature = HeadField("TI001C2");
    const bool priceRights = price && !price->ReadOnly() && price->Visible();
    // The button's current Enabled takes part in its own test, so a button already disabled by the
    // base stays off. It also needs a non-empty line, a visible and writable price, and a
    // confirmed line. The multi-party nature always disables it.
    const bool enabled = Browsing && line && !line->AsString().empty() && priceRights &&
                         btnMoney->Enabled() && lineConfirm &&
                         lineConfirm->AsString() == ConfirmDone &&
                         !(nature && nature->AsString() == MultiPartyNature);
    btnMoney->SetEnabled(enabled);
}

void TfrmVorx52::UpdateTransferButtons() {
    TField* transfer = HeadField("TI036");
    TField* confirm = HeadField("TI013");
    TField* nature = HeadField("TI001C2");
    const AnsiString state = transfer ? transfer->AsString() : AnsiString();
    // A TI036 other than "N" locks editing, deleting and voiding on both the buttons and the menu.
    // A missing TI036 locks nothing.
    if (transfer && state != "N") {
        for (TControl* b : {btnEdit, btnDelete, btnInvalid})
            SetEnabledIf(b, false);
        for (TMenuItem* m : {miEdit, miDelete, miInvalid})
            if (m)
                m->SetEnabled(false);
    }
    // Both go buttons need a multi-party, confirmed head. Which one opens depends on TI036, with
    // case mattering: "N" or "U" enables btnGOYQ29, while "Y" or "u" enables btnGOYQ38.
    const bool multiParty = nature && nature->AsString() == MultiPartyNature && confirm &&
                            confirm->AsString() == ConfirmDone;
    SetEnabledIf(btnGOYQ29, multiParty && (state == "N" || state == "U"));
    SetEnabledIf(btnGOYQ38, multiParty && (state == "Y" || state == "u"));
}

// ---- Add and modify ----------------------------------------------------------------

bool TfrmVorx52::DocumentHasLines() const {
    TdmVorx52* dm = ReturnModule();
    // False for an inactive or empty line dataset. That is how LockHeaderWhenLined and the grid
    // handlers decide whether the header may still change.
    return dm && dm->cdsBody1->Active() && !dm->cdsBody1->IsEmpty();
}

// Resets the per-entry flags at each add or modify, so that a previous pick or check cannot leave
// the rules off or a refusal pending.
void TfrmVorx52::ArmEntryFlags() {
    HandlersOn = true;
    QuantityCascadeOn = true;
    LineCheckOn = true;
    SkipInvoiceKindCheck = false;
}

// Once lines exist, TI004 is locked. The project TI046 is gated only when asked, and even without
// lines it stays locked unless SYS180 is Y.
void TfrmVorx52::LockHeaderWhenLined(bool ProjectToo) {
    const bool lined = DocumentHasLines();
    SetEnabledIf(edTI004, !lined);
    if (ProjectToo)
        SetEnabledIf(edTI046, IsYes(SysParam("SYS180")) && !lined);
}

bool TfrmVorx52::Add(bool Fresh) {
    // The base add runs first. The flags and locks then apply to the fresh record it produced.
    const bool result = TfrmDouble::Add(Fresh);
    ArmEntryFlags();
    LockHeaderWhenLined(false);
    return result;
}

bool TfrmVorx52::Modify() {
    const bool result = TfrmDouble::Modify();
    ArmEntryFlags();
    SetEnabledIf(pnlHead, true);
    SetEnabledIf(pnlFoot, true);
    // Each header page except the browse sheet is enabled again for editing.
    if (pgHead)
        for (int i = 0; i < pgHead->PageCount(); ++i)
            if (TTabSheet* page = pgHead->Pages(i); page != tbsBrowse)
                page->SetEnabled(true);
    // Decided before the grid takes the focus: entering it on a document without
    // lines starts a blank line, which is no line.
    LockHeaderWhenLined(true);
    if (gdBody1) {
        // Editing is switched on in the grid options before the grid can take the focus.
        TDBGridOptions options = gdBody1->Options();
        options.Include(dgEditing);
        gdBody1->SetOptions(options);
        if (gdBody1->CanFocus())
            gdBody1->SetFocus();
    }
    return result;
}

// ---- Form checks -------------------------------------------------------------------

namespace {

// Line types of TJC01.
constexpr const char* EngineeringItem = "1";
constexpr const char* FormalItem = "2";
// The outsourced receipt type whose lines a return takes back.
constexpr const char* OutsourcedReceiptType = "7";
// The alert log tag of the outsourced line's reset.
constexpr const char* OutsourcedResetTag = "Vorx52CF outsourced reset :";
// The class key under which GetLangText looks up this form's texts.
constexpr const char* FormLangClass = "TfrmVorx52";

// Covers both editing an existing record and inserting a new one. A null dataset counts as not
// editing.
bool Editing(const TDataSet* DataSet) {
    return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

void PostWhenEditing(TDataSet* DataSet) {
    if (Editing(DataSet))
        DataSet->Post();
}

// A null field reads as empty, and the value is trimmed. An all-blank value therefore fails Filled
// just as a missing field does.
AnsiString ValueOf(const TField* Field) {
    return Field ? Trim(Field->AsString()) : AnsiString();
}

bool Filled(std::initializer_list<const TField*> Fields) {
    for (const TField* f : Fields)
        if (ValueOf(f).empty())
            return false;
    return true;
}

// A SimpleSql answer holds a row: an array with at least one element.
bool HasRows(const Variant& Answer) {
    return VarIsArray(Answer) && VarArrayHighBound(Answer, 1) >= VarArrayLowBound(Answer, 1);
}

} // namespace

// Shows the code as an error ("E") with the single argument, which is empty when none is given.
void TfrmVorx52::ShowCheckMessage(const char* Code, const AnsiString& Argument) {
    Brokers->ShowMsg("E", Code, {Argument});
}

// Abort raises a silent exception. The rest of the caller is skipped, and handlers such as
// gdBody1Exit treat it as "already reported".
void TfrmVorx52::RefuseLine(const char* Code, const AnsiString& Argument) {
    ShowCheckMessage(Code, Argument);
    Abort();
}

// -- The record check of a line --

bool TfrmVorx52::ValidateRequired(TDataSet* DataSet) {
    TdmVorx52* dm = ReturnModule();
    // The extra line checks run only for cdsBody1 while LineCheckOn is set. Head records and
    // anything else go to the base alone.
    if (!dm || DataSet != dm->cdsBody1 || !LineCheckOn)
        return TfrmDouble::ValidateRequired(DataSet);
    // The base required-field check comes first, so a line missing required fields never reaches
    // the line checks.
    if (!TfrmDouble::ValidateRequired(DataSet))
        return false;
    return CheckLineRecord();
}

bool TfrmVorx52::CheckLineRecord() {
    TdmVorx52* dm = ReturnModule();
    // A formal line ("2" in TJC01) also gets the warehouse, shelf-life and stock checks. The other
    // checks run for every line.
    const bool formal = ValueOf(dm->cdsBody1TJC01) == FormalItem;
    bool result = true;
    // Only the shelf-life check answers through the return value. The other checks stop the post
    // by raising through RefuseLine or Abort.
    if (formal) {
        CheckLineWarehouse();
        result = CheckShelfLifeDates();
    }
    CheckMultiPartyReceipt();
    CheckOrderReference();
    CheckLineUnit();
    if (formal)
        dm->CheckLineStock();
    return result;
}

void TfrmVorx52::CheckLineWarehouse() {
    TdmVorx52* dm = ReturnModule();
    // Without TJ004C1 the warehouse is not checked. Otherwise TJ011 must pass the warehouse query
    // against the head factory TI005.
    if (ValueOf(dm->cdsBody1TJ004C1).empty())
        return;
    Variant answer;
    const Variant params =
        VarArrayOf({dm->cdsBody1TJ011->AsString(), dm->cdsMainTI005->AsString()});
    if (!dm->QueryFieldValue(dm->cdsBody1TJ011, "CMSMC", "03", params, answer))
        RefuseLine(MsgWarehouseNotOfFactory);
}

bool TfrmVorx52::CheckShelfLifeDates() {
    TdmVorx52* dm = ReturnModule();
    // Only lines whose TJ004C5 is Y need the three dates. The first empty one is selected in the
    // grid and refuses the line.
    if (ValueOf(dm->cdsBody1TJ004C5) != "Y")
        return true;
    for (TField* date :
         std::initializer_list<TField*>{dm->cdsBody1TJ038, dm->cdsBody1TJ042, dm->cdsBody1TJ043}) {
        if (!ValueOf(date).empty())
            continue;
        ShowCheckMessage(MsgShelfLifeDatesRequired);
        if (gdBody1)
            gdBody1->SetSelectedField(date);
        return false;
    }
    return true;
}

void TfrmVorx52::CheckMultiPartyReceipt() {
    TdmVorx52* dm = ReturnModule();
    // A multi-party head needs all three receipt reference parts TJ013 to TJ015 on each line.
    if (ValueOf(dm->cdsMainTI001C2) == MultiPartyNature &&
        !Filled({dm->cdsBody1TJ013, dm->cdsBody1TJ014, dm->cdsBody1TJ015}))
        RefuseLine(MsgTradeFlowNeedsReceipt);
}

void TfrmVorx52::CheckOrderReference() {
    TdmVorx52* dm = ReturnModule();
    // When TI001E is Y, the three order reference parts are required. The first empty part aborts,
    // naming its label.
    if (ValueOf(dm->cdsMainTI001E) != "Y")
        return;
    for (TField* part :
         std::initializer_list<TField*>{dm->cdsBody1TJ016, dm->cdsBody1TJ017, dm->cdsBody1TJ018})
        if (ValueOf(part).empty())
            RefuseLine(MsgFieldRequired, part->DisplayLabel());
}

void TfrmVorx52::CheckLineUnit() {
    TdmVorx52* dm = ReturnModule();
    // The unit TJ007 is required only once TJ004C1 is set. The grid moves to the unit column
    // before aborting.
    if (ValueOf(dm->cdsBody1TJ004C1).empty() || !ValueOf(dm->cdsBody1TJ007).empty())
        return;
    ShowCheckMessage(MsgFieldRequired, dm->cdsBody1TJ007->DisplayLabel());
    if (gdBody1)
        gdBody1->SetSelectedField(dm->cdsBody1TJ007);
    Abort();
}

// -- The walk over the lines before a save --

TfrmVorx52::TLotNeed TfrmVorx52::LineLotNeed() const {
    TdmVorx52* dm = ReturnModule();
    // Applies only to a formal line still carrying NoLot. Example: MB022C "W" gives Warned, "Y" or
    // "T" gives Required, and anything else gives None.
    if (ValueOf(dm->cdsBody1TJC01) != FormalItem || ValueOf(dm->cdsBody1TJ012) != NoLot)
        return TLotNeed::None;
    const AnsiString management = ValueOf(dm->cdsBody1MB022C);
    if (management == "Y" || management == "T")
        return TLotNeed::Required;
    return management == "W" ? TLotNeed::Warned : TLotNeed::None;
}

// Returns the message code of the first failed test for the current line, or empty when it passes.
// Warned only ever turns on, so it gathers lot warnings across the walk.
AnsiString TfrmVorx52::FailedSaveTest(bool& Warned) {
    TdmVorx52* dm = ReturnModule();
    const AnsiString type = ValueOf(dm->cdsBody1TJC01);
    if (type == EngineeringItem) {
        TLookupRow row;
        // The lookup checks the item against the head's TI001. Column 1 equal to "N" fails the
        // line.
        if (dm->LookupRow(dm->cdsBody1TJ004, "C", "17", VarArrayOf({dm->cdsMainTI001->AsString()}),
                          row) &&
            row.Column(1) == "N")
            return MsgNoEngineeringItems;
    }
    if (type == FormalItem && IsYes(SysParam("SYS095"))) {
        const TLotNeed need = LineLotNeed();
        if (need == TLotNeed::Required)
            return MsgLotRequired;
        Warned = Warned || need == TLotNeed::Warned;
    }
    if (type == FormalItem && IsYes(SysParam("SYS093")) && IsYes(SysParam("SYS096")) &&
        ValueOf(dm->cdsBody1TJ046) == NoLocation)
        return MsgLocationRequired;
    if (Filled({dm->cdsBody1TJ016, dm->cdsBody1TJ017, dm->cdsBody1TJ018})) {
        // Which query checks the order reference depends on whether the head has a TI035.
        const char* check = ValueOf(dm->cdsMainTI035).empty() ? "03" : "09";
        const Variant params =
            VarArrayOf({dm->cdsBody1TJ016->AsString(), dm->cdsBody1TJ017->AsString(),
                        dm->cdsBody1TJ018->AsString(), dm->cdsMainTI004->AsString(),
                        dm->cdsMainTI006->AsString(), dm->cdsMainTI009->AsString()});
        Variant answer;
        if (!dm->QueryFieldValue(dm->cdsBody1TJ016, "PURTD", check, params, answer))
            return MsgOrderReceiptMismatch;
    }
    return {};
}

bool TfrmVorx52::WalkLinesBeforeSave() {
    TdmVorx52* dm = ReturnModule();
    TClientDataSet* body = dm->cdsBody1;
    bool warned = false;
    AnsiString failed;
    {
        const TControlsDisabled screen(body);
        // The walk stops on the first failing line without calling Next, so the cursor rests on
        // that line when the message shows.
        for (body->First(); !body->Eof() && failed.empty();) {
            failed = FailedSaveTest(warned);
            if (failed.empty())
                body->Next();
        }
    }
    if (!failed.empty()) {
        ShowCheckMessage(failed.c_str());
        return false;
    }
    // Lot warnings are shown only after every line has passed, and they do not stop the save.
    if (warned)
        Brokers->ShowMsg("W", MsgLotsMissingContinue, {AnsiString()});
    return true;
}

bool TfrmVorx52::Save() {
    TdmVorx52* dm = ReturnModule();
    if (!dm)
        return TfrmDouble::Save();
    // Pending head edits are posted and the head is reopened for edit. A line being edited is
    // posted before the walk moves the cursor with First and Next.
    PostWhenEditing(dm->cdsMain);
    dm->cdsMain->Edit();
    PostWhenEditing(dm->cdsBody1);
    if (!WalkLinesBeforeSave())
        return false;
    return TfrmDouble::Save();
}

// -- Deleting and voiding an outsourced return --

bool TfrmVorx52::OutsourcedRowsExist(const AnsiString& Condition, const TOutsourcedLine& Line) {
    // Condition is inserted as SQL text. The line's type and number are bound as parameters ?1 and
    // ?2.
    const AnsiString sql = "SELECT TC009 FROM $$MOCTC WHERE " + Condition + " AND TC018 = '" +
                           OutsourcedReceiptType + "' AND TC019 = ?1 AND TC020 = ?2";
    Variant answer;
    Brokers->GetCounter("SimpleSql",
                        VarArrayOf({sql, "TC009", DBName, "N", VarArrayOf({Line.Type, Line.No})}),
                        answer);
    // True when the answer holds at least one row.
    return HasRows(answer);
}

TfrmVorx52::TOutsourcedLine TfrmVorx52::CheckOutsourcedReturn() {
    TOutsourcedLine line;
    TdmVorx52* dm = ReturnModule();
    // A head without both TI037 and TI038 is not an outsourced return, and the empty line returned
    // here resets nothing.
    if (!dm || !Filled({dm->cdsMainTI037, dm->cdsMainTI038}))
        return line;
    line.Type = dm->cdsMainTI037->AsString();
    line.No = dm->cdsMainTI038->AsString();
    // A confirmed outsourced receipt of this line blocks the change. RefuseLine aborts, so no
    // delete or void follows.
    if (OutsourcedRowsExist("TC009 = 'Y'", line))
        RefuseLine(MsgOutsourcedConfirmed);
    // The reset is due only when no receipt of this line exists, confirmed or not.
    line.ResetDue = !OutsourcedRowsExist("TC009 IN ('Y', 'N')", line);
    return line;
}

void TfrmVorx52::ResetOutsourcedLine(const TOutsourcedLine& Line) {
    if (!Line.ResetDue)
        return;
    const AnsiString sql = "UPDATE $$MOCTK SET TK034 = 'N' WHERE TK001 = ?1 AND TK002 = ?2";
    // A failed reset is logged and shown but not raised again, so the delete or void already done
    // stays done.
    try {
        Variant answer;
        Brokers->GetCounter(
            "SimpleSql", VarArrayOf({sql, "TK034", DBName, "N", VarArrayOf({Line.Type, Line.No})}),
            answer);
    } catch (const Exception& e) {
        WriteAlertLog(Brokers->ProgramID, OutsourcedResetTag + e.Message(), "D");
        ShowCheckMessage(MsgErrorText, e.Message());
    }
}

bool TfrmVorx52::Delete(bool) {
    // The outsourced check runs before the delete so that it can abort it. The reset waits until
    // the delete has succeeded.
    const TOutsourcedLine outsourced = CheckOutsourcedReturn();
    const bool deleted = TfrmDouble::Delete(true);
    if (deleted)
        ResetOutsourcedLine(outsourced);
    return deleted;
}

void TfrmVorx52::miInvalidClick(TObject* Sender) {
    const TOutsourcedLine outsourced = CheckOutsourcedReturn();
    TField* confirm = HeadField("TI013");
    // The reset runs only when this click turns a non-void document into a void one, not when it
    // was void already or stayed unvoided.
    const bool wasVoid = ValueOf(confirm) == ConfirmVoid;
    TfrmDouble::miInvalidClick(Sender);
    confirm = HeadField("TI013");
    if (!wasVoid && ValueOf(confirm) == ConfirmVoid)
        ResetOutsourcedLine(outsourced);
}

// -- Confirming and unconfirming --

bool TfrmVorx52::IsTransferred() const {
    // Any TI036 other than "N", an empty or absent one included, counts as transferred.
    return ValueOf(HeadField("TI036")) != "N";
}

void TfrmVorx52::miUnConfirmClick(TObject* Sender) {
    // A transferred document cannot be unconfirmed. The abort stops the base handler from running.
    if (IsTransferred())
        RefuseLine(MsgTransferredNoUnconfirm);
    TfrmDouble::miUnConfirmClick(Sender);
}

// Walks every line like the save walk but checks lots only. The first Required line stops the
// confirm with a message.
bool TfrmVorx52::WalkLotsBeforeConfirm() {
    TdmVorx52* dm = ReturnModule();
    if (!dm)
        return true;
    TClientDataSet* body = dm->cdsBody1;
    bool warned = false;
    {
        const TControlsDisabled screen(body);
        for (body->First(); !body->Eof(); body->Next()) {
            const TLotNeed need = LineLotNeed();
            if (need == TLotNeed::Required) {
                ShowCheckMessage(MsgLotRequired);
                return false;
            }
            warned = warned || need == TLotNeed::Warned;
        }
    }
    if (warned)
        Brokers->ShowMsg("W", MsgLotsMissingContinue, {AnsiString()});
    return true;
}

bool TfrmVorx52::CanChangeState(std::uint8_t Action) {
    // The base decides first. This override can only refuse further: confirming needs the lot
    // walk, and unconfirming needs a document that is not transferred.
    if (!TfrmDouble::CanChangeState(Action))
        return false;
    if (Action == saConfirm)
        return WalkLotsBeforeConfirm();
    if (Action == saUnconfirm && IsTransferred()) {
        ShowCheckMessage(MsgTransferredNoUnconfirm);
        return false;
    }
    return true;
}

// -- The line grid --

bool TfrmVorx52::FocusGoesToHeader() const {
    // ActiveControl is already the control taking the focus, so this tells whether the grid is
    // being left for the header panel or its pages.
    const TWinControl* next = ActiveControl();
    return next && ((pnlHead && pnlHead->ContainsControl(next)) ||
                    (pgHead && pgHead->ContainsControl(next)));
}

void TfrmVorx52::GateProjectEditByLines() {
    SetEnabledIf(edTI046, IsYes(SysParam("SYS180")) && !DocumentHasLines());
}

// Wherever the focus goes, TI004 and TI046 are re-gated afterwards, since the exit may have posted
// or dropped a line.
void TfrmVorx52::gdBody1Exit(TObject* Sender) {
    TdmVorx52* dm = ReturnModule();
    if (dm && Editing(dm->cdsBody1) && FocusGoesToHeader()) {
        // Leaving for the header: a line the record check refused has said why and
        // stays in edit; any other failure of the post is shown here.
        try {
            TfrmDouble::gdBody1Exit(Sender);
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            ShowCheckMessage(MsgErrorText, e.Message());
        }
    } else {
        TfrmDouble::gdBody1Exit(Sender);
    }
    SetEnabledIf(edTI004, !DocumentHasLines());
    GateProjectEditByLines();
}

// Serial rows make Ctrl+Delete of the line refusable. Outside an edit, or with a read-only grid or
// line dataset, the answer is false.
bool TfrmVorx52::CurrentLineHasSerials() const {
    TdmVorx52* dm = ReturnModule();
    if (!dm || EditState == esBrowse || !gdBody1 || gdBody1->ReadOnly())
        return false;
    TClientDataSet* body = dm->cdsBody1;
    TClientDataSet* serials = dm->cdsFoot;
    return !body->ReadOnly() && body->Active() && !body->IsEmpty() && serials->Active() &&
           !serials->IsEmpty();
}

void TfrmVorx52::gdBody1KeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
    if (Key == VK_DELETE && Shift.Contains(ssCtrl) && CurrentLineHasSerials()) {
        // The key is cleared first so it is consumed. RefuseLine then aborts before the base
        // handler can delete.
        Key = 0;
        RefuseLine(MsgLineHasSerialNumbers);
    }
    TfrmDouble::gdBody1KeyDown(Sender, Key, Shift);
}

void TfrmVorx52::gdBody1ColEnter(TObject* Sender) {
    TfrmDouble::gdBody1ColEnter(Sender);
    TdmVorx52* dm = ReturnModule();
    // While a line is being inserted, the project cannot change. Otherwise it follows SYS180 and
    // whether lines exist.
    if (dm && dm->cdsBody1->State() == dsInsert)
        SetEnabledIf(edTI046, false);
    else
        GateProjectEditByLines();
}

void TfrmVorx52::gdBody1KeyPress(TObject*, char& Key) {
    TField* column = gdBody1 ? gdBody1->SelectedField() : nullptr;
    const AnsiString name = column ? column->FieldName() : AnsiString();
    // Typing into TJ010 sets AmountTyped. Keys in TJ022 and TJ049 are swallowed, so those columns
    // take no typed text.
    if (name == "TJ010")
        AmountTyped = true;
    else if (name == "TJ022" || name == "TJ049")
        Key = 0;
}

// -- The serial-number button of a line --

void TfrmVorx52::OpenSerialForm() {
    // With no serial form a message is shown and nothing opens.
    if (!SerialForm) {
        ShowCheckMessage(MsgErrorText,
                         GetLangText(FormLangClass, "sNoSerialForm", KV_T("产品序号窗口无法打开")));
        return;
    }
    SerialForm->ShowModal();
}

void TfrmVorx52::gdBody1IButtonClick(TObject*) {
    TdmVorx52* dm = ReturnModule();
    if (!dm)
        return;
    // The line is posted first, so the checks below read stored values.
    PostWhenEditing(dm->cdsBody1);
    // Serial entry needs SYS179 = Y, an item flagged Y in MB454C, and a quantity TJ009 above zero.
    if (!IsYes(SysParam("SYS179")) || ValueOf(dm->cdsBody1MB454C) != "Y" ||
        dm->cdsBody1TJ009->AsFloat() <= 0)
        return;
    // A line that already has a lot opens the serial form at once.
    if (ValueOf(dm->cdsBody1TJ012) != NoLot) {
        OpenSerialForm();
        return;
    }
    // Without a lot: "Y" or "T" refuses, "W" warns and then opens, "N" opens, and any other value
    // does nothing.
    const AnsiString management = ValueOf(dm->cdsBody1MB022C);
    if (management == "Y" || management == "T")
        RefuseLine(MsgLotRequired);
    if (management == "W")
        Brokers->ShowMsg("W", MsgLotsMissingContinue, {AnsiString()});
    if (management == "W" || management == "N")
        OpenSerialForm();
}

} // namespace vorx

// ---- Pick keys ---------------------------------------------------------------------

namespace vorx {

namespace {

// The fields the supplier's price list (PURMB window 15) fills, column by column.
constexpr const char* SupplierPriceFill =
    "TJ004C1,TJ005,TJ006,MB066C,TJ008,MB022C,TJ007,TJ004,TJ034,MB091C";
// The receipt reference columns that a PURTH pick fills.
constexpr const char* ReceiptFill = "TJ013,TJ014,TJ015";
// The order reference columns that a PURTD pick fills.
constexpr const char* OrderFill = "TJ016,TJ017,TJ018";

// The line rules off while a pick writes the line. On every way out they are on
// again and the unit is written anew, so that its rule recomputes the quantities;
// with KeepRefusedItem not after the item rule refused the item change. Finish
// does this on the normal way and lets a failure of the unit rule through; when
// the pick fails, the destructor does it and drops what the unit rule raises
// then, so the pick's own failure goes on.
class [[nodiscard]] TLineRulesPause {
public:
    // Construction switches the rules off at once. Finish or the destructor switches them back on.
    TLineRulesPause(TVorx52FormFlags& Flags, TField* Unit, bool KeepRefusedItem)
        : flags_(Flags), unit_(Unit), keepRefusedItem_(KeepRefusedItem) {
        flags_.HandlersOn = false;
    }
    // done_ keeps the destructor from repeating Resume or Finish after an explicit call.
    ~TLineRulesPause() {
        if (done_)
            return;
        try {
            Finish();
        } catch (...) {
            // The pick's failure is already on its way to the caller.
        }
    }
    TLineRulesPause(const TLineRulesPause&) = delete;
    TLineRulesPause& operator=(const TLineRulesPause&) = delete;

    // The rules on again without the unit written anew.
    void Resume() {
        done_ = true;
        flags_.HandlersOn = true;
    }
    void Finish() {
        // Resume runs first, so if rewriting the unit throws, the destructor sees done_ and does
        // not try again.
        Resume();
        if (unit_ && !(keepRefusedItem_ && flags_.ItemChangeRefused))
            SetFieldValue(unit_, unit_->AsString(), false);
    }

private:
    // The shared flags: HandlersOn is switched and ItemChangeRefused is read here.
    TVorx52FormFlags& flags_;
    TField* unit_;
    bool keepRefusedItem_;
    bool done_ = false;
};

// Null fields are skipped.
void SetWritable(std::initializer_list<TField*> Fields, bool Writable) {
    for (TField* f : Fields)
        if (f)
            f->SetReadOnly(!Writable);
}

} // namespace

AnsiString TfrmVorx52::HeadText(const char* Name) const {
    TField* f = HeadField(Name);
    return f ? f->AsString() : AnsiString();
}

AnsiString TfrmVorx52::LineText(const char* Name) const {
    TField* f = LineField(Name);
    return f ? f->AsString() : AnsiString();
}

bool TfrmVorx52::IsFormalLine() const {
    // Compares the untrimmed line type.
    return LineText("TJC01") == "2";
}

AnsiString TfrmVorx52::LineKind() const {
    return IsFormalLine() ? "2" : "1";
}

AnsiString TfrmVorx52::PickProject() const {
    AnsiString projects;
    Brokers->GetSysParam("SYS180", projects);
    // TI046 is sent to picks only when SYS180 is Y. Otherwise the project parameter is empty.
    return Trim(projects) == "Y" ? HeadText("TI046") : AnsiString();
}

bool TfrmVorx52::IsBodyCell(TObject* Control) const {
    auto* control = dynamic_cast<TControl*>(Control);
    // Matches the grid itself or a control parented by it, such as its in-place editor.
    return gdBody1 && control && (control == gdBody1 || control->Parent() == gdBody1);
}

void TfrmVorx52::EditLine() {
    TdmVorx52* dm = ReturnModule();
    // Puts the current line into edit unless it already is, so a pick can write to it.
    if (dm && dm->cdsBody1->Active() && !dm->cdsBody1->Editing())
        dm->cdsBody1->Edit();
}

// Callers have passed IsBodyCell first, so gdBody1 is not null here.
TField* TfrmVorx52::BodyCellField() {
    EditLine();
    return gdBody1->SelectedField();
}

void TfrmVorx52::DoF2Key(Word& Key, TObject* Control) {
    // The base handler always runs first. The dispatch below then tries grid cells, then the
    // pricing-unit edit by component name, then any control with a DataField naming a head field.
    TfrmDouble::DoF2Key(Key, Control);
    if (!Control)
        return;
    if (IsBodyCell(Control)) {
        if (TField* field = BodyCellField())
            LineF2(Key, field);
        return;
    }
    if (auto* component = dynamic_cast<TComponent*>(Control);
        component && component->Name() == "edTJ047") {
        PricingUnitF2();
        return;
    }
    if (!GetPropInfo(Control, "DataField"))
        return;
    if (TField* field = HeadField(Trim(GetStrProp(Control, "DataField")).c_str()))
        HeaderF2(Key, field);
}

void TfrmVorx52::LineF2(Word& Key, TField* Field) {
    // A read-only field swallows the key and picks nothing.
    if (Field->ReadOnly()) {
        Key = 0;
        return;
    }
    const AnsiString name = Field->FieldName();
    const bool formal = IsFormalLine();
    // Each field name selects one lookup. TJ004, TJ012 and TJ029 depend on the line type, and on a
    // non-formal line TJ012 and TJ029 pick nothing.
    if (name == "TJ004" && formal)
        PickFormalItem(Field);
    else if (name == "TJ004")
        LookupField(Field, "BOMMI", "01", AnsiString());
    else if (name == "TJ007" || name == "TJ047")
        LookupField(Field, "INVMD", "01", LineText("TJ004"));
    else if (name == "TJ011")
        LookupField(Field, "CMSMC", "01", HeadText("TI005"));
    else if (name == "TJ046")
        LookupField(Field, "CMSNI", "01", LineText("TJ011"));
    else if (name == "TJ012" && formal)
        LookupField(Field, "INVML", "03",
                    VarArrayOf({LineText("TJ004"), LineText("TJ011"), LineText("TJ046"),
                                HeadText("TI005")}));
    else if (name == "TJ016")
        PickOrderLine(Field);
    else if (name == "TJ013")
        PickReceiptLineF2(Field);
    else if (name == "TJ019" || name == "TJ044")
        PickPhrase(Field);
    else if (name == "TJ029" && formal)
        LookupField(Field, "INVLD", "01", VarArrayOf({LineText("TJ004")}));
    else if (name == "TJ038" || name == "TJ042" || name == "TJ043")
        PickDate(Field);
    else if (name == "TJ039")
        LookupFill(Field, ",TJ040", "INVMD", "01", VarArrayOf({LineText("TJ004")}), false, false);
}

void TfrmVorx52::PickOrderLine(TField* Field) {
    // The head's TI027 rate travels with the pick, and 0.0 is sent when the field is absent.
    TField* rate = HeadField("TI027");
    LookupFill(
        Field, OrderFill, "PURTD", "11",
        VarArrayOf({HeadText("TI004"), HeadText("TI006"), HeadText("TI009"), LineText("TJ004"),
                    rate ? rate->AsFloat() : 0.0, LineKind(), PickProject()}),
        false, false);
}

void TfrmVorx52::PickReceiptLineF2(TField* Field) {
    const AnsiString flow = edTI035 ? Trim(edTI035->Text()) : AnsiString();
    const bool underFlow = !flow.empty();
    // With TI035 text typed into its editor, the PURTH window "16" is used and the item is sent.
    // Without it, window "15" is used and the line kind is sent.
    LookupFill(Field, ReceiptFill, "PURTH", underFlow ? "16" : "15",
               VarArrayOf({HeadText("TI004"), HeadText("TI006"), HeadText("TI008"),
                           HeadText("TI009"), HeadText("TI018"), HeadText("TI014"),
                           underFlow ? LineText("TJ004") : LineKind(), PickProject()}),
               false, false);
}

void TfrmVorx52::HeaderF2(Word& Key, TField* Field) {
    if (Field->ReadOnly()) {
        Key = 0;
        return;
    }
    const AnsiString name = Field->FieldName();
    // An empty parameter for lookups that need none.
    const AnsiString none;
    if (name == "TI001")
        LookupField(Field, "CMSMQ", "70", VarArrayOf({"35", "29", "2", Brokers->UserID}));
    else if (name == "TI014" || name == "TI023")
        PickDate(Field);
    else if (name == "TI004")
        LookupField(Field, "PURMA", "02", none);
    else if (name == "TI039")
        LookupField(Field, "CMSME", "01", none);
    else if (name == "TI005")
        LookupField(Field, "CMSMB", "01", none);
    else if (name == "TI006")
        LookupField(Field, "CMSMF", "01", none);
    else if (name == "TI035")
        LookupField(Field, "MTPMA", "03", AnsiString("2"));
    else if (name == "TI007")
        LookupField(Field, "CMSMG", "01", HeadText("TI006"));
    else if (name == "TI012" || name == "TI016")
        PickPhrase(Field);
    else if (name == "TI030")
        LookupField(Field, "CMSNA", "01", AnsiString("1"));
    else if (name == "TI033")
        LookupField(Field, "CUSTA", "01", none);
    else if (name == "TI046")
        LookupField(Field, "CMSNO", "01", none);
}

void TfrmVorx52::PricingUnitF2() {
    EditLine();
    // Only a formal line may pick its pricing unit. The line is put into edit in either case.
    if (IsFormalLine())
        LookupField(LineField("TJ047"), "INVMD", "01", LineText("TJ004"));
}

// ---- Pick keys: the item of a formal-item line ----

void TfrmVorx52::PickFormalItem(TField* Item) {
    // Cleared before the pause so that Finish sees only a refusal from this pick.
    ItemChangeRefused = false;
    TLineRulesPause pause(*this, LineField("TJ007"), true);
    LookupField(Item, "INVMB", "01", LineText("TJ004"));
    // A lookup combo only asking for the window's parameters.
    if (LookupPhase == 1) {
        pause.Resume();
        return;
    }
    ItemSteps();
    pause.Finish();
}

void TfrmVorx52::ItemSteps() {
    // The item code is written from TJ004C1 while the rules are off.
    SetFieldValue(LineField("TJ004"), LineText("TJ004C1"), false);
    TakeDefaultWarehouse();
    // An item whose MB066C is "N" has a fixed name and spec, so TJ005 and TJ006 are locked.
    const bool fixedName = LineText("MB066C") == "N";
    SetWritable({LineField("TJ005"), LineField("TJ006")}, !fixedName);
    WriteSupplierPrice();
    ResetPacking();
}

void TfrmVorx52::TakeDefaultWarehouse() {
    const AnsiString warehouse = LineText("TJ011C");
    if (warehouse.empty())
        return;
    {
        // The rules are on just for this write, so the warehouse's own rule runs. TScopedValue
        // then restores the paused state.
        const TScopedValue rules(HandlersOn, true);
        SetFieldValue(LineField("TJ011"), warehouse, false);
    }
    // The lookup fills TJ011C1 for the default warehouse just taken.
    if (TdmVorx52* dm = ReturnModule())
        dm->LookupAndFill(dm->cdsBody1TJ011C, "CMSMC", "01", "TJ011C1", VarArrayOf({warehouse}),
                          "N");
}

void TfrmVorx52::WriteSupplierPrice() {
    TField* pricingQty = LineField("TJ048");
    TField* rate = HeadField("TI027");
    Variant answer;
    Brokers->GetCounter(
        "PurUnitPrice",
        VarArrayOf({HeadText("TI004"), LineText("TJ004"), LineText("TJ047"), HeadText("TI006"),
                    HeadText("TI009"), HeadText("TI014"), pricingQty ? pricingQty->AsFloat() : 0.0,
                    rate ? rate->AsFloat() : 0.0}),
        answer);
    // An answer that is no number says no price is known: the price stays.
    double price = 0;
    // Example: an answer of " 12.5" trims to "12.5", parses, and the price is written as "12.5".
    // An array or an empty answer leaves TJ008 alone.
    if (VarIsEmptyOrNull(answer) || VarIsArray(answer) ||
        !TryStrToFloat(Trim(VarToStr(answer)), price))
        return;
    SetFieldValue(LineField("TJ008"), FloatToStr(price), false);
}

void TfrmVorx52::ResetPacking() {
    // TJ024 is zeroed only when the line has no TJ034.
    if (LineText("TJ034").empty())
        SetFieldValue(LineField("TJ024"), "0", false);
    if (TdmVorx52* dm = ReturnModule())
        dm->ApplyPackingStates(true);
}

// ---- Pick keys: F3 and F4 ----

void TfrmVorx52::DoF3Key(Word& Key, TObject* Control) {
    TfrmDouble::DoF3Key(Key, Control);
    if (!Control || !IsBodyCell(Control))
        return;
    // F3 acts only on the item column of a line.
    if (TField* field = BodyCellField(); field && field->FieldName() == "TJ004")
        PickSupplierPrice(field);
}

void TfrmVorx52::PickSupplierPrice(TField* Item) {
    // The second argument is false, so the unit is rewritten at the end even if the item change
    // was refused.
    TLineRulesPause pause(*this, LineField("TJ007"), false);
    SetWritable({LineField("TJ005"), LineField("TJ006")}, true);
    LookupFill(Item, SupplierPriceFill, "PURMB", "15",
               VarArrayOf({LineText("TJ004"), HeadText("TI004"), HeadText("TI006"),
                           HeadText("TI014"), HeadText("TI014")}),
               false, false);
    // The pricing unit TJ047 copies the unit the pick left in TJ007.
    SetFieldValue(LineField("TJ047"), LineText("TJ007"), false);
    TakeStockUnit();
    ResetPacking();
    pause.Finish();
}

void TfrmVorx52::TakeStockUnit() {
    TdmVorx52* dm = ReturnModule();
    TLookupRow item;
    // Nothing is written when the item row cannot be read or has no columns.
    if (!dm || !dm->LookupRow(dm->cdsBody1TJ004, "INVMB", "01", Variant(), item) ||
        !item.HasColumns())
        return;
    // Column 3 of the item row goes to TJ049. Column 51 replaces the unit only when SYS024 is "1"
    // or "3" and SYS070 is "Y".
    SetFieldValue(LineField("TJ049"), item.Column(3), false);
    const AnsiString unitMode = SysParam("SYS024");
    if ((unitMode == "1" || unitMode == "3") && SysParam("SYS070") == "Y")
        SetFieldValue(LineField("TJ007"), item.Column(51), false);
}

void TfrmVorx52::DoF4Key(Word& Key, TObject* Control) {
    TfrmDouble::DoF4Key(Key, Control);
    if (!Control || !IsBodyCell(Control))
        return;
    // F4 acts only on the item column of a line.
    if (TField* field = BodyCellField(); field && field->FieldName() == "TJ004")
        PickReceiptLine(field);
}

void TfrmVorx52::PickReceiptLine(TField* Item) {
    const bool formal = IsFormalLine();
    if (formal)
        SetWritable({LineField("TJ005"), LineField("TJ006")}, true);
    // The F4 pick always uses window "15". The date sent is TI014 for a formal line and TI003
    // otherwise.
    LookupFill(Item, ReceiptFill, "PURTH", "15",
               VarArrayOf({HeadText("TI004"), HeadText("TI006"), HeadText("TI008"),
                           HeadText("TI009"), HeadText("TI018"),
                           HeadText(formal ? "TI014" : "TI003"), LineKind(), PickProject()}),
               false, false);
}

} // namespace vorx

#include "purchase_return/Vorx52CF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/KrvEdit.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "platform/widgets/WwDBComb.h"
#include "services/LibVCLs.h"

namespace vorx {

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
    c.Method("gdBody1Exit", &TfrmVorx52::gdBody1Exit);
});

namespace {

bool IsYes(const AnsiString& Value) {
    return Value == "Y";
}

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

TdmVorx52* TfrmVorx52::ReturnModule() const {
    return dynamic_cast<TdmVorx52*>(DataModule);
}

void TfrmVorx52::FormCreate(TObject* Sender) {
    DataModule = TClassRef<TdmRadical>(GetDataModuleClass()).Create(this);
    TfrmDouble::FormCreate(Sender);
    VersionStamp = Vorx52VersionStamp;
}

TClass TfrmVorx52::GetDataModuleClass() {
    return TdmVorx52::StaticClass();
}

AnsiString TfrmVorx52::SysParam(const char* Name) {
    AnsiString value;
    Brokers->GetSysParam(Name, value);
    return Trim(value);
}

TField* TfrmVorx52::HeadField(const char* Name) const {
    TdmVorx52* dm = ReturnModule();
    return dm ? dm->cdsMain->FindField(Name) : nullptr;
}

TField* TfrmVorx52::LineField(const char* Name) const {
    TdmVorx52* dm = ReturnModule();
    return dm ? dm->cdsBody1->FindField(Name) : nullptr;
}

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
    dm->SetCarryOverFields("TI001,TI005,TI014");
    dm->SetBodySeqAuto(true);
    dm->AutoNumberField = "TI002";
    dm->NumberDateField = "TI014";
    dm->SetFixedDecimalFields(0, "CdsMain:TI021");
    dm->SetQuantityFields("CdsMain:TI022,TI031;CdsBody1:TJ009,TJ022,TJ024,TJ048");
    dm->SetFixedDecimalFields(7, "CdsMain:TI007");
    TField* currency = dm->cdsMain->FindField("TI006");
    dm->RegisterCurrencyFields(currency, cdtPrice, "CdsBody1:TJ008");
    dm->RegisterCurrencyFields(currency, cdtMoney,
                               "CdsMain:TI011,TI015,TI011C;CdsBody1:TJ010,TJ030,TJ031");
    dm->RegisterCurrencyFields(nullptr, cdtMoney,
                               "CdsBody1:TJ032,TJ033;cdsMain:TI028,TI029,TI029C");
    dm->ItemInputModeField = dm->cdsMain->FindField("MQ024C");
}

void TfrmVorx52::AfterInit() {
    if (TdmVorx52* dm = ReturnModule())
        dm->PieceDecimals = SysParam("SYS068");
    GateFieldsBySettings();
    PageLastControls->Clear();
    LastControl = nullptr;
    GetPagesLastControls(pgHead, PageLastControls.get(), LastControl);
    GateTransferFields();
    TfrmDouble::AfterInit();
    TdmVorx52* dm = ReturnModule();
    ShowFields(dm ? dm->cdsBody1 : nullptr, {"TJ029"}, !IsYes(SysParam("SYS180")));
    ApplyEditMasks();
    const AnsiString sys024 = SysParam("SYS024");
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
    ShowFields(lines, {"TJ047"}, (sys024 == "1" || sys024 == "3") && IsYes(SysParam("SYS070")));
    ShowFields(lines, {"MB454C"}, IsYes(SysParam("SYS179")));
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
    if (SysParam("SYS041") != "N")
        return;
    TdmVorx52* dm = ReturnModule();
    ShowFields(dm ? dm->cdsMain : nullptr, {"TI035", "TI035C", "TI036"}, false);
    SetVisibleIf(edTI035, false);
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
    for (const char* name : {"TI014", "TI023"})
        if (TField* f = HeadField(name))
            f->SetEditMask(date);
    for (const char* name : {"TJ038", "TJ042", "TJ043"})
        if (TField* f = LineField(name))
            f->SetEditMask(date);
    if (TField* f = HeadField("TI025"))
        f->SetEditMask(yearMonth);
    if (TField* f = HeadField("TI027"))
        f->SetEditMask(percent);
}

void TfrmVorx52::UseMainlandInvoiceKinds() {
    if (!Memo1)
        return;
    if (cboTI008)
        FillMainlandKinds(cboTI008->Items(), Memo1->Lines());
    if (cboTI008G)
        FillMainlandKinds(cboTI008G->Items(), Memo1->Lines());
    if (cboTI008) {
        cboTI008->SetDataField("");
        cboTI008->SetDataField("TI008");
    }
}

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
    if (transfer && state != "N") {
        for (TControl* b : {btnEdit, btnDelete, btnInvalid})
            SetEnabledIf(b, false);
        for (TMenuItem* m : {miEdit, miDelete, miInvalid})
            if (m)
                m->SetEnabled(false);
    }
    const bool multiParty = nature && nature->AsString() == MultiPartyNature && confirm &&
                            confirm->AsString() == ConfirmDone;
    SetEnabledIf(btnGOYQ29, multiParty && (state == "N" || state == "U"));
    SetEnabledIf(btnGOYQ38, multiParty && (state == "Y" || state == "u"));
}

// ---- Add and modify ----------------------------------------------------------------

bool TfrmVorx52::DocumentHasLines() const {
    TdmVorx52* dm = ReturnModule();
    return dm && dm->cdsBody1->Active() && !dm->cdsBody1->IsEmpty();
}

void TfrmVorx52::ArmEntryFlags() {
    HandlersOn = true;
    QuantityCascadeOn = true;
    LineCheckOn = true;
    SkipInvoiceKindCheck = false;
}

void TfrmVorx52::LockHeaderWhenLined(bool ProjectToo) {
    const bool lined = DocumentHasLines();
    SetEnabledIf(edTI004, !lined);
    if (ProjectToo)
        SetEnabledIf(edTI046, IsYes(SysParam("SYS180")) && !lined);
}

bool TfrmVorx52::Add(bool Fresh) {
    const bool result = TfrmDouble::Add(Fresh);
    ArmEntryFlags();
    LockHeaderWhenLined(false);
    return result;
}

bool TfrmVorx52::FocusGoesToHeader() const {
    TWinControl* next = ActiveControl();
    return next && ((pnlHead && pnlHead->ContainsControl(next)) ||
                    (pgHead && pgHead->ContainsControl(next)));
}

void TfrmVorx52::gdBody1Exit(TObject* Sender) {
    TfrmDouble::gdBody1Exit(Sender);
    TdmVorx52* dm = ReturnModule();
    if (dm && FocusGoesToHeader() && dm->cdsBody1->Editing()) {
        try {
            dm->cdsBody1->Post();
        } catch (const Exception&) {
            // The line stays as it is; its own checks have spoken.
        }
    }
    LockHeaderWhenLined(true);
}

bool TfrmVorx52::Modify() {
    const bool result = TfrmDouble::Modify();
    ArmEntryFlags();
    SetEnabledIf(pnlHead, true);
    SetEnabledIf(pnlFoot, true);
    if (pgHead)
        for (int i = 0; i < pgHead->PageCount(); ++i)
            if (TTabSheet* page = pgHead->Pages(i); page != tbsBrowse)
                page->SetEnabled(true);
    if (gdBody1) {
        TDBGridOptions options = gdBody1->Options();
        options.Include(dgEditing);
        gdBody1->SetOptions(options);
        if (gdBody1->CanFocus())
            gdBody1->SetFocus();
    }
    LockHeaderWhenLined(true);
    return result;
}

} // namespace vorx

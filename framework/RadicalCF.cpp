/*
 * Implements the base form: it registers the published handlers and read-only values by name,
 * decides whether it runs hosted or stand-alone, and starts the login from a five-element
 * parameter array. Brokers is created in FormCreate and must exist before Init runs. A stand-alone
 * form calls Init itself from FormCreate with values from the client configuration; a hosted form
 * waits for an outside call to Init. Function keys arrive either as key presses or as custom
 * window messages, and both paths meet in RunFunctionKey. Lookups share LookupPhase, LookupParam
 * and LookupResult with the broker through the IBrokerFormOwner getters while a lookup combo's F2
 * action runs. A failed start only sets CloseOnPaint, and the form closes at its first paint.
 */
#include "framework/RadicalCF.h"

#include "controls/LabelFit.h"
#include "framework/AppServer.h"
#include "framework/KnlRadical.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "services/CalveroINI.h"
#include "services/HostAutomation.h"
#include "services/LibRTTI.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"

#include <cctype>
#include <vector>

using namespace kv;

namespace vorx {

// Binds each handler name to its member and exposes Rights and FunctionMask as read-only values;
// the names given here are the ones the class publishes.
KV_IMPLEMENT_CLASS(TfrmRadical, [](auto& c) {
    c.Method("FormCreate", &TfrmRadical::FormCreate);
    c.Method("FormDestroy", &TfrmRadical::FormDestroy);
    c.Method("FormClose", &TfrmRadical::FormClose);
    c.Method("FormKeyDown", &TfrmRadical::FormKeyDown);
    c.Method("FormKeyPress", &TfrmRadical::FormKeyPress);
    c.Method("FormResize", &TfrmRadical::FormResize);
    c.Method("FormShow", &TfrmRadical::FormShow);
    c.Method("FormPaint", &TfrmRadical::FormPaint);
    // Read-only views for scripts: the rights as a number (bit n of the number is
    // right n) and the host's function mask.
    c.ReadOnly("Rights",
               [](TfrmRadical& f) { return static_cast<std::int64_t>(f.Rights.to_ullong()); });
    c.ReadOnly("FunctionMask", [](TfrmRadical& f) { return static_cast<int>(f.FunctionMask); });
    c.Method("GetBaseClassParam", &TfrmRadical::GetBaseClassParam);
    c.Method("SetReturn", &TfrmRadical::SetReturn);
});

namespace {

// The section of the client configuration that names the login of a stand-alone
// start (another program loaded the library). It holds no password: the host
// object logs on with its own configuration.
const char* const StandAloneSection = "StandAlone";

// The elements of HostParams.
constexpr int ParamUser = 0;
constexpr int ParamCompany = 1;
constexpr int ParamDatabase = 2;
constexpr int ParamHostWindow = 3;
// The last index read. A hosted Init therefore needs at least five elements, because ElementCount
// must exceed 4.
constexpr int ParamExtra = 4;

// Counts the elements of dimension 1, giving 0 for a non-array. The bounds are widened to 64 bits
// before subtracting, so bounds 0..4 give 4 - 0 + 1 = 5.
int ElementCount(const Variant& params) {
    if (!VarIsArray(params))
        return 0;
    return static_cast<int>(std::int64_t{VarArrayHighBound(params, 1)} -
                            VarArrayLowBound(params, 1) + 1);
}

// The login of a stand-alone start, from the client configuration.
Variant StandAloneParams() {
    // The configuration supplies the ini file name, and ResolvePath turns it into the file that is
    // actually read.
    const TCalveroIniC config;
    const TIniFile ini(ResolvePath(config.IniFileName));
    // The order matches the Param indices. A missing key reads as an empty string, the host window
    // is 0 so RepaintHostWindow does nothing, and the extra element is an empty string.
    return VarArrayOf({ini.ReadString(StandAloneSection, "UserID", ""),
                       ini.ReadString(StandAloneSection, "CompanyID", ""),
                       ini.ReadString(StandAloneSection, "DBName", ""), 0, AnsiString()});
}

// Whether a module file name names the running executable.
bool IsRunningExecutable(const AnsiString& moduleFileName) {
    const AnsiString exe = ExecutablePath();
    // Matches either the full executable path or its bare file name, so a controller may set the
    // module name either way.
    return moduleFileName == exe || moduleFileName == ExtractFileName(exe);
}

bool IsGrid(const TControl* c) {
    return dynamic_cast<const TCustomGrid*>(c) != nullptr;
}

// The control or its parent is a grid.
bool InGrid(const TControl* c) {
    // Checks only the control itself and its direct parent; a control nested deeper inside a grid
    // does not count.
    return c && (IsGrid(c) || IsGrid(c->Parent()));
}

// The grid of a control that is one or sits in one.
TCustomDBGrid* GridOf(TControl* c) {
    // Looks only at a data-aware grid, so a plain grid parent makes InGrid true while GridOf still
    // gives null.
    if (auto* g = dynamic_cast<TCustomDBGrid*>(c))
        return g;
    return c ? dynamic_cast<TCustomDBGrid*>(c->Parent()) : nullptr;
}

// Characters 3 to 5 of a field name when its third character is a digit.
bool HelpDigits(const AnsiString& name, AnsiString& digits) {
    // For example, "KD047NAME" gives "047". substr clamps at the end, so "AB1" gives "1", and any
    // name shorter than 3 characters gives false.
    if (name.size() < 3 || !std::isdigit(static_cast<unsigned char>(name[2])))
        return false;
    digits = name.substr(2, 3);
    return true;
}

// Gives a control that is no grid's cell editor the focus when it can take it.
void FocusOutsideGrid(TObject* Control) {
    // Objects that are not windowed controls are ignored, and only the direct parent is checked
    // for being a grid.
    auto* c = dynamic_cast<TWinControl*>(Control);
    if (c && !IsGrid(c->Parent()) && c->CanFocus())
        c->SetFocus();
}

// The rows of a pick answer; 0 for anything but an array.
std::int64_t RowCount(const Variant& rows) {
    if (!VarIsArray(rows))
        return 0;
    return std::int64_t{VarArrayHighBound(rows, 1)} - VarArrayLowBound(rows, 1) + 1;
}

bool IsDateField(const TField& field) {
    return field.DataType() == ftDate || field.DataType() == ftDateTime;
}

// A "yyyymmdd" text as a date; false for anything else.
bool ReadYYYYMMDD(const AnsiString& text, TDateTime& date) {
    // Characters 0-3 are the year, 4-5 the month and 6-7 the day. A non-numeric part becomes -1
    // through StrToIntDef, which TryEncodeDate rejects, as does any length other than 8.
    return text.size() == 8 &&
           TryEncodeDate(StrToIntDef(text.substr(0, 4), -1), StrToIntDef(text.substr(4, 2), -1),
                         StrToIntDef(text.substr(6, 2), -1), date);
}

// The date a field seeds the date picker with.
TDateTime SeedDate(const TField& field) {
    // A date field that is null or holds 0 seeds today's date. A text field must read as yyyymmdd,
    // otherwise it also seeds today.
    if (IsDateField(field)) {
        if (field.IsNull() || field.AsDateTime() == 0)
            return Date();
        return field.AsDateTime();
    }
    TDateTime d{};
    if (field.IsNull() || !ReadYYYYMMDD(field.AsString(), d))
        return Date();
    return d;
}

// Sets a lookup phase and, on every way out, sets it back to 0 and clears the
// value it handed on.
class TLookupPhaseScope {
public:
    // The destructor runs on every exit, exceptions included, so the phase always returns to 0 and
    // the handed value never outlives the call.
    TLookupPhaseScope(std::uint8_t& phase, std::uint8_t value, Variant& handed)
        : phase_(phase), handed_(handed) {
        phase_ = value;
    }
    ~TLookupPhaseScope() {
        phase_ = 0;
        handed_ = Variant();
    }
    TLookupPhaseScope(const TLookupPhaseScope&) = delete;
    TLookupPhaseScope& operator=(const TLookupPhaseScope&) = delete;

private:
    std::uint8_t& phase_;
    Variant& handed_;
};

// Holds back the field property changes of a data module's datasets while the
// form's start sets them (which fields show, which are read-only, their masks and
// formats): the controls follow them once, when the guard goes.
class TModuleFieldChangesHeld {
public:
    // Takes every dataset directly owned by the module and does nothing for a null module. Each
    // dataset is recorded only after BeginFieldChanges, so the destructor ends exactly the ones it
    // began.
    explicit TModuleFieldChangesHeld(TComponent* Module) {
        for (int i = 0; Module && i < Module->ComponentCount(); ++i)
            if (auto* dataSet = dynamic_cast<TDataSet*>(Module->Components(i))) {
                dataSet->BeginFieldChanges();
                dataSets_.push_back(dataSet);
            }
    }
    // Ends the changes in reverse order of beginning.
    ~TModuleFieldChangesHeld() {
        for (auto it = dataSets_.rbegin(); it != dataSets_.rend(); ++it)
            (*it)->EndFieldChanges();
    }
    TModuleFieldChangesHeld(const TModuleFieldChangesHeld&) = delete;
    TModuleFieldChangesHeld& operator=(const TModuleFieldChangesHeld&) = delete;

private:
    std::vector<TDataSet*> dataSets_;
};

} // namespace

// The path is stripped first. Scanning back from the first dot drops trailing non-digits: in
// "VORX52C.so" the 'C' at index 6 is dropped and the scan stops at '2', giving "VORX52". With no
// digit before the dot the scan reaches 0 and the result is empty.
AnsiString ProgramIDOf(const AnsiString& ModuleFileName) {
    const AnsiString name = ExtractFileName(ModuleFileName);
    const auto dot = name.find('.');
    if (dot == AnsiString::npos)
        return AnsiString();
    std::size_t end = dot;
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    return UpperCase(name.substr(0, end));
}

bool IsHostExecutable(const AnsiString& ExecutablePath) {
    // Pos is 1-based, so any occurrence gives a value above 0.
    return Pos("NIMBAR", UpperCase(ExtractFileName(ExecutablePath))) > 0;
}

// The form starts with no rights until SetRights fills them from the server data.
TfrmRadical::TfrmRadical(TComponent* AOwner) : TKVForm(AOwner), Rights(NoRights()) {}

// ---- Operations --------------------------------------------------------------------

void TfrmRadical::DoF2Key(Word&, TObject* Control) {
    // By default F2, F3, F4 and F11 only move the focus onto the control. Overrides add the key's
    // action and call this inherited one.
    FocusOutsideGrid(Control);
}

void TfrmRadical::DoF3Key(Word&, TObject* Control) {
    FocusOutsideGrid(Control);
}

void TfrmRadical::DoF4Key(Word&, TObject* Control) {
    FocusOutsideGrid(Control);
}

void TfrmRadical::DoF11Key(Word&, TObject* Control) {
    FocusOutsideGrid(Control);
}
// Empty hooks for descendants to override.
void TfrmRadical::AfterShow() {}
void TfrmRadical::SpareHook() {}
void TfrmRadical::AfterInit() {}
void TfrmRadical::ApplyLayout() {}
void TfrmRadical::SetupUserFields() {}
void TfrmRadical::UpdateButtons() {}
void TfrmRadical::AfterMessage() {}

// The base data module class, used unless a descendant overrides this.
TClass TfrmRadical::GetDataModuleClass() {
    return TdmRadical::StaticClass();
}

void TfrmRadical::GetProgramID(AnsiString& ID) {
    ID = ProgramIDOf(ModuleFileName);
}

void TfrmRadical::SetModuleFileName(const AnsiString& Name) {
    ModuleFileName = Name;
}

// A set module name decides the answer: the form is hosted unless that name is this executable.
// Without one, the form is hosted when the executable is the host workbench. Otherwise the
// executable's own name is stored, so later calls take the first branch and answer false.
bool TfrmRadical::IsHosted() {
    if (!ModuleFileName.empty())
        return !IsRunningExecutable(ModuleFileName);
    const AnsiString exe = ExecutablePath();
    if (IsHostExecutable(exe))
        return true;
    ModuleFileName = ExtractFileName(exe);
    return false;
}

void TfrmRadical::LoadConfig() {
    const TCalveroIniC config;
    ProfilePath = config.ProfilePath;
    IniFileName = config.IniFileName;
    CreateGifBeforeSendQZ = config.CreateGifBeforeSendQZ;
}

bool TfrmRadical::Init(const Variant& Params) {
    // The language configuration and packages stand still while the form starts.
    const TKvLangController::TConfigHold languages(*LangController);
    Hide();
    bool usable = true;
    if (!IsHosted()) {
        // A stand-alone start has no extra element in its parameters, so ExtraValue is built here
        // instead.
        ExtraValue = VarArrayCreate({0, 0, 0, 0});
    } else if (ElementCount(Params) > ParamExtra) {
        ExtraValue = Params[ParamExtra];
    } else {
        // The close is only posted, so it runs from the message loop after Init returns. The rest
        // of Init still runs and the result is false.
        Brokers->ShowMsg("E", MsgTooFewParameters, std::vector<TVarRec>());
        PostMessage(Handle(), WM_CLOSE, 0, 0);
        usable = false;
    }
    try {
        // Any Exception from the broker leaves the product id at 3.
        ProductID = Brokers->GetProductID();
    } catch (const Exception&) {
        ProductID = 3;
    }
    LoadConfig();
    Brokers->UserID = VarToStr(Params[ParamUser]);
    Brokers->CompanyID = VarToStr(Params[ParamCompany]);
    Brokers->DBName = VarToStr(Params[ParamDatabase]);
    AnsiString id;
    GetProgramID(id);
    Brokers->ProgramID = UpperCase(id);
    // A failure marks the form unusable, but the system parameters, connection and texts are still
    // set up.
    if (!Brokers->InitServices())
        usable = false;
    Brokers->LoadSysParams();
    // Cleared first so that only this call's ConnectData, which descendants may override, can mark
    // a refusal.
    serverRefused_ = false;
    ConnectData();
    if (serverRefused_)
        usable = false;

    ConvertFormTexts();
    TranslateForm();
    // The screen-wide icon, hint and menu fonts follow the character set of the UI conversion
    // kind.
    for (TFont* font : {Screen->IconFont(), Screen->HintFont(), Screen->MenuFont()})
        TCodeConverter::SetFontCharset(GetUIConvertKind(), font);
    Application->SetShowHint(false);
    Application->SetShowHint(true);
    if (DataModule) {
        DataModule->ConvertFieldTexts();
        ApplyDerivedClassLanguages(DataModule);
    }
    AnsiString title, site;
    Brokers->GetProgramTitle(title);
    Brokers->GetSysParam("KRV002", site);
    // The caption is the title followed by the KRV002 system parameter in brackets: title "Orders"
    // and site "A1" give "Orders[A1]".
    SetCaption(title + "[" + site + "]");
    KvConverter->ConvertFormCaption(this);
    {
        // The guard is scoped to AfterInit alone, so the datasets release their held field changes
        // before FitCaptions measures the controls.
        const TModuleFieldChangesHeld fieldChanges(DataModule);
        AfterInit();
    }
    // The captions in the user's language, beside their controls.
    FitCaptions(*this);
    // This is 0 for a stand-alone start, which keeps RepaintHostWindow idle.
    HostWindow = static_cast<HWND>(VarToInt64(Params[ParamHostWindow]));
    AnsiString printID;
    Brokers->GetPrintProgramID(printID);
    // A blank print id leaves any PrintKey already set in place.
    if (!Trim(printID).empty())
        PrintKey = Trim(printID);
    DBName = Brokers->DBName;
    return usable;
}

void TfrmRadical::ConnectData() {
    AnsiString value;
    Brokers->GetSysParam("SYS001", value);
    // A SYS001 value that is not a number gives date type 1. Both date settings are read even when
    // there is no data module.
    DateType = StrToIntDef(value, 1);
    Brokers->GetSysParam("SYS002", DateSign);
    // Without a data module there is no connection, so Rights keeps whatever it held before.
    if (!DataModule)
        return;
    DataModule->Broker = Brokers;
    // A refusal returns before the rights and date settings reach the module.
    if (!DataModule->ConnectServer()) {
        serverRefused_ = true;
        return;
    }
    const TStringList& data = *Brokers->ServerData;
    Brokers->UserGroup = data.Values("USER_GROUP");
    SetRights(data.Values("POWER_DATA"), data.Values("GROUP_LIST"), data.Values("EX_POWER"));
    DataModule->DateType = DateType;
    DataModule->DateSeparator = DateSign;
    DBKind = static_cast<std::uint8_t>(AppServerSqlType(DataModule->AppServer));
}

void TfrmRadical::SetRights(const AnsiString& PowerData, const AnsiString& AGroupList,
                            const AnsiString& AExPower) {
    // Rights is reset first, so empty power data leaves no rights at all, while the group list and
    // the overrides are still kept.
    Rights = NoRights();
    GroupList = AGroupList;
    ExPower = AExPower;
    if (PowerData.empty()) {
        Brokers->ShowMsg("E", MsgNoProgramRights, {});
        return;
    }
    Rights = RightsFromPowerData(PowerData);
}

int TfrmRadical::RunProgram(const AnsiString& ProgramID, const AnsiString& Param) {
    Variant result;
    // The broker's answer in result is discarded; only its return code is passed on.
    return Brokers->ExecWork(ProgramID, Param, VarArrayOf({0, 0, Variant()}), result, true);
}

void TfrmRadical::GetProgramName(const AnsiString& ProgramID, AnsiString& Name) {
    Brokers->GetProgramName(ProgramID, Name);
}

// ---- Handlers ----------------------------------------------------------------------

void TfrmRadical::FormCreate(TObject* Sender) {
    TKVForm::FormCreate(Sender);
    // This must come before the stand-alone start, because IsHosted is followed by Init, which
    // uses Brokers throughout.
    Brokers = NewComponent<TBrokers>(*this);
    TranslateOnShow = false;
    Rights = NoRights();
    FunctionMask = fmAll;
    LocateText.clear();
    OpenMode = 0;
    // Only a stand-alone form starts itself here.
    if (!IsHosted())
        StartStandAlone();
    Application->SetHintPause(100);
    Application->SetHintHidePause(500000);
    LookupPhase = 0;
}

void TfrmRadical::StartStandAlone() {
    try {
        // Any Exception from creating the manager, connecting or Init is shown in a message box.
        // Both that and a false Init defer the close to FormPaint.
        Brokers->Manager = CreateOleObject(HostManagerProgID);
        HostConnect(Brokers->Manager);
        CloseOnPaint = !Init(StandAloneParams());
    } catch (const Exception& e) {
        Application->MessageBox(e.Message(), "Error!!", MB_OK | MB_ICONERROR);
        CloseOnPaint = true;
    }
}

void TfrmRadical::FormDestroy(TObject*) {}

void TfrmRadical::FormClose(TObject*, TCloseAction&) {
    // Disconnects the module's servers when the form closes.
    if (DataModule)
        DataModule->DisconnectServers();
}

// F1 opens help. F2, F3, F4 and F11 go to the active control. Ctrl+Alt+V without Shift shows the
// module file's properties.
void TfrmRadical::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
    switch (Key) {
    case VK_F1:
        ShowHelp();
        return;
    case VK_F2:
    case VK_F3:
    case VK_F4:
    case VK_F11:
        RunFunctionKey(Key, ActiveControl());
        return;
    case 'V':
        if (Shift.Contains(ssCtrl) && Shift.Contains(ssAlt) && !Shift.Contains(ssShift))
            ShowFileProperties(ModuleFileName);
        return;
    default:
        return;
    }
}

void TfrmRadical::RunFunctionKey(Word& Key, TObject* Control) {
    switch (Key) {
    case VK_F2:
        // Resetting the phase to 0 means a pressed F2 is never taken for the combo phases 1 and 2
        // that GetBaseClassParam and SetReturn set.
        LookupPhase = 0;
        DoF2Key(Key, Control);
        break;
    case VK_F3:
        DoF3Key(Key, Control);
        break;
    case VK_F4:
        DoF4Key(Key, Control);
        break;
    case VK_F11:
        DoF11Key(Key, Control);
        break;
    default:
        break;
    }
}

void TfrmRadical::FormKeyPress(TObject*, char& Key) {
    // Enter outside a grid is swallowed and moves to the next control like Tab. Inside a grid it
    // is left for the grid.
    if (Key != '\r' || InGrid(ActiveControl()))
        return;
    Key = 0;
    // With both parameters 0, WM_NEXTDLGCTL moves the focus to the next control in tab order.
    Perform(WM_NEXTDLGCTL, 0, 0);
}

void TfrmRadical::FormResize(TObject*) {
    RepaintHostWindow();
}

void TfrmRadical::FormShow(TObject* Sender) {
    TKVForm::FormShow(Sender);
    // A minimized form is restored before the hooks run.
    if (WindowState() == wsMinimized)
        SetWindowState(wsNormal);
    AfterShow();
    Show(); // to the front
}

void TfrmRadical::FormPaint(TObject*) {
    // A start that failed closes the form here, the first point at which it is on screen.
    if (CloseOnPaint)
        Close();
}

// The four custom messages carry the target control pointer in LParam. They are handled here and
// not passed on to the inherited WndProc.
void TfrmRadical::WndProc(TMessage& Message) {
    Word key = 0;
    switch (Message.Msg) {
    case WM_F2WINDOW:
        key = VK_F2;
        break;
    case WM_F3WINDOW:
        key = VK_F3;
        break;
    case WM_F4WINDOW:
        key = VK_F4;
        break;
    case WM_F11WINDOW:
        key = VK_F11;
        break;
    default:
        inherited::WndProc(Message);
        // After the inherited handling, a move also repaints the host window.
        if (Message.Msg == WM_MOVE)
            RepaintHostWindow();
        return;
    }
    RunFunctionKey(key, reinterpret_cast<TControl*>(Message.LParam));
}

void TfrmRadical::RepaintHostWindow() {
    if (HostWindow == 0)
        return;
    // FindControl yields null for a window that is not one of this process's controls, and then
    // nothing is repainted.
    if (TWinControl* host = FindControl(HostWindow))
        host->Update();
}

// ---- Texts -------------------------------------------------------------------------

void TfrmRadical::ConvertValue(std::uint8_t Kind, const Variant& Value, Variant& Result) {
    Result = KvConverter->ConvertValue(Kind, Value);
}

void TfrmRadical::ConvertByUIKind(const Variant& Value, Variant& Result) {
    ConvertValue(static_cast<std::uint8_t>(GetUIConvertKind()), Value, Result);
}

void TfrmRadical::ConvertByDBKind(const Variant& Value, Variant& Result) {
    ConvertValue(GetDBConvertKind(), Value, Result);
}

void TfrmRadical::FromUI(const Variant& Value, Variant& Result) {
    Result = KvConverter->FromUI(Value);
}

// The result goes into a separate variant and is then copied back, so Value is never both the
// input and the output argument.
void TfrmRadical::ConvertInPlaceByUIKind(Variant& Value) {
    Variant result;
    ConvertByUIKind(Value, result);
    Value = result;
}

void TfrmRadical::ConvertInPlaceByDBKind(Variant& Value) {
    Variant result;
    ConvertByDBKind(Value, result);
    Value = result;
}

// An empty list does nothing. For each owned component, a DataSource bound to a different object
// with the same name as one of the sources is rebound to that source, and the first match wins.
// Null sources are skipped.
void TfrmRadical::RebindDataSources(const std::vector<TComponent*>& Sources) {
    if (Sources.empty())
        return;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        const TPropInfo* prop = GetPropInfo(c, "DataSource");
        if (!prop)
            continue;
        auto* current = dynamic_cast<TComponent*>(GetObjectProp(c, prop));
        if (!current)
            continue;
        for (TComponent* source : Sources)
            if (source && current != source && SameName(current->Name(), source->Name())) {
                SetObjectProp(c, prop, source);
                break;
            }
    }
}

// ---- Help and lookups --------------------------------------------------------------

void TfrmRadical::ShowHelp() {
    AnsiString id;
    GetProgramID(id);
    // The program id needs at least 4 characters, because character index 3 picks the help prefix.
    if (id.size() < 4)
        return;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(id[3])));
    AnsiString prefix;
    if (c == 'I' || c == 'Q')
        prefix = "1";
    else if (c == 'A')
        prefix = "6";
    else if (c == 'M')
        prefix = "8";
    else
        return;
    const AnsiString base = prefix + (c == 'I' ? "1" : "4") + id.substr(id.size() - 2);
    AnsiString key;
    GetHelpKey(base, key);
    HostCallHelp(Brokers->Manager, id, key);
}

void TfrmRadical::GetHelpKey(const AnsiString& Base, AnsiString& Key) {
    // The default key: base "1152" gives "11520000". It stays when the form is inactive or has no
    // focused control.
    Key = Base + "0000";
    TWinControl* control = ActiveControl();
    if (!Active() || !control)
        return;
    if (control->HelpContext() != 0) {
        // A non-zero help context replaces the whole key, without the base.
        Key = IntToStr(control->HelpContext());
        return;
    }
    AnsiString digits;
    const AnsiString dataField = GetStrPropByName(control, "DataField");
    // A data-aware control outside a grid counts only when bound to cdsMain. Field "KD047" then
    // gives "1152" + "1" + "047" = "11521047". A control inside a grid falls through to the grid
    // branch.
    if (!dataField.empty() && !InGrid(control)) {
        auto* source = dynamic_cast<TDataSource*>(GetObjectProp(control, "DataSource"));
        if (!source || !source->DataSet() || source->DataSet()->Name() != "cdsMain")
            return;
        if (HelpDigits(dataField, digits))
            Key = Base + "1" + digits;
        return;
    }
    if (TCustomDBGrid* grid = GridOf(control); grid && grid->SelectedField())
        if (HelpDigits(grid->SelectedField()->FieldName(), digits))
            Key = Base + "2" + digits;
}

void TfrmRadical::PickDate(TField* Field) {
    if (!Field)
        return;
    AnsiString picked;
    // The date type flag passed to the picker is whether DateType is above 3.
    Brokers->ShowInputDay(DateType > 3, FormatDateTime("yyyymmdd", SeedDate(*Field)), picked);
    // An empty answer leaves the field unchanged.
    if (picked.empty())
        return;
    // A date field takes the date the "yyyymmdd" answer names.
    TDateTime date{};
    // Any other field, or an answer that does not read as yyyymmdd, stores the picked text as it
    // is.
    if (IsDateField(*Field) && ReadYYYYMMDD(picked, date))
        Field->SetAsDateTime(date);
    else
        Field->SetAsString(picked);
}

void TfrmRadical::LookupField(TField* Field, const AnsiString& Table, const AnsiString& WindowNo,
                              const Variant& Params) {
    // The single-name list makes FillRow stop after column 0, so only the first column fills the
    // field. A null field passes an empty list and LookupFill returns at once.
    LookupFill(Field, Field ? Field->FieldName() : AnsiString(), Table, WindowNo, Params, false,
               false);
}

TCustomEdit* TfrmRadical::ActiveEdit() {
    // Only an active form's focused control counts, and only when it is an edit.
    return Active() ? dynamic_cast<TCustomEdit*>(ActiveControl()) : nullptr;
}

void TfrmRadical::LookupFill(TField* Field, const AnsiString& FieldList, const AnsiString& Table,
                             const AnsiString& WindowNo, const Variant& Params, bool FlagA,
                             bool FlagB) {
    if (!Field)
        return;
    try {
        // An empty list means the field alone.
        const AnsiString list = FieldList.empty() ? Field->FieldName() : FieldList;
        TCustomEdit* edit = ActiveEdit();
        // The edit's text wins over the field's value. For a float field, commas are removed, so
        // "1,234.5" becomes "1234.5".
        AnsiString seed = edit ? edit->Text() : Field->AsString();
        if (edit && Field->DataType() == ftFloat)
            seed = StringReplace(seed, ",", "", {rfReplaceAll});
        Variant rows;
        Brokers->F2GetData(Table, WindowNo, Params, seed, FlagA, FlagB, AnsiString(), Handle(),
                           AnsiString(), AnsiString(), AnsiString(), rows);
        const std::int64_t count = RowCount(rows);
        TDataSet* dataSet = Field->DataSet();
        const std::int64_t low = count > 0 ? VarArrayLowBound(rows, 1) : 0;
        // A single row fills the current record without posting. With 3 rows the sequence is fill,
        // post, append, repeated three times, so it ends on an appended empty record.
        for (std::int64_t i = 0; i < count; ++i) {
            FillRow(dataSet, VarArrayGet(rows, static_cast<int>(low + i)), list, edit);
            if (count > 1) {
                dataSet->Post();
                dataSet->Append();
            }
        }
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        WriteAlertLog(LookupFillLogName, e.Message(), "D");
        throw;
    }
}

void TfrmRadical::FillRow(TDataSet* DataSet, const Variant& Row, const AnsiString& FieldList,
                          TCustomEdit*& Edit) {
    // A row that is not an array has 0 columns and fills nothing.
    const std::int64_t columns = RowCount(Row);
    const std::int64_t low = columns > 0 ? VarArrayLowBound(Row, 1) : 0;
    // Only a grid pack's dataset names custom edits; a plain one has no such property.
    const auto* controlTypes = GetPropInfo(DataSet, "ControlType")
                                   ? dynamic_cast<TStrings*>(GetObjectProp(DataSet, "ControlType"))
                                   : nullptr;
    AnsiString rest = FieldList;
    for (std::int64_t column = 0; column < columns; ++column) {
        AnsiString name;
        // The list is cut one name at a time, and the last name stops the loop. Row width 4 with
        // list "A,,C" fills A from column 0, skips column 1, fills C from column 2 and ignores
        // column 3. Names beyond the row's width are never reached.
        const bool last = Pos(",", rest) == 0;
        CutToken(rest, ",", name);
        // A name the dataset lacks skips its column, and the edit stays available for a later
        // column.
        if (TField* field = name.empty() ? nullptr : DataSet->FindField(name)) {
            const AnsiString value = VarToStr(VarArrayGet(Row, static_cast<int>(low + column)));
            // Only the first filled column goes into the edit. The edit is then nulled through the
            // reference, so later rows of LookupFill leave it alone.
            if (Edit) {
                Edit->SetText(value);
                Edit->SelectAll();
                Edit = nullptr;
            }
            if (TwwDBComboDlg* dialogEdit = CustomEditOf(controlTypes, name))
                dialogEdit->SetText(value);
            SetFieldValue(field, value, false);
        }
        if (last)
            break;
    }
}

TwwDBComboDlg* TfrmRadical::CustomEditOf(const TStrings* ControlTypes,
                                         const AnsiString& FieldName) {
    // Each line is cut into the field and the kind. What remains of the line names the component,
    // and the names compare without regard to case. A component of another type gives null.
    if (!ControlTypes)
        return nullptr;
    for (int i = 0; i < ControlTypes->Count(); ++i) {
        AnsiString line = ControlTypes->Strings(i);
        AnsiString field, kind;
        CutToken(line, ";", field);
        CutToken(line, ";", kind);
        if (SameText(field, FieldName) && SameText(kind, "CustomEdit"))
            return dynamic_cast<TwwDBComboDlg*>(FindComponent(line));
    }
    return nullptr;
}

void TfrmRadical::PickPhrase(TField* Field) {
    if (!Field)
        return;
    AnsiString phrase;
    // The phrase window is seeded with the field's text, and an empty answer leaves the field
    // unchanged.
    Brokers->GetPhrase(Field->AsString(), phrase);
    if (!phrase.empty())
        SetFieldValue(Field, phrase, false);
}

void TfrmRadical::GetBaseClassParam(TObject* Sender, TKvBaseClassParam& Param) {
    {
        // Phase 1 tells the broker that DoF2Key is collecting combo parameters. LookupParam is
        // cleared so that an earlier value is never reused, and it is handed to Param inside the
        // braces, before the scope clears it.
        const TLookupPhaseScope phase(LookupPhase, 1, LookupParam);
        LookupParam = Variant();
        Word key = VK_F2;
        DoF2Key(key, Sender);
        Param.SetFF2OpenParam(LookupParam);
    }
    Param.Add(DateType);
    Param.Add(DateSign);
    // Each flag is true when either the shown right or the read-only right is set.
    Param.Add(Rights.test(rbGuardedShown) || Rights.test(rbGuardedReadOnly));
    Param.Add(Rights.test(rbPriceShown) || Rights.test(rbPriceReadOnly));
    Param.Add(FastInput);
    // The converters call back into this form, so they use its current conversion kinds.
    Param.AddConverter([this](Variant& v) { ConvertInPlaceByUIKind(v); });
    Param.AddConverter([this](Variant& v) { ConvertInPlaceByDBKind(v); });
    Param.Add(Caption());
    Param.Add(GetUICodePage());
}

void TfrmRadical::SetReturn(TObject* Sender, TKvReturnValue& Answer) {
    // Phase 2 holds the combo's answer in LookupResult only while DoF2Key runs. The scope then
    // clears it and returns the phase to 0.
    const TLookupPhaseScope phase(LookupPhase, 2, LookupResult);
    LookupResult = Answer.ReturnValue;
    Word key = VK_F2;
    DoF2Key(key, Sender);
}

// ---- Data module owner -------------------------------------------------------------

AnsiString TfrmRadical::GetLangText(const AnsiString& ClassName, const AnsiString& ID,
                                    const AnsiString& Default) {
    AnsiString text;
    TKVForm::GetLangText(ClassName, ID, Default, true, text);
    return text;
}

// Defaults for a form without field controls: no control for any field, edit state 0, every
// required check passes, and scrolling is ignored.
TWinControl* TfrmRadical::ControlOfField(TField*) {
    return nullptr;
}

std::uint8_t TfrmRadical::GetEditState() const {
    return 0;
}

bool TfrmRadical::ValidateRequired(TDataSet*) {
    return true;
}

void TfrmRadical::DataSetScrolled(TDataSet*) {}

void TfrmRadical::PackToolButtons(TToolBar* ToolBar) {
    if (!ToolBar)
        return;
    // Taken first: moving a button may reorder the bar's list.
    std::vector<TToolButton*> visible;
    for (int i = 0; i < ToolBar->ButtonCount(); ++i)
        if (ToolBar->Buttons(i)->Visible())
            visible.push_back(ToolBar->Buttons(i));
    // Each left comes from the button's actual position after SetLeft. Visible widths 30 and 40
    // give lefts 0 and 30, and hidden buttons are skipped.
    int left = 0;
    for (TToolButton* button : visible) {
        button->SetLeft(left);
        left = button->Left() + button->Width();
    }
}

// ---- Broker owner ------------------------------------------------------------------

std::uint64_t TfrmRadical::GetRightsBits() const {
    // The same bits as the script-visible Rights value.
    return Rights.to_ullong();
}

int TfrmRadical::GetKeptProductID() const {
    return ProductID;
}

// The phase is 0 outside lookups, 1 during GetBaseClassParam's F2 action and 2 during SetReturn's.
int TfrmRadical::GetLookupPhase() const {
    return LookupPhase;
}

void TfrmRadical::SetLookupParam(const Variant& Value) {
    LookupParam = Value;
}

Variant TfrmRadical::GetLookupResult() const {
    return LookupResult;
}

} // namespace vorx

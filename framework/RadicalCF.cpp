#include "framework/RadicalCF.h"

#include "framework/AppServer.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "services/CalveroINI.h"
#include "services/HostAutomation.h"

#include <cctype>
#include <vector>

namespace vorx {

KV_IMPLEMENT_CLASS(TfrmRadical, [](auto& c) {
    c.Method("FormCreate", &TfrmRadical::FormCreate);
    c.Method("FormDestroy", &TfrmRadical::FormDestroy);
    c.Method("FormClose", &TfrmRadical::FormClose);
    c.Method("FormKeyDown", &TfrmRadical::FormKeyDown);
    c.Method("FormKeyPress", &TfrmRadical::FormKeyPress);
    c.Method("FormResize", &TfrmRadical::FormResize);
    c.Method("FormShow", &TfrmRadical::FormShow);
    c.Method("FormPaint", &TfrmRadical::FormPaint);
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
constexpr int ParamExtra = 4;

int ElementCount(const Variant& params) {
    if (!VarIsArray(params))
        return 0;
    return static_cast<int>(std::int64_t{VarArrayHighBound(params, 1)} -
                            VarArrayLowBound(params, 1) + 1);
}

// The login of a stand-alone start, from the client configuration.
Variant StandAloneParams() {
    const TCalveroIniC config;
    const TIniFile ini(ResolvePath(config.IniFileName));
    return VarArrayOf({ini.ReadString(StandAloneSection, "UserID", ""),
                       ini.ReadString(StandAloneSection, "CompanyID", ""),
                       ini.ReadString(StandAloneSection, "DBName", ""), 0, AnsiString()});
}

// Whether a module file name names the running executable.
bool IsRunningExecutable(const AnsiString& moduleFileName) {
    const AnsiString exe = ExecutablePath();
    return moduleFileName == exe || moduleFileName == ExtractFileName(exe);
}

} // namespace

TRights NoRights() {
    TRights rights;
    for (int bit = 15; bit <= 29; ++bit)
        rights.set(bit);
    return rights;
}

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
    return Pos("NIMBAR", UpperCase(ExtractFileName(ExecutablePath))) > 0;
}

TfrmRadical::TfrmRadical(TComponent* AOwner) : TKVForm(AOwner), Rights(NoRights()) {}

// ---- Operations --------------------------------------------------------------------

void TfrmRadical::DoF2Key(Word&, TObject*) {}
void TfrmRadical::DoF3Key(Word&, TObject*) {}
void TfrmRadical::DoF4Key(Word&, TObject*) {}
void TfrmRadical::DoF11Key(Word&, TObject*) {}
void TfrmRadical::AfterShow() {}
void TfrmRadical::SpareHook() {}
void TfrmRadical::AfterInit() {}
void TfrmRadical::ApplyLayout() {}
void TfrmRadical::SetupUserFields() {}
void TfrmRadical::UpdateButtons() {}
void TfrmRadical::AfterMessage() {}
void TfrmRadical::GetHelpKey(const AnsiString&, AnsiString&) {}

TClass TfrmRadical::GetDataModuleClass() {
    return TdmRadical::StaticClass();
}

void TfrmRadical::GetProgramID(AnsiString& ID) {
    ID = ProgramIDOf(ModuleFileName);
}

void TfrmRadical::SetModuleFileName(const AnsiString& Name) {
    ModuleFileName = Name;
}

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
    Hide();
    bool usable = true;
    if (!IsHosted()) {
        ExtraValue = VarArrayCreate({0, 0, 0, 0});
    } else if (ElementCount(Params) > ParamExtra) {
        ExtraValue = Params[ParamExtra];
    } else {
        Brokers->ShowMsg("E", "000038", std::vector<TVarRec>());
        PostMessage(Handle(), WM_CLOSE, 0, 0);
        usable = false;
    }
    try {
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
    if (!Brokers->InitServices())
        usable = false;
    Brokers->LoadSysParams();
    serverRefused_ = false;
    ConnectData();
    if (serverRefused_)
        usable = false;

    ConvertFormTexts();
    TranslateForm();
    Application->SetShowHint(false);
    Application->SetShowHint(true);
    if (DataModule) {
        DataModule->ConvertFieldTexts();
        ApplyDerivedClassLanguages(DataModule);
    }
    AnsiString title, site;
    Brokers->GetProgramTitle(title);
    Brokers->GetSysParam("KRV002", site);
    SetCaption(title + "[" + site + "]");
    AfterInit();
    HostWindow = static_cast<HWND>(VarToInt64(Params[ParamHostWindow]));
    AnsiString printID;
    Brokers->GetPrintProgramID(printID);
    if (!Trim(printID).empty())
        PrintKey = Trim(printID);
    DBName = Brokers->DBName;
    return usable;
}

void TfrmRadical::ConnectData() {
    AnsiString value;
    Brokers->GetSysParam("SYS001", value);
    DateType = StrToIntDef(value, 1);
    Brokers->GetSysParam("SYS002", DateSign);
    if (!DataModule)
        return;
    DataModule->Broker = Brokers;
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

void TfrmRadical::SetRights(const AnsiString&, const AnsiString& AGroupList,
                            const AnsiString& AExPower) {
    // The rights stay closed until they are derived from POWER_DATA.
    Rights = NoRights();
    GroupList = AGroupList;
    ExPower = AExPower;
}

int TfrmRadical::RunProgram(const AnsiString& ProgramID, const AnsiString& Param) {
    Variant result;
    return Brokers->ExecWork(ProgramID, Param, VarArrayOf({0, 0, Variant()}), result, true);
}

void TfrmRadical::GetProgramName(const AnsiString& ProgramID, AnsiString& Name) {
    Brokers->GetProgramName(ProgramID, Name);
}

// ---- Handlers ----------------------------------------------------------------------

void TfrmRadical::FormCreate(TObject* Sender) {
    TKVForm::FormCreate(Sender);
    Brokers = NewComponent<TBrokers>(*this);
    TranslateOnShow = false;
    Rights = NoRights();
    FunctionMask = fmAll;
    LocateText.clear();
    OpenMode = 0;
    if (!IsHosted())
        StartStandAlone();
    Application->SetHintPause(100);
    Application->SetHintHidePause(500000);
    for (int i = 0; i < ComponentCount(); ++i)
        if (TComponent* c = Components(i); IsPublishedProp(c, "ImeName"))
            SetStrProp(c, "ImeName", "");
    LookupPhase = 0;
}

void TfrmRadical::StartStandAlone() {
    try {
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
    if (DataModule)
        DataModule->DisconnectServers();
}

void TfrmRadical::FormKeyDown(TObject*, Word&, TShiftState) {}

void TfrmRadical::FormKeyPress(TObject*, char&) {}

void TfrmRadical::FormResize(TObject*) {
    RepaintHostWindow();
}

void TfrmRadical::FormShow(TObject* Sender) {
    TKVForm::FormShow(Sender);
    if (WindowState() == wsMinimized)
        SetWindowState(wsNormal);
    AfterShow();
    Show(); // to the front
}

void TfrmRadical::FormPaint(TObject*) {
    if (CloseOnPaint)
        Close();
}

void TfrmRadical::WndProc(TMessage& Message) {
    inherited::WndProc(Message);
    if (Message.Msg == WM_MOVE)
        RepaintHostWindow();
}

void TfrmRadical::RepaintHostWindow() {
    if (HostWindow == 0)
        return;
    if (TWinControl* host = FindControl(HostWindow))
        host->Update();
}

// ---- Texts -------------------------------------------------------------------------

void TfrmRadical::ConvertByKind(std::uint8_t, const Variant& Value, Variant& Result) {
    Result = Value;
}

void TfrmRadical::ConvertByUIKind(const Variant& Value, Variant& Result) {
    ConvertByKind(static_cast<std::uint8_t>(GetUIConvertKind()), Value, Result);
}

void TfrmRadical::ConvertByDBKind(const Variant& Value, Variant& Result) {
    ConvertByKind(GetDBConvertKind(), Value, Result);
}

void TfrmRadical::ConvertFromUI(const Variant& Value, Variant& Result) {
    Result = Value;
}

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

void TfrmRadical::RebindDataSource(TComponent* Source) {
    if (!Source)
        return;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        const TPropInfo* prop = GetPropInfo(c, "DataSource");
        if (!prop)
            continue;
        auto* current = dynamic_cast<TComponent*>(GetObjectProp(c, prop));
        if (current && current != Source && SameName(current->Name(), Source->Name()))
            SetObjectProp(c, prop, Source);
    }
}

// ---- Data module owner -------------------------------------------------------------

AnsiString TfrmRadical::GetLangText(const AnsiString&, const AnsiString&,
                                    const AnsiString& Default) {
    return Default;
}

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
    int left = 0;
    for (TToolButton* button : visible) {
        button->SetLeft(left);
        left = button->Left() + button->Width();
    }
}

// ---- Broker owner ------------------------------------------------------------------

std::uint64_t TfrmRadical::GetRightsBits() const {
    return Rights.to_ullong();
}

int TfrmRadical::GetKeptProductID() const {
    return ProductID;
}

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

#include "framework/RadicalCD.h"

#include "framework/AppServer.h"
#include "framework/KnlRadical.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "services/CalveroINI.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"

#include <array>
#include <vector>

namespace vorx {

KV_IMPLEMENT_CLASS(TdmRadical, [](auto& c) {
    c.Field("MIDAS", &TdmRadical::MIDAS);
    c.Field("cdsSaveCondition", &TdmRadical::cdsSaveCondition);
    c.Field("scLookUpData", &TdmRadical::scLookUpData);
    c.Method("DataModuleCreate", &TdmRadical::DataModuleCreate);
    c.Method("DataModuleDestroy", &TdmRadical::DataModuleDestroy);
});

IDataModuleOwner::~IDataModuleOwner() = default;

namespace {

struct TAuditLabel {
    const char* Field;
    const char* ID;
    const char* Default; // UTF-8
};

// CREATE_DATE and MODI_DATE before the others keep the order of the labels.
const std::array<TAuditLabel, 7> AuditLabels = {{
    {"COMPANY", "sCompany", "公司编号"},
    {"CREATOR", "sCreator", "录入者"},
    {"USR_GROUP", "sGroup", "组编号"},
    {"CREATE_DATE", "sCreateDate", "录入日期"},
    {"MODIFIER", "sModifier", "更改者"},
    {"MODI_DATE", "sModiDate", "更改日期"},
    {"FLAG", "sFlag", "标识"},
}};

void WriteAudit(TDataSet* ds, const char* name, const AnsiString& value) {
    if (TField* f = ds->FindField(name))
        SetFieldValue(f, value, false);
}

bool IsNumericType(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// A field's value as an SQL term: a number bare only when its text reads as one.
AnsiString SqlValue(const TField* field) {
    const AnsiString text = field->AsString();
    double number = 0;
    if (IsNumericType(field->DataType()) && TryStrToFloat(Trim(text), number))
        return Trim(text);
    return QuotedStr(text);
}

AnsiString WithoutTablePrefix(const AnsiString& name) {
    const auto dot = name.rfind('.');
    return Trim(dot == AnsiString::npos ? name : name.substr(dot + 1));
}

// The parameters of a lookup: the field's text for none, a one-element array for
// a single value.
Variant LookupParams(TField* field, const Variant& params) {
    if (VarIsEmptyOrNull(params) || (!VarIsArray(params) && Trim(VarToStr(params)).empty()))
        return VarArrayOf({field->AsString()});
    if (!VarIsArray(params))
        return VarArrayOf({params});
    return params;
}

} // namespace

TdmRadical::TdmRadical(TComponent* AOwner) : TDataModule(AOwner) {}

void TdmRadical::DataModuleCreate(TObject*) {
    ConnectFlag = true;
}

void TdmRadical::DataModuleDestroy(TObject*) {}

IDataModuleOwner* TdmRadical::OwnerForm() const {
    return dynamic_cast<IDataModuleOwner*>(Owner());
}

AnsiString TdmRadical::LangText(const AnsiString& ID, const AnsiString& Default) const {
    IDataModuleOwner* owner = OwnerForm();
    return owner ? owner->GetLangText("TdmRadical", ID, Default) : Default;
}

void TdmRadical::InitNewRecord() {}

bool TdmRadical::IsLocalServer() {
    return MIDAS && MIDAS->Address() == "127.0.0.1";
}

bool TdmRadical::OpenData() {
    return false;
}

bool TdmRadical::ConnectServer() {
    const TCalveroIniC config;
    AnsiString address;
    int port = DefaultAppServerPort;
    if (config.ErrorCode.empty() && VarIsArray(config.ServerList) &&
        VarArrayHighBound(config.ServerList, 2) >= VarArrayLowBound(config.ServerList, 2)) {
        Variant list = config.ServerList;
        address = VarToStr(list.Item(0, 0));
        port = VarToInt(list.Item(1, 0));
    }
    MIDAS->Close();
    MIDAS->SetAddress(address);
    MIDAS->SetObjectBroker(nullptr);
    MIDAS->SetPort(port);
    if (!MIDAS->Connected()) {
        if (address == "127.0.0.1") {
            const AnsiString progID =
                MIDAS->ServerName().empty() ? AnsiString(AppServerProgID) : MIDAS->ServerName();
            MIDAS->SetAppServer(CreateOleObject(progID));
        } else {
            MIDAS->Open();
        }
    }
    AppServer = MIDAS->AppServer();
    if (!VarIsDispatch(AppServer) || !Broker)
        return false;
    const TConnectArgs args{Broker->ProgramID, Broker->UserID, Broker->CompanyID,
                            Broker->DBName,    ConnectFlag,    Broker->ServerFlag};
    const int code = AppServerConnect(AppServer, args);
    Broker->ServerData->SetText(AppServerSvrData(AppServer));
    if (code != 0)
        return false;
    ConnectLookupServer();
    OpenData();
    OpenProviderDataSets();
    return true;
}

bool TdmRadical::ConnectLookupServer() {
    scLookUpData->Close();
    scLookUpData->SetAddress(MIDAS->Address());
    scLookUpData->SetPort(MIDAS->Port());
    scLookUpData->SetObjectBroker(nullptr);
    if (!scLookUpData->Connected()) {
        if (MIDAS->Address() == "127.0.0.1")
            scLookUpData->SetAppServer(CreateOleObject(LookupServerProgID));
        else
            scLookUpData->Open();
    }
    return true;
}

void TdmRadical::DisconnectServers() {
    if (MIDAS)
        MIDAS->Close();
    if (scLookUpData)
        scLookUpData->Close();
}

bool TdmRadical::SaveDataSet(TClientDataSet* DataSet) {
    return ApplyDataSet(Broker, DataSet);
}

void TdmRadical::OpenProviderDataSets() {
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* cds = dynamic_cast<TClientDataSet*>(Components(i));
        if (cds && !cds->ProviderName().empty() && !cds->Active())
            cds->Open();
    }
}

void TdmRadical::ClearNullFields(TDataSet* DataSet) {
    ZeroNullFields(DataSet);
}

void TdmRadical::ConvertFieldTexts() {
    IDataModuleOwner* owner = OwnerForm();
    if (!owner)
        return;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* cds = dynamic_cast<TClientDataSet*>(Components(i));
        if (!cds)
            continue;
        const TControlsDisabled controls(cds);
        for (TField* f : cds->Fields()) {
            Variant label;
            owner->ConvertByUIKind(f->DisplayLabel(), label);
            f->SetDisplayLabel(VarToStr(label));
        }
    }
}

// ---- Audit fields --------------------------------------------------------------------------

void TdmRadical::SetAuditFields(TDataSet* DataSet) {
    if (!DataSet || !Broker)
        return;
    TField* flagField = DataSet->FindField("FLAG");
    if (!flagField)
        return;
    const int flag = StrToIntDef(Trim(flagField->AsString()), 0);
    if (flag < 0)
        return;
    if (DataSet->State() == dsInsert) {
        WriteAudit(DataSet, "COMPANY", Broker->CompanyID);
        WriteAudit(DataSet, "CREATOR", Broker->UserID);
        WriteAudit(DataSet, "CREATE_DATE", Today);
        WriteAudit(DataSet, "USR_GROUP", Broker->UserGroup);
        WriteAudit(DataSet, "FLAG", "-1");
    } else if (DataSet->State() == dsEdit) {
        WriteAudit(DataSet, "MODIFIER", Broker->UserID);
        WriteAudit(DataSet, "MODI_DATE", Today);
        WriteAudit(DataSet, "FLAG", IntToStr(-((flag + 1) % 1000)));
    }
}

bool TdmRadical::IsAuditField(const AnsiString& Name) {
    for (const TAuditLabel& a : AuditLabels)
        if (SameText(Name, a.Field))
            return true;
    return false;
}

void TdmRadical::SetAuditFieldsVisible(TDataSet* DataSet, bool Show) {
    if (!DataSet)
        return;
    const TControlsDisabled controls(DataSet);
    for (TField* f : DataSet->Fields())
        if (IsAuditField(f->FieldName())) {
            f->SetVisible(Show);
            f->SetReadOnly(Show);
        }
}

void TdmRadical::SetAuditLabels(TDataSet* DataSet) {
    if (!DataSet)
        return;
    const TControlsDisabled controls(DataSet);
    for (const TAuditLabel& a : AuditLabels)
        if (TField* f = DataSet->FindField(a.Field))
            f->SetDisplayLabel(LangText(a.ID, Utf8ToAnsi(a.Default)));
}

void TdmRadical::RefreshToday() {
    if (!VarIsDispatch(AppServer))
        return;
    try {
        Today = AppServerToday(AppServer);
    } catch (const Exception&) {
        Today = FormatDateTime("yyyymmdd", Date());
    }
}

// ---- Lookups -------------------------------------------------------------------------------

bool TdmRadical::CheckFieldValue(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                                 const Variant& Params, Variant& Result,
                                 const AnsiString& MsgKind) {
    if (Field->AsString().empty())
        return true;
    const bool found = Broker->CheckValue(Table, CheckId, LookupParams(Field, Params), Result);
    if (!found && MsgKind == "E") {
        Broker->ShowMsg("E", "000001", {Field->DisplayLabel()});
        Abort();
    }
    if (!found && MsgKind == "W")
        Broker->ShowMsg("W", "000004", {Field->DisplayLabel()});
    return found;
}

bool TdmRadical::LookupAndFill(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                               const AnsiString& FieldList, const Variant& Params,
                               const AnsiString& MsgKind) {
    Variant answer;
    const bool found = CheckFieldValue(Field, Table, CheckId, Params, answer, MsgKind);
    TDataSet* ds = Field->DataSet();
    if (!found || !ds || !ds->Editing())
        return found;
    AnsiString rest = FieldList;
    for (int i = 0; !rest.empty() || i == 0; ++i) {
        AnsiString name;
        FetchToken(rest, ",", name);
        name = Trim(name);
        TField* target = name.empty() ? nullptr : ds->FindField(name);
        if (target && Field->AsString().empty())
            SetFieldValue(target, "", false);
        else if (target && VarIsArray(answer) && i <= VarArrayHighBound(answer, 1))
            SetFieldValue(target, VarToStr(answer[i]), false);
        if (rest.empty())
            break;
    }
    return found;
}

bool TdmRadical::LookupField(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                             const AnsiString& FieldList, const AnsiString& MsgKind) {
    return LookupAndFill(Field, Table, CheckId, FieldList, Variant(), MsgKind);
}

bool TdmRadical::QueryFieldValue(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                                 const Variant& Params, Variant& Result) {
    return CheckFieldValue(Field, Table, CheckId, Params, Result, "N");
}

bool TdmRadical::LookupRow(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                           const Variant& Params, TLookupRow& Row) {
    Variant answer;
    const bool found = QueryFieldValue(Field, Table, CheckId, Params, answer);
    if (!VarIsArray(answer)) {
        Row = VarArrayOf({0});
        return found;
    }
    const int low = VarArrayLowBound(answer, 1);
    const int count = VarArrayHighBound(answer, 1) - low + 1;
    Row = VarArrayCreate({0, count});
    VarArrayPut(Row, count, 0);
    for (int i = 0; i < count; ++i)
        VarArrayPut(Row, answer[low + i], i + 1);
    return found;
}

bool TdmRadical::CheckDuplicate(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                                const AnsiString& KeyFields, const AnsiString& MsgKind) {
    TDataSet* ds = Field->DataSet();
    if (!ds || !ds->Editing() || Field->AsString().empty())
        return true;
    AnsiString rest = KeyFields.empty() ? Field->FieldName() : KeyFields;
    std::vector<Variant> values;
    while (!rest.empty()) {
        AnsiString name;
        FetchToken(rest, ",", name);
        values.push_back(ds->FieldByName(Trim(name))->AsString());
    }
    values.push_back(AnsiString());
    Variant params = VarArrayCreate({0, static_cast<int>(values.size()) - 1});
    for (std::size_t i = 0; i < values.size(); ++i)
        VarArrayPut(params, values[i], static_cast<int>(i));
    Variant answer;
    const bool found = Broker->CheckValue(Table, CheckId, params, answer);
    if (found && MsgKind == "E") {
        Broker->ShowMsg("E", "000002", {Field->DisplayLabel()});
        Abort();
    }
    if (found && MsgKind == "W")
        Broker->ShowMsg("W", "000005", {Field->DisplayLabel()});
    return !found;
}

void TdmRadical::BuildKeyWhere(TDataSet* DataSet, const AnsiString& SourceFields,
                               const AnsiString& TargetFields, const AnsiString& TableAlias,
                               AnsiString& Where) {
    Where.clear();
    AnsiString sources = SourceFields;
    AnsiString targets = TargetFields.empty() ? SourceFields : TargetFields;
    while (!sources.empty()) {
        AnsiString source;
        FetchToken(sources, ",", source);
        TField* field = DataSet->FindField(WithoutTablePrefix(source));
        if (!field)
            continue;
        AnsiString target;
        FetchToken(targets, ",", target);
        target = Trim(target);
        if (target.empty())
            target = WithoutTablePrefix(source);
        AnsiString alias = TableAlias;
        if (const auto dot = target.rfind('.'); dot != AnsiString::npos) {
            alias = target.substr(0, dot);
            target = target.substr(dot + 1);
        }
        const AnsiString term =
            (alias.empty() ? target : alias + "." + target) + "=" + SqlValue(field);
        Where += (Where.empty() ? "" : " and ") + term;
    }
}

} // namespace vorx

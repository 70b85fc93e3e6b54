/*
 * Provides the data module behind the document forms. It connects to the application and lookup
 * servers, stamps and labels the audit fields, and runs lookups and duplicate checks through
 * Broker. It also supplies the text, edit-mask and validate handlers of date, time, percent and
 * code fields. The owner form, reached through IDataModuleOwner, gives language texts, screen
 * conversion and field controls; without it those steps keep the raw text or the default.
 * ConnectServer opens the main connection and signs in with the broker's identity, then connects
 * the lookup server and opens the data. DateType and DateSeparator drive every date handler, and
 * screenConverts_, set by ConvertFieldTexts, drives DOGetText and DOSetText.
 */
#include "framework/RadicalCD.h"

#include "framework/AppServer.h"
#include "framework/FieldTexts.h"
#include "framework/KnlRadical.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "services/CalveroINI.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using namespace kv;

namespace vorx {

// Publishes the component fields and every handler under their names to the class registration.
KV_IMPLEMENT_CLASS(TdmRadical, [](auto& c) {
    c.Field("SOB", &TdmRadical::SOB);
    c.Field("MIDAS", &TdmRadical::MIDAS);
    c.Field("cdsSaveCondition", &TdmRadical::cdsSaveCondition);
    c.Field("scLookUpData", &TdmRadical::scLookUpData);
    c.Method("DataModuleCreate", &TdmRadical::DataModuleCreate);
    c.Method("DataModuleDestroy", &TdmRadical::DataModuleDestroy);
    c.Method("TimeFieldEditMask", &TdmRadical::TimeFieldEditMask);
    c.Method("DayFieldEditMask", &TdmRadical::DayFieldEditMask);
    c.Method("MonthFieldEditMask", &TdmRadical::MonthFieldEditMask);
    c.Method("DateFieldEditMask", &TdmRadical::DateFieldEditMask);
    c.Method("MDFieldEditMask", &TdmRadical::MDFieldEditMask);
    c.Method("YMFieldEditMask", &TdmRadical::YMFieldEditMask);
    c.Method("YearFieldEditMask", &TdmRadical::YearFieldEditMask);
    c.Method("PercentFieldEditMask", &TdmRadical::PercentFieldEditMask);
    c.Method("SecondFieldEditMask", &TdmRadical::SecondFieldEditMask);
    c.Method("TimeFieldGetText", &TdmRadical::TimeFieldGetText);
    c.Method("TimeFieldSetText", &TdmRadical::TimeFieldSetText);
    c.Method("TimeFieldValidate", &TdmRadical::TimeFieldValidate);
    c.Method("DayFieldSetText", &TdmRadical::DayFieldSetText);
    c.Method("DayFieldValidate", &TdmRadical::DayFieldValidate);
    c.Method("MonthFieldSetText", &TdmRadical::MonthFieldSetText);
    c.Method("MonthFieldValidate", &TdmRadical::MonthFieldValidate);
    c.Method("DateFieldGetText", &TdmRadical::DateFieldGetText);
    c.Method("DateFieldSetText", &TdmRadical::DateFieldSetText);
    c.Method("DateFieldValidate", &TdmRadical::DateFieldValidate);
    c.Method("MDFieldGetText", &TdmRadical::MDFieldGetText);
    c.Method("MDFieldSetText", &TdmRadical::MDFieldSetText);
    c.Method("MDFieldValidate", &TdmRadical::MDFieldValidate);
    c.Method("YMFieldGetText", &TdmRadical::YMFieldGetText);
    c.Method("YMFieldSetText", &TdmRadical::YMFieldSetText);
    c.Method("YMFieldValidate", &TdmRadical::YMFieldValidate);
    c.Method("YearFieldGetText", &TdmRadical::YearFieldGetText);
    c.Method("YearFieldSetText", &TdmRadical::YearFieldSetText);
    c.Method("PercentFieldGetText", &TdmRadical::PercentFieldGetText);
    c.Method("PercentFieldSetText", &TdmRadical::PercentFieldSetText);
    c.Method("SecondFldGetText", &TdmRadical::SecondFldGetText);
    c.Method("SecondFldSetText", &TdmRadical::SecondFldSetText);
    c.Method("DateTimeFieldGetText", &TdmRadical::DateTimeFieldGetText);
    c.Method("DOGetText", &TdmRadical::DOGetText);
    c.Method("DOSetText", &TdmRadical::DOSetText);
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

// A dataset without the field is left alone, so tables lacking some audit columns still take the
// rest.
void WriteAudit(TDataSet* ds, const char* name, const AnsiString& value) {
    if (TField* f = ds->FindField(name))
        SetFieldValue(f, value, false);
}

// The field types whose text SqlValue writes without quotes.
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

// Example: " H.DOC_NO " gives "DOC_NO"; a name without a dot is only trimmed.
AnsiString WithoutTablePrefix(const AnsiString& name) {
    const auto dot = name.rfind('.');
    return Trim(dot == AnsiString::npos ? name : name.substr(dot + 1));
}

// String fields (wide ones too) and memo fields: texts the user reads and types.
bool IsTextField(const TField* field) {
    return dynamic_cast<const TStringField*>(field) || dynamic_cast<const TMemoField*>(field);
}

// The parameters of a lookup: the field's text for none, a one-element array for
// a single value.
Variant LookupParams(TField* field, const Variant& params) {
    // An array passes unchanged; a value that is empty, null or blank as text counts as none.
    if (VarIsEmptyOrNull(params) || (!VarIsArray(params) && Trim(VarToStr(params)).empty()))
        return VarArrayOf({field->AsString()});
    if (!VarIsArray(params))
        return VarArrayOf({params});
    return params;
}

bool IsDateField(const TField* field) {
    return field->DataType() == ftDate || field->DataType() == ftDateTime;
}

// Validate handlers act only while the row is being edited or inserted.
bool IsEditing(const TField* field) {
    const TDataSet* ds = field->DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// The stored text of a field, '' for null.
AnsiString StoredText(const TField* field) {
    return field->IsNull() ? AnsiString() : field->AsString();
}

// The window number after `windowNo`, as wide as it ("61" gives "62").
AnsiString NextWindowNo(const AnsiString& windowNo) {
    // A window number that is no integer comes back unchanged; "09" gives "10".
    int n = 0;
    const AnsiString w = Trim(windowNo);
    if (!TryStrToInt(w, n))
        return windowNo;
    return ZeroPad(static_cast<int>(w.size()), n + 1);
}

// Column 0 of the first row of a pick-window answer.
bool FirstPicked(const Variant& rows, AnsiString& code) {
    // Rows that are arrays give their first element, plain rows the value itself; an empty answer
    // or an empty first row gives false and leaves code as it was.
    if (!VarIsArray(rows) || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return false;
    const Variant row = rows[VarArrayLowBound(rows, 1)];
    if (!VarIsArray(row)) {
        code = VarToStr(row);
        return true;
    }
    if (VarArrayHighBound(row, 1) < VarArrayLowBound(row, 1))
        return false;
    code = VarToStr(row[VarArrayLowBound(row, 1)]);
    return true;
}

// A value of blanks only takes the fallback too.
AnsiString OrDefault(const AnsiString& value, const char* fallback) {
    return Trim(value).empty() ? AnsiString(fallback) : value;
}

} // namespace

// Example: a float field holding "12.5" gives 12.5 bare and a string "AB" gives 'AB'; a numeric
// field whose text does not parse, such as a null one, is quoted like text.
AnsiString SqlValue(const TField* Field) {
    const AnsiString text = Field->AsString();
    double number = 0;
    if (IsNumericType(Field->DataType()) && TryStrToFloat(Trim(text), number))
        return Trim(text);
    return QuotedStr(text);
}

TdmRadical::TdmRadical(TComponent* AOwner) : TDataModule(AOwner) {}

void TdmRadical::DataModuleCreate(TObject*) {
    // ConnectFlag is sent to the server at sign-in by ConnectServer.
    ConnectFlag = true;
}

void TdmRadical::DataModuleDestroy(TObject*) {}

// Null when the owner does not implement IDataModuleOwner; callers then fall back to their
// defaults.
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
    // Without a readable configuration or with an empty server list, the address stays '' and the
    // port is the default.
    int port = DefaultAppServerPort;
    if (config.ErrorCode.empty() && VarIsArray(config.ServerList) &&
        VarArrayHighBound(config.ServerList, 2) >= VarArrayLowBound(config.ServerList, 2)) {
        Variant list = config.ServerList;
        // Index 0 of the second dimension is the first server: its element 0 is the address and
        // element 1 the port.
        address = VarToStr(list.Item(0, 0));
        port = VarToInt(list.Item(1, 0));
    }
    // The connection is closed before its address, broker and port change.
    MIDAS->Close();
    MIDAS->SetAddress(address);
    MIDAS->SetObjectBroker(nullptr);
    MIDAS->SetPort(port);
    if (!MIDAS->Connected()) {
        // A local address creates the server as a COM object by its ProgID (ServerName, or
        // AppServerProgID when blank) instead of calling Open.
        if (address == "127.0.0.1") {
            const AnsiString progID =
                MIDAS->ServerName().empty() ? AnsiString(AppServerProgID) : MIDAS->ServerName();
            MIDAS->SetAppServer(CreateOleObject(progID));
        } else {
            MIDAS->Open();
        }
    }
    AppServer = MIDAS->AppServer();
    // Without a dispatch interface or a Broker nothing signs in, and the result is false.
    if (!VarIsDispatch(AppServer) || !Broker)
        return false;
    const TConnectArgs args{Broker->ProgramID, Broker->UserID, Broker->CompanyID,
                            Broker->DBName,    ConnectFlag,    Broker->ServerFlag};
    const int code = AppServerConnect(AppServer, args);
    // The server's data reaches the broker even for a non-zero sign-in code; that code then
    // returns false before the lookup server and the data are touched.
    Broker->ServerData->SetText(AppServerSvrData(AppServer));
    if (code != 0)
        return false;
    ConnectLookupServer();
    OpenData();
    OpenProviderDataSets();
    return true;
}

bool TdmRadical::ConnectLookupServer() {
    // The lookup connection follows the main one's address and port, and a local address creates
    // LookupServerProgID the same way; every path that does not raise returns true.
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
    // Only client datasets owned by the module that have a provider name and are closed get
    // opened.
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
    // Screen conversion is on when the owner is no IBrokerOwner or reports a kind other than 0.
    // Without an IDataModuleOwner the method returns before this flag is set.
    const auto* screen = dynamic_cast<const IBrokerOwner*>(Owner());
    screenConverts_ = !screen || screen->GetUIConvertKind() != 0;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* cds = dynamic_cast<TClientDataSet*>(Components(i));
        if (!cds)
            continue;
        const TControlsDisabled controls(cds);
        for (TField* f : cds->Fields()) {
            Variant label;
            // Every field label of every client dataset goes through the owner's conversion, and
            // string and memo fields get the DO handlers.
            owner->ConvertByUIKind(f->DisplayLabel(), label);
            f->SetDisplayLabel(VarToStr(label));
            BindTextHandlers(f);
        }
    }
}

void TdmRadical::BindTextHandlers(TField* Field) {
    // A handler already assigned is kept.
    if (!IsTextField(Field))
        return;
    if (!Assigned(Field->OnGetText))
        Field->OnGetText = {this, &TdmRadical::DOGetText};
    if (!Assigned(Field->OnSetText))
        Field->OnSetText = {this, &TdmRadical::DOSetText};
}

// ---- Audit fields --------------------------------------------------------------------------

void TdmRadical::SetAuditFields(TDataSet* DataSet) {
    if (!DataSet || !Broker)
        return;
    TField* flagField = DataSet->FindField("FLAG");
    if (!flagField)
        return;
    // A negative FLAG marks a row already stamped since the save's normalisation last made it
    // positive, so later edits before the save are not counted again; text that is no integer
    // reads 0.
    const int flag = StrToIntDef(Trim(flagField->AsString()), 0);
    if (flag < 0)
        return;
    if (DataSet->State() == dsInsert) {
        WriteAudit(DataSet, "COMPANY", Broker->CompanyID);
        WriteAudit(DataSet, "CREATOR", Broker->UserID);
        WriteAudit(DataSet, "CREATE_DATE", Today);
        WriteAudit(DataSet, "USR_GROUP", Broker->UserGroup);
        // Example: an insert gets -1; an edit of FLAG 4 writes -5, and FLAG 999 writes 0, since
        // (999 + 1) % 1000 is 0. Any state other than insert or edit writes nothing.
        WriteAudit(DataSet, "FLAG", "-1");
    } else if (DataSet->State() == dsEdit) {
        WriteAudit(DataSet, "MODIFIER", Broker->UserID);
        WriteAudit(DataSet, "MODI_DATE", Today);
        WriteAudit(DataSet, "FLAG", IntToStr(-((flag + 1) % 1000)));
    }
}

bool TdmRadical::IsAuditField(const AnsiString& Name) {
    // Names compare without regard to case.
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
            // Shown audit fields become read-only, hidden ones editable.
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
    // Without a server interface Today keeps its value; a failing call falls back to the local
    // date as yyyymmdd.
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
    // An empty field passes without asking the server.
    if (Field->AsString().empty())
        return true;
    const bool found = Broker->CheckValue(Table, CheckId, LookupParams(Field, Params), Result);
    // Kind "E" shows the message and aborts silently, stopping the entry; "W" only warns and
    // returns false; any other kind is silent.
    if (!found && MsgKind == "E") {
        Broker->ShowMsg("E", MsgNotFoundOrInvalid, {Field->DisplayLabel()});
        Abort();
    }
    if (!found && MsgKind == "W")
        Broker->ShowMsg("W", MsgNotFoundContinue, {Field->DisplayLabel()});
    return found;
}

bool TdmRadical::LookupAndFill(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                               const AnsiString& FieldList, const Variant& Params,
                               const AnsiString& MsgKind) {
    Variant answer;
    const bool found = CheckFieldValue(Field, Table, CheckId, Params, answer, MsgKind);
    TDataSet* ds = Field->DataSet();
    // Targets are filled only while the dataset is editing; a failed lookup leaves them as they
    // are.
    if (!found || !ds || !ds->Editing())
        return found;
    AnsiString rest = FieldList;
    // Name i of the comma list takes answer element i, counted from 0, and blank names keep their
    // place: "NAME,,UNIT" fills NAME from element 0 and UNIT from element 2. The i == 0 test runs
    // a one-name list once. An empty field clears every target, since CheckFieldValue passes it as
    // found.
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
    // No parameters, so the field's own text is looked up.
    return LookupAndFill(Field, Table, CheckId, FieldList, Variant(), MsgKind);
}

bool TdmRadical::QueryFieldValue(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                                 const Variant& Params, Variant& Result) {
    // Kind "N" shows no message whatever the answer.
    return CheckFieldValue(Field, Table, CheckId, Params, Result, "N");
}

bool TdmRadical::LookupRow(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                           const Variant& Params, TLookupRow& Row) {
    Variant answer;
    const bool found = QueryFieldValue(Field, Table, CheckId, Params, answer);
    // Row is replaced even when nothing was found, so no earlier answer remains.
    Row = TLookupRow(answer);
    return found;
}

bool TdmRadical::CheckDuplicate(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                                const AnsiString& KeyFields, const AnsiString& MsgKind) {
    TDataSet* ds = Field->DataSet();
    // Outside edit, or for an empty field, the key counts as free.
    if (!ds || !ds->Editing() || Field->AsString().empty())
        return true;
    // The values come from the comma list, or from the field itself when the list is empty,
    // through FieldByName, so a missing name raises; an empty text is appended last. Example:
    // "DOC_TYPE,DOC_NO" holding "A" and "001" sends ("A", "001", "").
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
    // Here a found row is the failure: "E" aborts, "W" warns, and the result is true only when the
    // key is free.
    if (found && MsgKind == "E") {
        Broker->ShowMsg("E", MsgAlreadyExists, {Field->DisplayLabel()});
        Abort();
    }
    if (found && MsgKind == "W")
        Broker->ShowMsg("W", MsgExistsContinue, {Field->DisplayLabel()});
    return !found;
}

void TdmRadical::BuildKeyWhere(TDataSet* DataSet, const AnsiString& SourceFields,
                               const AnsiString& TargetFields, const AnsiString& TableAlias,
                               AnsiString& Where) {
    // Example: source "H.DOC_NO" of a field holding "001", with no target list and alias "T",
    // gives "H.DOC_NO='001'", because a dotted target names its own alias; source "DOC_NO" gives
    // "T.DOC_NO='001'". Terms are joined by " and ". A source with no field is skipped without
    // taking a target name.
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

// ---- Field display and entry ---------------------------------------------------------------

void TdmRadical::RefuseValue(const AnsiString& Code, std::initializer_list<TVarRec> Args) {
    // The message needs a Broker, but Abort refuses the value in either case.
    if (Broker)
        Broker->ShowMsg("E", Code, Args);
    Abort();
}

void TdmRadical::TimeFieldEditMask(AnsiString& Mask) {
    Mask = TimeEditMask;
}

void TdmRadical::DayFieldEditMask(AnsiString& Mask) {
    Mask = DayEditMask;
}

void TdmRadical::MonthFieldEditMask(AnsiString& Mask) {
    Mask = DayEditMask;
}

void TdmRadical::DateFieldEditMask(AnsiString& Mask) {
    Mask = DateEditMask(DateType, DateSeparator);
}

void TdmRadical::MDFieldEditMask(AnsiString& Mask) {
    Mask = MDEditMask(DateSeparator);
}

void TdmRadical::YMFieldEditMask(AnsiString& Mask) {
    Mask = YMEditMask(DateType, DateSeparator);
}

void TdmRadical::YearFieldEditMask(AnsiString& Mask) {
    Mask = YearEditMask(DateType);
}

void TdmRadical::PercentFieldEditMask(AnsiString& Mask) {
    Mask = PercentEditMask;
}

void TdmRadical::SecondFieldEditMask(AnsiString& Mask) {
    Mask = SecondEditMask;
}

void TdmRadical::TimeFieldGetText(TField* Sender, AnsiString& Text, bool) {
    Text = TimeText(StoredText(Sender));
}

void TdmRadical::TimeFieldSetText(TField* Sender, const AnsiString& Text) {
    Sender->SetAsString(TimeFromText(Text));
}

void TdmRadical::TimeFieldValidate(TField* Sender) {
    const AnsiString stored = StoredText(Sender);
    // A time is checked only while editing and when not empty.
    if (IsEditing(Sender) && !stored.empty() && !IsValidTime4(stored))
        RefuseValue(MsgInvalidTime);
}

void TdmRadical::DayFieldSetText(TField* Sender, const AnsiString& Text) {
    Sender->SetAsString(TwoDigitsFromText(Text));
}

void TdmRadical::DayFieldValidate(TField* Sender) {
    const AnsiString stored = Trim(StoredText(Sender));
    if (!IsEditing(Sender) || stored.empty())
        return;
    // StrToInt raises on text that is no integer; a number outside 1 to 31, such as 32, is
    // refused.
    const int day = StrToInt(stored);
    if (day < 1 || day > 31)
        RefuseValue(MsgInvalidDate);
}

void TdmRadical::MonthFieldSetText(TField* Sender, const AnsiString& Text) {
    Sender->SetAsString(TwoDigitsFromText(Text));
}

void TdmRadical::MonthFieldValidate(TField* Sender) {
    const AnsiString stored = Trim(StoredText(Sender));
    if (!IsEditing(Sender) || stored.empty())
        return;
    const int month = StrToInt(stored);
    if (month < 1 || month > 12)
        RefuseValue(MsgInvalidMonth);
}

void TdmRadical::DateFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText) {
    // Date-typed fields are formatted from their date, other fields from their stored text; the
    // edit text (DisplayText false) then goes through RocEditText.
    if (Sender->IsNull())
        Text.clear();
    else if (IsDateField(Sender))
        Text = DateToStrByType(DateType, DateSeparator, Sender->AsDateTime());
    else
        Text = Date8Text(Sender->AsString(), DateType, DateSeparator);
    if (!DisplayText)
        Text = RocEditText(Text, DateType, DateSeparator);
}

void TdmRadical::DateFieldSetText(TField* Sender, const AnsiString& Text) {
    if (!IsDateField(Sender)) {
        Sender->SetAsString(Date8FromText(Text, DateType, DateSeparator));
        return;
    }
    // Text that yields no date above 0 clears the field.
    const TDateTime date = StrToDateByType(TrimParts(Text, DateSeparator), DateType, DateSeparator);
    if (date <= 0)
        Sender->Clear();
    else
        Sender->SetAsDateTime(date);
}

void TdmRadical::DateFieldValidate(TField* Sender) {
    // Only dates stored as text are checked here; date-typed fields are not.
    if (IsEditing(Sender) && !IsDateField(Sender) && !IsValidDate8(StoredText(Sender)))
        RefuseValue(MsgInvalidDate);
}

void TdmRadical::MDFieldGetText(TField* Sender, AnsiString& Text, bool) {
    Text = MDText(StoredText(Sender), DateType, DateSeparator);
}

void TdmRadical::MDFieldSetText(TField* Sender, const AnsiString& Text) {
    Sender->SetAsString(MDFromText(Text, DateType, DateSeparator));
}

void TdmRadical::MDFieldValidate(TField* Sender) {
    const AnsiString stored = StoredText(Sender);
    if (!IsEditing(Sender) || Trim(stored).empty())
        return;
    int year = 0;
    int month = 0;
    int day = 0;
    // The current year is passed to IsValidMD.
    DecodeDate(Date(), year, month, day);
    if (!IsValidMD(stored, year))
        RefuseValue(MsgInvalidDate);
}

void TdmRadical::YMFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText) {
    Text = YMText(StoredText(Sender), DateType, DateSeparator);
    if (!DisplayText)
        Text = RocEditText(Text, DateType, DateSeparator);
}

void TdmRadical::YMFieldSetText(TField* Sender, const AnsiString& Text) {
    Sender->SetAsString(YMFromText(Text, DateType, DateSeparator));
}

void TdmRadical::YMFieldValidate(TField* Sender) {
    const AnsiString stored = StoredText(Sender);
    if (!IsEditing(Sender) || stored.empty())
        return;
    // YMFailure gives the message code of the refusal, '' for a valid value.
    const AnsiString failure = YMFailure(stored);
    if (!failure.empty())
        RefuseValue(failure);
}

void TdmRadical::YearFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText) {
    Text = YearText(StoredText(Sender), DateType);
    if (!DisplayText)
        Text = RocEditText(Text, DateType, "");
}

void TdmRadical::YearFieldSetText(TField* Sender, const AnsiString& Text) {
    Sender->SetAsString(YearFromText(Text, DateType));
}

void TdmRadical::PercentFieldGetText(TField* Sender, AnsiString& Text, bool) {
    Text = Sender->IsNull() ? AnsiString() : PercentText(Sender->AsFloat());
}

void TdmRadical::PercentFieldSetText(TField* Sender, const AnsiString& Text) {
    Sender->SetAsFloat(PercentFromText(Text));
}

void TdmRadical::SecondFldGetText(TField* Sender, AnsiString& Text, bool) {
    Text = Sender->IsNull() ? AnsiString() : SecondsToTimeText(Sender->AsLargeInt());
}

void TdmRadical::SecondFldSetText(TField* Sender, const AnsiString& Text) {
    const auto seconds = SecondsFromText(Text);
    // Text that reads as no number of seconds is refused before the field is written.
    if (!seconds)
        RefuseValue(MsgInvalidTime);
    Sender->SetAsLargeInt(*seconds);
}

void TdmRadical::DateTimeFieldGetText(TField* Sender, AnsiString& Text, bool) {
    if (Sender->IsNull())
        Text.clear();
    else if (IsDateField(Sender))
        Text = DateTimeToStrByType(DateType, DateSeparator, Sender->AsDateTime());
    else
        Text = DateTimeToStrByType(DateType, DateSeparator, Str17ToDateTime(Sender->AsString()));
}

void TdmRadical::DOGetText(TField*, AnsiString& Text, bool) {
    // With conversion off or without an owner, the text is shown as stored.
    if (!screenConverts_)
        return;
    IDataModuleOwner* owner = OwnerForm();
    if (!owner)
        return;
    Variant shown;
    owner->ConvertByUIKind(Text, shown);
    Text = VarToStr(shown);
}

void TdmRadical::DOSetText(TField* Sender, const AnsiString& Text) {
    // The typed text goes through FromUI only while conversion is on.
    Sender->SetAsString(screenConverts_ ? FromUI(Text) : Text);
}

void TdmRadical::NumberFieldDisplayFormat(int Decimals, AnsiString& Format) {
    NumberDisplayFormat(Decimals, Format);
}

void TdmRadical::NumberFieldEditFormat(AnsiString& Format) {
    Format = NumberEditFormat;
}

// ---- Code pickers --------------------------------------------------------------------------

AnsiString TdmRadical::FromUI(const AnsiString& Text) {
    // Without an owner the text comes back unchanged.
    IDataModuleOwner* owner = OwnerForm();
    if (!owner)
        return Text;
    Variant converted;
    owner->FromUI(Text, converted);
    return VarToStr(converted);
}

void TdmRadical::FocusFieldControl(TField* Field) {
    IDataModuleOwner* owner = OwnerForm();
    TWinControl* control = owner ? owner->ControlOfField(Field) : nullptr;
    // A control that cannot take focus is left alone.
    if (control && control->CanFocus())
        control->SetFocus();
}

void TdmRadical::PickCode(TField* Field, const AnsiString& Converted, const AnsiString& Table,
                          const AnsiString& WindowNo, const Variant& Values) {
    Variant rows;
    // Opens the pick window of Table and WindowNo filtered by Values. The first row's column 0
    // becomes the code, and with no row the converted text is stored; focus then returns to the
    // field's control.
    Broker->F2GetData(Table, WindowNo, Values, "", false, true, "", 0, "", "", "", rows);
    AnsiString code;
    Field->SetAsString(FirstPicked(rows, code) ? code : Converted);
    FocusFieldControl(Field);
}

namespace {

// The filter values of a code pick: Params (each converted), or the typed text
// when Params is no array and empty as text.
Variant PickValues(const Variant& params, const AnsiString& converted,
                   const std::function<AnsiString(const AnsiString&)>& fromUI) {
    // A single value that is blank as text falls back to the typed text. An array is rebased to 0,
    // each element converted: low bound 1 with ("A","B") gives elements 0 and 1, and an empty
    // array stays empty because the upper bound is held at -1.
    if (!VarIsArray(params)) {
        const AnsiString single = VarIsEmptyOrNull(params) ? AnsiString() : VarToStr(params);
        return VarArrayOf({Trim(single).empty() ? converted : fromUI(single)});
    }
    const int low = VarArrayLowBound(params, 1);
    const int high = VarArrayHighBound(params, 1);
    Variant values = VarArrayCreate({0, std::max(high - low, -1)});
    for (int i = low; i <= high; ++i)
        VarArrayPut(values, fromUI(VarToStr(params[i])), i - low);
    return values;
}

} // namespace

void TdmRadical::BarCodeFieldSetText(TField* Field, const AnsiString& Text, const AnsiString& Table,
                                     const AnsiString& WindowNo, const Variant& Params) {
    // Empty text stores '' with no conversion or pick.
    if (Text.empty()) {
        Field->SetAsString("");
        return;
    }
    const AnsiString converted = FromUI(Text);
    // In input mode "2" the text is first picked in window "01" of INVMH, and a row found there
    // ends the entry.
    if (ItemInputModeField && Trim(ItemInputModeField->AsString()) == "2") {
        Variant rows;
        Broker->F2GetData("INVMH", "01", VarArrayOf({converted}), "", false, true, "", 0, "", "",
                          "", rows);
        AnsiString code;
        if (FirstPicked(rows, code)) {
            Field->SetAsString(code);
            FocusFieldControl(Field);
            return;
        }
    }
    AnsiString setting;
    Broker->GetSysParam("SYS053", setting);
    setting = Trim(setting);
    // SYS053 "2" opens the window after WindowNo (the default "63" gives "64"), "3" WindowNo
    // itself, both on INVMB by default.
    if (setting != "2" && setting != "3") {
        // "1", and any value the system does not define, take the typed text.
        Field->SetAsString(converted);
        return;
    }
    const AnsiString window = OrDefault(WindowNo, "63");
    PickCode(Field, converted, OrDefault(Table, "INVMB"),
             setting == "2" ? NextWindowNo(window) : window,
             PickValues(Params, converted, [this](const AnsiString& t) { return FromUI(t); }));
}

void TdmRadical::CostFieldSetText(TField* Field, const AnsiString& Text, const AnsiString& Table,
                                  const AnsiString& WindowNo, const Variant& Params) {
    const AnsiString converted = FromUI(Text);
    AnsiString setting;
    Broker->GetSysParam("SYS056", setting);
    setting = Trim(setting);
    // Unlike the bar code, every setting but "1" picks: "2" in the window after WindowNo (default
    // "66"), any other value in the window itself, on ACTMA by default.
    if (Text.empty() || setting == "1") {
        Field->SetAsString(converted);
        return;
    }
    const AnsiString window = OrDefault(WindowNo, "66");
    PickCode(Field, converted, OrDefault(Table, "ACTMA"),
             setting == "2" ? NextWindowNo(window) : window,
             PickValues(Params, converted, [this](const AnsiString& t) { return FromUI(t); }));
}

void TdmRadical::CustomerFieldSetText(TField* Field, const AnsiString& Text) {
    const AnsiString converted = FromUI(Text);
    AnsiString setting;
    Broker->GetSysParam("SYS054", setting);
    setting = Trim(setting);
    if (Text.empty() || setting == "1") {
        Field->SetAsString(converted);
        return;
    }
    // SYS054 "2" picks in window "62", any other value but "1" in "61", filtered by the converted
    // text.
    PickCode(Field, converted, "COPMA", setting == "2" ? "62" : "61", VarArrayOf({converted}));
}

void TdmRadical::ProviderFieldSetText(TField* Field, const AnsiString& Text,
                                      const AnsiString& WindowNo) {
    const AnsiString converted = FromUI(Text);
    AnsiString setting;
    Broker->GetSysParam("SYS055", setting);
    setting = Trim(setting);
    if (Text.empty() || setting == "1") {
        Field->SetAsString(converted);
        return;
    }
    // SYS055 "2" picks in the window after WindowNo, any other value but "1" in WindowNo itself; a
    // WindowNo that is no integer is used as given.
    PickCode(Field, converted, "PURMA", setting == "2" ? NextWindowNo(WindowNo) : WindowNo,
             VarArrayOf({converted}));
}

} // namespace vorx

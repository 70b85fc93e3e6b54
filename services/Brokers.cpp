/*
 * Implements the host-services broker: each host call first checks that the host object or
 * sub-object it needs holds a dispatch value, then builds the positional argument array the host
 * expects, and turns a missing service into a neutral answer; some calls also catch host
 * exceptions. InitServices must run with Manager already set: it binds the sub-objects named by
 * ServiceMask, then reads the program record through the validator, so every field filled from
 * that record depends on it. Owner-form state (code pages, UI kind, window handle, rights, lookup
 * phase) is read anew on each call through the two owner interfaces, so it follows the form as it
 * changes. ShowMsg is the one route for user messages, including the failure texts of RunProgram,
 * GetCalcValue and SubmitWorkflowJob.
 */
#include "services/Brokers.h"

#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Markup.h"
#include "platform/rtl/NumConv.h"
#include "platform/vcl/Graphics.h"
#include "services/HostAutomation.h"
#include "services/Language_Convert.h"
#include "services/LibStrs.h"
#include "services/MsgCodes.h"

#include <cstdio>

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TBrokers);

IBrokerOwner::~IBrokerOwner() = default;
IBrokerFormOwner::~IBrokerFormOwner() = default;
IQueryWindow::~IQueryWindow() = default;

namespace {

// What QueryMaxSeq leaves in NextNo when there is no validator, when the validator gives no
// number, or when the call raises; callers compare against this exact text.
const char* const kUnknownNumber = "unKnow";

// The names the standard message dialog gives its buttons, by TMsgDlgBtn.
const char* const ButtonNames[] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                                   "Ignore", "All", "NoToAll", "YesToAll", "Help"};

// A function-local static, so the slot is null on first use whatever order static objects start
// in. SetQueryWindowClass and QueryWindowClass share it.
TClass& QueryWindowClassRef() {
    static TClass cls = nullptr;
    return cls;
}

// GB/BIG5 conversion of a program text through the table converter by conversion kind
// (1 BIG5 to GB, 2 GB to BIG5); other kinds leave the text alone.
AnsiString ConvertChinese(int kind, const AnsiString& text) {
    // Callers pass the owner's UI kind, which is 0 without an owner form, so texts stay
    // unconverted then.
    if (kind == 1)
        return ConvertBIG5ToGB(text);
    if (kind == 2)
        return ConvertGBToBIG5(text);
    return text;
}

// The run-program failure text of a negative ExecWork answer; '' below -7.
AnsiString ExecWorkFailureText(int rc) {
    // Each text has one %s slot, which RunProgram fills with the converted program name.
    switch (rc) {
    case -1:
        return KV_T("[%s]作业程序文档不存在!");
    case -2:
        return KV_T("[%s]作业程序文档装入失败!");
    case -3:
        return KV_T("[%s]作业程序启动时无法录入公用元件!");
    case -4:
        return KV_T("[%s]作业程序启动时取作业权限错误!");
    case -5:
        return KV_T("[%s]作业程序无运行作业权限!");
    case -6:
        return KV_T("[%s]作业程序起始化错误!");
    case -7:
        return KV_T("[%s]作业程序发生不可预知的错误!");
    default:
        return AnsiString();
    }
}

// A Format argument as the user reads it.
AnsiString ArgText(const TVarRec& arg) {
    // Turns one argument into text, used only when Format rejects the message text, so that every
    // argument still reaches the user.
    switch (arg.kind()) {
    case TVarRec::Kind::Int32:
    case TVarRec::Kind::Int64:
        return IntToStr(arg.AsInt64());
    case TVarRec::Kind::UInt64:
        return std::to_string(arg.AsUInt64());
    case TVarRec::Kind::Float:
        return FloatToStr(arg.AsDouble());
    case TVarRec::Kind::Currency:
        // Currency arrives as its raw scaled integer; dividing by Currency::Scale gives the
        // decimal amount the user expects.
        return FloatToStr(static_cast<double>(arg.AsInt64()) / Currency::Scale);
    case TVarRec::Kind::Bool:
        return arg.AsBool() ? "True" : "False";
    case TVarRec::Kind::Char:
        return AnsiString(1, arg.AsChar());
    case TVarRec::Kind::Text:
        return AnsiString(arg.AsText());
    case TVarRec::Kind::None:
        break;
    }
    return AnsiString();
}

// The message text formatted with its arguments. A host text whose specifiers do not
// fit the arguments is shown as it is, followed by the arguments, so the user still
// reads everything the message carries.
AnsiString FormatMessageText(const AnsiString& text, const std::vector<TVarRec>& args) {
    // Format raises EConvertError when a specifier does not match its argument; any other
    // exception passes through to ShowMsg's caller.
    try {
        return Format(text, args);
    } catch (const EConvertError&) {
        AnsiString shown = text;
        // Each argument is followed by one space, so "Text " with the arguments 5 and "x" reads
        // "Text 5 x ".
        for (const TVarRec& arg : args)
            shown += ArgText(arg) + " ";
        return shown;
    }
}

// Letters, digits and "-", "._~" pass through UrlSegment unencoded.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// `s` as one segment of a URL path: every byte but the unreserved ones as %XX.
AnsiString UrlSegment(std::string_view s) {
    AnsiString out;
    out.reserve(s.size());
    // Works byte by byte, so a multibyte character becomes one %XX per byte; for example "a b"
    // becomes "a%20b".
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            // Four bytes hold "%", two hex digits and the terminating null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The options RunProgram and SubmitMessageTask hand the host when the caller gives none.
Variant DefaultExecOptions() {
    return VarArrayOf({0, 4, Variant()});
}

int ColumnCount(const Variant& row) {
    // The subtraction is done in 64 bits, so bounds far apart cannot overflow before the count is
    // formed; for bounds 1..3 the count is 3.
    return static_cast<int>(std::int64_t{VarArrayHighBound(row, 1)} - VarArrayLowBound(row, 1) + 1);
}

// The element `i` places after the low bound of a one-dimensional array. Checked
// before the index is formed: a low bound near the largest integer plus `i` would
// overflow.
const Variant& Column(const Variant& row, int i) {
    // Raises EVariantError for a short row. Callers such as LoadProgramInfo and SubmitWorkflowJob
    // depend on this to stop at short data.
    if (i < 0 || i >= ColumnCount(row))
        throw EVariantError("Variant or safe array index out of bounds");
    // For a row with bounds 1..3, i = 0 reads row[1] and i = 2 reads row[3].
    return row[VarArrayLowBound(row, 1) + i];
}

} // namespace

void SetQueryWindowClass(TClass cls) {
    QueryWindowClassRef() = cls;
}

TClass QueryWindowClass() {
    return QueryWindowClassRef();
}

// Thin wrapper over FetchToken; the header states its contract.
void CutToken(AnsiString& S, std::string_view Sep, AnsiString& Token) {
    FetchToken(S, Sep, Token);
}

int CountTokens(std::string_view S, std::string_view Sep) {
    return TokenCount(S, Sep);
}

// ---- Creation, owner ---------------------------------------------------------------------

TBrokers::TBrokers(TComponent* AOwner)
    : TComponent(AOwner), SysParams(New<TStringList>()), ServerData(New<TStringList>()) {}

// Clears the host references explicitly, the pick-window, validator and counter before the host
// object they were read from.
TBrokers::~TBrokers() {
    F2Window = Variant();
    Validator = Variant();
    Counter = Variant();
    Manager = Variant();
}

IBrokerOwner* TBrokers::OwnerForm() const {
    return dynamic_cast<IBrokerOwner*>(Owner());
}

IBrokerFormOwner* TBrokers::OwnerBusinessForm() const {
    return dynamic_cast<IBrokerFormOwner*>(Owner());
}

AnsiString TBrokers::OwnerUICodePage() const {
    const IBrokerOwner* form = OwnerForm();
    // "936" is what an ownerless broker reports; ShowMsgDialog and LoadProgramInfo treat only
    // "437" as English.
    return form ? form->GetUICodePage() : AnsiString("936");
}

int TBrokers::OwnerUIKind() const {
    const IBrokerOwner* form = OwnerForm();
    return form ? form->GetUIConvertKind() : 0;
}

std::uintptr_t TBrokers::OwnerHandle() const {
    const IBrokerOwner* form = OwnerForm();
    return form ? form->GetBrokerHandle() : 0;
}

// ---- Binding -----------------------------------------------------------------------------

void TBrokers::BindService(std::uint8_t bit, Variant& field, TServiceReader read) {
    // Reads a sub-object only when its bit is in ServiceMask and the field is not yet a dispatch
    // value, so calling InitServices again keeps the objects already bound.
    if ((ServiceMask & bit) != 0 && !VarIsDispatch(field))
        field = read(Manager);
}

bool TBrokers::InitServices() {
    if (!VarIsDispatch(Manager))
        return false;
    try {
        // Binding must come before LoadProgramInfo, because that method reads the program record
        // through the validator.
        BindService(2, Validator, HostValidator);
        BindService(4, F2Window, HostF2Window);
        BindService(8, Counter, HostCounter);
        // A program record too short for Column raises in here and makes InitServices beep and
        // return false.
        LoadProgramInfo();
        return true;
    } catch (const std::exception&) {
        // Three beeps are the only sign of the failure, since no message box is shown.
        for (int i = 0; i < 3; ++i)
            Beep();
        return false;
    }
}

void TBrokers::LoadProgramInfo() {
    // Only the title is cleared first. When the lookup fails, the title reads empty and every
    // other record field keeps its old value.
    ProgramTitle.clear();
    Variant row;
    if (!CheckValue("ADMMB", "06", VarArrayOf({ProgramID, DBName}), row) || !VarIsArray(row))
        return;
    // Column 4 is not read.
    ProgramTitle = VarToStr(Column(row, 0));
    PrintProgramID = VarToStr(Column(row, 1));
    TxnClassName = VarToStr(Column(row, 2));
    TxnProgramID = VarToStr(Column(row, 3));
    FlowFormList = VarToStr(Column(row, 5));
    FlowFormID = VarToStr(Column(row, 6));
    ServerFlag = VarToStr(Column(row, 7)) == "Y";
    const AnsiString check = VarToStr(Column(row, 8));
    // W gives 1, E gives 2, Z gives 3, and any other text gives 0.
    EmptyBodyCheck = check == "W" ? 1 : check == "E" ? 2 : check == "Z" ? 3 : 0;
    // A tenth column is optional; on an English screen (UI code page "437") it replaces the title.
    if (ColumnCount(row) > 9 && OwnerUICodePage() == "437")
        ProgramTitle = VarToStr(Column(row, 9));
}

// ---- System settings, server data --------------------------------------------------------

bool TBrokers::LoadSysParams() {
    if (!VarIsDispatch(Counter))
        return false;
    const Variant info = CounterGetSysInfo(Counter, CompanyID);
    // The settings come as a two-dimensional array: element (0, i) is a name and (1, i) its value,
    // for each i along the second dimension. An empty second dimension counts as no settings.
    if (VarArrayDimCount(info) != 2 || VarArrayHighBound(info, 2) < VarArrayLowBound(info, 2))
        return false;
    for (std::int64_t i = VarArrayLowBound(info, 2); i <= VarArrayHighBound(info, 2); ++i)
        SetSysParam(VarToStr(info.Get(0, static_cast<int>(i))),
                    VarToStr(info.Get(1, static_cast<int>(i))));
    return true;
}

void TBrokers::SetSysParam(const AnsiString& Name, const AnsiString& Value) {
    // An empty name is skipped, so a nameless row from the counter adds nothing.
    if (!Name.empty())
        SysParams->SetValues(Name, Value);
}

void TBrokers::GetSysParam(const AnsiString& Name, AnsiString& Value) const {
    if (!Name.empty())
        Value = SysParams->Values(Name);
}

void TBrokers::GetProgramTitle(AnsiString& Title) const {
    Title = ProgramTitle;
}

void TBrokers::GetPrintProgramID(AnsiString& ID) const {
    ID = PrintProgramID;
}

void TBrokers::GetTxnOverride(AnsiString& S) const {
    S = TxnClassName + ";" + TxnProgramID;
}

int TBrokers::GetMaxRecord() const {
    const int n = StrToIntDef(ServerData->Values("MAX_RECORD"), 0);
    // For example "55" gives 40, "12" gives 12, and a missing or non-numeric value gives 0.
    return n > 40 ? 40 : n;
}

int TBrokers::GetProductID() const {
    return HostProductID(Manager);
}

// ---- Messages ----------------------------------------------------------------------------

void TBrokers::GetMessage(const AnsiString& Kind, const AnsiString& Code, AnsiString& Text) const {
    Text = VarIsDispatch(Manager) ? HostGetMessage(Manager, Kind, Code) : AnsiString();
}

int TBrokers::ShowMsg(const TMsgKind& Kind, const AnsiString& Code,
                      std::initializer_list<TVarRec> Args, int CodePage, bool AbortIfNotOK,
                      TMsgDlgBtn DefaultButton) {
    // Copies the braced list into a vector so that one overload does all the work.
    return ShowMsg(Kind, Code, std::vector<TVarRec>(Args), CodePage, AbortIfNotOK, DefaultButton);
}

int TBrokers::ShowMsg(const TMsgKind& Kind, const AnsiString& Code,
                      const std::vector<TVarRec>& Args, int /*CodePage*/, bool AbortIfNotOK,
                      TMsgDlgBtn DefaultButton) {
    AnsiString text;
    // A "T" message takes its text from the "E" catalogue; only its buttons and the follow-up
    // question differ.
    GetMessage(Kind == "T" ? AnsiString("E") : Kind, Code, text);
    const int k = OwnerUIKind();
    text = ConvertChinese(k, text);
    const IBrokerOwner* form = OwnerForm();
    // Four extra spaces when either code page is "950"; they go in before formatting, so any
    // specifier in the text is kept.
    if (form && (form->GetUICodePage() == "950" || form->GetOSCodePage() == "950"))
        text += "    ";
    // The trailing space added here ends up after the formatted text.
    text = FormatMessageText(text + " ", Args);

    TMsgDlgType dlgType = mtCustom;
    TMsgDlgButtons buttons{mbOK};
    if (Kind == "T") {
        dlgType = mtError;
        // An error text that also asks whether to go on, hence Yes, No, Cancel and Yes to all.
        buttons = {mbYes, mbNo, mbCancel, mbYesToAll};
        text += "\r\n" + ConvertChinese(k, KV_T("是否继续?"));
    } else if (Kind == "C") {
        dlgType = mtWarning;
        buttons = {mbOK, mbCancel};
    } else if (Kind == "D") {
        dlgType = mtWarning;
        buttons = {mbYes, mbNo, mbCancel};
    } else if (Kind == "E") {
        dlgType = mtError;
    } else if (Kind == "I") {
        dlgType = mtInformation;
    } else if (Kind == "Q") {
        dlgType = mtConfirmation;
        buttons = {mbOK, mbCancel};
    } else if (Kind == "W") {
        dlgType = mtWarning;
        buttons = {mbOK, mbCancel};
    }

    const int result = ShowMsgDialog(text, dlgType, buttons, k, DefaultButton);
    // The abort is raised before the after-message hook, so an aborted "W" message does not reach
    // AfterMessage.
    if (Kind == "W" && result != mrOk && AbortIfNotOK)
        Abort();
    if (IBrokerFormOwner* business = OwnerBusinessForm())
        business->AfterMessage();
    return result;
}

int TBrokers::ShowMsgDialog(const AnsiString& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                            int K, TMsgDlgBtn DefaultButton) {
    AnsiString text = Text;
    // Widens the text, since the dialog takes its width from the text, unless both the UI kind is
    // 0 and the system code page is 936.
    if (K != 0 || SystemCodePage() != 936)
        text += "      "; // the dialog is sized from its text
    Owned<TForm> dialog = CreateMessageDialog(text, DlgType, Buttons);
    if (const IBrokerOwner* form = OwnerForm())
        dialog->SetCaption(form->GetBrokerCaption());

    // Buttons get Chinese captions unless the UI code page is "437"; only UI kind 2 converts them
    // (GB to BIG5), and every other kind keeps them as they are.
    const bool chinese = OwnerUICodePage() != "437";
    // Indexes ButtonNames by the enum value, so that list must keep TMsgDlgBtn's order.
    const std::string_view defaultName = ButtonNames[DefaultButton];
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
        auto* button = dynamic_cast<TWinControl*>(dialog->Components(i));
        // Only components with a published ModalResult count as buttons; labels and the icon are
        // skipped.
        if (!button || !IsPublishedProp(button, "ModalResult"))
            continue;
        if (chinese)
            SetStrProp(button, "Caption",
                       ConvertChinese(K == 2 ? 2 : 0, ChineseButtonCaption(button->Name())));
        const bool isDefault = button->Name() == defaultName;
        SetOrdProp(button, "Default", isDefault ? 1 : 0);
        if (isDefault) {
            // The default button also comes first in tab order and takes focus, so Enter presses
            // it.
            button->SetTabOrder(0);
            dialog->SetActiveControl(button);
        }
    }
    if (K >= 0 && K <= 4) { // other kinds keep the dialog's font
        dialog->Font()->SetName("SimSun");
        // Kinds 2 and 3 get the BIG5 charset; kinds 0, 1 and 4 get GB2312.
        dialog->Font()->SetCharset(K == 2 || K == 3 ? CHINESEBIG5_CHARSET : GB2312_CHARSET);
    }
    return dialog->ShowModal();
}

// ---- Validator ---------------------------------------------------------------------------

int TBrokers::KeptProductID() const {
    // A business form's kept value wins. Otherwise the host is asked, and 3 is used when it
    // raises.
    if (const IBrokerFormOwner* business = OwnerBusinessForm())
        return business->GetKeptProductID();
    try {
        return GetProductID();
    } catch (const std::exception&) {
        return 3;
    }
}

void TBrokers::PrepareValidator() {
    // Sent before each validator call, so a changed product or BaseLimited setting reaches the
    // validator.
    try {
        ValidatorSetContext(Validator, KeptProductID(), ServerData->Values("BaseLimited"));
    } catch (const std::exception&) {
        // The validator answers without them.
    }
}

bool TBrokers::ValidatorCall(TValidatorLookup lookup, const AnsiString& Table,
                             const AnsiString& Code, const Variant& Params, Variant& Result) {
    if (!VarIsDispatch(Validator))
        return false;
    // Context is set first; if it fails, the lookup still runs.
    PrepareValidator();
    try {
        return lookup(Validator, Table, Code, DBName, Params, Result);
    } catch (const std::exception&) {
        return false;
    }
}

bool TBrokers::CheckValue(const AnsiString& Table, const AnsiString& Code, const Variant& Params,
                          Variant& Result) {
    return ValidatorCall(ValidatorCheckValue, Table, Code, Params, Result);
}

bool TBrokers::QueryData(const AnsiString& Table, const AnsiString& Code, const Variant& Params,
                         Variant& Result) {
    return ValidatorCall(ValidatorQueryData, Table, Code, Params, Result);
}

void TBrokers::QueryMaxSeq(const TFieldTextReader& DataSet, const AnsiString& Table,
                           const AnsiString& KeyFields, const AnsiString& DateText,
                           AnsiString& NextNo) {
    // Starts with one element and grows by one after each field read. For "A,B," CountTokens gives
    // 3, the loop reads A and B, and the array ends with bounds 0..2.
    Variant keyValues = VarArrayCreate({0, 0});
    const int n = CountTokens(KeyFields, ",");
    AnsiString rest = KeyFields;
    for (int i = 0; i < n - 1; ++i) {
        AnsiString field;
        CutToken(rest, ",", field);
        // The reader raises for a missing field, and this happens before any validator check, so
        // it propagates to the caller.
        keyValues.Item(i) = DataSet(field);
        VarArrayRedim(keyValues, i + 1);
    }
    NextNo = kUnknownNumber;
    if (!VarIsDispatch(Validator))
        return;
    PrepareValidator();
    try {
        AnsiString number;
        if (ValidatorQueryMaxSeq(Validator, Table, KeyFields, keyValues, DateText, ProgramID,
                                 DBName, number))
            NextNo = number;
    } catch (const std::exception&) {
        NextNo = kUnknownNumber;
    }
}

// ---- Counter -----------------------------------------------------------------------------

void TBrokers::GetCounter(const AnsiString& Name, const Variant& Params, Variant& Result) {
    // Adds the company and database as a third argument to every counter call. A host error is not
    // caught here.
    Result = VarIsDispatch(Counter)
                 ? CounterGetCounter(Counter, Name, Params, VarArrayOf({CompanyID, DBName}))
                 : Variant();
}

// ---- Pick windows ------------------------------------------------------------------------

void TBrokers::F2GetData(const Variant& Table, const Variant& WindowNo, const Variant& Values,
                         const AnsiString& Text, bool FlagA, bool FlagB,
                         const AnsiString& /*Unused*/, std::uintptr_t Handle,
                         const AnsiString& ExtraA, const AnsiString& ExtraB,
                         const AnsiString& ExtraC, Variant& Result) {
    const IBrokerFormOwner* business = OwnerBusinessForm();
    // While the owner runs its lookup protocol (any phase other than 0), the host pick window is
    // skipped entirely.
    if (business && business->GetLookupPhase() != 0) {
        RelayF2GetData(Table, WindowNo, Values, Text, ExtraA, ExtraB, ExtraC, Result);
        return;
    }
    // 3 is the same fallback KeptProductID uses when the host cannot answer.
    int productID = 3;
    try {
        productID = GetProductID();
    } catch (const std::exception&) {
        productID = 3;
    }
    const std::uint64_t rights = business ? business->GetRightsBits() : 0;
    // Reads bit n of the rights; for example, rights with only bit 34 set give item 15 false and
    // item 16 true.
    const auto hasRight = [rights](int bit) { return ((rights >> bit) & 1u) != 0; };

    Variant args = VarArrayCreate({0, 18});
    args.Item(0) = Table;
    args.Item(1) = WindowNo;
    args.Item(2) = Values;
    args.Item(3) = FlagA;
    args.Item(4) = Text;
    args.Item(5) = CompanyID;
    args.Item(6) = DBName;
    // A zero Handle falls back to the owner's window, which is 0 without an owner form.
    args.Item(7) = static_cast<std::int64_t>(Handle != 0 ? Handle : OwnerHandle());
    args.Item(8) = 1;
    args.Item(9) = FlagB;
    args.Item(10) = productID;
    args.Item(11) = ExtraA;
    args.Item(12) = ExtraB;
    args.Item(13) = ExtraC;
    args.Item(14) = ServerData->Values("BaseLimited");
    args.Item(15) = hasRight(33) || hasRight(35);
    args.Item(16) = hasRight(32) || hasRight(34);
    // The host object itself is passed, so the pick window can call back into the host.
    args.Item(17) = Manager;
    args.Item(18) = UserID;
    Result = VarIsDispatch(F2Window) ? PickF2GetData(F2Window, args) : Variant();
}

void TBrokers::RelayF2GetData(const Variant& Table, const Variant& WindowNo, const Variant& Values,
                              const AnsiString& Text, const AnsiString& ExtraA,
                              const AnsiString& ExtraB, const AnsiString& ExtraC, Variant& Result) {
    IBrokerFormOwner* business = OwnerBusinessForm();
    // Called only from F2GetData after it has checked that the business form exists, so business
    // is non-null here.
    switch (business->GetLookupPhase()) {
    case 1: {
        // The three extras go together: when ExtraA is empty, all three are sent empty, whatever
        // ExtraB and ExtraC hold.
        const bool extras = !ExtraA.empty();
        Variant param = VarArrayCreate({0, 13});
        param.Item(0) = Table;
        param.Item(1) = WindowNo;
        param.Item(2) = Values;
        param.Item(3) = 1;
        param.Item(4) = Text;
        param.Item(5) = DBName;
        param.Item(6) = GetProductID();
        param.Item(7) = extras ? ExtraA : AnsiString();
        param.Item(8) = extras ? ExtraB : AnsiString();
        param.Item(9) = extras ? ExtraC : AnsiString();
        param.Item(10) = ServerData->Values("BaseLimited");
        param.Item(11) = AnsiString();
        param.Item(12) = AnsiString();
        param.Item(13) = AnsiString("9");
        // Phase 1 only records the request for the owner and leaves Result untouched.
        business->SetLookupParam(param);
        break;
    }
    case 2:
        Result = business->GetLookupResult();
        break;
    default:
        break;
    }
}

void TBrokers::ShowInputDay(bool ROC, const AnsiString& DateText, AnsiString& Result) {
    Result =
        VarIsDispatch(F2Window) ? PickShowInputDay(F2Window, ROC, DateText, DBName) : AnsiString();
}

void TBrokers::GetPhrase(const AnsiString& Text, AnsiString& Phrase) {
    Phrase.clear();
    if (!VarIsDispatch(F2Window))
        return;
    AnsiString text = Text;
    // A negative answer leaves Phrase empty even if the host wrote into the text.
    if (PickGetPhrase2(F2Window, UserID, CompanyID, OwnerHandle(), text) >= 0)
        Phrase = std::move(text);
}

void TBrokers::ShowCharaters(int Kind, bool Flag, const AnsiString& User, const AnsiString& Company,
                             int /*Unused*/, std::uintptr_t Handle, Variant& Result) {
    if (!VarIsDispatch(F2Window)) {
        Result = Variant();
        return;
    }
    const std::uintptr_t window = Handle != 0 ? Handle : OwnerHandle();
    // An empty User or Company falls back to the broker's own identity; the window handle goes as
    // decimal text.
    Result = PickShowCharaters(F2Window, User.empty() ? UserID : User,
                               Company.empty() ? CompanyID : Company, Kind, Flag,
                               IntToStr(static_cast<std::int64_t>(window)));
}

void TBrokers::GetCalcValue(const AnsiString& Text, AnsiString& Value) {
    Value.clear();
    if (!VarIsDispatch(F2Window))
        return;
    try {
        AnsiString text = Text; // the host may write it back; only the value counts
        Value = PickGetCalcValue(F2Window, text, OwnerHandle());
    } catch (const std::exception&) {
        Value.clear();
        // On a host failure, the user sees a hint, converted through the business form when there
        // is one, and Value stays empty.
        Variant hint = KV_T("请更新HelvixorC.dll");
        Variant shown = hint;
        if (IBrokerFormOwner* business = OwnerBusinessForm())
            business->ConvertByUIKind(hint, shown);
        ShowMsg("E", MsgErrorText, {VarToStr(shown)});
    }
}

// ---- Running programs --------------------------------------------------------------------

int TBrokers::RunProgram(const AnsiString& ProgramID, const Variant& Params, const Variant& Options,
                         Variant& Result, int WaitMode, bool ShowError) {
    if (!VarIsDispatch(Manager))
        return -1;
    // Result is reset only after the host-object check, so a return of -1 leaves the caller's
    // Result untouched.
    Result = Variant();
    const int rc = HostExecWork(
        Manager,
        VarArrayOf({UserID, CompanyID, ProgramID, static_cast<std::int64_t>(OwnerHandle())}),
        Params, VarIsEmptyOrNull(Options) ? DefaultExecOptions() : Options, WaitMode, Result);
    // Non-negative answers, and failures when ShowError is off, return without any message.
    if (!ShowError || rc >= 0)
        return rc;
    const int k = OwnerUIKind();
    const AnsiString text = ConvertChinese(k, ExecWorkFailureText(rc));
    AnsiString name;
    // The program name goes into the failure text's %s slot, converted with the same UI kind as
    // the text.
    GetProgramName(ProgramID, name);
    name = ConvertChinese(k, name);
    ShowMsg("E", MsgErrorText, {Format(text, {name})});
    return rc;
}

int TBrokers::ExecWork(const AnsiString& ProgramID, const Variant& Params, const Variant& Options,
                       Variant& Result, bool ShowError) {
    return RunProgram(ProgramID, Params, Options, Result, ExecWorkWait, ShowError);
}

int TBrokers::ExecWorkEx(const AnsiString& ProgramID, const Variant& Params, const Variant& Options,
                         Variant& Result, bool Wait, bool ShowError) {
    return RunProgram(ProgramID, Params, Options, Result, Wait ? ExecWorkWait : ExecWorkNoWait,
                      ShowError);
}

void TBrokers::ExecPrint(const Variant& Params, const Variant& PrintArgs, Variant& Result) {
    if (!VarIsDispatch(Manager))
        return;
    // Params is used as the host's identity array here, and nothing waits for the print program to
    // finish.
    HostExecWork(Manager, Params, Variant(), VarArrayOf({StartKindPrint, 0, PrintArgs}),
                 ExecWorkNoWait, Result);
}

void TBrokers::GetProgramName(const AnsiString& ProgramID, AnsiString& Name) {
    Name = ProgramID;
    Variant rows;
    // Asks the counter for one row of four columns; a host error from GetCounter propagates.
    GetCounter(
        "SimpleSQL",
        VarArrayOf({"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001=" + QuotedStr(ProgramID),
                    "MB002,MB011,MB012,MB013", DBName, "N"}),
        rows);
    // Without a row, Name keeps the identifier set above.
    if (!VarIsArray(rows) || ColumnCount(rows) < 1)
        return;
    const Variant& row = Column(rows, 0);
    if (!VarIsArray(row))
        return;
    // Column 1 on an English screen (UI code page "437"), otherwise column 0.
    Name = VarToStr(Column(row, OwnerUICodePage() == "437" ? 1 : 0));
}

// ---- Jobs --------------------------------------------------------------------------------

bool TBrokers::SubmitJob(int Kind, const Variant& Data) {
    switch (Kind) {
    case 1:
        return SubmitWorkflowJob(Data);
    case 2: {
        // A new object is created on each call; kind 2 catches nothing, so an empty Data makes
        // Column raise out of SubmitJob.
        const Variant pager = CreateOleObject("KRVPagerC.Class1");
        OleCall(pager, "ShowSendNimbar",
                {UserID, VarArrayOf({CompanyID, ProgramID}), Column(Data, 0), Variant()});
        return true;
    }
    case 3:
        return SubmitMessageTask(Data);
    default:
        return false;
    }
}

bool TBrokers::SubmitWorkflowJob(const Variant& Data) {
    try {
        // A 16-column Data carries two extra columns (12 and 13) for the envelope; the job then
        // reads its last two values from columns 14 and 15 instead of 12 and 13.
        const bool wide = ColumnCount(Data) == 16;
        const auto at = [&Data](int i) -> const Variant& { return Column(Data, i); };
        // More than one token in FlowFormList chooses the "SP8" job kind, otherwise "SP7".
        const AnsiString jobKind = TokenCount(FlowFormList, KV_T("§")) > 1 ? "SP8" : "SP7";

        Variant job = VarArrayCreate({0, 16});
        job.Item(0) = UserID;
        job.Item(1) = CompanyID;
        job.Item(2) = ProgramID;
        job.Item(3) = VarToStr(at(1));
        job.Item(4) = VarToStr(at(2));
        job.Item(5) = at(0);
        job.Item(6) = at(3);
        // Data columns 4 to 11 fill job items 7 to 14 in order.
        for (int i = 4; i <= 11; ++i)
            job.Item(3 + i) = at(i);
        job.Item(15) = at(wide ? 14 : 12);
        job.Item(16) = at(wide ? 15 : 13);

        Variant envelope = VarArrayCreate({0, wide ? 13 : 11});
        envelope.Item(0) = CompanyID;
        envelope.Item(1) = ProgramID;
        envelope.Item(2) = at(6);
        envelope.Item(3) = UserID;
        envelope.Item(4) = job;
        envelope.Item(5) = AnsiString("N");
        envelope.Item(6) = AnsiString();
        envelope.Item(7) = Null();
        envelope.Item(8) = Null();
        envelope.Item(9) = AnsiString();
        envelope.Item(10) = AnsiString("936");
        if (wide) {
            envelope.Item(11) = at(12);
            envelope.Item(12) = at(13);
        }
        // The job kind always goes in the envelope's last slot: item 13 when wide, item 11
        // otherwise.
        envelope.Item(wide ? 13 : 11) = jobKind;

        Variant answer;
        GetCounter("INSERTQZJOB", VarArrayOf({envelope}), answer);
        if (!VarIsNumeric(answer) && !VarIsStr(answer))
            return false; // no answer is no success
        // 0 reports success to the user. 1 and 2 show their own error messages, and any other
        // number fails silently.
        switch (VarToInt(answer)) {
        case 0:
            ShowMsg("I", MsgSignOffSent, {AnsiString()});
            return true;
        case 1:
            ShowMsg("E", MsgSignOffSendFailed, {});
            return false;
        case 2:
            ShowMsg("E", MsgSignOffExists, {});
            return false;
        default:
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

AnsiString TBrokers::MessageCentreLink(const AnsiString& DocumentKey) {
    AnsiString name;
    GetProgramName(ProgramID, name);
    // Each path segment is percent-encoded and the program name is escaped as HTML, so neither can
    // break the link markup.
    return "<A href=\"qmvr://Lantuo/" + UrlSegment(CompanyID) + "/" + UrlSegment(ProgramID) +
           "/query/" + UrlSegment(DocumentKey) + "\">" + MarkupEscaped(name, MarkupHtml) + "</A>";
}

bool TBrokers::SubmitMessageTask(const Variant& Data) {
    if (!VarIsDispatch(Manager))
        return false;
    const AnsiString link = MessageCentreLink(VarToStr(Data));
    Variant result;
    HostExecWork(Manager, VarArrayOf({UserID, CompanyID, "YIBX73", Variant()}),
                 VarArrayOf({"0", VarArrayOf({AnsiString(), AnsiString(), link})}),
                 DefaultExecOptions(), ExecWorkWait, result);
    return false;
}

// ---- Query-result window -----------------------------------------------------------------

void TBrokers::ShowQueryWindow(const Variant& Table, const Variant& WindowNo, const Variant& Keys,
                               const Variant& Extra1, const Variant& Extra2, const Variant& Extra3,
                               const AnsiString& Text1, const AnsiString& Text2) {
    const TClass cls = QueryWindowClass();
    // Raises rather than returning quietly, so a missing registration shows up as an error at the
    // call site.
    if (!cls)
        throw EInvalidOperation("No query-result window is registered");
    const Owned<TObject> window = cls->Create();
    auto* query = dynamic_cast<IQueryWindow*>(window.get());
    if (!query)
        throw EInvalidOperation(cls->ClassName() + " is not a query-result window");
    IQueryWindow::TOpenArgs args;
    args.Table = Table;
    args.WindowNo = WindowNo;
    args.Keys = Keys;
    args.Extra1 = Extra1;
    args.Extra2 = Extra2;
    args.Extra3 = Extra3;
    args.Text1 = Text1;
    args.Text2 = Text2;
    // The product ID follows KeptProductID: the form's kept value first, then the host's, then 3.
    args.ProductID = KeptProductID();
    args.BaseLimited = MultiByteToWideChar(0, ServerData->Values("BaseLimited"));
    query->OpenQuery(this, args);
}

} // namespace vorx

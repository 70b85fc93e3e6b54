#pragma once
// The host-services broker: the one object through which a form talks to the host
// workbench. It keeps the identity of the running program (program, user, company,
// database), the program's record from the host's program table, the company's system
// settings, the application server's table settings and the late-bound host object with
// its validator, pick-window and counter sub-objects; it shows every user-facing message
// (ShowMsg) and wraps each host service (whose calls, with the argument arrays the host
// expects, are those of services/HostAutomation.h) with what is set before the call and
// the neutral answer a missing service gives.
//
// Every business form owns one; data modules and dialogs use their form's broker. The
// broker reads its owner form through IBrokerOwner (every form) and IBrokerFormOwner
// (business forms), found on the owner component by dynamic_cast. Without the first,
// message dialogs keep their own caption and the broker reads window 0, code pages "936"
// and UI kind 0; without the second, it reads no rights and lookup phase 0, calls no
// after-message hook, shows texts unconverted, and hands the host's own ProductID (3 when
// the host cannot answer) where the form's kept one would go.
#include "platform/classes/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Dialogs.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace vorx {

// ---- Shared types ------------------------------------------------------------------------

// The one-letter kind of a message ("T", "C", "D", "E", "I", "Q", "W"); with a six-digit
// code it names a text of the host's message catalogue.
using TMsgKind = kv::AnsiString;

// ---- The owner form ----------------------------------------------------------------------

// What the broker reads on any owner form.
class IBrokerOwner {
public:
    virtual ~IBrokerOwner();
    virtual kv::AnsiString GetBrokerCaption() const = 0;
    virtual std::uintptr_t GetBrokerHandle() const = 0;
    // The converter's code pages as texts ("936", "950", "437") and its UI kind.
    virtual kv::AnsiString GetOSCodePage() const = 0;
    virtual kv::AnsiString GetUICodePage() const = 0;
    virtual int GetUIConvertKind() const = 0;
};

// What the broker reads on a business-form owner besides.
class IBrokerFormOwner {
public:
    virtual ~IBrokerFormOwner();
    // The user's rights: bit n set when the rights hold n (bits 32 to 35 are read).
    virtual std::uint64_t GetRightsBits() const = 0;
    // The host's product identifier as the form keeps it.
    virtual int GetKeptProductID() const = 0;
    // The lookup protocol of the outside lookup combos.
    virtual int GetLookupPhase() const = 0;
    virtual void SetLookupParam(const kv::Variant& Value) = 0;
    virtual kv::Variant GetLookupResult() const = 0;
    // Called after every message box.
    virtual void AfterMessage() = 0;
    // Program text to screen text by the form converter's UI kind.
    virtual void ConvertByUIKind(const kv::Variant& Value, kv::Variant& Result) = 0;
};

// ---- The query-result window -------------------------------------------------------------

class TBrokers;

// The query-result window as the broker opens it. Its unit registers its class with
// SetQueryWindowClass when it loads; the class implements this interface.
class IQueryWindow {
public:
    struct TOpenArgs {
        kv::Variant Table, WindowNo, Keys;
        kv::Variant Extra1, Extra2, Extra3;
        kv::AnsiString Text1, Text2;
        int ProductID = 0;
        kv::WideString BaseLimited;
    };
    virtual ~IQueryWindow();
    // Shows the window and returns when it is closed.
    virtual void OpenQuery(TBrokers* Broker, const TOpenArgs& Args) = 0;
};

void SetQueryWindowClass(kv::TClass cls);
kv::TClass QueryWindowClass();

// ---- Tokens ------------------------------------------------------------------------------

// Token := the text before the first Sep, S := the text after it; without Sep Token := S
// and S := ''.
void CutToken(kv::AnsiString& S, std::string_view Sep, kv::AnsiString& Token);
// 0 for an empty S, else the occurrences of Sep plus one.
int CountTokens(std::string_view S, std::string_view Sep);

// Reads the text of a field of a dataset by name; raises when the field is missing.
using TFieldTextReader = std::function<kv::AnsiString(const kv::AnsiString& FieldName)>;

// ---- The broker --------------------------------------------------------------------------

class TBrokers : public kv::TComponent {
    KV_CLASS(TBrokers, TComponent)
public:
    explicit TBrokers(TComponent* AOwner);
    ~TBrokers() override;

    kv::AnsiString ProgramID; // upper case
    kv::AnsiString UserID;
    kv::AnsiString UserGroup;
    kv::AnsiString CompanyID;
    kv::AnsiString DBName;
    kv::AnsiString FlowFormID;            // program record column 6
    kv::AnsiString FlowFormList;          // program record column 5
    kv::AnsiString ProgramTitle;          // program record column 0 (9 on an English screen)
    kv::AnsiString PrintProgramID;        // program record column 1
    kv::AnsiString TxnClassName;          // program record column 2
    kv::AnsiString TxnProgramID;          // program record column 3
    kv::Owned<kv::TStringList> SysParams; // name=value system settings of the company
    std::uint8_t ServiceMask = 15; // 2 Validator, 4 F2Window, 8 Counter
    kv::Variant Manager;
    kv::Variant F2Window;
    kv::Variant Validator;
    kv::Variant Counter;
    kv::Owned<kv::TStringList> ServerData; // the application server's table settings
    bool ServerFlag = false;         // program record column 7 = "Y"
    std::uint8_t EmptyBodyCheck = 0; // program record column 8: W 1, E 2, Z 3

    // Binds the sub-objects the mask asks for and loads the program record; false
    // without a host object or when binding fails.
    bool InitServices();
    // Reads the company's system settings from the counter; false without one or
    // when there are none.
    bool LoadSysParams();
    // Names are matched without regard to case; an empty value removes the setting.
    void SetSysParam(const kv::AnsiString& Name, const kv::AnsiString& Value);
    // Value := the setting ('' when absent); an empty Name leaves Value alone.
    void GetSysParam(const kv::AnsiString& Name, kv::AnsiString& Value) const;
    // The host's message text, '' without a host object.
    void GetMessage(const kv::AnsiString& Kind, const kv::AnsiString& Code,
                    kv::AnsiString& Text) const;

    // Shows the message of Kind and Code formatted with Args and returns the dialog's
    // modal result. CodePage is not used. A "W" message answered other than OK raises
    // the silent abort when AbortIfNotOK. When the host's text does not fit the
    // arguments, the text is shown unformatted with the arguments after it.
    int ShowMsg(const TMsgKind& Kind, const kv::AnsiString& Code,
                std::initializer_list<kv::TVarRec> Args, int CodePage = 936,
                bool AbortIfNotOK = true, kv::TMsgDlgBtn DefaultButton = kv::mbOK);
    int ShowMsg(const TMsgKind& Kind, const kv::AnsiString& Code,
                const std::vector<kv::TVarRec>& Args, int CodePage = 936, bool AbortIfNotOK = true,
                kv::TMsgDlgBtn DefaultButton = kv::mbOK);

    void GetProgramTitle(kv::AnsiString& Title) const;
    void GetPrintProgramID(kv::AnsiString& ID) const;
    // TxnClassName + ";" + TxnProgramID.
    void GetTxnOverride(kv::AnsiString& S) const;
    // MAX_RECORD of the server data: 0 when missing or no number, at most 40.
    int GetMaxRecord() const;
    // The host's ProductID; raises when the host cannot answer.
    int GetProductID() const;

    // ---- Host services ----
    // Validator lookups: one row (CheckValue) or all rows (QueryData) for table code
    // and check number; false without a validator or when the host fails.
    bool CheckValue(const kv::AnsiString& Table, const kv::AnsiString& Code,
                    const kv::Variant& Params, kv::Variant& Result);
    bool QueryData(const kv::AnsiString& Table, const kv::AnsiString& Code,
                   const kv::Variant& Params, kv::Variant& Result);
    // The next document number; KeyFields lists each key field followed by a comma.
    // NextNo is "unKnow" when the host has none or fails. A missing field raises.
    void QueryMaxSeq(const TFieldTextReader& DataSet, const kv::AnsiString& Table,
                     const kv::AnsiString& KeyFields, const kv::AnsiString& DateText,
                     kv::AnsiString& NextNo);
    // Runs the named server function; unassigned without a counter. Host errors raise.
    void GetCounter(const kv::AnsiString& Name, const kv::Variant& Params, kv::Variant& Result);
    // The host's pick window (or, while the owner runs the lookup protocol, its relay).
    void F2GetData(const kv::Variant& Table, const kv::Variant& WindowNo, const kv::Variant& Values,
                   const kv::AnsiString& Text, bool FlagA, bool FlagB, const kv::AnsiString& Unused,
                   std::uintptr_t Handle, const kv::AnsiString& ExtraA,
                   const kv::AnsiString& ExtraB, const kv::AnsiString& ExtraC, kv::Variant& Result);
    void ShowInputDay(bool ROC, const kv::AnsiString& DateText, kv::AnsiString& Result);
    void GetPhrase(const kv::AnsiString& Text, kv::AnsiString& Phrase);
    void ShowCharaters(int Kind, bool Flag, const kv::AnsiString& User,
                       const kv::AnsiString& Company, int Unused, std::uintptr_t Handle,
                       kv::Variant& Result);
    void GetCalcValue(const kv::AnsiString& Text, kv::AnsiString& Value);
    // Runs another program of the suite and waits; -1 without a host object. A failure
    // (a negative answer) is shown as a message when ShowError.
    int ExecWork(const kv::AnsiString& ProgramID, const kv::Variant& Params,
                 const kv::Variant& Options, kv::Variant& Result, bool ShowError);
    int ExecWorkEx(const kv::AnsiString& ProgramID, const kv::Variant& Params,
                   const kv::Variant& Options, kv::Variant& Result, bool Wait, bool ShowError);
    // Starts the host's print program; Result receives what the host hands back.
    // Nothing without a host object.
    void ExecPrint(const kv::Variant& Params, const kv::Variant& PrintArgs, kv::Variant& Result);
    // 1 workflow job, 2 pager notice, 3 message-centre task.
    bool SubmitJob(int Kind, const kv::Variant& Data);
    void ShowQueryWindow(const kv::Variant& Table, const kv::Variant& WindowNo,
                         const kv::Variant& Keys, const kv::Variant& Extra1,
                         const kv::Variant& Extra2, const kv::Variant& Extra3,
                         const kv::AnsiString& Text1, const kv::AnsiString& Text2);
    // The program's name from the host's program table; the identifier when it has none.
    void GetProgramName(const kv::AnsiString& ProgramID, kv::AnsiString& Name);

private:
    IBrokerOwner* OwnerForm() const;
    IBrokerFormOwner* OwnerBusinessForm() const;
    kv::AnsiString OwnerUICodePage() const;
    int OwnerUIKind() const;
    std::uintptr_t OwnerHandle() const;

    // Reads one sub-object of the host object.
    using TServiceReader = kv::Variant (*)(const kv::Variant& manager);
    // One validator lookup: validator, table, check number, database, parameters, out result.
    using TValidatorLookup = bool (*)(const kv::Variant&, const kv::AnsiString&,
                                      const kv::AnsiString&, const kv::AnsiString&,
                                      const kv::Variant&, kv::Variant&);

    void BindService(std::uint8_t bit, kv::Variant& field, TServiceReader read);
    void LoadProgramInfo();
    void PrepareValidator();
    bool ValidatorCall(TValidatorLookup lookup, const kv::AnsiString& Table,
                       const kv::AnsiString& Code, const kv::Variant& Params, kv::Variant& Result);
    int KeptProductID() const;
    int RunProgram(const kv::AnsiString& ProgramID, const kv::Variant& Params,
                   const kv::Variant& Options, kv::Variant& Result, int WaitMode, bool ShowError);
    void RelayF2GetData(const kv::Variant& Table, const kv::Variant& WindowNo,
                        const kv::Variant& Values, const kv::AnsiString& Text,
                        const kv::AnsiString& ExtraA, const kv::AnsiString& ExtraB,
                        const kv::AnsiString& ExtraC, kv::Variant& Result);
    bool SubmitWorkflowJob(const kv::Variant& Data);
    bool SubmitMessageTask(const kv::Variant& Data);
    kv::AnsiString MessageCentreLink(const kv::AnsiString& DocumentKey);
    int ShowMsgDialog(const kv::AnsiString& Text, kv::TMsgDlgType DlgType,
                      kv::TMsgDlgButtons Buttons, int K, kv::TMsgDlgBtn DefaultButton);
};

} // namespace vorx

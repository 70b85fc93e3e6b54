#pragma once
// The root of every data module: it receives its form's broker, connects to the
// application server (in-process for the address 127.0.0.1, else over the socket
// connection) and to the lookup-data server, and lets the descendants open their
// datasets. It stamps the audit fields and the FLAG counter, looks field values up
// through the host validator, builds key conditions and converts field labels.
#include "framework/LookupRow.h"
#include "platform/data/ObjBrkr.h"
#include "platform/data/SocketConnection.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "services/Brokers.h"

#include <cstdint>

namespace vorx {

// What a data module reads on its owner form. Without such an owner texts pass
// unchanged, the edit state is browse, required fields pass and nothing follows a
// scroll.
class IDataModuleOwner {
public:
    virtual ~IDataModuleOwner();
    virtual void ConvertByUIKind(const kv::Variant& Value, kv::Variant& Result) = 0;
    virtual void FromUI(const kv::Variant& Value, kv::Variant& Result) = 0;
    // The translated text of a package class and identifier, else Default.
    virtual kv::AnsiString GetLangText(const kv::AnsiString& ClassName, const kv::AnsiString& ID,
                                       const kv::AnsiString& Default) = 0;
    // The control bound to the field (focused after a code pick); null when none.
    virtual kv::TWinControl* ControlOfField(kv::TField* Field) = 0;
    // 0 browse, 1 modify, 2 add.
    virtual std::uint8_t GetEditState() const = 0;
    virtual bool ValidateRequired(kv::TDataSet* DataSet) = 0;
    virtual void DataSetScrolled(kv::TDataSet* DataSet) = 0;
};

// The port the application server listens on when the configuration names none.
inline constexpr int DefaultAppServerPort = 211;
inline constexpr const char* LookupServerProgID = "Helvixor.Class1";

// A field's value as a term of a condition text: a numeric field bare when its
// text reads as a number, everything else (dates and bytes too) an SQL string
// literal with its inner quotes doubled.
kv::AnsiString SqlValue(const kv::TField* Field);

class TdmRadical : public kv::TDataModule {
    KV_CLASS(TdmRadical, TDataModule)
public:
    explicit TdmRadical(TComponent* AOwner);

    // Not used for the connection: MIDAS's broker is cleared before connecting.
    kv::TSimpleObjectBroker* SOB = nullptr;
    kv::TSocketConnection* MIDAS = nullptr;
    kv::TClientDataSet* cdsSaveCondition = nullptr;
    kv::TSocketConnection* scLookUpData = nullptr;

    int DateType = 0;
    kv::AnsiString DateSeparator;
    // Element 4 of the server's Connect arguments.
    bool ConnectFlag = true;
    kv::AnsiString Today;
    // The application server object.
    kv::Variant AppServer;
    // The field whose value "2" switches item codes to the item-alias table.
    kv::TField* ItemInputModeField = nullptr;
    // The owner form's broker, set by the form before it connects.
    TBrokers* Broker = nullptr;

    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);

    // ---- Virtual operations ----
    // Defaults of a new header record.
    virtual void InitNewRecord();
    // Audit fields and FLAG of a new or edited row.
    virtual void SetAuditFields(kv::TDataSet* DataSet);
    virtual bool IsLocalServer();

    // ---- Dynamic operations ----
    virtual bool OpenData();
    // Connects the application server (table settings into the broker), then the
    // lookup-data server, the datasets and the provider datasets; true when the
    // server accepted the connection. A refused connection opens nothing.
    virtual bool ConnectServer();
    virtual bool ConnectLookupServer();
    virtual bool SaveDataSet(kv::TClientDataSet* DataSet);
    // Every closed client dataset of the module with a provider name, opened.
    virtual void OpenProviderDataSets();
    // Closes both server connections.
    void DisconnectServers();

    void ClearNullFields(kv::TDataSet* DataSet);
    // The field labels of the module's client datasets (nested ones too), converted
    // for the screen; their string and memo fields shown through DOGetText and
    // typed through DOSetText where no handler of their own is bound.
    virtual void ConvertFieldTexts();

    // ---- Lookups through the host validator ----
    bool LookupField(kv::TField* Field, const kv::AnsiString& Table, const kv::AnsiString& CheckId,
                     const kv::AnsiString& FieldList, const kv::AnsiString& MsgKind);
    bool CheckFieldValue(kv::TField* Field, const kv::AnsiString& Table,
                         const kv::AnsiString& CheckId, const kv::Variant& Params,
                         kv::Variant& Result, const kv::AnsiString& MsgKind);
    bool LookupAndFill(kv::TField* Field, const kv::AnsiString& Table,
                       const kv::AnsiString& CheckId, const kv::AnsiString& FieldList,
                       const kv::Variant& Params, const kv::AnsiString& MsgKind);
    bool QueryFieldValue(kv::TField* Field, const kv::AnsiString& Table,
                         const kv::AnsiString& CheckId, const kv::Variant& Params,
                         kv::Variant& Result);
    bool LookupRow(kv::TField* Field, const kv::AnsiString& Table, const kv::AnsiString& CheckId,
                   const kv::Variant& Params, TLookupRow& Row);
    // True when KeyFields' values (the field's own when empty) are not taken yet.
    bool CheckDuplicate(kv::TField* Field, const kv::AnsiString& Table,
                        const kv::AnsiString& CheckId, const kv::AnsiString& KeyFields,
                        const kv::AnsiString& MsgKind);

    // ---- Audit fields ----
    static bool IsAuditField(const kv::AnsiString& Name);
    void SetAuditFieldsVisible(kv::TDataSet* DataSet, bool Show);
    void SetAuditLabels(kv::TDataSet* DataSet);
    // Today := the server's date, else the local one.
    void RefreshToday();

    // "alias.name=value and ..." of the source fields' current values.
    void BuildKeyWhere(kv::TDataSet* DataSet, const kv::AnsiString& SourceFields,
                       const kv::AnsiString& TargetFields, const kv::AnsiString& TableAlias,
                       kv::AnsiString& Where);

    // ---- Field display and entry (bound in the descendants' form descriptions) ----
    // Masks of edit boxes and fields by DateType and DateSeparator.
    void TimeFieldEditMask(kv::AnsiString& Mask);
    void DayFieldEditMask(kv::AnsiString& Mask);
    void MonthFieldEditMask(kv::AnsiString& Mask);
    void DateFieldEditMask(kv::AnsiString& Mask);
    void MDFieldEditMask(kv::AnsiString& Mask);
    void YMFieldEditMask(kv::AnsiString& Mask);
    void YearFieldEditMask(kv::AnsiString& Mask);
    void PercentFieldEditMask(kv::AnsiString& Mask);
    void SecondFieldEditMask(kv::AnsiString& Mask);

    void TimeFieldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void TimeFieldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    void TimeFieldValidate(kv::TField* Sender);
    void DayFieldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    void DayFieldValidate(kv::TField* Sender);
    void MonthFieldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    void MonthFieldValidate(kv::TField* Sender);
    void DateFieldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void DateFieldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    void DateFieldValidate(kv::TField* Sender);
    void MDFieldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void MDFieldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    void MDFieldValidate(kv::TField* Sender);
    void YMFieldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void YMFieldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    void YMFieldValidate(kv::TField* Sender);
    void YearFieldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void YearFieldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    void PercentFieldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void PercentFieldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    // Durations: whole seconds shown as "hhhh:nn:ss"; a refused text gives E/100187.
    void SecondFldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void SecondFldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    void DateTimeFieldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    // String and memo fields through the owner form's conversions. The field hands
    // DOGetText its stored text (AsString) in Text.
    void DOGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void DOSetText(kv::TField* Sender, const kv::AnsiString& Text);

    void NumberFieldDisplayFormat(int Decimals, kv::AnsiString& Format);
    void NumberFieldEditFormat(kv::AnsiString& Format);

    // ---- Codes typed or picked from the host's pick window ----
    // The system setting (SYS053 to SYS056) says how the code is entered: "1" the
    // typed text is the code, otherwise the pick window chooses it ("2" the next
    // window number).
    void BarCodeFieldSetText(kv::TField* Field, const kv::AnsiString& Text,
                             const kv::AnsiString& Table, const kv::AnsiString& WindowNo,
                             const kv::Variant& Params);
    void CostFieldSetText(kv::TField* Field, const kv::AnsiString& Text,
                          const kv::AnsiString& Table, const kv::AnsiString& WindowNo,
                          const kv::Variant& Params);
    void CustomerFieldSetText(kv::TField* Field, const kv::AnsiString& Text);
    void ProviderFieldSetText(kv::TField* Field, const kv::AnsiString& Text,
                              const kv::AnsiString& WindowNo);

protected:
    IDataModuleOwner* OwnerForm() const;
    kv::AnsiString LangText(const kv::AnsiString& ID, const kv::AnsiString& Default) const;
    // The message of kind E and Code, then the silent abort.
    [[noreturn]] void RefuseValue(const kv::AnsiString& Code,
                                  std::initializer_list<kv::TVarRec> Args = {});
    kv::AnsiString FromUI(const kv::AnsiString& Text);
    // DOGetText and DOSetText on a string or memo field, each where none is bound.
    void BindTextHandlers(kv::TField* Field);
    void FocusFieldControl(kv::TField* Field);
    // Picks a code through the pick window; the typed text when it returns no row.
    void PickCode(kv::TField* Field, const kv::AnsiString& Converted, const kv::AnsiString& Table,
                  const kv::AnsiString& WindowNo, const kv::Variant& Values);

private:
    // False once ConvertFieldTexts found a screen that takes program texts as they
    // are (UI kind 0): DOGetText and DOSetText then pass texts on without asking the
    // form, so string fields cost next to nothing more to show.
    bool screenConverts_ = true;
};

} // namespace vorx

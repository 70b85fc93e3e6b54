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

using namespace kv;

// What a data module reads on its owner form. Without such an owner texts pass
// unchanged, the edit state is browse, required fields pass and nothing follows a
// scroll.
class IDataModuleOwner {
public:
    virtual ~IDataModuleOwner();
    virtual void ConvertByUIKind(const Variant& Value, Variant& Result) = 0;
    virtual void FromUI(const Variant& Value, Variant& Result) = 0;
    // The translated text of a package class and identifier, else Default.
    virtual AnsiString GetLangText(const AnsiString& ClassName, const AnsiString& ID,
                                   const AnsiString& Default) = 0;
    // The control bound to the field (focused after a code pick); null when none.
    virtual TWinControl* ControlOfField(TField* Field) = 0;
    // 0 browse, 1 modify, 2 add.
    virtual std::uint8_t GetEditState() const = 0;
    virtual bool ValidateRequired(TDataSet* DataSet) = 0;
    virtual void DataSetScrolled(TDataSet* DataSet) = 0;
};

// The port the application server listens on when the configuration names none.
inline constexpr int DefaultAppServerPort = 211;
inline constexpr const char* LookupServerProgID = "Helvixor.Class1";

// A field's value as a term of a condition text: a numeric field bare when its
// text reads as a number, everything else (dates and bytes too) an SQL string
// literal with its inner quotes doubled.
AnsiString SqlValue(const TField* Field);

class TdmRadical : public TDataModule {
    KV_CLASS(TdmRadical, TDataModule)
public:
    explicit TdmRadical(TComponent* AOwner);

    // Not used for the connection: MIDAS's broker is cleared before connecting.
    TSimpleObjectBroker* SOB = nullptr;
    TSocketConnection* MIDAS = nullptr;
    TClientDataSet* cdsSaveCondition = nullptr;
    TSocketConnection* scLookUpData = nullptr;

    int DateType = 0;
    AnsiString DateSeparator;
    // Element 4 of the server's Connect arguments.
    bool ConnectFlag = true;
    AnsiString Today;
    // The application server object.
    Variant AppServer;
    // The field whose value "2" switches item codes to the item-alias table.
    TField* ItemInputModeField = nullptr;
    // The owner form's broker, set by the form before it connects.
    TBrokers* Broker = nullptr;

    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);

    // ---- Virtual operations ----
    // Defaults of a new header record.
    virtual void InitNewRecord();
    // Audit fields and FLAG of a new or edited row.
    virtual void SetAuditFields(TDataSet* DataSet);
    virtual bool IsLocalServer();

    // ---- Dynamic operations ----
    virtual bool OpenData();
    // Connects the application server (table settings into the broker), then the
    // lookup-data server, the datasets and the provider datasets; true when the
    // server accepted the connection. A refused connection opens nothing.
    virtual bool ConnectServer();
    virtual bool ConnectLookupServer();
    virtual bool SaveDataSet(TClientDataSet* DataSet);
    // Every closed client dataset of the module with a provider name, opened.
    virtual void OpenProviderDataSets();
    // Closes both server connections.
    void DisconnectServers();

    void ClearNullFields(TDataSet* DataSet);
    // The field labels of the module's client datasets (nested ones too), converted
    // for the screen; their string and memo fields shown through DOGetText and
    // typed through DOSetText where no handler of their own is bound.
    virtual void ConvertFieldTexts();

    // ---- Lookups through the host validator ----
    bool LookupField(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                     const AnsiString& FieldList, const AnsiString& MsgKind);
    bool CheckFieldValue(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                         const Variant& Params, Variant& Result, const AnsiString& MsgKind);
    bool LookupAndFill(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                       const AnsiString& FieldList, const Variant& Params,
                       const AnsiString& MsgKind);
    bool QueryFieldValue(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                         const Variant& Params, Variant& Result);
    bool LookupRow(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                   const Variant& Params, TLookupRow& Row);
    // True when KeyFields' values (the field's own when empty) are not taken yet.
    bool CheckDuplicate(TField* Field, const AnsiString& Table, const AnsiString& CheckId,
                        const AnsiString& KeyFields, const AnsiString& MsgKind);

    // ---- Audit fields ----
    static bool IsAuditField(const AnsiString& Name);
    void SetAuditFieldsVisible(TDataSet* DataSet, bool Show);
    void SetAuditLabels(TDataSet* DataSet);
    // Today := the server's date, else the local one.
    void RefreshToday();

    // "alias.name=value and ..." of the source fields' current values.
    void BuildKeyWhere(TDataSet* DataSet, const AnsiString& SourceFields,
                       const AnsiString& TargetFields, const AnsiString& TableAlias,
                       AnsiString& Where);

    // ---- Field display and entry (bound in the descendants' form descriptions) ----
    // Masks of edit boxes and fields by DateType and DateSeparator.
    void TimeFieldEditMask(AnsiString& Mask);
    void DayFieldEditMask(AnsiString& Mask);
    void MonthFieldEditMask(AnsiString& Mask);
    void DateFieldEditMask(AnsiString& Mask);
    void MDFieldEditMask(AnsiString& Mask);
    void YMFieldEditMask(AnsiString& Mask);
    void YearFieldEditMask(AnsiString& Mask);
    void PercentFieldEditMask(AnsiString& Mask);
    void SecondFieldEditMask(AnsiString& Mask);

    void TimeFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void TimeFieldSetText(TField* Sender, const AnsiString& Text);
    void TimeFieldValidate(TField* Sender);
    void DayFieldSetText(TField* Sender, const AnsiString& Text);
    void DayFieldValidate(TField* Sender);
    void MonthFieldSetText(TField* Sender, const AnsiString& Text);
    void MonthFieldValidate(TField* Sender);
    void DateFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void DateFieldSetText(TField* Sender, const AnsiString& Text);
    void DateFieldValidate(TField* Sender);
    void MDFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void MDFieldSetText(TField* Sender, const AnsiString& Text);
    void MDFieldValidate(TField* Sender);
    void YMFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void YMFieldSetText(TField* Sender, const AnsiString& Text);
    void YMFieldValidate(TField* Sender);
    void YearFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void YearFieldSetText(TField* Sender, const AnsiString& Text);
    void PercentFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void PercentFieldSetText(TField* Sender, const AnsiString& Text);
    // Durations: whole seconds shown as "hhhh:nn:ss"; a refused text gives E/100187.
    void SecondFldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void SecondFldSetText(TField* Sender, const AnsiString& Text);
    void DateTimeFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    // String and memo fields through the owner form's conversions. The field hands
    // DOGetText its stored text (AsString) in Text.
    void DOGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void DOSetText(TField* Sender, const AnsiString& Text);

    void NumberFieldDisplayFormat(int Decimals, AnsiString& Format);
    void NumberFieldEditFormat(AnsiString& Format);

    // ---- Codes typed or picked from the host's pick window ----
    // The system setting (SYS053 to SYS056) says how the code is entered: "1" the
    // typed text is the code, otherwise the pick window chooses it ("2" the next
    // window number).
    void BarCodeFieldSetText(TField* Field, const AnsiString& Text, const AnsiString& Table,
                             const AnsiString& WindowNo, const Variant& Params);
    void CostFieldSetText(TField* Field, const AnsiString& Text, const AnsiString& Table,
                          const AnsiString& WindowNo, const Variant& Params);
    void CustomerFieldSetText(TField* Field, const AnsiString& Text);
    void ProviderFieldSetText(TField* Field, const AnsiString& Text, const AnsiString& WindowNo);

protected:
    IDataModuleOwner* OwnerForm() const;
    AnsiString LangText(const AnsiString& ID, const AnsiString& Default) const;
    // The message of kind E and Code, then the silent abort.
    [[noreturn]] void RefuseValue(const AnsiString& Code, std::initializer_list<TVarRec> Args = {});
    AnsiString FromUI(const AnsiString& Text);
    // DOGetText and DOSetText on a string or memo field, each where none is bound.
    void BindTextHandlers(TField* Field);
    void FocusFieldControl(TField* Field);
    // Picks a code through the pick window; the typed text when it returns no row.
    void PickCode(TField* Field, const AnsiString& Converted, const AnsiString& Table,
                  const AnsiString& WindowNo, const Variant& Values);

private:
    // False once ConvertFieldTexts found a screen that takes program texts as they
    // are (UI kind 0): DOGetText and DOSetText then pass texts on without asking the
    // form, so string fields cost next to nothing more to show.
    bool screenConverts_ = true;
};

} // namespace vorx

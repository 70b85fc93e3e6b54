#pragma once
// The header layer of every document data module: the header dataset cdsMain and
// its colour companion, opened from the server's table settings; the header key
// fields; the server's number-field definitions (NUMFD) that bound typed numbers;
// quantity, fixed-decimal and currency-bound decimals; the user's number settings;
// sorting by a clicked column; the base-data limits of detail rows.
#include "framework/RadicalCD.h"

#include <array>
#include <map>

namespace vorx {

// The rows per packet when the server's MAX_RECORD gives none.
inline constexpr int DefaultPacketRecords = 20;

enum TCurrencyDigitType { cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount };

// The decimals of one currency (CMSMF).
struct TCurrencySetting {
    int UnitCostDigits = 0;    // MF005
    kv::AnsiString Currency;   // MF001
    int MoneyDigits = 0;       // MF004
    int PriceDigits = 0;       // MF003
    int CostsAmountDigits = 0; // MF006
    int Digits(TCurrencyDigitType type) const;
};

// The object of a fixed-decimal group's line: decimals that replace the line's name.
class TDecimals : public kv::TObject {
public:
    explicit TDecimals(int ACount) : Count(ACount) {}
    int Count;
};

class TdmBase : public TdmRadical {
    KV_CLASS(TdmBase, TdmRadical)
public:
    explicit TdmBase(TComponent* AOwner);

    kv::TClientDataSet* cdsMain = nullptr;
    kv::TDataSource* dsMain = nullptr;
    kv::TClientDataSet* cdsMainColor = nullptr;
    kv::TDataSource* dsMainColor = nullptr;

    kv::AnsiString KeyFields;
    // Column lists and join parsed from the server's select texts (SYS150 "Y").
    kv::AnsiString MainSelectColumns;
    kv::AnsiString DetailSelectColumns;
    kv::AnsiString DetailJoin;
    // name=precision.scale of the number fields the server defines.
    kv::Owned<kv::TStringList> NumberFieldDefs;
    int RecCount = 0;
    bool FetchOnScroll = true;
    kv::AnsiString QuantityFields;
    // The current header key values (at most ten key fields).
    std::array<kv::Variant, 10> KeyValues;
    kv::AnsiString MainTable;
    // The header field numbered automatically, and the one whose date drives the
    // numbering.
    kv::AnsiString AutoNumberField;
    kv::AnsiString NumberDateField;
    bool MoneyAutoZero = true;
    bool MoneyThousand = true;
    bool QuantityAutoZero = true;
    bool QuantityThousand = true;
    // decimals=DataSetFieldList lines; a line's TDecimals object (owned), when
    // set, gives the group's decimals instead of its name.
    kv::Owned<kv::TStringList> FixedDecimalGroups;
    // name||digit type=DataSetFieldList lines; the name is a currency field's
    // component name or "SYS003".
    kv::Owned<kv::TStringList> CurrencyRegistrations;

    // ---- Virtual operations ----
    bool IsLocalServer() override;
    virtual void SetKeyFields(const kv::AnsiString& Keys);
    virtual void ParseMainSelect(const kv::AnsiString& SelectText);
    virtual void ParseDetailSelect(const kv::AnsiString& SelectText);
    // Called by the form once it has bound its controls to the module.
    virtual void AfterFormInit();
    virtual void LoadNumberFieldDefs(const kv::AnsiString& Table);
    // Formats of the fields registered under a currency field of DataSet (the
    // given one, or every one; any dataset for none) by Currency, else by the
    // currency field's own text.
    virtual void ApplyCurrencyFormats(kv::TDataSet* DataSet, kv::TField* CurrencyField,
                                      const kv::AnsiString& Currency);
    // A currency field without a change handler re-formats its fields on change.
    virtual void HookCurrencyField(kv::TField* CurrencyField, TCurrencyDigitType DigitType);
    // False (Refused "ALL" or up to four refused keys) when the server limits
    // the rows of DataSet the user may use.
    virtual bool CheckBaseLimited(kv::TDataSet* DataSet, const kv::AnsiString& Level,
                                  kv::AnsiString& Refused);
    virtual bool CanChangeDocument();

    bool OpenData() override;
    virtual void ShowAuditFields(bool Show);

    // Closes every dataset of the module and the application-server connection.
    void DataModuleDestroy(TObject* Sender);

    // ---- Handlers ----
    void cdsMainBeforeOpen(kv::TDataSet* DataSet);
    void cdsMainNewRecord(kv::TDataSet* DataSet);
    void cdsMainBeforeScroll(kv::TDataSet* DataSet);
    void cdsMainAfterScroll(kv::TDataSet* DataSet);
    void cdsMainAfterEdit(kv::TDataSet* DataSet);
    void cdsMainBeforePost(kv::TDataSet* DataSet);
    void cdsMainAfterOpen(kv::TDataSet* DataSet);
    // Typed numbers: thousands separators dropped, rounded to the field's
    // decimals, bounded by NUMFD (E/100280, E/100288 and 0); a text that is no
    // number raises the conversion error and keeps the value.
    void NumberFieldSetText(kv::TField* Sender, const kv::AnsiString& Text);
    // Numbers shown by their decimals and the user's number settings: currency
    // fields rounded to the currency's decimals, quantities as stored.
    void CurrencyFieldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void QuantityFieldGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);
    void CurrencyFieldChange(kv::TField* Sender);

    // Every numeric field of List's datasets gets the display handler of its mode
    // (unless it has one), the edit format of Decimals and, unless it has one,
    // NumberFieldSetText; dataset events are detached meanwhile.
    void ApplyNumberFormats(const kv::AnsiString& List, int Decimals, bool CurrencyMode);

    // ---- Registrations and decimals ----
    void SetQuantityFields(const kv::AnsiString& List);
    void SetFixedDecimalFields(int Decimals, const kv::AnsiString& List);
    void RegisterCurrencyFields(kv::TField* CurrencyField, TCurrencyDigitType DigitType,
                                const kv::AnsiString& List);
    int GetCurrencyDigits(const kv::AnsiString& Currency, TCurrencyDigitType DigitType);
    int GetFieldDecimals(const kv::AnsiString& FieldName);
    void LoadNumberSettings();

    // Title click: ascending, then descending (index "Index" + name), then again.
    // When the order changed the row count, MasterDataSet is moved a row and back
    // to re-synchronise its detail.
    void SortByField(kv::TClientDataSet* DataSet, const kv::AnsiString& FieldName,
                     kv::TClientDataSet* MasterDataSet = nullptr);
    kv::TField* GetIndexField(kv::TClientDataSet* DataSet);
    bool IsIndexAscending(kv::TClientDataSet* DataSet);

protected:
    // The decimals of the fixed-decimal group at Index: its object's, else its name's.
    int FixedGroupDecimals(int Index) const;

private:
    // FetchOnScroll off for the guard's lifetime.
    class [[nodiscard]] TFetchOnScrollOff {
    public:
        explicit TFetchOnScrollOff(bool& flag) : flag_(flag), saved_(flag) { flag_ = false; }
        ~TFetchOnScrollOff() { flag_ = saved_; }
        TFetchOnScrollOff(const TFetchOnScrollOff&) = delete;
        TFetchOnScrollOff& operator=(const TFetchOnScrollOff&) = delete;

    private:
        bool& flag_;
        bool saved_;
    };
    void ResyncMaster(kv::TClientDataSet* Master, kv::TClientDataSet* Detail);
    int QuantityDecimals();
    // Quantity decimals of a quantity field, else its fixed-group decimals; -1.
    int QuantityOrFixedDecimals(const kv::AnsiString& FieldName);
    // The decimals of the currency a field is registered under; -1.
    int CurrencyDecimals(const kv::AnsiString& FieldName);
    // A field component of the module (or a field of one of its datasets) by name.
    kv::TField* FindFieldComponent(const kv::AnsiString& Name);
    void ApplyCurrencyFormatsOf(kv::TField* CurrencyField, const kv::AnsiString& Currency);
    kv::AnsiString sys068Cache_;
    std::map<kv::AnsiString, TCurrencySetting> currencyCache_;
};

// "cdtPrice", "cdtMoney", ...: a digit type as a registration names it.
const char* DigitTypeName(TCurrencyDigitType Type);

// Whether `name` stands in `list` as a whole word (bounded by the list's ends, a
// blank, a line break, ",", ":" or ";").
bool ListHoldsName(const kv::AnsiString& List, const kv::AnsiString& Name);

} // namespace vorx

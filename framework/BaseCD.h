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

using namespace kv;

// The rows per packet when the server's MAX_RECORD gives none.
inline constexpr int DefaultPacketRecords = 20;

enum TCurrencyDigitType { cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount };

// The decimals of one currency (CMSMF).
struct TCurrencySetting {
    int UnitCostDigits = 0;    // MF005
    AnsiString Currency;       // MF001
    int MoneyDigits = 0;       // MF004
    int PriceDigits = 0;       // MF003
    int CostsAmountDigits = 0; // MF006
    int Digits(TCurrencyDigitType type) const;
};

// The object of a fixed-decimal group's line: decimals that replace the line's name.
class TDecimals : public TObject {
public:
    explicit TDecimals(int ACount) : Count(ACount) {}
    int Count;
};

class TdmBase : public TdmRadical {
    KV_CLASS(TdmBase, TdmRadical)
public:
    explicit TdmBase(TComponent* AOwner);

    TClientDataSet* cdsMain = nullptr;
    TDataSource* dsMain = nullptr;
    TClientDataSet* cdsMainColor = nullptr;
    TDataSource* dsMainColor = nullptr;

    AnsiString KeyFields;
    // Column lists and join parsed from the server's select texts (SYS150 "Y").
    AnsiString MainSelectColumns;
    AnsiString DetailSelectColumns;
    AnsiString DetailJoin;
    // name=precision.scale of the number fields the server defines.
    Owned<TStringList> NumberFieldDefs;
    int RecCount = 0;
    bool FetchOnScroll = true;
    AnsiString QuantityFields;
    // The current header key values (at most ten key fields).
    std::array<Variant, 10> KeyValues;
    AnsiString MainTable;
    // The header field numbered automatically, and the one whose date drives the
    // numbering.
    AnsiString AutoNumberField;
    AnsiString NumberDateField;
    bool MoneyAutoZero = true;
    bool MoneyThousand = true;
    bool QuantityAutoZero = true;
    bool QuantityThousand = true;
    // decimals=DataSetFieldList lines; a line's TDecimals object (owned), when
    // set, gives the group's decimals instead of its name.
    Owned<TStringList> FixedDecimalGroups;
    // name||digit type=DataSetFieldList lines; the name is a currency field's
    // component name or "SYS003".
    Owned<TStringList> CurrencyRegistrations;

    // ---- Virtual operations ----
    bool IsLocalServer() override;
    virtual void SetKeyFields(const AnsiString& Keys);
    virtual void ParseMainSelect(const AnsiString& SelectText);
    virtual void ParseDetailSelect(const AnsiString& SelectText);
    // Called by the form once it has bound its controls to the module.
    virtual void AfterFormInit();
    virtual void LoadNumberFieldDefs(const AnsiString& Table);
    // Formats of the fields registered under a currency field of DataSet (the
    // given one, or every one; any dataset for none) by Currency, else by the
    // currency field's own text.
    virtual void ApplyCurrencyFormats(TDataSet* DataSet, TField* CurrencyField,
                                      const AnsiString& Currency);
    // A currency field without a change handler re-formats its fields on change.
    virtual void HookCurrencyField(TField* CurrencyField, TCurrencyDigitType DigitType);
    // False (Refused "ALL" or up to four refused keys) when the server limits
    // the rows of DataSet the user may use.
    virtual bool CheckBaseLimited(TDataSet* DataSet, const AnsiString& Level, AnsiString& Refused);
    virtual bool CanChangeDocument();

    bool OpenData() override;
    virtual void ShowAuditFields(bool Show);

    // Closes every dataset of the module and the application-server connection.
    void DataModuleDestroy(TObject* Sender);

    // ---- Handlers ----
    void cdsMainBeforeOpen(TDataSet* DataSet);
    void cdsMainNewRecord(TDataSet* DataSet);
    void cdsMainBeforeScroll(TDataSet* DataSet);
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsMainAfterEdit(TDataSet* DataSet);
    void cdsMainBeforePost(TDataSet* DataSet);
    void cdsMainAfterOpen(TDataSet* DataSet);
    // Typed numbers: thousands separators dropped, rounded to the field's
    // decimals, bounded by NUMFD (E/100280, E/100288 and 0); a text that is no
    // number raises the conversion error and keeps the value.
    void NumberFieldSetText(TField* Sender, const AnsiString& Text);
    // Numbers shown by their decimals and the user's number settings: currency
    // fields rounded to the currency's decimals, quantities as stored.
    void CurrencyFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void QuantityFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void CurrencyFieldChange(TField* Sender);

    // Every numeric field of List's datasets gets the display handler of its mode
    // (unless it has one), the edit format of Decimals and, unless it has one,
    // NumberFieldSetText; dataset events are detached meanwhile.
    void ApplyNumberFormats(const AnsiString& List, int Decimals, bool CurrencyMode);

    // ---- Registrations and decimals ----
    void SetQuantityFields(const AnsiString& List);
    void SetFixedDecimalFields(int Decimals, const AnsiString& List);
    void RegisterCurrencyFields(TField* CurrencyField, TCurrencyDigitType DigitType,
                                const AnsiString& List);
    int GetCurrencyDigits(const AnsiString& Currency, TCurrencyDigitType DigitType);
    int GetFieldDecimals(const AnsiString& FieldName);
    void LoadNumberSettings();

    // Title click: ascending, then descending (index "Index" + name), then again.
    // When the order changed the row count, MasterDataSet is moved a row and back
    // to re-synchronise its detail.
    void SortByField(TClientDataSet* DataSet, const AnsiString& FieldName,
                     TClientDataSet* MasterDataSet = nullptr);
    TField* GetIndexField(TClientDataSet* DataSet);
    bool IsIndexAscending(TClientDataSet* DataSet);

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
    void ResyncMaster(TClientDataSet* Master, TClientDataSet* Detail);
    int QuantityDecimals();
    // Quantity decimals of a quantity field, else its fixed-group decimals; -1.
    int QuantityOrFixedDecimals(const AnsiString& FieldName);
    // The decimals of the currency a field is registered under; -1.
    int CurrencyDecimals(const AnsiString& FieldName);
    // A field component of the module (or a field of one of its datasets) by name.
    TField* FindFieldComponent(const AnsiString& Name);
    void ApplyCurrencyFormatsOf(TField* CurrencyField, const AnsiString& Currency);
    AnsiString sys068Cache_;
    std::map<AnsiString, TCurrencySetting> currencyCache_;
};

// "cdtPrice", "cdtMoney", ...: a digit type as a registration names it.
const char* DigitTypeName(TCurrencyDigitType Type);

// Whether `name` stands in `list` as a whole word (bounded by the list's ends, a
// blank, a line break, ",", ":" or ";").
bool ListHoldsName(const AnsiString& List, const AnsiString& Name);

} // namespace vorx

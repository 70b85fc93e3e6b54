/*
 * Base data module of the document forms: it opens the main and optional colour client datasets
 * from the broker's server settings, fills audit fields on new or edited rows, checks required
 * fields before posting, sorts by column and checks rows against base-data limits from the
 * application server. Number display is driven by three string lists: quantity fields,
 * fixed-decimal groups keyed by their decimal count, and currency registrations keyed by owner
 * field and digit type. ApplyNumberFormats hooks get-text and set-text handlers onto the fields,
 * and those handlers look the field name up in the lists again to find its decimals. Currency
 * digits come from a server query cached per currency.
 */
#include "framework/BaseCD.h"

#include "framework/AppServer.h"
#include "framework/KnlBase.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/XmlDom.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MsgCodes.h"

#include <algorithm>
#include <set>

using namespace kv;

namespace vorx {

// Registers the module's fields and event handlers under the names given here, so they can be
// found by name.
KV_IMPLEMENT_CLASS(TdmBase, [](auto& c) {
    c.Field("cdsMain", &TdmBase::cdsMain);
    c.Field("dsMain", &TdmBase::dsMain);
    c.Field("cdsMainColor", &TdmBase::cdsMainColor);
    c.Field("dsMainColor", &TdmBase::dsMainColor);
    c.Method("DataModuleDestroy", &TdmBase::DataModuleDestroy);
    c.Method("cdsMainBeforeOpen", &TdmBase::cdsMainBeforeOpen);
    c.Method("cdsMainNewRecord", &TdmBase::cdsMainNewRecord);
    c.Method("cdsMainBeforeScroll", &TdmBase::cdsMainBeforeScroll);
    c.Method("cdsMainAfterScroll", &TdmBase::cdsMainAfterScroll);
    c.Method("cdsMainAfterEdit", &TdmBase::cdsMainAfterEdit);
    c.Method("cdsMainBeforePost", &TdmBase::cdsMainBeforePost);
    c.Method("cdsMainAfterOpen", &TdmBase::cdsMainAfterOpen);
    c.Method("NumberFieldSetText", &TdmBase::NumberFieldSetText);
    c.Method("CurrencyFieldGetText", &TdmBase::CurrencyFieldGetText);
    c.Method("QuantityFieldGetText", &TdmBase::QuantityFieldGetText);
    c.Method("CurrencyFieldChange", &TdmBase::CurrencyFieldChange);
});

namespace {

// The most refused keys CheckBaseLimited lists before it appends ";..." and stops scanning.
constexpr int MaxRefusedKeys = 4;

bool IsNameBoundary(char c) {
    // Characters that may sit on either side of a field name in the lists ListHoldsName searches,
    // such as "cdsBody1:QTY,PRICE;".
    return c == ' ' || c == '\r' || c == '\n' || c == ',' || c == ':' || c == ';';
}

bool IsSortable(const TField* f) {
    // Dataset, blob, memo and byte fields and calculated fields cannot serve as a client index, so
    // SortByField ignores clicks on them.
    switch (f->DataType()) {
    case ftDataSet:
    case ftBlob:
    case ftMemo:
    case ftBytes:
        return false;
    default:
        return !f->Calculated();
    }
}

AnsiString FirstName(const AnsiString& names) {
    // With no ";" the find gives npos and substr keeps the whole text, so "A;B" gives "A" and "A"
    // gives "A".
    return Trim(names.substr(0, names.find(';')));
}

AnsiString BareName(const AnsiString& name) {
    // Drops a table prefix: "T.MA001" gives "MA001", and a name without a dot stays as it is.
    const auto dot = name.rfind('.');
    return Trim(dot == AnsiString::npos ? name : name.substr(dot + 1));
}

// The key of the current row: the level's key fields padded to their sizes.
AnsiString RowKey(TDataSet* ds, const AnsiString& keyFields) {
    AnsiString key;
    AnsiString rest = keyFields;
    bool first = true;
    while (!rest.empty()) {
        AnsiString name;
        // FetchToken takes the next comma-separated name off rest, so the loop ends once every key
        // field has been read; names with no matching field add nothing and leave no "-".
        FetchToken(rest, ",", name);
        TField* f = ds->FindField(BareName(name));
        if (!f)
            continue;
        // With key fields of sizes 4 and 3 holding "X1" and "7", the key is "X1  -7  ", the form
        // compared against the server's allowed keys.
        key += (first ? "" : "-") + PadRight(f->AsString(), {f->Size()});
        first = false;
    }
    return key;
}

std::set<AnsiString> AllowedKeys(const Variant& keys) {
    std::set<AnsiString> allowed;
    // The server may answer with an array of keys, a single key or nothing; nothing gives an empty
    // set.
    if (VarIsArray(keys)) {
        for (int i = VarArrayLowBound(keys, 1); i <= VarArrayHighBound(keys, 1); ++i)
            allowed.insert(VarToStr(keys[i]));
    } else if (!VarIsEmptyOrNull(keys)) {
        allowed.insert(VarToStr(keys));
    }
    return allowed;
}

// "#,##0." and the decimals: "0" places when trailing zeros show, else "#".
AnsiString NumberPicture(int decimals, bool thousands, bool autoZero) {
    // For 2 decimals with thousands and no auto zero this gives "#,##0.##"; with 0 decimals it
    // gives "#,##0." and nothing after the dot.
    return AnsiString("#") + (thousands ? "," : "") + "##0." +
           AnsiString(static_cast<std::size_t>(std::max(decimals, 0)), autoZero ? '0' : '#');
}

const char* const DigitTypeNames[] = {"cdtPrice", "cdtMoney", "cdtUnitCost", "cdtCostsAmount"};

// The text after the first ",", trimmed ("" when there is none).
AnsiString AfterFirstComma(const AnsiString& s) {
    const auto comma = s.find(',');
    // When there is no comma the whole text comes back unchanged, and the text after the comma
    // keeps its leading spaces.
    return comma == AnsiString::npos ? s : s.substr(comma + 1);
}

// The first "FROM" that no parenthesis encloses, else the first one.
std::size_t TopLevelFrom(const AnsiString& upper) {
    // Counts open parentheses so that a FROM inside a subquery in the column list is skipped; only
    // a FROM at depth zero is returned directly.
    int depth = 0;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == '(')
            ++depth;
        else if (upper[i] == ')')
            --depth;
        else if (depth == 0 && upper.compare(i, 4, "FROM") == 0)
            return i;
    }
    // Reached when no FROM lies outside parentheses; gives npos when there is none at all.
    return upper.find("FROM");
}

} // namespace

int TCurrencySetting::Digits(TCurrencyDigitType type) const {
    switch (type) {
    case cdtPrice:
        return PriceDigits;
    case cdtMoney:
        return MoneyDigits;
    case cdtUnitCost:
        return UnitCostDigits;
    case cdtCostsAmount:
        return CostsAmountDigits;
    }
    // Any value outside the four digit types yields 0 decimals.
    return 0;
}

const char* DigitTypeName(TCurrencyDigitType Type) {
    return DigitTypeNames[Type];
}

bool ListHoldsName(const AnsiString& List, const AnsiString& Name) {
    // An empty name would match everywhere, so it is refused first.
    if (Name.empty())
        return false;
    // Checks every occurrence, not only the first: in "QTY2,QTY" the name "QTY" fails at 0
    // (followed by "2") and then matches at 5, which ends the list.
    for (auto at = List.find(Name); at != AnsiString::npos; at = List.find(Name, at + 1)) {
        const auto end = at + Name.size();
        if ((at == 0 || IsNameBoundary(List[at - 1])) &&
            (end == List.size() || IsNameBoundary(List[end])))
            return true;
    }
    return false;
}

TdmBase::TdmBase(TComponent* AOwner)
    : TdmRadical(AOwner), NumberFieldDefs(New<TStringList>()),
      FixedDecimalGroups(New<TStringList>()), CurrencyRegistrations(New<TStringList>()) {
    // The list owns the objects attached to its entries, which FixedGroupDecimals reads as decimal
    // counts.
    FixedDecimalGroups->SetOwnsObjects(true);
}

bool TdmBase::IsLocalServer() {
    // True only when a connection object exists and its address is the loopback address.
    return MIDAS && MIDAS->Address() == "127.0.0.1";
}

void TdmBase::SetKeyFields(const AnsiString& Keys) {
    // Compared without case, so a change of case alone keeps the old text.
    if (!SameText(Keys, KeyFields))
        KeyFields = Keys;
}

void TdmBase::ParseMainSelect(const AnsiString& SelectText) {
    // The first selected column is dropped: "SELECT A.K, A.B AS X FROM T" becomes "A.B X" once "
    // AS " is removed; without a FROM the whole remainder is kept.
    const AnsiString upper = AfterFirstComma(UpperCase(SelectText));
    MainSelectColumns = ReplaceAll(Trim(upper.substr(0, upper.find("FROM"))), " AS ", " ", false);
}

void TdmBase::ParseDetailSelect(const AnsiString& SelectText) {
    const AnsiString upper = UpperCase(SelectText);
    // TopLevelFrom keeps a subquery in the column list from cutting the columns short.
    const auto from = TopLevelFrom(upper);
    const AnsiString columns = ReplaceAll(Trim(upper.substr(0, from)), " AS ", " ", false);
    DetailSelectColumns = AfterFirstComma(columns);
    DetailJoin.clear();
    if (from == AnsiString::npos)
        return;
    std::size_t join = AnsiString::npos;
    // The earliest LEFT, RIGHT or INNER after the FROM starts the join; std::min keeps npos only
    // when none of the three is found.
    for (const char* word : {"LEFT", "RIGHT", "INNER"})
        join = std::min(join, upper.find(word, from + 4));
    if (join == AnsiString::npos)
        return;
    const auto where = upper.find("WHERE", join);
    // Positions found in the upper-case copy are used on the original text, which keeps its case;
    // this relies on both having the same length. "FROM T LEFT JOIN U ON x WHERE y" gives " LEFT
    // JOIN U ON x ".
    DetailJoin =
        " " + SelectText.substr(join, where == AnsiString::npos ? AnsiString::npos : where - join);
}

void TdmBase::AfterFormInit() {}

bool TdmBase::CanChangeDocument() {
    return true;
}

bool TdmBase::OpenData() {
    // A zero or negative maximum from the broker falls back to the default packet size.
    int rows = Broker->GetMaxRecord();
    if (rows <= 0)
        rows = DefaultPacketRecords;
    cdsMain->SetPacketRecords(rows);
    // Table and key come from the "M11_" server settings; CheckBaseLimited later uses KeyFields to
    // build the main level's key condition.
    MainTable = Broker->ServerData->Values("M11_TABLE");
    SetKeyFields(Broker->ServerData->Values("M11_KEY"));
    AnsiString sys150;
    Broker->GetSysParam("SYS150", sys150);
    // The select texts are parsed only when system parameter SYS150 starts with "Y".
    if (sys150.starts_with("Y")) {
        ParseMainSelect(Broker->ServerData->Values("M11_SELECT"));
        ParseDetailSelect(Broker->ServerData->Values("D11_SELECT"));
    }
    cdsMain->Open();
    SetAuditLabels(cdsMain);
    // A failure here is swallowed, so the colour dataset may stay closed while the main one is
    // open.
    try {
        cdsMainColor->SetPacketRecords(rows);
        cdsMainColor->SetRemoteServer(MIDAS);
        cdsMainColor->SetProviderName("pvdColor");
        cdsMainColor->Open();
    } catch (const Exception&) {
        // The colour rows are optional.
    }
    // The result reflects the main dataset alone.
    return cdsMain->Active();
}

void TdmBase::ShowAuditFields(bool Show) {
    SetAuditFieldsVisible(cdsMain, Show);
}

void TdmBase::DataModuleDestroy(TObject* Sender) {
    // Every owned dataset is closed before the server connection, and the base class's cleanup
    // runs last.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(Components(i)))
            ds->Close();
    if (MIDAS && MIDAS->Connected())
        MIDAS->Close();
    TdmRadical::DataModuleDestroy(Sender);
}

// ---- Handlers ------------------------------------------------------------------------------

void TdmBase::cdsMainBeforeOpen(TDataSet*) {}

void TdmBase::cdsMainNewRecord(TDataSet* DataSet) {
    // Audit fields are set first, then the module's own defaults, and null fields are cleared
    // last.
    SetAuditFields(DataSet);
    InitNewRecord();
    ClearNullFields(DataSet);
}

void TdmBase::cdsMainBeforeScroll(TDataSet*) {
    // Fetching the next packet here keeps more rows loaded before the cursor moves; ResyncMaster
    // turns this off while it moves the master.
    if (FetchOnScroll)
        FetchNextPacketQuietly(cdsMain, dsMain);
}

void TdmBase::cdsMainAfterScroll(TDataSet* DataSet) {
    // Any exception from the owner form's reaction is dropped, so the scroll itself completes.
    try {
        if (IDataModuleOwner* owner = OwnerForm())
            owner->DataSetScrolled(DataSet);
    } catch (const Exception&) {
        // A failing form reaction does not stop the scroll.
    }
}

void TdmBase::cdsMainAfterEdit(TDataSet* DataSet) {
    IDataModuleOwner* owner = OwnerForm();
    // Audit fields are refreshed on edit only when the owner reports edit state 1.
    if (owner && owner->GetEditState() == 1)
        SetAuditFields(DataSet);
}

void TdmBase::cdsMainBeforePost(TDataSet* DataSet) {
    IDataModuleOwner* owner = OwnerForm();
    // Abort cancels the post when the owner finds a required field empty.
    if (owner && !owner->ValidateRequired(DataSet))
        Abort();
}

void TdmBase::cdsMainAfterOpen(TDataSet*) {
    // A field registered under more than one digit type gets its formats applied once; the
    // "SYS003" entries have no owner field and are skipped.
    std::set<TField*> done;
    for (int i = 0; i < CurrencyRegistrations->Count(); ++i) {
        const AnsiString name = GetToken(CurrencyRegistrations->Names(i), "||", 1);
        TField* field = name == "SYS003" ? nullptr : FindFieldComponent(name);
        if (field && done.insert(field).second)
            ApplyCurrencyFormats(field->DataSet(), field, field->AsString());
    }
    // The row count is read only when AppServer holds a dispatch interface.
    if (VarIsDispatch(AppServer))
        RecCount = AppServerGetRecCount(AppServer);
}

// ---- Numbers -------------------------------------------------------------------------------

void TdmBase::LoadNumberFieldDefs(const AnsiString& Table) {
    if (Table.empty() || !Broker)
        return;
    Variant rows;
    // Each row answered for the table must hold a name, a precision and a scale; shorter rows are
    // skipped.
    if (!Broker->QueryData("NUMFD", "01", VarArrayOf({Table}), rows) || !VarIsArray(rows))
        return;
    for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
        const Variant row = rows[i];
        if (!VarIsArray(row) || VarArrayHighBound(row, 1) - VarArrayLowBound(row, 1) < 2)
            continue;
        const int low = VarArrayLowBound(row, 1);
        const AnsiString name = Trim(VarToStr(row[low]));
        // The first definition of a name wins; later duplicates are ignored.
        if (name.empty() || NumberFieldDefs->IndexOfName(name) >= 0)
            continue;
        // Stored as "NAME=precision.scale", which NumberFieldSetText splits on the dot.
        NumberFieldDefs->Add(name + "=" + Trim(VarToStr(row[low + 1])) + "." +
                             Trim(VarToStr(row[low + 2])));
    }
}

void TdmBase::NumberFieldSetText(TField* Sender, const AnsiString& Text) {
    double value = 0;
    const AnsiString text = Trim(Text);
    // Thousands separators are removed before parsing; blank text stores 0.
    if (!text.empty())
        value = StrToFloat(Trim(ReplaceAll(text, ",", "", false)));
    const int decimals = GetFieldDecimals(Sender->FieldName());
    // Rounds to the field's quantity, fixed or currency decimals before checking the limit.
    value = RoundFloat(decimals, value);
    const AnsiString def = NumberFieldDefs->Values(Sender->FieldName());
    if (!def.empty()) {
        const int precision = StrToIntDef(GetToken(def, ".", 1), 0);
        const int scale = StrToIntDef(GetToken(def, ".", 2), 0);
        // With definition "10.4" and 2 decimals, the integer part allows six nines and the shown
        // decimals min(2,4)=2, so the limit is 999999.99; 1000000 shows the maximum message and
        // stores 0.
        if (precision - scale > 0) {
            AnsiString limitText(static_cast<std::size_t>(precision - scale), '9');
            const int shown = std::min(std::max(decimals, 0), scale);
            if (shown > 0)
                limitText += "." + AnsiString(static_cast<std::size_t>(shown), '9');
            const double limit = StrToFloat(limitText);
            if (CompareFloat(value, limit) > 0) {
                Broker->ShowMsg("E", MsgAboveMaximum, {Sender->DisplayLabel(), limitText});
                value = 0;
            } else if (CompareFloat(value, -limit) < 0) {
                Broker->ShowMsg("E", MsgBelowMinimum, {Sender->DisplayLabel(), "-" + limitText});
                value = 0;
            }
        }
    }
    Sender->SetAsFloat(value);
}

void TdmBase::ApplyNumberFormats(const AnsiString& List, int Decimals, bool CurrencyMode) {
    // A negative count, as GetCurrencyDigits gives when it cannot find a currency, allows up to
    // seven decimals while editing.
    const AnsiString editFormat =
        Decimals < 0 ? AnsiString("##0.#######")
                     : "##0." + AnsiString(static_cast<std::size_t>(Decimals), '#');
    AnsiString entries = List;
    while (!entries.empty()) {
        AnsiString entry, name;
        // The list has the form "cdsName:FIELD1,FIELD2;cdsOther:FIELD3"; entries whose dataset
        // name matches no component are skipped.
        FetchToken(entries, ";", entry);
        FetchToken(entry, ":", name);
        auto* ds = dynamic_cast<TDataSet*>(FindComponent(Trim(name)));
        if (!ds)
            continue;
        // Dataset events stay off while the fields are changed and resume when this guard goes out
        // of scope at the end of the entry.
        const TDataSetEventsOff off(ds);
        while (!entry.empty()) {
            AnsiString fieldName;
            FetchToken(entry, ",", fieldName);
            auto* f = dynamic_cast<TNumericField*>(ds->FindField(Trim(fieldName)));
            if (!f)
                continue;
            // Handlers are set only when none is assigned, so a field keeps a handler set earlier,
            // and a field first hooked as quantity keeps quantity display even if later registered
            // as currency.
            if (!Assigned(f->OnGetText))
                f->OnGetText = CurrencyMode
                                   ? TFieldGetTextEvent{this, &TdmBase::CurrencyFieldGetText}
                                   : TFieldGetTextEvent{this, &TdmBase::QuantityFieldGetText};
            f->SetEditFormat(editFormat);
            if (!Assigned(f->OnSetText))
                f->OnSetText = {this, &TdmBase::NumberFieldSetText};
        }
    }
}

void TdmBase::SetQuantityFields(const AnsiString& List) {
    // An unchanged list returns early, so formats are not applied twice.
    if (List == QuantityFields)
        return;
    QuantityFields = List;
    ApplyNumberFormats(List, 0, false);
}

void TdmBase::SetFixedDecimalFields(int Decimals, const AnsiString& List) {
    // Groups are keyed by their decimal count, so each count holds one list and setting it again
    // replaces the old one.
    const AnsiString key = IntToStr(Decimals);
    if (FixedDecimalGroups->Values(key) == List)
        return;
    FixedDecimalGroups->SetValues(key, List);
    const int index = FixedDecimalGroups->IndexOfName(key);
    // Applies only when the list is non-empty and its entry can be found after the update.
    if (!List.empty() && index >= 0)
        ApplyNumberFormats(List, FixedGroupDecimals(index), false);
}

void TdmBase::RegisterCurrencyFields(TField* CurrencyField, TCurrencyDigitType DigitType,
                                     const AnsiString& List) {
    // Without a currency field the registration is keyed "SYS003", and its currency comes from the
    // system parameter of that name.
    const AnsiString owner = CurrencyField ? CurrencyField->Name() : AnsiString("SYS003");
    CurrencyRegistrations->SetValues(owner + "||" + DigitTypeNames[DigitType], List);
    if (CurrencyField)
        HookCurrencyField(CurrencyField, DigitType);
}

void TdmBase::HookCurrencyField(TField* CurrencyField, TCurrencyDigitType) {
    // Only hooked when the field has no change handler, so changing the currency reformats its
    // registered fields.
    if (CurrencyField && !Assigned(CurrencyField->OnChange))
        CurrencyField->OnChange = {this, &TdmBase::CurrencyFieldChange};
}

void TdmBase::CurrencyFieldChange(TField* Sender) {
    ApplyCurrencyFormats(Sender->DataSet(), Sender, Sender->AsString());
}

TField* TdmBase::FindFieldComponent(const AnsiString& Name) {
    // Looks first among the module's own components, then at the field names of every owned
    // dataset, ignoring case.
    if (auto* f = dynamic_cast<TField*>(FindComponent(Name)))
        return f;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(Components(i)))
            for (TField* f : ds->Fields())
                if (SameText(f->Name(), Name))
                    return f;
    return nullptr;
}

void TdmBase::ApplyCurrencyFormats(TDataSet* DataSet, TField* CurrencyField,
                                   const AnsiString& Currency) {
    // With a field given, only that field's registrations are applied, and only when it belongs to
    // DataSet or no DataSet is given.
    if (CurrencyField) {
        if (!DataSet || CurrencyField->DataSet() == DataSet)
            ApplyCurrencyFormatsOf(CurrencyField, Currency);
        return;
    }
    std::set<TField*> done;
    for (int i = 0; i < CurrencyRegistrations->Count(); ++i) {
        const AnsiString name = GetToken(CurrencyRegistrations->Names(i), "||", 1);
        TField* field = name == "SYS003" ? nullptr : FindFieldComponent(name);
        // Without a field every registered owner field is applied once; the same Currency text is
        // used for all of them, or each field's own value when it is empty.
        if (field && (!DataSet || field->DataSet() == DataSet) && done.insert(field).second)
            ApplyCurrencyFormatsOf(field, Currency);
    }
}

void TdmBase::ApplyCurrencyFormatsOf(TField* CurrencyField, const AnsiString& Currency) {
    const AnsiString currency = Trim(Currency.empty() ? CurrencyField->AsString() : Currency);
    // Covers the four digit types in order, applying the list registered for each.
    for (int type = cdtPrice; type <= cdtCostsAmount; ++type) {
        const AnsiString list =
            CurrencyRegistrations->Values(CurrencyField->Name() + "||" + DigitTypeNames[type]);
        if (!Trim(list).empty())
            ApplyNumberFormats(list, GetCurrencyDigits(currency, TCurrencyDigitType(type)), true);
    }
}

void TdmBase::CurrencyFieldGetText(TField* Sender, AnsiString& Text, bool) {
    Text = Sender->IsNull() ? AnsiString() : Sender->AsString();
    if (Text.empty())
        return;
    // -1 means the field belongs to no registration, and the stored text is shown unformatted.
    const int decimals = CurrencyDecimals(Sender->FieldName());
    if (decimals == -1)
        return;
    // The value is rounded to the currency's decimals before being formatted with the money
    // settings.
    Text = FormatFloat(NumberPicture(decimals, MoneyThousand, MoneyAutoZero),
                       RoundFloat(decimals, Sender->AsFloat()));
}

void TdmBase::QuantityFieldGetText(TField* Sender, AnsiString& Text, bool) {
    Text = Sender->IsNull() ? AnsiString() : Sender->AsString();
    if (Text.empty())
        return;
    const int decimals = QuantityOrFixedDecimals(Sender->FieldName());
    if (decimals == -1)
        return;
    Text =
        FormatFloat(NumberPicture(decimals, QuantityThousand, QuantityAutoZero), Sender->AsFloat());
}

int TdmBase::QuantityDecimals() {
    // The parameter is read again on every call while the cached text is still empty; text that is
    // not an integer gives 3 decimals.
    if (sys068Cache_.empty() && Broker)
        Broker->GetSysParam("sys068", sys068Cache_);
    return StrToIntDef(Trim(sys068Cache_), 3);
}

int TdmBase::QuantityOrFixedDecimals(const AnsiString& FieldName) {
    // Quantity fields come before the fixed-decimal groups, and the first group whose list holds
    // the name wins.
    if (ListHoldsName(QuantityFields, FieldName))
        return QuantityDecimals();
    for (int i = 0; i < FixedDecimalGroups->Count(); ++i)
        if (ListHoldsName(FixedDecimalGroups->ValueFromIndex(i), FieldName))
            return FixedGroupDecimals(i);
    return -1;
}

int TdmBase::FixedGroupDecimals(int Index) const {
    // An attached TDecimals object takes precedence over the number in the entry's name; a name
    // that is not an integer gives -1.
    if (const auto* decimals = dynamic_cast<const TDecimals*>(FixedDecimalGroups->Objects(Index)))
        return decimals->Count;
    return StrToIntDef(FixedDecimalGroups->Names(Index), -1);
}

int TdmBase::CurrencyDecimals(const AnsiString& FieldName) {
    for (int i = 0; i < CurrencyRegistrations->Count(); ++i) {
        // The first registration whose list holds the field decides, even if later ones also list
        // it.
        if (!ListHoldsName(CurrencyRegistrations->ValueFromIndex(i), FieldName))
            continue;
        const AnsiString key = CurrencyRegistrations->Names(i);
        const AnsiString owner = GetToken(key, "||", 1);
        const AnsiString typeName = GetToken(key, "||", 2);
        int type = cdtPrice;
        // A type name matching none of the first three ends at cdtCostsAmount.
        while (type < cdtCostsAmount && typeName != DigitTypeNames[type])
            ++type;
        AnsiString currency;
        if (owner == "SYS003")
            Broker->GetSysParam("SYS003", currency);
        else if (TField* f = FindFieldComponent(owner))
            currency = f->AsString();
        // The currency code is trimmed; an owner field that cannot be found leaves it empty and
        // gives -1.
        return GetCurrencyDigits(Trim(currency), TCurrencyDigitType(type));
    }
    return -1;
}

int TdmBase::GetFieldDecimals(const AnsiString& FieldName) {
    if (Trim(FieldName).empty())
        return -1;
    const int decimals = QuantityOrFixedDecimals(FieldName);
    // Quantity and fixed decimals take precedence over currency decimals.
    return decimals != -1 ? decimals : CurrencyDecimals(FieldName);
}

int TdmBase::GetCurrencyDigits(const AnsiString& Currency, TCurrencyDigitType DigitType) {
    if (Currency.empty() || !Broker)
        return -1;
    // Each currency is queried at most once per module once an answer is cached.
    if (auto it = currencyCache_.find(Currency); it != currencyCache_.end())
        return it->second.Digits(DigitType);
    const AnsiString columns = "MF001,MF003,MF004,MF005,MF006";
    const AnsiString sql = "SELECT " + columns + " FROM $$CMSMF WHERE MF001 = ?";
    Variant answer;
    Broker->GetCounter("SimpleSql",
                       VarArrayOf({sql, columns, Broker->DBName, "N", VarArrayOf({Currency})}),
                       answer);
    // A non-array answer caches a setting with zero digits, so that currency shows 0 decimals from
    // then on.
    if (!VarIsArray(answer)) {
        currencyCache_[Currency] = TCurrencySetting{0, Currency, 0, 0, 0};
        return 0;
    }
    int result = -1;
    // Every row answered is cached under its own trimmed code, and the last row decides the
    // result; an empty array gives -1 and caches nothing, so the next call queries again.
    for (int i = VarArrayLowBound(answer, 1); i <= VarArrayHighBound(answer, 1); ++i) {
        const Variant row = answer[i];
        const int low = VarArrayLowBound(row, 1);
        TCurrencySetting s;
        s.Currency = Trim(VarToStr(row[low]));
        s.PriceDigits = VarToInt(row[low + 1]);
        s.MoneyDigits = VarToInt(row[low + 2]);
        s.UnitCostDigits = VarToInt(row[low + 3]);
        s.CostsAmountDigits = VarToInt(row[low + 4]);
        currencyCache_[s.Currency] = s;
        result = s.Digits(DigitType);
    }
    return result;
}

void TdmBase::LoadNumberSettings() {
    try {
        Variant answer;
        Broker->GetCounter("GetUserDefine",
                           VarArrayOf({Broker->CompanyID, Broker->UserID, Broker->ProgramID,
                                       "NumberFieldsSetting"}),
                           answer);
        const AnsiString text = VarIsEmptyOrNull(answer) ? AnsiString() : VarToStr(answer);
        if (text.empty())
            return;
        TXmlDocument doc;
        if (!doc.LoadXML(text))
            return;
        const TXmlNode root = doc.DocumentElement();
        // A setting whose element is missing counts as true; only text other than "True" turns it
        // off.
        auto setting = [&](const char* name) {
            const TXmlNode n = root.ChildElement(name);
            return n.IsNull() || SameText(n.Text(), "True");
        };
        QuantityAutoZero = setting("QuantityFieldAutoZero");
        QuantityThousand = setting("QuantityFieldThousand");
        MoneyAutoZero = setting("MoneyFieldAutoZero");
        MoneyThousand = setting("MoneyFieldThousand");
    } catch (const Exception&) {
        // The settings stay as they were.
    }
}

// ---- Sorting -------------------------------------------------------------------------------

TField* TdmBase::GetIndexField(TClientDataSet* DataSet) {
    // IndexFieldNames takes precedence over a named index, and only the first field of either is
    // returned.
    if (!DataSet->IndexFieldNames().empty())
        return DataSet->FindField(FirstName(DataSet->IndexFieldNames()));
    if (!DataSet->IndexName().empty())
        if (TIndexDef* def = DataSet->IndexDefs()->Find(DataSet->IndexName()))
            return DataSet->FindField(FirstName(def->Fields()));
    return nullptr;
}

bool TdmBase::IsIndexAscending(TClientDataSet* DataSet) {
    // Sorting by IndexFieldNames is always ascending; with neither set the order also counts as
    // ascending.
    if (!DataSet->IndexFieldNames().empty() || DataSet->IndexName().empty())
        return true;
    TIndexDef* def = DataSet->IndexDefs()->Find(DataSet->IndexName());
    return !def || !def->Options().Contains(ixDescending);
}

void TdmBase::SortByField(TClientDataSet* DataSet, const AnsiString& FieldName,
                          TClientDataSet* MasterDataSet) {
    if (!DataSet || !DataSet->Active())
        return;
    TField* field = DataSet->FindField(FieldName);
    if (!field || !IsSortable(field))
        return;
    const int rows = DataSet->RecordCount();
    // A second click on the ascending sort field switches to a descending index named "Index" plus
    // the field name, created once and reused; any other click sorts ascending by that field.
    if (GetIndexField(DataSet) == field && IsIndexAscending(DataSet)) {
        const AnsiString name = "Index" + field->FieldName();
        if (!DataSet->IndexDefs()->Find(name)) {
            TIndexOptions options;
            options.Include(ixDescending);
            DataSet->AddIndex(name, field->FieldName(), options);
        }
        DataSet->SetIndexName(name);
    } else {
        DataSet->SetIndexFieldNames(field->FieldName());
    }
    // The master is resynchronised only when re-indexing changed the detail's row count.
    if (MasterDataSet && DataSet->RecordCount() != rows)
        ResyncMaster(MasterDataSet, DataSet);
}

void TdmBase::ResyncMaster(TClientDataSet* Master, TClientDataSet* Detail) {
    try {
        // Guards turn off fetch on scroll, the events and the linked controls of both datasets
        // until they go out of scope, so the moves below trigger no handlers.
        const TFetchOnScrollOff fetch(FetchOnScroll);
        const TDataSetEventsOff masterEvents(Master);
        const TDataSetEventsOff detailEvents(Detail);
        const TControlsDisabled masterControls(Master);
        const TControlsDisabled detailControls(Detail);
        // Moving away and back makes the detail follow the master again; on the last row Next
        // reaches Eof, so Prior then Next return to it.
        Master->Next();
        if (Master->Eof()) {
            Master->Prior();
            Master->Next();
        } else {
            Master->Prior();
        }
    } catch (const Exception& e) {
        // A failure is written to the alert log and not raised.
        WriteAlertLog(Broker ? Broker->ProgramID : AnsiString(), "BaseCD-794:" + e.Message(), "D");
    }
}

// ---- Base-data limits ----------------------------------------------------------------------

bool TdmBase::CheckBaseLimited(TDataSet* DataSet, const AnsiString& Level, AnsiString& Refused) {
    Refused.clear();
    if (!DataSet || DataSet->IsEmpty())
        return true;
    // A level without "_" gains one, so "M11" reads the "M11_KEY" and "M11_TABLE" settings.
    const AnsiString level = Level.find('_') == AnsiString::npos ? Level + "_" : Level;
    const TStringList& data = *Broker->ServerData;
    const AnsiString levelKeys = data.Values(level + "KEY");
    AnsiString where;
    // Levels starting with "F" build their condition from the cdsBody1 component and the "D11_"
    // settings; every other level uses the main dataset and KeyFields.
    if (level.starts_with("F")) {
        if (auto* body = dynamic_cast<TDataSet*>(FindComponent("cdsBody1")))
            BuildKeyWhere(body, data.Values("D11_KEY"), levelKeys, data.Values("D11_TABLE"), where);
    } else {
        BuildKeyWhere(cdsMain, KeyFields, levelKeys, data.Values(level + "TABLE"), where);
    }
    Variant answer;
    try {
        answer = AppServerGetBaseLimitedRecs(AppServer, level, where, DataSet->RecordCount());
    } catch (const Exception& e) {
        WriteAlertLog(Broker->ProgramID,
                      KV_T("BaseCD-876(对单身或子单身加基础数据权限时出错):") + e.Message(), "D");
        // "ALL" in Refused with false means every row is refused, here because the server call
        // failed.
        Refused = "ALL";
        return false;
    }
    try {
        const Variant allowedCount = answer[0];
        // A null allowed count means no limit applies.
        if (VarIsEmptyOrNull(allowedCount))
            return true;
        const int allowed = VarToInt(allowedCount);
        if (allowed == 0) {
            Refused = "ALL";
            return false;
        }
        // A negative count, or one equal to the row count, lets every row pass.
        if (allowed < 0 || allowed == DataSet->RecordCount())
            return true;
        const std::set<AnsiString> keys = AllowedKeys(answer[1]);
        const TControlsDisabled controls(DataSet);
        const TBookmark start = DataSet->GetBookmark();
        TBookmark firstRefused;
        int refused = 0;
        // Scans from the first row and stops after four refused keys, collecting them in Refused
        // separated by ";".
        for (DataSet->First(); !DataSet->Eof() && refused < MaxRefusedKeys; DataSet->Next()) {
            const AnsiString key = RowKey(DataSet, levelKeys);
            if (keys.contains(key))
                continue;
            if (refused == 0)
                firstRefused = DataSet->GetBookmark();
            Refused += (refused == 0 ? "" : ";") + key;
            ++refused;
        }
        if (refused == MaxRefusedKeys)
            Refused += ";...";
        // Leaves the cursor on the first refused row, or returns it to where it started when none
        // was refused.
        DataSet->GotoBookmark(refused > 0 ? firstRefused : start);
        return false;
    } catch (const Exception& e) {
        WriteAlertLog(
            Broker->ProgramID,
            KV_T("BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):") + e.Message(), "D");
        Refused = "ALL";
        return false;
    }
}

} // namespace vorx

/*
 * Implements the header data module TdmSingle and the default answers of ISingleFormOwner. The
 * module reaches its form only through Owner(): DocumentForm casts it to ISingleFormOwner and
 * OwnerForm gives the IDataModuleOwner, and each form call is skipped or defaulted when a cast
 * yields null. A new header is filled in a fixed order: base init, carried values, OpenParams,
 * then the user-setting combo defaults. A successful save of a new header stores the carried
 * values for the next one. Sorting, the MultiSelected column and row colours hang on cdsMain's
 * open, scroll and title-click paths.
 */
#include "framework/SingleCD.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MTDoc.h"
#include "services/MsgCodes.h"

using namespace kv;

namespace vorx {

// Each handler is registered under its method name as a string, so renaming a method means
// changing its string here too.
KV_IMPLEMENT_CLASS(TdmSingle, [](auto& c) {
    c.Method("cdsMainReconcileError", &TdmSingle::cdsMainReconcileError);
    c.Method("cdsMainBeforeOpen", &TdmSingle::cdsMainBeforeOpen);
    c.Method("cdsMainAfterScroll", &TdmSingle::cdsMainAfterScroll);
    c.Method("MultiSelectedGetText", &TdmSingle::MultiSelectedGetText);
});

ISingleFormOwner::~ISingleFormOwner() = default;
AnsiString ISingleFormOwner::GetServerDocNo() const {
    return {};
}
bool ISingleFormOwner::AllowTitleSort() const {
    return true;
}
AnsiString ISingleFormOwner::GetLocateText() const {
    return {};
}
bool ISingleFormOwner::IsColorManage() const {
    return false;
}
bool ISingleFormOwner::OpenColorDataForCurrent() {
    return false;
}
void ISingleFormOwner::OpenColorData() {}
void ISingleFormOwner::RestoreColors() {}
void ISingleFormOwner::ApplyRecordColors(TDataSet*) {}
bool ISingleFormOwner::IsHeadRowSelected() const {
    return false;
}
void ISingleFormOwner::UnselectAllHeadRows() {}
TMT_Doc* ISingleFormOwner::GetUserSettings() {
    return nullptr;
}

namespace {

// The same text names the column in the form's grid handlers; the column is both created and
// looked up by it, so the two must stay equal.
constexpr const char* MultiSelectedName = "MultiSelected";
constexpr int MaxExportGroup = 10;

// A title click may sort only by a stored data field or an internal calculated field; nested
// datasets, blobs, memos and byte fields are refused whatever their kind.
bool IsSortableField(const TField* f) {
    switch (f->DataType()) {
    case ftDataSet:
    case ftBlob:
    case ftMemo:
    case ftBytes:
        return false;
    default:
        return f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc;
    }
}

// True only when the dataset already has fields and they are not default-generated ones.
bool HasPersistentFields(TDataSet* ds) {
    return ds->FieldCount() > 0 && !ds->DefaultFields();
}

} // namespace

TdmSingle::TdmSingle(TComponent* AOwner) : TdmBase(AOwner), CarryOverValues(New<TStringList>()) {}

// Null when the owner does not implement ISingleFormOwner; every caller in this module checks for
// that.
ISingleFormOwner* TdmSingle::DocumentForm() const {
    return dynamic_cast<ISingleFormOwner*>(Owner());
}

AnsiString TdmSingle::LangText(const AnsiString& ID, const AnsiString& Default) const {
    IDataModuleOwner* owner = OwnerForm();
    return owner ? owner->GetLangText(SingleLangClass, ID, Default) : Default;
}

// ---- New records and keys ------------------------------------------------------------------

void TdmSingle::InitNewRecord() {
    // Carried values are written before OpenParams, so a value handed in by the host overwrites a
    // carried one for the same field; the combo defaults come last.
    TdmBase::InitNewRecord();
    // Switched off directly rather than through SetAutoNumber, so AutoNumberField keeps its last
    // name.
    AutoNumber = false;
    RestoreCarryOver();
    ApplyOpenParams();
    if (ISingleFormOwner* form = DocumentForm())
        if (TMT_Doc* settings = form->GetUserSettings())
            settings->SetComboDefaults(Owner());
}

// Names no longer found in cdsMain are skipped.
void TdmSingle::RestoreCarryOver() {
    for (int i = 0; i < CarryOverValues->Count(); ++i) {
        TField* field = cdsMain->FindField(CarryOverValues->Names(i));
        if (!field)
            continue;
        try {
            // Trim drops the blank StoreCarryOver appends, so a stored " " becomes an empty value.
            SetFieldValue(field, Trim(CarryOverValues->ValueFromIndex(i)), true);
        } catch (const Exception&) {
            // A value the field refuses now is passed over.
        }
    }
}

// Copies the just-saved header into the list with one blank appended: a field QTY holding 5
// becomes "QTY=5 ", a null one "QTY= ", so a line never has an empty value part.
void TdmSingle::StoreCarryOver() {
    for (int i = 0; i < CarryOverValues->Count(); ++i) {
        const AnsiString name = CarryOverValues->Names(i);
        TField* field = cdsMain->FindField(name);
        if (!field)
            continue;
        AnsiString value = " ";
        try {
            if (!field->IsNull())
                value = field->AsString() + " ";
        } catch (const Exception&) {
            // Carried as empty.
        }
        CarryOverValues->SetValueFromIndex(i, value);
    }
}

// KeyCount counts the comma-separated names, e.g. "DOCTYPE,DOCNO" gives 2; with AutoNumber on and
// no numbered field named yet, the last key becomes that field.
void TdmSingle::SetKeyFields(const AnsiString& KeyList) {
    TdmBase::SetKeyFields(KeyList);
    KeyCount = static_cast<int>(CommaNames(KeyList).size());
    if (AutoNumber && AutoNumberField.empty())
        TakeLastKeyAsAutoNumber();
}

// For KeyFields "DOCTYPE,DOCNO" the numbered field becomes DOCNO; an empty key list leaves
// AutoNumberField as it was, and without cdsMain only the name is set.
void TdmSingle::TakeLastKeyAsAutoNumber() {
    const std::vector<AnsiString> keys = CommaNames(KeyFields);
    if (keys.empty())
        return;
    AutoNumberField = keys.back();
    if (TField* field = cdsMain ? cdsMain->FindField(AutoNumberField) : nullptr)
        field->SetRequired(false);
}

// Each change clears the numbered field's name, and switching on takes the last key anew, so the
// name follows the current KeyFields.
void TdmSingle::SetAutoNumber(bool On) {
    if (On == AutoNumber)
        return;
    AutoNumber = On;
    AutoNumberField.clear();
    if (On)
        TakeLastKeyAsAutoNumber();
}

// Expects a two-dimensional array: for each column j, the first row holds a field name and the
// next row its value. An empty, null or one-dimensional value leaves the record alone.
void TdmSingle::ApplyOpenParams() {
    if (VarIsEmptyOrNull(OpenParams) || VarArrayDimCount(OpenParams) != 2)
        return;
    const int row = VarArrayLowBound(OpenParams, 1);
    for (int j = VarArrayLowBound(OpenParams, 2); j <= VarArrayHighBound(OpenParams, 2); ++j) {
        const AnsiString name = Trim(VarToStr(VarArrayGet(OpenParams, row, j)));
        TField* field = cdsMain->FindField(name);
        if (field && !IsAuditField(name))
            field->SetValue(VarArrayGet(OpenParams, row + 1, j));
    }
}

void TdmSingle::GetAutoNumberField(AnsiString& Name) {
    Name = AutoNumberField;
}

// Raises before writing anything when there are more key names than MaxKeyValues; a name without a
// field in cdsMain stores an empty Variant.
void TdmSingle::StoreKeyValues() {
    const std::vector<AnsiString> keys = CommaNames(KeyFields);
    if (static_cast<int>(keys.size()) > MaxKeyValues)
        throw Exception("A document has at most " + IntToStr(MaxKeyValues) + " key fields");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        TField* field = cdsMain->FindField(keys[i]);
        KeyValues[i] = field ? Variant(field->AsString()) : Variant();
    }
}

// For "A,B" the list becomes "A= " and "B= "; an empty List returns at once, so it cannot clear
// the carry-over fields.
void TdmSingle::SetCarryOverFields(const AnsiString& List) {
    if (List.empty())
        return;
    CarryOverValues->Clear();
    for (const AnsiString& name : CommaNames(List))
        CarryOverValues->Add(name + "= ");
}

void TdmSingle::ClearCarryOverValues() {
    for (int i = 0; i < CarryOverValues->Count(); ++i)
        CarryOverValues->SetValueFromIndex(i, " ");
}

// Builds "F1 = v1 and F2 = v2" from the key fields, each prefixed with "MainTable." when MainTable
// is set. Where is cleared first, so a false result always leaves it empty.
bool TdmSingle::GetKeyWhere(AnsiString& Where) {
    Where.clear();
    if (!cdsMain->Active() || cdsMain->State() != dsBrowse)
        return false;
    IDataModuleOwner* owner = OwnerForm();
    ISingleFormOwner* form = DocumentForm();
    // An owner edit state of 2 is what this module treats as adding; SaveDataSet tests it the same
    // way.
    const bool adding = owner && owner->GetEditState() == 2;
    for (const AnsiString& name : CommaNames(KeyFields)) {
        TField* field = cdsMain->FindField(name);
        if (!field)
            continue;
        // While adding, the numbered key takes the form's server number, quoted, instead of the
        // field's value; without a form the quoted text is empty.
        const bool numbered = adding && AutoNumber && SameText(name, AutoNumberField);
        const AnsiString value =
            numbered ? QuotedStr(form ? form->GetServerDocNo() : AnsiString()) : SqlValue(field);
        const AnsiString column = MainTable.empty() ? name : MainTable + "." + name;
        Where += (Where.empty() ? "" : " and ") + column + " = " + value;
    }
    return !Where.empty();
}

// ---- Saving --------------------------------------------------------------------------------

bool TdmSingle::SaveDataSet(TClientDataSet* DataSet) {
    // The base save runs first and carried values are stored only for a new header that saved;
    // colours are refreshed whether or not the save succeeded.
    const bool saved = TdmBase::SaveDataSet(DataSet);
    IDataModuleOwner* owner = OwnerForm();
    const bool adding = owner && owner->GetEditState() == 2;
    if (adding && saved)
        StoreCarryOver();
    ISingleFormOwner* form = DocumentForm();
    if (form && form->IsColorManage() && cdsMainColor->Active()) {
        // A new header reopens colour data for the current record only; an edited one goes through
        // OpenColorData.
        if (adding)
            form->OpenColorDataForCurrent();
        else
            form->OpenColorData();
        ApplyRowColors();
    }
    return saved;
}

void TdmSingle::cdsMainReconcileError(TClientDataSet*, EReconcileError& E, TUpdateKind,
                                      TReconcileAction&) {
    // Shown as converted by the owner's ConvertByUIKind when there is an owner, otherwise as
    // raised; two alert lines then log the error's context and its previous error code.
    Variant shown = E.Message();
    if (IDataModuleOwner* owner = OwnerForm())
        owner->ConvertByUIKind(Variant(E.Message()), shown);
    MessageDlg(VarToStr(shown), mtError, {mbOK}, 0);
    try {
        const AnsiString failed = LangText("sFailedSave", KV_T("保存失败"));
        const AnsiString log = Broker ? Broker->ProgramID : AnsiString();
        WriteAlertLog(log, "Single" + failed + "Context :" + E.Context(), "D");
        WriteAlertLog(log, "Single" + failed + "PreviousError :" + IntToStr(E.PreviousError()),
                      "D");
    } catch (const Exception&) {
        // The report is shown; a log that cannot be written is passed over.
    }
}

// ---- The browse grid -----------------------------------------------------------------------

void TdmSingle::cdsMainBeforeOpen(TDataSet* DataSet) {
    // The base handler runs first; the column is then added only when missing and only to a
    // dataset with declared fields.
    TdmBase::cdsMainBeforeOpen(DataSet);
    // A dataset with default fields gets them at opening only while it has no
    // field at all: the column goes with the document's declared fields.
    if (!DataSet->FindField(MultiSelectedName) && HasPersistentFields(DataSet)) {
        auto* field = NewComponent<TStringField>(*DataSet);
        field->SetFieldName(MultiSelectedName);
        field->SetSize(1);
        field->SetFieldKind(fkInternalCalc);
        field->SetReadOnly(true);
        field->SetDataSet(DataSet);
        field->SetIndex(0);
        field->SetVisible(MultiSelectVisible);
        AnsiString codePage;
        if (auto* brokerOwner = dynamic_cast<IBrokerOwner*>(Owner()))
            codePage = brokerOwner->GetUICodePage();
        // The code page comes from an owner implementing IBrokerOwner; "950" or "936" selects the
        // translated label, any other value, including none, gives "Selected".
        field->SetDisplayLabel(codePage == "950" || codePage == "936" ? KV_T("选定")
                                                                      : AnsiString("Selected"));
        // The column stores nothing; its text is computed on each display from the grid's
        // selection of the current row.
        field->OnGetText = {this, &TdmSingle::MultiSelectedGetText};
    }
    // Looked up afresh on every open, so SetMultiSelectVisible acts on the current column; null
    // when the dataset has none.
    MultiSelectedField = DataSet->FindField(MultiSelectedName);
    // The grid's selection is cleared on each open so no row stays marked from before.
    if (ISingleFormOwner* form = DocumentForm())
        form->UnselectAllHeadRows();
}

void TdmSingle::MultiSelectedGetText(TField*, AnsiString& Text, bool) {
    ISingleFormOwner* form = DocumentForm();
    // "N" also when there is no form.
    Text = form && form->IsHeadRowSelected() ? "Y" : "N";
}

void TdmSingle::SetMultiSelectVisible(bool Visible) {
    MultiSelectVisible = Visible;
    if (MultiSelectedField)
        MultiSelectedField->SetVisible(Visible);
}

void TdmSingle::cdsMainAfterScroll(TDataSet* DataSet) {
    ISingleFormOwner* form = DocumentForm();
    // Colours follow the scroll only while the form has no locate text; the base handler always
    // runs afterwards.
    if (!form || form->GetLocateText().empty())
        ApplyRowColors();
    TdmBase::cdsMainAfterScroll(DataSet);
}

// IndexFieldNames in use always counts as ascending; otherwise the named index decides, and no
// index or an unknown name counts as not ascending.
bool TdmSingle::IsAscending(TClientDataSet* DataSet) {
    if (!DataSet->IndexFieldNames().empty())
        return true;
    if (DataSet->IndexName().empty())
        return false;
    TIndexDef* def = DataSet->IndexDefs()->Find(DataSet->IndexName());
    return def && !def->Options().Contains(ixDescending);
}

// Three-click cycle per field: a new field sorts ascending by IndexFieldNames; a second click
// finds it ascending and switches to a descending index named after the field, creating or
// updating it; a third finds it descending and returns to IndexFieldNames. Current follows the
// clicked field.
bool TdmSingle::CycleOrder(TClientDataSet* DataSet, TField* Field, TField*& Current) {
    const AnsiString name = Field->FieldName();
    if (Field != Current) {
        Current = Field;
        DataSet->SetIndexFieldNames(name);
    } else if (IsAscending(DataSet)) {
        TIndexOptions descending;
        descending.Include(ixDescending);
        if (TIndexDef* def = DataSet->IndexDefs()->Find(name)) {
            def->SetFields(name);
            def->SetOptions(descending);
        } else {
            DataSet->AddIndex(name, name, descending, name);
        }
        // IndexFieldNames is emptied so the named descending index governs the order.
        DataSet->SetIndexFieldNames("");
        DataSet->SetIndexName(name);
    } else {
        DataSet->SetIndexFieldNames(name);
    }
    return true;
}

// Nothing happens while title sorting is forbidden or cdsMain is closed. An empty name restores
// DefaultIndexFieldNames only when a sort field is set; a named field sorts only if found,
// sortable and the owner's edit state is 0.
void TdmSingle::SortMainByField(const AnsiString& FieldName) {
    ISingleFormOwner* form = DocumentForm();
    if ((form && !form->AllowTitleSort()) || !cdsMain->Active())
        return;
    const int rows = cdsMain->RecordCount();
    if (FieldName.empty()) {
        if (!SortField)
            return;
        SortField = nullptr;
        cdsMain->SetIndexFieldNames(DefaultIndexFieldNames);
    } else {
        TField* field = cdsMain->FindField(FieldName);
        IDataModuleOwner* owner = OwnerForm();
        if (!field || !IsSortableField(field) || (owner && owner->GetEditState() != 0))
            return;
        CycleOrder(cdsMain, field, SortField);
    }
    if (cdsMain->RecordCount() != rows)
        ResyncMain();
}

// Moves one row forward and back with the data source's events cleared and controls disabled;
// Restore puts the events back even when a move throws, and an error is only logged.
void TdmSingle::ResyncMain() {
    try {
        TDataSourceEvents events;
        SaveAndClearDataEvents(dsMain, events);
        struct Restore {
            TDataSource* source;
            TDataSourceEvents& saved;
            ~Restore() { RestoreDataEvents(source, saved); }
        } restore{dsMain, events};
        const TControlsDisabled controls(cdsMain);
        cdsMain->Next();
        cdsMain->Prior();
    } catch (const Exception& e) {
        WriteAlertLog(Broker ? Broker->ProgramID : AnsiString(), "Single-763:" + e.Message(), "D");
    }
}

// ---- Colours and limits --------------------------------------------------------------------

void TdmSingle::ApplyRowColors() {
    // Resets the controls' colours, then locates the colour row matching the current header's key
    // values and applies its colours; nothing happens without a colour-managing form.
    ISingleFormOwner* form = DocumentForm();
    if (!form || !form->IsColorManage())
        return;
    try {
        // One more packet is fetched when the colour dataset holds fewer rows than cdsMain.
        if (cdsMainColor->Active() && cdsMainColor->RecordCount() < cdsMain->RecordCount())
            cdsMainColor->GetNextPacket();
        form->RestoreColors();
        if (!cdsMainColor->Active())
            return;
        const std::vector<AnsiString> keys = CommaNames(KeyFields);
        if (keys.empty())
            return;
        Variant values = VarArrayCreate({0, static_cast<int>(keys.size()) - 1});
        for (std::size_t i = 0; i < keys.size(); ++i)
            VarArrayPut(values, cdsMain->FieldByName(keys[i])->Value(), static_cast<int>(i));
        // A single key goes to Locate as a plain value, several as the array; KeyFields "A,B"
        // becomes "A;B".
        const Variant key = keys.size() == 1 ? VarArrayGet(values, 0) : values;
        if (cdsMainColor->Locate(ReplaceAll(KeyFields, ",", ";", false), key))
            form->ApplyRecordColors(cdsMainColor);
    } catch (const Exception&) {
        // Colours are a help, never a failure.
    }
}

// After the base check, the limit applies only when the server data has an H11_KEY entry and
// cdsMain has a nested dataset other than cdsBody1; either missing means allowed.
bool TdmSingle::CanChangeDocument() {
    if (!TdmBase::CanChangeDocument())
        return false;
    if (Broker->ServerData->IndexOfName("H11_KEY") < 0)
        return true;
    TClientDataSet* level = nullptr;
    for (int i = 0; i < ComponentCount() && !level; ++i) {
        auto* cds = dynamic_cast<TClientDataSet*>(Components(i));
        if (cds && cds->DataSetField() && cds->DataSetField()->DataSet() == cdsMain &&
            !SameText(cds->Name(), "cdsBody1"))
            level = cds;
    }
    if (!level)
        return true;
    AnsiString refused;
    if (CheckBaseLimited(level, "H11", refused))
        return true;
    // "ALL" gets the general refusal; otherwise the ";"-separated list is shown one name per line
    // after a blank line, so "A;B" becomes A and B on two lines.
    if (refused == "ALL")
        Broker->ShowMsg("E", MsgNoBaseRights, {});
    else
        Broker->ShowMsg("E", MsgNoBaseRightsFor,
                        {"\r\n\r\n" + ReplaceAll(refused, ";", "\r\n", false)});
    return false;
}

// ---- Fetching and exports ------------------------------------------------------------------

void TdmSingle::FetchAllRecords(TClientDataSet* DataSet) {
    while (DataSet->GetNextPacket() > 0) {
    }
    DataSet->First();
}

// Groups are tried by number 0 to 10; the first whose list contains FieldName anywhere wins, so
// "PRICE" matches a list "UNITPRICE,QTY".
int TdmSingle::GetExportDecimals(const AnsiString& FieldName, int Default) {
    for (int n = 0; n <= MaxExportGroup; ++n) {
        const int index = FixedDecimalGroups->IndexOfName(IntToStr(n));
        if (index >= 0 && Pos(FieldName, FixedDecimalGroups->ValueFromIndex(index)) > 0)
            return FixedGroupDecimals(index);
    }
    return Default;
}

bool TdmSingle::ExportToXLS(TDataSet*, TComponent*, int) {
    return false;
}

bool TdmSingle::ExportToExcel(TDataSet*, TComponent*, bool) {
    return false;
}

bool TdmSingle::ExportToExcelAsText(TDataSet*, TComponent*, int) {
    return false;
}

void TdmSingle::ExportCellText(TDataSet*, TComponent*, const AnsiString&, const AnsiString& Value,
                               AnsiString& Text) {
    Text = Value;
}

void TdmSingle::PropagateHeadKeys() {}

// The local currency SYS003 is read once; for each digit type from cdtPrice to cdtCostsAmount, the
// fields registered under "SYS003||" plus the type name get that currency's digits, and a blank
// registration is skipped.
void TdmSingle::ApplyLocalCurrencyFormats() {
    AnsiString currency;
    Broker->GetSysParam("SYS003", currency);
    for (int type = cdtPrice; type <= cdtCostsAmount; ++type) {
        const auto digitType = static_cast<TCurrencyDigitType>(type);
        const AnsiString list =
            CurrencyRegistrations->Values(AnsiString("SYS003||") + DigitTypeName(digitType));
        if (!Trim(list).empty())
            ApplyNumberFormats(list, GetCurrencyDigits(Trim(currency), digitType), true);
    }
}

} // namespace vorx

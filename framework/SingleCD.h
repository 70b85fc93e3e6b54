#pragma once
// The data module of every document form that edits one header table: carry-over
// values from the last saved header into the next new one, the automatically
// numbered last key field, the values the host hands in for the parameter open
// modes, the current key values and their condition text, the MultiSelected column
// of the browse grid, title-click sorting, row colours, the base-data limit of a
// second header-detail level and the report of a refused save.
#include "framework/BaseCD.h"

namespace vorx {

class TMT_Doc;

// What the header module reads on a document form beyond IDataModuleOwner. Without
// such an owner: no server number, title sorting allowed, no locate text, no colour
// management, no row selected and no user-setting document.
class ISingleFormOwner {
public:
    virtual ~ISingleFormOwner();
    // The number the server gave the document at the last save.
    virtual kv::AnsiString GetServerDocNo() const;
    virtual bool AllowTitleSort() const;
    // The host's locate condition while the form opens by it.
    virtual kv::AnsiString GetLocateText() const;
    // The user's colour management (InputSettings003/IsColorManage).
    virtual bool IsColorManage() const;
    // Whether the colour data could be opened.
    virtual bool OpenColorDataForCurrent();
    virtual void OpenColorData();
    // The colour components: back to the controls' saved colours, then the colours
    // of the located colour row.
    virtual void RestoreColors();
    virtual void ApplyRecordColors(kv::TDataSet* ColorRow);
    // Whether the browse grid gdHead counts the current header row as selected.
    virtual bool IsHeadRowSelected() const;
    virtual void UnselectAllHeadRows();
    // The form's user-setting document (null when none).
    virtual TMT_Doc* GetUserSettings();
};

// The language package texts of this layer.
inline constexpr const char* SingleLangClass = "TdmSingle";
inline constexpr int MaxKeyValues = 10;

class TdmSingle : public TdmBase {
    KV_CLASS(TdmSingle, TdmBase)
public:
    explicit TdmSingle(TComponent* AOwner);

    bool AutoNumber = false;
    // name=value lines of the carried header fields; every value ends with one blank.
    kv::Owned<kv::TStringList> CarryOverValues;
    kv::TField* SortField = nullptr;
    kv::TField* MultiSelectedField = nullptr;
    int KeyCount = 0;
    // [0, j] field names, [1, j] values (the parameter open modes).
    kv::Variant OpenParams;
    kv::AnsiString DefaultIndexFieldNames;
    bool MultiSelectVisible = false;

    // ---- Overrides ----
    void InitNewRecord() override;
    void SetKeyFields(const kv::AnsiString& KeyList) override;
    // The base-data limit of the second header-detail level (H11): E/200570 or
    // E/200571 and false when refused.
    bool CanChangeDocument() override;
    bool SaveDataSet(kv::TClientDataSet* DataSet) override;

    // ---- Virtual operations of this layer ----
    virtual void SetAutoNumber(bool On);
    // OpenParams into the current (new) header; unknown fields, the audit fields
    // and FLAG are passed over.
    virtual void ApplyOpenParams();
    virtual void GetAutoNumberField(kv::AnsiString& Name);
    // Spreadsheet-file export: nothing is exported until the spreadsheet writer exists.
    virtual bool ExportToXLS(kv::TDataSet* DataSet, TComponent* Owner, int Option);
    // The head keys into the lines before a new document is saved; nothing here.
    virtual void PropagateHeadKeys();
    virtual bool ExportToExcel(kv::TDataSet* DataSet, TComponent* Owner, bool WithFormats);
    virtual bool ExportToExcelAsText(kv::TDataSet* DataSet, TComponent* Owner, int Option);
    // Further packets until a request returns none, then the first row.
    virtual void FetchAllRecords(kv::TClientDataSet* DataSet);
    // The decimals of the first fixed-decimal group 0 to 10 whose list text holds
    // FieldName (as any part of a name); Default when none.
    virtual int GetExportDecimals(const kv::AnsiString& FieldName, int Default);
    // The text of a string cell in the exports: the value itself until the grid
    // pack's control-type list binds combo boxes to fields.
    virtual void ExportCellText(kv::TDataSet* DataSet, TComponent* Owner,
                                const kv::AnsiString& FieldName, const kv::AnsiString& Value,
                                kv::AnsiString& Text);
    // Formats of the fields registered under the local currency (SYS003).
    virtual void ApplyLocalCurrencyFormats();

    // ---- Operations for the forms ----
    // KeyValues[i] := the text of the i-th key field; raises for more than ten.
    void StoreKeyValues();
    // One line "name= " per comma-separated name; an empty List keeps the lines.
    void SetCarryOverFields(const kv::AnsiString& List);
    void ClearCarryOverValues();
    // "TABLE.F1 = v1 and TABLE.F2 = v2" of the current header; false unless browsing.
    bool GetKeyWhere(kv::AnsiString& Where);
    // Title click on the browse grid: ascending, descending, ascending; an empty
    // name clears the order back to DefaultIndexFieldNames.
    void SortMainByField(const kv::AnsiString& FieldName);
    void SetMultiSelectVisible(bool Visible);
    // Colours of the form's controls for the current header row.
    void ApplyRowColors();

    // ---- Handlers ----
    void cdsMainReconcileError(kv::TClientDataSet* DataSet, kv::EReconcileError& E,
                               kv::TUpdateKind UpdateKind, kv::TReconcileAction& Action);
    void cdsMainBeforeOpen(kv::TDataSet* DataSet);
    void cdsMainAfterScroll(kv::TDataSet* DataSet);
    // Display text of the MultiSelected column.
    void MultiSelectedGetText(kv::TField* Sender, kv::AnsiString& Text, bool DisplayText);

protected:
    ISingleFormOwner* DocumentForm() const;
    // Turns the Required flag of the last key field off and names it.
    void TakeLastKeyAsAutoNumber();
    // The order of DataSet by a title click on Field (SortField's cycle); true when
    // the order changed.
    bool CycleOrder(kv::TClientDataSet* DataSet, kv::TField* Field, kv::TField*& Current);
    // Whether DataSet is ordered ascending (index field names, or an index that is
    // not descending).
    static bool IsAscending(kv::TClientDataSet* DataSet);

private:
    void RestoreCarryOver();
    void StoreCarryOver();
    void ResyncMain();
    kv::AnsiString LangText(const kv::AnsiString& ID, const kv::AnsiString& Default) const;
};

} // namespace vorx

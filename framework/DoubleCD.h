#pragma once
// The data module of head/body documents: the header in cdsMain and its lines in
// cdsBody1. On the one-table module it adds the head keys copied into every line,
// line numbers, values a new line takes from the head and from the previous line,
// body totals written into head fields, title-click sorting of the body, the
// duplicate-key check of lines over a clone cursor, the base-data limits of the
// body levels and the status-bar counters.
#include "framework/BodyTotals.h"
#include "framework/KnlDouble.h"
#include "framework/SingleCD.h"
#include "platform/widgets/WwClientDataSet.h"
#include "platform/widgets/WwDataSource.h"

#include <vector>

namespace kv {
class TCustomDBGrid;
}

namespace vorx {

// What the head/body module reads on its form beyond ISingleFormOwner. Without
// such an owner: body title sorting allowed, no carried line fields, no status bar
// and no pages.
class IDoubleFormOwner : public virtual ISingleFormOwner {
public:
    virtual bool AllowBodyTitleSort() const;
    // The line fields a new line takes from the previous one (comma list).
    virtual kv::AnsiString GetBodyCarryOverFields() const;
    // The key text of the current line in the status bar.
    virtual void ShowKeyText();
    virtual void SetStatusText(int Panel, const kv::AnsiString& Text);
    // Whether the head page control shows the browse page, and the body page shows.
    virtual bool IsBrowsePageShown() const;
    virtual bool IsBodyPageVisible() const;
    // The body's user-defined values after a head change.
    virtual void RecomputeBodyUDFs();
    // The body grid gdBody1 (null when none): a new line starts in its first column.
    virtual kv::TCustomDBGrid* GetBodyGrid();
};

inline constexpr const char* DoubleLangClass = "TdmDouble";
// The body keys of a line added to a new header until the head keys are known.
inline constexpr const char* PlaceholderKey = "~~~~~~~~~~~~~~~~~~~~";
// The status-bar panels of the record counters.
inline constexpr int CountCaptionPanel = 2;
inline constexpr int CountPanel = 3;

class TdmDouble : public TdmSingle {
    KV_CLASS(TdmDouble, TdmSingle)
public:
    explicit TdmDouble(TComponent* AOwner);

    // The grid pack's dataset and data source, so the body grid reads cdsBody1's
    // control-type list.
    kv::TwwClientDataSet* cdsBody1 = nullptr;
    kv::TwwDataSource* dsBody1 = nullptr;
    kv::TClientDataSet* cdsBodyColor = nullptr;
    kv::TDataSource* dsBodyColor = nullptr;

    // The line key fields (D11_KEY): the head keys first, the line number last.
    kv::AnsiString BodyKeyFields;
    // "HEAD->BODY" pairs separated by ",".
    kv::AnsiString HeadToBodyCopyList;
    bool LineNumbering = false;
    kv::AnsiString LineNoField;
    // A clone cursor over cdsBody1, refreshed whenever cdsBody1 opens.
    kv::TClientDataSet* BodyClone = nullptr;
    kv::TField* BodySortField = nullptr;
    bool TotalsOnPost = true;
    // The body order of the description: "IndexName=..." or "IndexFieldNames=...".
    kv::AnsiString SavedBodyIndex;
    kv::AnsiString DefaultBodyIndexFieldNames;

    // ---- Overrides ----
    bool CanChangeDocument() override;
    void GetAutoNumberField(kv::AnsiString& Name) override;
    // The head keys into every line (lines ordered by FLAG meanwhile). A line that
    // does not take them stops the walk: it is left current and the error raised.
    void PropagateHeadKeys() override;
    bool OpenData() override;
    void ShowAuditFields(bool Show) override;

    // ---- Virtual operations of this layer ----
    virtual void InitBodyRecord();
    virtual void UpdateHeadTotals();
    virtual bool RestoreBodyIndex();

    // ---- Hooks for descendants ----
    // Non-zero refuses the line's post (silently).
    virtual int RejectBodyRecord();
    virtual void GetNextBodySeq(kv::TDataSet* DataSet, const kv::AnsiString& FieldName,
                                kv::AnsiString& No);
    // Per line of one total: 0 add the line's value, 1 skip it, 2 add Value instead.
    virtual int FilterTotalValue(const kv::AnsiString& FieldName, const kv::AnsiString& FilterValue,
                                 double& Value);
    // Per line of several totals: one flag (as above) and replacement value each.
    virtual void InitTotalFlags(const std::vector<kv::AnsiString>& FieldNames,
                                TDynamicDoubleArray& Values, TDynamicRecSumArray& Flags,
                                const std::vector<kv::AnsiString>& Filters);
    virtual void BeforeBodyEdit();

    // ---- Operations for the forms ----
    void SetBodyKeyFields(const kv::AnsiString& List);
    void SetBodySeqAuto(bool On);
    void CopyHeadFieldsToBody();
    bool IsDuplicateBodyKey(kv::TField* Field, const kv::AnsiString& FieldNames);
    // The sum of a line field by the rounding code over the lines that pass Filter
    // ("FIELD=VALUE"; every line when FIELD is no line field).
    double SumBodyField(const kv::AnsiString& FieldName, int Decimals,
                        const kv::AnsiString& Filter);
    // The sum into HeadField (written only when it differs beyond 1e-10).
    bool SetHeadTotal(kv::TField* HeadField, const kv::AnsiString& BodyFieldName, int Decimals,
                      const kv::AnsiString& Filter);
    void SumBodyFields(const std::vector<kv::AnsiString>& FieldNames, TDynamicDoubleArray& Sums,
                       const std::vector<kv::AnsiString>& Filters,
                       const std::vector<int>& Decimals);
    void SetHeadTotals(const std::vector<kv::TField*>& HeadFields,
                       const std::vector<kv::AnsiString>& BodyFieldNames,
                       const std::vector<int>& Decimals,
                       const std::vector<kv::AnsiString>& Filters);
    // The next totals walk every line again (lines loaded, imported or recomputed).
    // Otherwise SumBodyFields follows a posted line by its difference alone.
    void RecountBodyTotals() { bodyTotals_.Version = 0; }
    bool CloneBody();
    // Opens the lines, bound to the header's first nested dataset when the header's
    // default fields were made anew.
    void OpenLines();
    void SortBodyByField(const kv::AnsiString& FieldName);

    // ---- Handlers ----
    void DataModuleCreate(TObject* Sender);
    void cdsMainAfterPost(kv::TDataSet* DataSet);
    void cdsMainAfterScroll(kv::TDataSet* DataSet);
    void cdsBody1AfterOpen(kv::TDataSet* DataSet);
    void cdsBody1AfterEdit(kv::TDataSet* DataSet);
    void cdsBody1BeforePost(kv::TDataSet* DataSet);
    void cdsBody1AfterPost(kv::TDataSet* DataSet);
    void cdsBody1AfterDelete(kv::TDataSet* DataSet);
    void cdsBody1AfterScroll(kv::TDataSet* DataSet);
    void cdsBody1NewRecord(kv::TDataSet* DataSet);
    void cdsBody1ReconcileError(kv::TClientDataSet* DataSet, kv::EReconcileError& E,
                                kv::TUpdateKind UpdateKind, kv::TReconcileAction& Action);
    void dsBody1DataChange(TObject* Sender, kv::TField* Field);

protected:
    IDoubleFormOwner* DoubleForm() const;

private:
    // The head keys into the current line (the line put into edit when browsing).
    void CopyHeadKeys();
    void PutPlaceholderKeys();
    void CarryFromPreviousLine();
    void ShowCounts(kv::TDataSet* DataSet, int Total, const char* CaptionID,
                    const kv::AnsiString& Caption);
    void ResyncBody();
    // A refused base-data limit of a body level: the message of Codes and false.
    bool RefuseLimit(const kv::AnsiString& Refused, const char* AllCode, const char* ListCode);
    bool CheckLowerLevel();
    kv::AnsiString DoubleText(const kv::AnsiString& ID, const kv::AnsiString& Default) const;
    // Takes the line just posted into the kept totals when they matched the lines
    // right before its post and nothing changed since; false when they did not.
    bool FollowPostedLine(const std::vector<kv::AnsiString>& FieldNames,
                          const std::vector<kv::AnsiString>& Filters,
                          const std::vector<int>& Decimals);

    // The totals SumBodyFields last summed (which fields, filters and decimals), and
    // each line's share in them.
    std::vector<kv::AnsiString> totalsFields_;
    std::vector<kv::AnsiString> totalsFilters_;
    std::vector<int> totalsDecimals_;
    TBodyTotals bodyTotals_;
    // The last line post: the lines' version before and after it, and its row.
    struct TPostedLine {
        std::uint64_t Before = 0;
        std::uint64_t After = 0;
        std::int64_t RowId = 0;
    };
    TPostedLine postedLine_;
};

// The names of a key list, each trimmed and cut at its first blank.
std::vector<kv::AnsiString> KeyNames(const kv::AnsiString& List);

} // namespace vorx

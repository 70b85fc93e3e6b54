/*
 * Runs the data side of a document with a header and nested lines, on top of TdmSingle. It opens
 * cdsBody1 as the header's nested dataset, fills each new line with head keys, a line number,
 * copied head fields and carried values, and writes line totals into header fields. Totals come
 * from bodyTotals_, which is tied to cdsBody1's RowsVersion. cdsBody1BeforePost and
 * cdsBody1AfterPost record one post in postedLine_, and FollowPostedLine spends it to move only
 * that line's share; any other change walks all lines again. The module also sorts lines, shows
 * counts in the status bar and checks base-data limits.
 */
#include "framework/DoubleCD.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "services/MTDoc.h"
#include "services/MsgCodes.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace kv;

namespace vorx {

// Registers the module's four data components and its handlers with the class under these names.
KV_IMPLEMENT_CLASS(TdmDouble, [](auto& c) {
    c.Field("cdsBody1", &TdmDouble::cdsBody1);
    c.Field("dsBody1", &TdmDouble::dsBody1);
    c.Field("cdsBodyColor", &TdmDouble::cdsBodyColor);
    c.Field("dsBodyColor", &TdmDouble::dsBodyColor);
    c.Method("DataModuleCreate", &TdmDouble::DataModuleCreate);
    c.Method("cdsMainAfterPost", &TdmDouble::cdsMainAfterPost);
    c.Method("cdsMainAfterScroll", &TdmDouble::cdsMainAfterScroll);
    c.Method("cdsBody1AfterOpen", &TdmDouble::cdsBody1AfterOpen);
    c.Method("cdsBody1AfterEdit", &TdmDouble::cdsBody1AfterEdit);
    c.Method("cdsBody1BeforePost", &TdmDouble::cdsBody1BeforePost);
    c.Method("cdsBody1AfterPost", &TdmDouble::cdsBody1AfterPost);
    c.Method("cdsBody1AfterDelete", &TdmDouble::cdsBody1AfterDelete);
    c.Method("cdsBody1AfterScroll", &TdmDouble::cdsBody1AfterScroll);
    c.Method("cdsBody1NewRecord", &TdmDouble::cdsBody1NewRecord);
    c.Method("cdsBody1ReconcileError", &TdmDouble::cdsBody1ReconcileError);
    c.Method("dsBody1DataChange", &TdmDouble::dsBody1DataChange);
});

// Defaults for owner forms that do not override them: title sorting allowed, no carry-over fields,
// neither page shown, no body grid; the others do nothing.
bool IDoubleFormOwner::AllowBodyTitleSort() const {
    return true;
}
AnsiString IDoubleFormOwner::GetBodyCarryOverFields() const {
    return {};
}
void IDoubleFormOwner::ShowKeyText() {}
void IDoubleFormOwner::SetStatusText(int, const AnsiString&) {}
bool IDoubleFormOwner::IsBrowsePageShown() const {
    return false;
}
bool IDoubleFormOwner::IsBodyPageVisible() const {
    return false;
}
void IDoubleFormOwner::RecomputeBodyUDFs() {}
TCustomDBGrid* IDoubleFormOwner::GetBodyGrid() {
    return nullptr;
}

namespace {

// The ten dataset events and the data source's two, off for the guard's lifetime.
class [[nodiscard]] TDataEventsOff {
public:
    // With a null source nothing is touched; otherwise the events are saved and cleared here and
    // put back by the destructor, also when a walk throws.
    explicit TDataEventsOff(TDataSource* source) : source_(source) {
        if (source_)
            SaveAndClearDataEvents(source_, events_);
    }
    ~TDataEventsOff() {
        if (source_)
            RestoreDataEvents(source_, events_);
    }
    TDataEventsOff(const TDataEventsOff&) = delete;
    TDataEventsOff& operator=(const TDataEventsOff&) = delete;

private:
    TDataSource* source_;
    TDataSourceEvents events_;
};

// The dataset's order (index name or index field names), put back at the end.
class [[nodiscard]] TOrderKept {
public:
    // Both the index name and the field names are kept; the destructor restores the name when one
    // was set, else the field names.
    explicit TOrderKept(TClientDataSet* ds)
        : ds_(ds), name_(ds->IndexName()), fields_(ds->IndexFieldNames()) {}
    ~TOrderKept() {
        // The destructor may run while a failed walk unwinds, where a second exception would end
        // the program, so errors are swallowed.
        try {
            if (!name_.empty())
                ds_->SetIndexName(name_);
            else
                ds_->SetIndexFieldNames(fields_);
        } catch (const Exception&) {
            // The order stays as the walk left it.
        }
    }
    TOrderKept(const TOrderKept&) = delete;
    TOrderKept& operator=(const TOrderKept&) = delete;

private:
    TClientDataSet* ds_;
    AnsiString name_;
    AnsiString fields_;
};

// Insert counts as editing, so a line or header not yet posted is treated as changed.
bool IsEditing(const TDataSet* ds) {
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

// "F=V": F the text before the first "=", V the next "="-separated part, trimmed.
struct TTotalFilter {
    TField* field = nullptr;
    AnsiString value;
};

// For "TYPE = A" the field is TYPE and the value "A"; text without "=", or naming no field, gives
// a null field, which Passes lets every line through.
TTotalFilter FilterOf(TDataSet* lines, const AnsiString& filter) {
    TTotalFilter f;
    const auto eq = filter.find('=');
    if (eq == AnsiString::npos)
        return f;
    f.field = lines->FindField(Trim(filter.substr(0, eq)));
    f.value = Trim(GetToken(filter.substr(eq + 1), "=", 1));
    return f;
}

// Compares as text: a line counts only when its field's text equals the filter value.
bool Passes(const TTotalFilter& f) {
    return !f.field || f.field->AsString() == f.value;
}

// The fields and filters of the totals of SumBodyFields on the lines.
struct TTotalColumns {
    std::vector<TField*> fields;
    std::vector<TTotalFilter> filters;
};

TTotalColumns TotalColumns(TDataSet* lines, const std::vector<AnsiString>& FieldNames,
                           const std::vector<AnsiString>& Filters) {
    // One entry per field name, in the same order; a field not found stays null and a filter not
    // given is empty, so that column passes every line.
    TTotalColumns c;
    for (std::size_t j = 0; j < FieldNames.size(); ++j) {
        c.fields.push_back(lines->FindField(FieldNames[j]));
        c.filters.push_back(FilterOf(lines, j < Filters.size() ? Filters[j] : AnsiString()));
    }
    return c;
}

// The current line's share in each total: 0 where it does not count.
TBodyTotals::TShares LineShares(TdmDouble& dm, const std::vector<AnsiString>& FieldNames,
                                const TTotalColumns& Columns,
                                const std::vector<AnsiString>& Filters,
                                const std::vector<int>& Decimals) {
    // The hook may fill values and flags for the current line; both are then padded or cut to one
    // entry per total so indexing by j stays in range. Flag 1 drops the line from total j, 2 takes
    // the hook's value, and 0 takes the field rounded to Decimals[j], or to -1 when no decimals
    // are given.
    TBodyTotals::TShares shares(FieldNames.size(), 0);
    TDynamicDoubleArray values(FieldNames.size(), 0);
    TDynamicRecSumArray flags;
    dm.InitTotalFlags(FieldNames, values, flags, Filters);
    flags.resize(FieldNames.size(), 0);
    values.resize(FieldNames.size(), 0);
    for (std::size_t j = 0; j < FieldNames.size(); ++j) {
        if (!Columns.fields[j] || flags[j] == 1 || !Passes(Columns.filters[j]))
            continue;
        const int decimals = j < Decimals.size() ? Decimals[j] : -1;
        shares[j] = flags[j] == 2 ? values[j] : GetRoundedValue(Columns.fields[j], decimals);
    }
    return shares;
}

} // namespace

// Splits a comma list of key fields, trims each and drops everything from the first space:
// "DOC_NO, LINE_NO DESC" gives DOC_NO and LINE_NO. An empty list gives no names.
std::vector<AnsiString> KeyNames(const AnsiString& List) {
    std::vector<AnsiString> names;
    AnsiString rest = List;
    while (!rest.empty()) {
        AnsiString name;
        FetchToken(rest, ",", name);
        name = Trim(name);
        names.push_back(name.substr(0, name.find(' ')));
    }
    return names;
}

TdmDouble::TdmDouble(TComponent* AOwner) : TdmSingle(AOwner) {}

// Null when the owner does not implement IDoubleFormOwner.
IDoubleFormOwner* TdmDouble::DoubleForm() const {
    return dynamic_cast<IDoubleFormOwner*>(Owner());
}

// Without an owner form, Default is returned as it is.
AnsiString TdmDouble::DoubleText(const AnsiString& ID, const AnsiString& Default) const {
    IDataModuleOwner* owner = OwnerForm();
    return owner ? owner->GetLangText(DoubleLangClass, ID, Default) : Default;
}

void TdmDouble::DataModuleCreate(TObject* Sender) {
    // BodyClone exists before the base creation runs, because cdsBody1AfterOpen clones the lines
    // into it.
    BodyClone = NewComponent<TClientDataSet>(*this);
    TotalsOnPost = true;
    SetBodySeqAuto(true);
    // The design-time order is kept with a prefix that RestoreBodyIndex strips: "IndexName=" is 10
    // characters and "IndexFieldNames=" is 16.
    if (!cdsBody1->IndexName().empty())
        SavedBodyIndex = "IndexName=" + cdsBody1->IndexName();
    else if (!cdsBody1->IndexFieldNames().empty())
        SavedBodyIndex = "IndexFieldNames=" + cdsBody1->IndexFieldNames();
    TdmSingle::DataModuleCreate(Sender);
}

// ---- Opening -------------------------------------------------------------------------------

bool TdmDouble::OpenData() {
    // The header opens first; body keys come from the server value D11_KEY before the lines open,
    // so the line-number field can be chosen.
    if (!TdmSingle::OpenData())
        return false;
    SetBodyKeyFields(Broker->ServerData->Values("D11_KEY"));
    OpenLines();
    try {
        if (auto* colors = dynamic_cast<TDataSetField*>(cdsMainColor->FindField("qryBodyColor"))) {
            cdsBodyColor->SetDataSetField(colors);
            cdsBodyColor->Open();
        }
    } catch (const Exception&) {
        // The line colours are optional.
    }
    SetAuditLabels(cdsBody1);
    // Success now means the lines are open.
    return cdsBody1->Active();
}

void TdmDouble::ShowAuditFields(bool Show) {
    TdmSingle::ShowAuditFields(Show);
    SetAuditFieldsVisible(cdsBody1, Show);
}

void TdmDouble::OpenLines() {
    if (!cdsBody1->DataSetField()) {
        // Default fields: the lines are the header's first nested dataset.
        for (TField* f : cdsMain->Fields())
            if (auto* lines = dynamic_cast<TDataSetField*>(f)) {
                cdsBody1->SetDataSetField(lines);
                break;
            }
    }
    if (!cdsBody1->Active())
        cdsBody1->Open();
}

bool TdmDouble::CloneBody() {
    // BodyClone serves numbering, carry-over and duplicate checks, so these read other lines
    // without moving cdsBody1's current line.
    return CloneCursorOf(cdsBody1, BodyClone);
}

void TdmDouble::cdsBody1AfterOpen(TDataSet*) {
    RecountBodyTotals();
    CloneBody();
}

// ---- Keys and line numbers -----------------------------------------------------------------

void TdmDouble::SetBodyKeyFields(const AnsiString& List) {
    // An unchanged list keeps the chosen line-number field. Otherwise, with numbering on and no
    // field chosen yet, the last body key becomes it: "DOC_NO,LINE_NO" picks LINE_NO.
    if (List == BodyKeyFields)
        return;
    BodyKeyFields = List;
    if (LineNumbering && LineNoField.empty() && !KeyNames(List).empty())
        LineNoField = KeyNames(List).back();
}

void TdmDouble::SetBodySeqAuto(bool On) {
    // Each switch forgets the field; switching on picks the last body key again when body keys are
    // known.
    if (On == LineNumbering)
        return;
    LineNumbering = On;
    LineNoField.clear();
    if (On && !BodyKeyFields.empty())
        LineNoField = KeyNames(BodyKeyFields).back();
}

void TdmDouble::GetAutoNumberField(AnsiString& Name) {
    // The head's field comes back paired with the body key at the same position: KeyFields "A,B",
    // BodyKeyFields "A1,B1,C1" and head field B give "B,B1". The first head key, or one not among
    // KeyFields, gives k = 0 and a name ending in a bare comma. An empty head name is returned as
    // it is.
    AnsiString head;
    TdmSingle::GetAutoNumberField(head);
    Name = head;
    if (head.empty())
        return;
    const std::vector<AnsiString> heads = KeyNames(KeyFields);
    const auto at = std::find_if(heads.begin(), heads.end(),
                                 [&](const AnsiString& k) { return SameText(k, head); });
    const std::size_t k = at == heads.end() ? 0 : static_cast<std::size_t>(at - heads.begin());
    const std::vector<AnsiString> bodies = KeyNames(BodyKeyFields);
    // The first head key pairs with no body key.
    Name = head + "," + (k > 0 && k < bodies.size() ? bodies[k] : AnsiString());
}

void TdmDouble::CopyHeadKeys() {
    const std::vector<AnsiString> heads = KeyNames(KeyFields);
    const std::vector<AnsiString> bodies = KeyNames(BodyKeyFields);
    // The line is put into edit even when no pair is copied; keys pair by position up to the
    // shorter list, and a field absent on either side is skipped.
    if (cdsBody1->State() == dsBrowse)
        cdsBody1->Edit();
    for (std::size_t i = 0; i < std::min(heads.size(), bodies.size()); ++i) {
        TField* from = cdsMain->FindField(heads[i]);
        TField* to = cdsBody1->FindField(bodies[i]);
        if (from && to)
            to->SetValue(from->Value());
    }
}

void TdmDouble::PutPlaceholderKeys() {
    const std::vector<AnsiString> bodies = KeyNames(BodyKeyFields);
    // Every body key but the last (the line number) gets PlaceholderKey while the header is
    // inserted and its keys are unknown; only string fields take it. PropagateHeadKeys later
    // writes the real keys.
    for (std::size_t i = 0; i + 1 < bodies.size(); ++i) {
        TField* key = cdsBody1->FindField(bodies[i]);
        if (key && dynamic_cast<TStringField*>(key))
            SetFieldValue(key, PlaceholderKey, false);
    }
}

void TdmDouble::GetNextBodySeq(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& No) {
    NextSequenceNo(DataSet, FieldName, No);
}

void TdmDouble::CarryFromPreviousLine() {
    IDoubleFormOwner* form = DoubleForm();
    const AnsiString carried = form ? form->GetBodyCarryOverFields() : AnsiString();
    if (carried.empty() || !BodyClone->Active())
        return;
    // The previous line is BodyClone's last in its own order; only fields still null on the new
    // line take its value, passed as text.
    BodyClone->Last();
    if (BodyClone->IsEmpty())
        return;
    for (const AnsiString& name : CommaNames(carried)) {
        TField* field = cdsBody1->FindField(name);
        TField* previous = BodyClone->FindField(name);
        if (field && previous && field->IsNull())
            SetFieldValue(field, previous->AsString(), false);
    }
}

void TdmDouble::InitBodyRecord() {
    // Order matters: keys, then the line number from BodyClone, then copied head fields, then
    // carried values, which fill only null fields and so never overwrite the earlier ones. A
    // header neither browsed, edited nor inserted gives the line no keys.
    if (cdsMain->State() == dsBrowse || cdsMain->State() == dsEdit)
        CopyHeadKeys();
    else if (cdsMain->State() == dsInsert)
        PutPlaceholderKeys();
    if (!LineNoField.empty()) {
        AnsiString no;
        GetNextBodySeq(BodyClone, LineNoField, no);
        SetFieldValue(cdsBody1->FieldByName(LineNoField), no, false);
    }
    CopyHeadFieldsToBody();
    CarryFromPreviousLine();
    IDoubleFormOwner* form = DoubleForm();
    if (form && form->GetUserSettings() && form->GetBodyGrid())
        form->GetUserSettings()->SetGridComboDefaults(form->GetBodyGrid());
}

void TdmDouble::CopyHeadFieldsToBody() {
    AnsiString rest = HeadToBodyCopyList;
    while (!rest.empty()) {
        AnsiString pair;
        FetchToken(rest, ",", pair);
        if (Trim(pair).empty())
            continue;
        // Entries look like "HEAD_F->BODY_F", separated by commas, and blank entries are skipped.
        // A pair whose texts already match is skipped, so an unchanged line is not put into edit.
        const auto arrow = pair.find("->");
        TField* head = cdsMain->FieldByName(Trim(pair.substr(0, arrow)));
        TField* body = cdsBody1->FieldByName(
            Trim(arrow == AnsiString::npos ? AnsiString() : pair.substr(arrow + 2)));
        if (head->AsString() == body->AsString())
            continue;
        if (cdsBody1->State() == dsBrowse)
            cdsBody1->Edit();
        SetFieldValue(body, head->AsString(), false);
    }
}

void TdmDouble::PropagateHeadKeys() {
    // A header without lines has nothing to propagate.
    if (cdsBody1->IsEmpty())
        return;
    const TControlsDisabled controls(cdsBody1);
    const TOrderKept order(cdsBody1);
    const TDataEventsOff events(dsBody1);
    // The key fields change on every line, so the walk runs in FLAG order rather than in a key
    // order that the rewrite could reshuffle mid-walk.
    cdsBody1->SetIndexFieldNames("FLAG");
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        try {
            CopyHeadKeys();
            cdsBody1->Post();
        } catch (const Exception&) {
            // The line keeps its placeholder keys: it stays current and stops the save.
            const TBookmark refused = cdsBody1->GetBookmark();
            cdsBody1->Cancel();
            cdsBody1->GotoBookmark(refused);
            throw;
        }
    }
}

bool TdmDouble::IsDuplicateBodyKey(TField* Field, const AnsiString& FieldNames) {
    // Searched in BodyClone, so the current line does not move.
    return IsDuplicateKey(BodyClone, Field, FieldNames);
}

bool TdmDouble::RestoreBodyIndex() {
    // The stored prefix chooses the setter. Without one, the first body key after the head keys
    // becomes the order: KeyFields "A,B" and BodyKeyFields "A1,B1,LINE" give LINE. With no such
    // key, only the index name is cleared.
    if (SavedBodyIndex.starts_with("IndexName=")) {
        cdsBody1->SetIndexName(SavedBodyIndex.substr(10));
    } else if (SavedBodyIndex.starts_with("IndexFieldNames=")) {
        cdsBody1->SetIndexFieldNames(SavedBodyIndex.substr(16));
    } else {
        cdsBody1->SetIndexName("");
        const std::vector<AnsiString> bodies = KeyNames(BodyKeyFields);
        const std::size_t next = KeyNames(KeyFields).size();
        if (next < bodies.size())
            cdsBody1->SetIndexFieldNames(bodies[next]);
    }
    // With BodySortField cleared, SortBodyByField with an empty name has nothing to undo.
    BodySortField = nullptr;
    return true;
}

// ---- Hooks ---------------------------------------------------------------------------------

int TdmDouble::RejectBodyRecord() {
    // Hook for derived modules: a nonzero result makes cdsBody1BeforePost abort the post.
    return 0;
}

int TdmDouble::FilterTotalValue(const AnsiString&, const AnsiString&, double&) {
    // Hook called on each line by SumBodyField: 1 leaves the line out, 2 counts the value written
    // to the third argument, and 0 counts the rounded field.
    return 0;
}

void TdmDouble::InitTotalFlags(const std::vector<AnsiString>& FieldNames, TDynamicDoubleArray&,
                               TDynamicRecSumArray& Flags, const std::vector<AnsiString>&) {
    // By default each total counts the rounded field of every line that passes its filter (flag
    // 0).
    Flags.assign(FieldNames.size(), 0);
}

void TdmDouble::BeforeBodyEdit() {}

void TdmDouble::UpdateHeadTotals() {
    // Only puts the header into edit; it writes no totals itself.
    if (cdsMain->State() == dsBrowse)
        cdsMain->Edit();
}

// ---- Line handlers -------------------------------------------------------------------------

void TdmDouble::cdsBody1NewRecord(TDataSet* DataSet) {
    // Abort raises a silent exception, so the insert is cancelled without a message.
    if (!IsEditing(cdsMain))
        Abort(); // lines are added only while the header is edited
    SetAuditFields(DataSet);
    InitBodyRecord();
    ClearNullFields(DataSet);
    // The body grid's selection goes to its first column.
    if (IDoubleFormOwner* form = DoubleForm())
        if (TCustomDBGrid* grid = form->GetBodyGrid())
            grid->SetSelectedIndex(0);
}

void TdmDouble::cdsBody1AfterEdit(TDataSet* DataSet) {
    SetAuditFields(DataSet);
}

void TdmDouble::cdsBody1BeforePost(TDataSet* DataSet) {
    IDataModuleOwner* owner = OwnerForm();
    // Required fields are checked first, then BeforeBodyEdit and the RejectBodyRecord hook run;
    // any refusal aborts the post.
    if (owner && !owner->ValidateRequired(DataSet))
        Abort();
    BeforeBodyEdit();
    if (RejectBodyRecord() != 0)
        Abort();
    // The row version before the post; together with the version after it, FollowPostedLine can
    // tell whether this post was the only change since the totals were summed.
    postedLine_ = {cdsBody1->RowsVersion(), 0, 0};
}

void TdmDouble::cdsBody1AfterPost(TDataSet*) {
    postedLine_.After = cdsBody1->RowsVersion();
    // The posted line's row id, read while it is still current.
    postedLine_.RowId = cdsBody1->GetBookmark().RowId;
    if (TotalsOnPost)
        UpdateHeadTotals();
}

void TdmDouble::cdsBody1AfterDelete(TDataSet*) {
    if (TotalsOnPost)
        UpdateHeadTotals();
}

void TdmDouble::cdsMainAfterPost(TDataSet*) {
    if (IDoubleFormOwner* form = DoubleForm())
        form->RecomputeBodyUDFs();
}

void TdmDouble::dsBody1DataChange(TObject*, TField*) {
    if (IDoubleFormOwner* form = DoubleForm())
        form->ShowKeyText();
}

void TdmDouble::cdsBody1ReconcileError(TClientDataSet*, EReconcileError& E, TUpdateKind,
                                       TReconcileAction&) {
    // The error is shown first; then its context and previous error code go to the alert log.
    Application->MessageBox(E.Message(), DoubleText("sSaveError", KV_T("保存错误")), MB_ICONERROR);
    try {
        const AnsiString log = KV_T("保存失败");
        WriteAlertLog(log, "Context :" + E.Context(), "D");
        WriteAlertLog(log, "PreviousError :" + IntToStr(E.PreviousError()), "D");
    } catch (const Exception&) {
        // The error is shown; a log that cannot be written is passed over.
    }
}

// ---- Status bar ----------------------------------------------------------------------------

void TdmDouble::ShowCounts(TDataSet* DataSet, int Total, const char* CaptionID,
                           const AnsiString& Caption) {
    IDoubleFormOwner* form = DoubleForm();
    const int current = DataSet->Active() ? DataSet->RecNo() : 0;
    form->SetStatusText(CountCaptionPanel, DoubleText(CaptionID, Caption));
    AnsiString counts = "0/0";
    if (current > 0 && Total > 0) {
        Variant shown;
        if (IDataModuleOwner* owner = OwnerForm())
            owner->ConvertByUIKind(Variant(IntToStr(current) + "/" + IntToStr(Total)), shown);
        counts =
            VarIsEmptyOrNull(shown) ? IntToStr(current) + "/" + IntToStr(Total) : VarToStr(shown);
    }
    form->SetStatusText(CountPanel, counts);
}

void TdmDouble::cdsMainAfterScroll(TDataSet* DataSet) {
    TdmSingle::cdsMainAfterScroll(DataSet);
    IDoubleFormOwner* form = DoubleForm();
    if (!form)
        return;
    // The browse page shows header counts; otherwise the line page, when visible, shows line
    // counts.
    if (form->IsBrowsePageShown())
        ShowCounts(cdsMain, RecCount, "sHeadRecCount", KV_T("单头笔数"));
    else if (form->IsBodyPageVisible())
        ShowCounts(cdsBody1, cdsBody1->RecordCount(), "sBodyRecCount", KV_T("单身笔数"));
}

void TdmDouble::cdsBody1AfterScroll(TDataSet*) {
    IDoubleFormOwner* form = DoubleForm();
    // Line scrolling updates the counts only when the line page is the one shown.
    if (form && !form->IsBrowsePageShown() && form->IsBodyPageVisible())
        ShowCounts(cdsBody1, cdsBody1->RecordCount(), "sBodyRecCount", KV_T("单身笔数"));
}

// ---- Totals --------------------------------------------------------------------------------

double TdmDouble::SumBodyField(const AnsiString& FieldName, int Decimals,
                               const AnsiString& Filter) {
    TField* field = cdsBody1->FindField(FieldName);
    // No lines, or no such field, gives 0.
    if (cdsBody1->IsEmpty() || !field)
        return 0;
    // The walk runs with the grid disabled, the data source's events off and the position held by
    // TBookmarkKept.
    const TControlsDisabled controls(cdsBody1);
    const TDataEventsOff events(dsBody1);
    const TBookmarkKept position(cdsBody1);
    const TTotalFilter filter = FilterOf(cdsBody1, Filter);
    TExactSum sum;
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        double replacement = 0;
        // The hook sees the filter value, not the line: flag 1 skips the line, and 2 counts the
        // replacement instead of the field.
        const int flag = FilterTotalValue(FieldName, filter.value, replacement);
        if (flag == 1 || !Passes(filter))
            continue;
        // TExactSum makes the total independent of line order; each term is rounded to Decimals
        // before it is added.
        sum.Add(flag == 2 ? replacement : GetRoundedValue(field, Decimals));
    }
    return sum.Value();
}

bool TdmDouble::SetHeadTotal(TField* HeadField, const AnsiString& BodyFieldName, int Decimals,
                             const AnsiString& Filter) {
    // A header that is not being edited is left as it is, and true still comes back.
    if (!IsEditing(HeadField->DataSet()))
        return true;
    const double sum = SumBodyField(BodyFieldName, Decimals, Filter);
    const double current = HeadField->IsNull() ? 0 : HeadField->AsFloat();
    // Only a differing total is written, so an unchanged one leaves the field untouched.
    if (CompareFloat(current, sum) != 0)
        SetRoundedValue(HeadField, Decimals, sum);
    return true;
}

bool TdmDouble::FollowPostedLine(const std::vector<AnsiString>& FieldNames,
                                 const std::vector<AnsiString>& Filters,
                                 const std::vector<int>& Decimals) {
    // The recorded post is taken and cleared, so it is used at most once.
    const TPostedLine posted = std::exchange(postedLine_, {});
    const std::uint64_t now = cdsBody1->RowsVersion();
    // The single-line update holds only when the cache is valid, the post started from the cached
    // version and is the latest change, its row id is known, no line is in edit and the posted
    // line is still current, since LineShares reads the current line. Totals at version 41 follow
    // a post from 41 to 42; two posts, 41 to 42 then 42 to 43, with no sum between, are not
    // followed.
    if (bodyTotals_.Version == 0 || now == 0 || posted.Before != bodyTotals_.Version ||
        posted.After != now || posted.RowId == 0 || IsEditing(cdsBody1) ||
        cdsBody1->GetBookmark().RowId != posted.RowId)
        return false;
    bodyTotals_.SetLine(posted.RowId,
                        LineShares(*this, FieldNames, TotalColumns(cdsBody1, FieldNames, Filters),
                                   Filters, Decimals));
    // A new line adds a share; if the share count then differs from the line count, something else
    // changed, and the caller walks all lines after a Reset.
    if (bodyTotals_.Lines() != static_cast<std::size_t>(cdsBody1->RecordCount()))
        return false;
    bodyTotals_.Version = now;
    return true;
}

// The totals are kept with each line's share: a line posted right after they were
// summed moves them by its difference, lines unchanged since give them as they are,
// and anything else (lines loaded, reverted, deleted, changed unseen) walks every
// line again. Either way a total is the exact sum of the shares rounded once, so it
// does not depend on the order of the changes.
void TdmDouble::SumBodyFields(const std::vector<AnsiString>& FieldNames, TDynamicDoubleArray& Sums,
                              const std::vector<AnsiString>& Filters,
                              const std::vector<int>& Decimals) {
    // The lists the cache was built for are kept; any difference replaces them before the cache is
    // consulted.
    if (FieldNames != totalsFields_ || Filters != totalsFilters_ || Decimals != totalsDecimals_) {
        totalsFields_ = FieldNames;
        totalsFilters_ = Filters;
        totalsDecimals_ = Decimals;
        RecountBodyTotals();
    }
    const std::uint64_t now = cdsBody1->RowsVersion();
    // A line in edit may hold unposted values, so the cache is not trusted then.
    const bool unchanged = now != 0 && bodyTotals_.Version == now && !IsEditing(cdsBody1);
    if (unchanged || FollowPostedLine(FieldNames, Filters, Decimals)) {
        Sums = bodyTotals_.Sums();
        return;
    }
    // The walk starts the shares empty and stores each line under its row id; with no lines, every
    // total is 0.
    bodyTotals_.Reset(FieldNames.size());
    Sums.assign(FieldNames.size(), 0);
    if (cdsBody1->IsEmpty())
        return;
    const TTotalColumns columns = TotalColumns(cdsBody1, FieldNames, Filters);
    {
        const TControlsDisabled controls(cdsBody1);
        const TDataEventsOff events(dsBody1);
        const TBookmarkKept position(cdsBody1);
        for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next())
            bodyTotals_.SetLine(cdsBody1->GetBookmark().RowId,
                                LineShares(*this, FieldNames, columns, Filters, Decimals));
    }
    Sums = bodyTotals_.Sums();
    bool finite = true;
    for (double sum : Sums)
        finite = finite && std::isfinite(sum);
    // Only exact shares can be taken back; infinities and NaNs are summed anew.
    bodyTotals_.Version = finite ? cdsBody1->RowsVersion() : 0;
}

void TdmDouble::SetHeadTotals(const std::vector<TField*>& HeadFields,
                              const std::vector<AnsiString>& BodyFieldNames,
                              const std::vector<int>& Decimals,
                              const std::vector<AnsiString>& Filters) {
    TDynamicDoubleArray sums;
    SumBodyFields(BodyFieldNames, sums, Filters, Decimals);
    // Head fields and sums pair by position up to the shorter list; a null head field, or one
    // whose dataset is not in edit, is skipped, and a decimals entry not given means -1.
    for (std::size_t j = 0; j < HeadFields.size() && j < sums.size(); ++j) {
        TField* head = HeadFields[j];
        if (!head || !IsEditing(head->DataSet()))
            continue;
        const double current = head->IsNull() ? 0 : head->AsFloat();
        if (CompareFloat(current, sums[j]) != 0)
            SetRoundedValue(head, j < Decimals.size() ? Decimals[j] : -1, sums[j]);
    }
}

// ---- Sorting -------------------------------------------------------------------------------

void TdmDouble::SortBodyByField(const AnsiString& FieldName) {
    IDoubleFormOwner* form = DoubleForm();
    IDataModuleOwner* owner = OwnerForm();
    // No sort when the owner forbids title sorting, the lines are closed, or the owner reports an
    // edit state other than 0.
    if ((form && !form->AllowBodyTitleSort()) || !cdsBody1->Active() ||
        (owner && owner->GetEditState() != 0))
        return;
    const int rows = cdsBody1->RecordCount();
    // An empty name undoes a title sort by going back to DefaultBodyIndexFieldNames, and does
    // nothing when no title sort is active.
    if (FieldName.empty()) {
        if (!BodySortField)
            return;
        BodySortField = nullptr;
        cdsBody1->SetIndexFieldNames(DefaultBodyIndexFieldNames);
    } else {
        TField* field = cdsBody1->FindField(FieldName);
        // Calculated, lookup, nested, blob, memo and bytes fields are not sorted on.
        if (!field || field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup ||
            field->DataType() == ftDataSet || field->DataType() == ftBlob ||
            field->DataType() == ftMemo || field->DataType() == ftBytes)
            return;
        CycleOrder(cdsBody1, field, BodySortField);
    }
    // If the new order shows a different number of lines, the header is resynchronised.
    if (cdsBody1->RecordCount() != rows)
        ResyncBody();
}

void TdmDouble::ResyncBody() {
    try {
        const TDataEventsOff headEvents(dsMain);
        const TDataEventsOff bodyEvents(dsBody1);
        const TControlsDisabled headControls(cdsMain);
        const TControlsDisabled bodyControls(cdsBody1);
        // Moving the header forward and back again, with events and controls off, lands on the
        // same header. At the last header, Next reaches Eof without moving, so Prior then Next
        // returns to it.
        cdsMain->Next();
        if (cdsMain->Eof()) {
            cdsMain->Prior();
            cdsMain->Next();
        } else {
            cdsMain->Prior();
        }
        if (IDoubleFormOwner* form = DoubleForm())
            form->ShowKeyText();
    } catch (const Exception& e) {
        // Failures are logged, not raised, so a sort does not fail on the resync.
        WriteAlertLog(Broker ? Broker->ProgramID : AnsiString(), "DoubleCD-1025:" + e.Message(),
                      "D");
    }
}

// ---- Base-data limits ----------------------------------------------------------------------

bool TdmDouble::RefuseLimit(const AnsiString& Refused, const char* AllCode, const char* ListCode) {
    // Refused is "ALL" or a ";"-list: "A;B" is shown after a blank line as A and B on separate
    // lines. The result is always false, for callers to return.
    if (Refused == "ALL")
        Broker->ShowMsg("E", AllCode, {});
    else
        Broker->ShowMsg("E", ListCode, {"\r\n\r\n" + ReplaceAll(Refused, ";", "\r\n", false)});
    return false;
}

bool TdmDouble::CheckLowerLevel() {
    TClientDataSet* level = nullptr;
    // The lower level is the first client dataset nested in cdsBody1; without one there is nothing
    // to check.
    for (int i = 0; i < ComponentCount() && !level; ++i) {
        auto* cds = dynamic_cast<TClientDataSet*>(Components(i));
        if (cds && cds->DataSetField() && cds->DataSetField()->DataSet() == cdsBody1)
            level = cds;
    }
    if (!level)
        return true;
    const TControlsDisabled controls(cdsBody1);
    const TBookmarkKept position(cdsBody1);
    // Each line's nested level is checked against F11, and the first refusal ends the walk.
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        AnsiString refused;
        if (!CheckBaseLimited(level, "F11", refused))
            return RefuseLimit(refused, MsgNoDetailBaseRights, MsgNoDetailBaseRightsFor);
    }
    return true;
}

bool TdmDouble::CanChangeDocument() {
    // The header's checks come first, then the lines' D11 limits, and the lower level only when
    // the server sets F11_KEY.
    if (!TdmSingle::CanChangeDocument())
        return false;
    AnsiString refused;
    if (!CheckBaseLimited(cdsBody1, "D11", refused))
        return RefuseLimit(refused, MsgNoLineBaseRights, MsgNoLineBaseRightsFor);
    if (Broker->ServerData->Values("F11_KEY").empty())
        return true;
    return CheckLowerLevel();
}

} // namespace vorx

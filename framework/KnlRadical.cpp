/*
 * Prepares and applies a document's save. Negative FLAG values are made positive before the apply
 * and written back when it fails; null fields of a new record are filled; a year-month text is
 * read; the shell's properties request is sent. NormalizeLevel walks a dataset and, when deep, its
 * active nested datasets. MakeFlagPositive records each change as a TFlagChange: a bookmark path
 * from the topmost master down to the row. ApplyDataSet gathers those changes, and after a failure
 * RestoreFlags follows each path again to put the old text back.
 */
#include "framework/KnlRadical.h"

#include "framework/KnlBase.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/Shell.h"
#include "platform/rtl/SysUtils.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace kv;

namespace vorx {

namespace {

// The shell's show command passed by ShowFileProperties.
constexpr int SW_SHOWNORMAL = 1;

// A FLAG the normalisation made positive: its row, reached from the top dataset
// down by the bookmark of each level, and the text it held before.
struct TFlagChange {
    std::vector<std::pair<TDataSet*, TBookmark>> Path;
    AnsiString Before;
};
using TFlagChanges = std::vector<TFlagChange>;

// The top master ends up first and dataSet itself last, since each level is inserted at the front
// while the loop climbs through MasterDataSet; a dataset that is no client dataset ends the climb.
std::vector<std::pair<TDataSet*, TBookmark>> PathOf(TDataSet* dataSet) {
    std::vector<std::pair<TDataSet*, TBookmark>> path;
    for (TDataSet* level = dataSet; level;) {
        path.emplace(path.begin(), level, level->GetBookmark());
        auto* cds = dynamic_cast<TClientDataSet*>(level);
        level = cds ? cds->MasterDataSet() : nullptr;
    }
    return path;
}

void NormalizeLevel(TDataSet* dataSet, bool deep, TFlagChanges* changes);

void NormalizeNested(TDataSet* dataSet, bool deep, TFlagChanges* changes) {
    for (TDataSet* nested : NestedDataSets(dataSet))
        if (nested->Active()) // a closed nested set shows no rows to put right
            NormalizeLevel(nested, deep, changes);
}

// The current row's FLAG made positive (events and controls are the caller's).
void MakeFlagPositive(TDataSet* dataSet, TFlagChanges* changes) {
    // No FLAG field, an empty dataset or a FLAG of 0 or more changes nothing; text that is no
    // integer reads 0. Example: "-3" is recorded as it was and written as "3". The path is taken
    // before Edit, while the bookmark still names this row.
    TField* flag = dataSet->FindField("FLAG");
    if (!flag || dataSet->IsEmpty())
        return;
    const AnsiString before = flag->AsString();
    const int value = StrToIntDef(Trim(before), 0);
    if (value >= 0)
        return;
    if (changes)
        changes->push_back({PathOf(dataSet), before});
    dataSet->Edit();
    SetFieldValue(flag, IntToStr(-value), false);
    dataSet->Post();
}

void NormalizeLevel(TDataSet* dataSet, bool deep, TFlagChanges* changes) {
    const TControlsDisabled controls(dataSet);
    const TDataSetEventsOff events(dataSet);
    // With Deep on a nested dataset every row is visited from the last up to the first, its nested
    // rows before its own FLAG; otherwise only the current row changes, though its nested datasets
    // are still walked.
    if (deep && IsNested(dataSet)) {
        dataSet->Last();
        while (!dataSet->Bof()) {
            NormalizeNested(dataSet, true, changes);
            MakeFlagPositive(dataSet, changes);
            dataSet->Prior();
        }
        return;
    }
    NormalizeNested(dataSet, deep, changes);
    MakeFlagPositive(dataSet, changes);
}

// Each changed row gets its FLAG back, so that a save tried again counts its
// modification once; every dataset on the way is left on the row it stood on.
void RestoreFlags(const TFlagChanges& changes) {
    // Each dataset on any path is listed once, with the row it stands on now; its controls and
    // events stay off until the unique pointers release them on return.
    std::vector<std::pair<TDataSet*, TBookmark>> positions; // top first
    std::vector<std::unique_ptr<TControlsDisabled>> controls;
    std::vector<std::unique_ptr<TDataSetEventsOff>> events;
    for (const TFlagChange& change : changes)
        for (const auto& [dataSet, mark] : change.Path)
            if (std::none_of(positions.begin(), positions.end(),
                             [ds = dataSet](const auto& p) { return p.first == ds; })) {
                positions.emplace_back(dataSet, dataSet->GetBookmark());
                controls.push_back(std::make_unique<TControlsDisabled>(dataSet));
                events.push_back(std::make_unique<TDataSetEventsOff>(dataSet));
            }
    for (const TFlagChange& change : changes) {
        bool found = true;
        // After the first bookmark that is no longer valid, the lower levels are not moved and the
        // change is skipped, so that row keeps its positive FLAG.
        for (const auto& [dataSet, mark] : change.Path) {
            found = found && dataSet->BookmarkValid(mark);
            if (found)
                dataSet->GotoBookmark(mark);
        }
        if (!found)
            continue;
        TDataSet* row = change.Path.back().first;
        row->Edit();
        SetFieldValue(row->FieldByName("FLAG"), change.Before, false);
        row->Post();
    }
    for (const auto& [dataSet, mark] : positions)
        if (dataSet->BookmarkValid(mark))
            dataSet->GotoBookmark(mark);
}

// RestoreFlags after a failed apply; a failure to put them back is logged and
// leaves the apply's own failure to be reported.
void RestoreFlagsQuietly(const TFlagChanges& changes) {
    if (changes.empty())
        return;
    try {
        RestoreFlags(changes);
    } catch (const Exception& e) {
        WriteAlertLog(ApplyLogName, e.Message(), "D");
    }
}

bool IsTextField(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString;
}

bool IsZeroedNumber(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftFloat;
}

} // namespace

bool NormalizeFlag(TDataSet* DataSet, bool Deep) {
    if (DataSet)
        NormalizeLevel(DataSet, Deep, nullptr);
    return true;
}

// The pending row is posted while its events are still attached; the second Post covers a row left
// in edit. ApplyUpdates(0) tolerates no error and returns the error count, so applied means zero.
bool ApplyDataSet(TBrokers*, TClientDataSet* DataSet) {
    TFlagChanges changes;
    bool applied = false;
    try {
        if (DataSet->Editing())
            DataSet->Post();
        NormalizeLevel(DataSet, true, &changes);
        if (DataSet->Editing())
            DataSet->Post();
        applied = DataSet->ApplyUpdates(0) == 0;
    } catch (const Exception& e) {
        // An EAbort is not logged. The flags recorded up to the failure, possibly only part of the
        // walk, are put back before the rethrow.
        if (!dynamic_cast<const EAbort*>(&e))
            WriteAlertLog(ApplyLogName, e.Message(), "D");
        RestoreFlagsQuietly(changes);
        throw;
    }
    if (!applied)
        RestoreFlagsQuietly(changes);
    return applied;
}

void ZeroNullFields(TDataSet* DataSet) {
    if (!DataSet)
        return;
    for (TField* f : DataSet->Fields()) {
        // Only null fields of kind fkData are touched.
        if (f->FieldKind() != fkData || !f->IsNull())
            continue;
        if (IsTextField(f->DataType()))
            SetFieldValueNoValidate(f, "", false);
        else if (IsZeroedNumber(f->DataType()))
            SetFieldValueNoValidate(f, "0", false);
    }
}

void YMTextToYYYYMM(const AnsiString& Text, int DateType, const AnsiString& Separator,
                    AnsiString& Result) {
    Result.clear();
    if (Trim(Text).empty())
        return;
    const AnsiString a = Trim(GetToken(Text, Separator, 1));
    const AnsiString b = Trim(GetToken(Text, Separator, 2));
    // A token is unusable when empty or when it sorts at or below "0" as text, so "0" and "-5"
    // give ''.
    auto unusable = [](const AnsiString& s) { return s.empty() || s <= "0"; };
    if (unusable(a) || unusable(b))
        return;
    try {
        int year = 0;
        int month = 0;
        // Example with separator "/": type 1 reads "2023/7" as 2023 and 7, giving "202307"; types
        // 2 and 3 take the month first; types 4 and 5 add 1911, so "112/7" also gives "202307".
        // Other types, and a token StrToInt cannot read, give ''.
        switch (DateType) {
        case 1:
            year = StrToInt(a);
            month = StrToInt(b);
            break;
        case 2:
        case 3:
            month = StrToInt(a);
            year = StrToInt(b);
            break;
        case 4:
        case 5:
            year = StrToInt(a) + 1911;
            month = StrToInt(b);
            break;
        default:
            return;
        }
        Result = ZeroPad(4, year) + ZeroPad(2, month);
    } catch (const Exception&) {
        Result.clear();
    }
}

void ShowFileProperties(const AnsiString& FileName) {
    ShellExecute("properties", FileName, "", "", SW_SHOWNORMAL);
}

} // namespace vorx

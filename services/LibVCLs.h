#pragma once
// Routines the forms and data modules use on components they know by name or
// class: saving and clearing the event handlers of datasets and data sources around
// bulk changes, the field writer through which nearly every value reaches a
// dataset field, and a few form-layout routines.
#include "platform/classes/TypInfo.h"
#include "platform/data/DB.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/IdentTypes.h"
#include "platform/widgets/WwDBGrid.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace vorx {

// ---- Event sets ----------------------------------------------------------------------------

// The dataset events a bulk change silences, in this order.
inline constexpr std::array<const char*, 10> DataSetEventNames = {
    "AfterEdit",    "AfterInsert", "AfterOpen",  "AfterPost",    "BeforeEdit",
    "BeforeInsert", "BeforeOpen",  "BeforePost", "BeforeScroll", "AfterScroll"};
// And the two of the data source, after them.
inline constexpr std::array<const char*, 2> DataSourceEventNames = {"OnDataChange",
                                                                    "OnStateChange"};

// The ten dataset handlers, then the data source's OnDataChange and OnStateChange.
struct TDataSourceEvents {
    std::array<kv::TMethod, 12> Methods;
};
// The ten dataset handlers.
struct TDataSetEvents {
    std::array<kv::TMethod, 10> Methods;
};

struct TMyMethod {
    kv::AnsiString Name; // '' for a name that was no event of the component
    kv::TMethod Method;
};
using TMethodList = std::vector<TMyMethod>;

// Records the twelve handlers, then clears them. A data source without a dataset
// has only its own two saved and cleared.
void SaveAndClearDataEvents(kv::TDataSource* DataSource, TDataSourceEvents& Events);
void RestoreDataEvents(kv::TDataSource* DataSource, const TDataSourceEvents& Events);
void SaveAndClearDataSetEvents(kv::TDataSet* DataSet, TDataSetEvents& Events);
void RestoreDataSetEvents(kv::TDataSet* DataSet, const TDataSetEvents& Events);
// One entry per name: a non-empty name that is an event of Component gets its
// handler recorded and cleared; the other entries stay empty.
void SaveAndClearEvents(kv::TComponent* Component, std::span<const kv::AnsiString> EventNames,
                        TMethodList& Methods);
// Puts back each entry with a name that is an event of Component.
void RestoreEvents(kv::TComponent* Component, const TMethodList& Methods);

// The data source's twelve events off for the guard's lifetime (nothing for nil).
class [[nodiscard]] TSourceEventsOff {
public:
    explicit TSourceEventsOff(kv::TDataSource* Source) : source_(Source) {
        if (source_)
            SaveAndClearDataEvents(source_, events_);
    }
    ~TSourceEventsOff() {
        if (source_)
            RestoreDataEvents(source_, events_);
    }
    TSourceEventsOff(const TSourceEventsOff&) = delete;
    TSourceEventsOff& operator=(const TSourceEventsOff&) = delete;

private:
    kv::TDataSource* source_;
    TDataSourceEvents events_;
};

// The ten dataset events cleared for the guard's lifetime (nothing for nil).
class [[nodiscard]] TDataSetEventsOff {
public:
    explicit TDataSetEventsOff(kv::TDataSet* DataSet);
    ~TDataSetEventsOff();
    TDataSetEventsOff(const TDataSetEventsOff&) = delete;
    TDataSetEventsOff& operator=(const TDataSetEventsOff&) = delete;

private:
    std::optional<kv::TEventsOff> off_;
};

// ---- Datasets and fields -------------------------------------------------------------------

// Assigned, open, browsing and not at the beginning and the end at once; false
// when reading the state raises.
bool IsBrowseNotEmpty(kv::TDataSet* DataSet);

// The field writer. Writes Text into Field even when the field is read-only (its
// ReadOnly comes back whatever happens). With UseEditText a small-integer, integer
// or float field reads Text as typed text; any other field takes it as its text
// value, cut before a double-byte character that would straddle the field's size
// (memo fields uncut). False for a nil field; a refused value raises.
bool SetFieldValue(kv::TField* Field, const kv::AnsiString& Text, bool UseEditText);
// The same with the field's OnValidate detached meanwhile.
void SetFieldValueNoValidate(kv::TField* Field, const kv::AnsiString& Text, bool UseEditText);

// ---- Form layout ---------------------------------------------------------------------------

// Widens the grid's field columns to fill its client width, or widens the grid's
// parent to show every column.
void FitGridColumns(kv::TwwDBGrid* Grid);
// Adds to Dest each selected item of Source that Dest does not hold (exact text);
// the platform's check lists and the system's own (TFCheckListBox) alike.
void CopySelectedItems(kv::TCustomListBox* Source, kv::TCustomListBox* Dest);

struct TLastControl {
    kv::AnsiString Name;
    int TabOrder = 0;
};
// Tab sheets considered by GetPagesLastControls.
inline constexpr int MaxLastControlPages = 16;
// The last control in tab order of each tab sheet (the browse sheet "TbsBrowse" and
// the user-field sheet "TbsUDF" left out) is added to List in page order; Control
// ends as the last listed one (unchanged when none is listed).
void GetPagesLastControls(kv::TPageControl* PageControl, kv::TStrings* List,
                          kv::TComponent*& Control);

// The colour of the grid-pack combos, data-bound radio groups and data-aware
// bitmap check boxes when they are coloured at all.
inline constexpr kv::TColor DataFieldHighlightColor = kv::RGB(0, 200, 200);
// Sets Color (Enabled) of every component of Owner whose DataField is named in
// FieldList (names separated by Sep).
void SetColorByDataFields(kv::TComponent* Owner, const kv::AnsiString& FieldList,
                          const kv::AnsiString& Sep, kv::TColor Color);
void SetEnabledByDataFields(kv::TComponent* Owner, const kv::AnsiString& FieldList,
                            const kv::AnsiString& Sep, bool Enabled);

} // namespace vorx

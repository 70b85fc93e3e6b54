/*
 * Gives data-aware forms three kinds of help: it saves and clears event handlers of datasets, data
 * sources and components so that values can be set without firing them, it writes field values
 * past ReadOnly, and it adjusts layout by widening grid columns, copying list selections, finding
 * each sheet's last control, and colouring or enabling the controls bound to named fields. Saved
 * handlers are TMethod arrays with dataset events from index 0 and data source events from index
 * 10. The guard classes restore state in their destructors, so an early return or an exception
 * still puts flags back. TBoundComponents reads an owner's DataField bindings once per call.
 */
#include "services/LibVCLs.h"

#include "platform/data/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Metrics.h"
#include "platform/widgets/WwDBComb.h"
#include "services/LibRTTI.h"
#include "services/LibStrs.h"

#include <utility>
#include <vector>

using namespace kv;

namespace vorx {

namespace {

// Reads each named handler into saved[i] before clearing it, so saved needs room for N entries and
// the order of names fixes which slot holds which event.
template <std::size_t N>
void SaveAndClear(TObject* instance, const std::array<const char*, N>& names, TMethod* saved) {
    for (std::size_t i = 0; i < N; ++i) {
        GetMethodPropByName(instance, names[i], saved[i]);
        SetMethodPropByName(instance, names[i], TMethod{});
    }
}

// Must get the same names array and the same pointer offset that SaveAndClear used, or handlers
// are written to the wrong events.
template <std::size_t N>
void Restore(TObject* instance, const std::array<const char*, N>& names, const TMethod* saved) {
    for (std::size_t i = 0; i < N; ++i)
        SetMethodPropByName(instance, names[i], saved[i]);
}

// Copies the dataset event names into AnsiStrings because TEventsOff takes a span of them.
std::vector<AnsiString> EventNames() {
    return {DataSetEventNames.begin(), DataSetEventNames.end()};
}

// ReadOnly cleared for the guard's lifetime.
class [[nodiscard]] TWritable {
public:
    // The destructor writes back the saved flag rather than true, so a field that was writable
    // stays writable.
    explicit TWritable(TField* field) : field_(field), saved_(field->ReadOnly()) {
        field_->SetReadOnly(false);
    }
    ~TWritable() { field_->SetReadOnly(saved_); }
    TWritable(const TWritable&) = delete;
    TWritable& operator=(const TWritable&) = delete;

private:
    TField* field_;
    bool saved_;
};

// Enabled of a control restored at the end of the guard's lifetime.
class [[nodiscard]] TDisabled {
public:
    explicit TDisabled(TControl* control) : control_(control), saved_(control->Enabled()) {
        control_->SetEnabled(false);
    }
    ~TDisabled() { control_->SetEnabled(saved_); }
    TDisabled(const TDisabled&) = delete;
    TDisabled& operator=(const TDisabled&) = delete;

private:
    TControl* control_;
    bool saved_;
};

// Only these numeric types are set through SetText, the field's own text parsing; every other type
// goes through SetAsString.
bool ReadsTypedText(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftFloat;
}

// The text as the field keeps it: no double-byte character cut at its size.
AnsiString FitToField(const TField* field, const AnsiString& text) {
    // A negative Size counts as 0, which here means no limit.
    const std::size_t size = static_cast<std::size_t>(std::max(field->Size(), 0));
    if (field->DataType() == ftMemo || size == 0 || text.size() <= size)
        return text;
    // When the last byte that fits starts a double-byte character, the text is cut before it: a
    // size of 10 with a lead byte at index 9 leaves 9 bytes; otherwise the full text goes on to
    // SetAsString.
    if (IsLeadByteAt(text, size - 1))
        return text.substr(0, size - 1);
    return text;
}

// The components of an owner that show a data field, read once (setting their
// colours or Enabled leaves their DataField as it is).
class TBoundComponents {
public:
    explicit TBoundComponents(TComponent& owner) : owner_(owner) {}

    // The components whose DataField is `fieldName`, in the owner's order.
    std::vector<TComponent*> BoundTo(const AnsiString& fieldName) {
        // Only the first call reads the owner, so bindings changed after it are not seen by later
        // calls on the same object.
        if (!read_)
            Read();
        std::vector<TComponent*> found;
        // SameText makes the field name match without regard to case.
        for (const auto& [component, field] : bound_)
            if (SameText(field, fieldName))
                found.push_back(component);
        return found;
    }

private:
    void Read() {
        read_ = true;
        for (int i = 0; i < owner_.ComponentCount(); ++i)
            if (TComponent* c = owner_.Components(i); HasPropByName(c, "DataField"))
                bound_.emplace_back(c, GetStrPropByName(c, "DataField"));
    }

    TComponent& owner_;
    bool read_ = false;
    std::vector<std::pair<TComponent*, AnsiString>> bound_;
};

// Combos of the grid pack, data-bound radio groups and the data-aware bitmap
// check boxes take only the highlight colour.
bool TakesOnlyHighlight(const TComponent* component) {
    return dynamic_cast<const TwwDBComboBox*>(component) ||
           dynamic_cast<const TDBRadioGroup*>(component) ||
           component->InheritsFrom(std::string_view("TFDbCheckBox"));
}

bool IsSheetOf(const TWinControl* parent, const TPageControl* pages) {
    // Fails for a parent that is not a tab sheet and for a sheet that belongs to another page
    // control.
    const auto* sheet = dynamic_cast<const TTabSheet*>(parent);
    return sheet && sheet->PageControl() == pages;
}

// The last control in tab order of each of the first sheets.
std::array<TLastControl, MaxLastControlPages> LastControlsOfSheets(TPageControl* pages) {
    std::array<TLastControl, MaxLastControlPages> last{};
    TComponent* owner = pages->Owner();
    // Walks the components of the page control's owner rather than the sheets' children; with no
    // owner every entry stays empty.
    for (int i = 0; owner && i < owner->ComponentCount(); ++i) {
        auto* control = dynamic_cast<TWinControl*>(owner->Components(i));
        if (!control || !control->Visible() || !control->Enabled() ||
            !IsSheetOf(control->Parent(), pages))
            continue;
        // The static_cast holds because IsSheetOf has just checked the parent's type.
        const int page = static_cast<TTabSheet*>(control->Parent())->PageIndex();
        if (page < 0 || page >= MaxLastControlPages)
            continue;
        TLastControl& entry = last[static_cast<std::size_t>(page)];
        // Keeps the highest TabOrder, and on a tie the control found first: TabOrders 2, 5, 3 on
        // page 0 leave the control with 5.
        if (!entry.Name.empty() && entry.TabOrder >= control->TabOrder())
            continue;
        entry = {control->Name(), control->TabOrder()};
    }
    return last;
}

// Pages counted from the end that hold the browse and user-field sheets.
int PagesListed(TPageControl* pages) {
    // Drops TbsBrowse only when it is last and then TbsUDF just before what remains: 6 pages
    // ending TbsUDF, TbsBrowse give 4, then capped at MaxLastControlPages.
    int count = pages->PageCount();
    if (count > 0 && SameText(pages->Pages(count - 1)->Name(), "TbsBrowse"))
        --count;
    if (count > 0 && SameText(pages->Pages(count - 1)->Name(), "TbsUDF"))
        --count;
    return std::min(count, MaxLastControlPages);
}

} // namespace

// ---- Event sets ----------------------------------------------------------------------------

void SaveAndClearDataEvents(TDataSource* DataSource, TDataSourceEvents& Events) {
    // Resetting first means a null source leaves every slot empty.
    Events = {};
    if (!DataSource)
        return;
    if (TDataSet* ds = DataSource->DataSet())
        SaveAndClear(ds, DataSetEventNames, Events.Methods.data());
    // Data source handlers start at index 10, and RestoreDataEvents reads them from the same
    // offset.
    SaveAndClear(DataSource, DataSourceEventNames, Events.Methods.data() + 10);
}

void RestoreDataEvents(TDataSource* DataSource, const TDataSourceEvents& Events) {
    if (!DataSource)
        return;
    // Restores to the dataset attached at restore time, which may differ from the one cleared.
    if (TDataSet* ds = DataSource->DataSet())
        Restore(ds, DataSetEventNames, Events.Methods.data());
    Restore(DataSource, DataSourceEventNames, Events.Methods.data() + 10);
}

void SaveAndClearDataSetEvents(TDataSet* DataSet, TDataSetEvents& Events) {
    Events = {};
    if (DataSet)
        SaveAndClear(DataSet, DataSetEventNames, Events.Methods.data());
}

void RestoreDataSetEvents(TDataSet* DataSet, const TDataSetEvents& Events) {
    if (DataSet)
        Restore(DataSet, DataSetEventNames, Events.Methods.data());
}

void SaveAndClearEvents(TComponent* Component, std::span<const AnsiString> EventNames,
                        TMethodList& Methods) {
    // One entry per name keeps indices aligned; entries that are empty or not method properties
    // keep an empty Name, which RestoreEvents skips.
    Methods.assign(EventNames.size(), TMyMethod{});
    for (std::size_t i = 0; i < EventNames.size(); ++i) {
        const AnsiString& name = EventNames[i];
        if (name.empty() || GetPropKindByName(Component, name) != tkMethod)
            continue;
        Methods[i].Name = name;
        GetMethodPropByName(Component, name, Methods[i].Method);
        SetMethodPropByName(Component, name, TMethod{});
    }
}

void RestoreEvents(TComponent* Component, const TMethodList& Methods) {
    for (const TMyMethod& m : Methods)
        if (!m.Name.empty())
            SetMethodPropByName(Component, m.Name, m.Method);
}

TDataSetEventsOff::TDataSetEventsOff(TDataSet* DataSet) {
    if (DataSet) {
        const std::vector<AnsiString> names = EventNames();
        // With a null dataset off_ stays unset and nothing is restored later.
        off_.emplace(DataSet, std::span<const AnsiString>(names));
    }
}

TDataSetEventsOff::~TDataSetEventsOff() = default;

// ---- Datasets and fields -------------------------------------------------------------------

bool IsBrowseNotEmpty(TDataSet* DataSet) {
    // Any Exception from these reads counts as false; Bof together with Eof means the dataset
    // holds no rows.
    try {
        return DataSet && DataSet->Active() && DataSet->State() == dsBrowse &&
               !(DataSet->Bof() && DataSet->Eof());
    } catch (const Exception&) {
        return false;
    }
}

bool SetFieldValue(TField* Field, const AnsiString& Text, bool UseEditText) {
    if (!Field)
        return false;
    // ReadOnly is lifted only for this write and comes back when the function returns, also when
    // the setter throws.
    const TWritable writable(Field);
    if (UseEditText && ReadsTypedText(Field->DataType()))
        Field->SetText(Text);
    else
        Field->SetAsString(FitToField(Field, Text));
    return true;
}

void SetFieldValueNoValidate(TField* Field, const AnsiString& Text, bool UseEditText) {
    if (!Field)
        return;
    // OnValidate is cleared for this one call and restored when off goes out of scope.
    const TEventsOff off(Field, {"OnValidate"});
    SetFieldValue(Field, Text, UseEditText);
}

// ---- Form layout ---------------------------------------------------------------------------

void FitGridColumns(TwwDBGrid* Grid) {
    if (!Grid || !Grid->DataSource() || !Grid->DataSource()->DataSet() ||
        !Grid->DataSource()->DataSet()->Active() || Grid->FieldCount() == 0)
        return;
    // The grid is disabled while widths change, and its former Enabled value returns at the end.
    const TDisabled disabled(Grid);
    const int fields = Grid->FieldCount();
    const int last = std::min(fields, Grid->ColCount() - 1);
    // Starts with the horizontal scroll bar height plus 2, and each column adds 1 for its grid
    // line.
    int total = GetSystemMetrics(SM_CYHSCROLL) + 2;
    for (int col = 0; col <= last; ++col)
        total += Grid->ColWidths(col) + 1;
    if (total < Grid->ClientWidth()) {
        // Spreads the slack evenly over the fields by integer division and leaves column 0
        // unchanged: ClientWidth 500, total 420 and 4 fields add 20 to columns 1 to last.
        const int extra = (Grid->ClientWidth() - total) / fields;
        for (int col = 1; col <= last; ++col)
            Grid->SetColWidths(col, Grid->ColWidths(col) + extra);
    } else if (TWinControl* parent = Grid->Parent()) {
        parent->SetClientWidth(total);
    }
}

void CopySelectedItems(TCustomListBox* Source, TCustomListBox* Dest) {
    if (!Source || !Dest)
        return;
    for (int i = 0; i < Source->Count(); ++i) {
        if (!Source->Selected(i))
            continue;
        const AnsiString text = Source->Items()->Strings(i);
        bool held = false;
        // Exact, case-sensitive comparison that also sees items added earlier in this loop, so a
        // text selected twice is added once.
        for (int k = 0; k < Dest->Count() && !held; ++k)
            held = Dest->Items()->Strings(k) == text;
        if (!held)
            Dest->Items()->Add(text);
    }
}

void GetPagesLastControls(TPageControl* PageControl, TStrings* List, TComponent*& Control) {
    if (!PageControl || !List)
        return;
    const auto last = LastControlsOfSheets(PageControl);
    const int listed = PagesListed(PageControl);
    for (int page = 0; page < listed; ++page) {
        const TLastControl& entry = last[static_cast<std::size_t>(page)];
        if (entry.Name.empty())
            continue;
        List->Add(entry.Name);
        // Control ends as the component of the last page that has an entry, and stays untouched
        // when no page has one; the owner exists here because entries are only filled when it
        // does.
        Control = PageControl->Owner()->FindComponent(entry.Name);
    }
}

void SetColorByDataFields(TComponent* Owner, const AnsiString& FieldList, const AnsiString& Sep,
                          TColor Color) {
    if (!Owner)
        return;
    TBoundComponents bound(*Owner);
    AnsiString rest = FieldList;
    for (;;) {
        AnsiString name;
        FetchToken(rest, Sep, name);
        name = Trim(name);
        // Stops at the first name that is empty after trimming, so "A,,B" never reaches B, and an
        // exhausted list ends the loop.
        if (name.empty())
            return;
        for (TComponent* c : bound.BoundTo(name)) {
            // Highlight-only components are skipped unless the colour is the highlight colour.
            if (TakesOnlyHighlight(c) && Color != DataFieldHighlightColor)
                continue;
            SetOrdPropByName(c, "Color", Color.Value);
        }
    }
}

void SetEnabledByDataFields(TComponent* Owner, const AnsiString& FieldList, const AnsiString& Sep,
                            bool Enabled) {
    if (!Owner)
        return;
    TBoundComponents bound(*Owner);
    AnsiString rest = FieldList;
    while (!rest.empty()) {
        AnsiString item;
        FetchToken(rest, Sep, item);
        // Each item is cut at its first blank, so "Name DESC" affects Name; unlike
        // SetColorByDataFields, an empty item is skipped and the loop goes on.
        const AnsiString name = Trim(item.substr(0, item.find(' ')));
        if (name.empty())
            continue;
        for (TComponent* c : bound.BoundTo(name))
            SetOrdPropByName(c, "Enabled", Enabled ? 1 : 0);
    }
}

} // namespace vorx

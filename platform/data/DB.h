#pragma once
// Datasets, data sources and data links.
//
// TDataSet is the cursor and state machine over records that a descendant keeps
// (TClientDataSet, DBClient.h). Every public operation runs as a template method:
// the Before event, the descendant's Internal hook, then the After event; a
// before-event that raises (the silent EAbort included) ends the operation with
// the state as it was, and the exception reaches the caller.
//
//   Open      BeforeOpen, InternalOpen, AfterOpen, AfterScroll (when not empty)
//   Close     BeforeClose, InternalClose, AfterClose
//   Insert    BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll
//   Edit      BeforeEdit, InternalEdit, AfterEdit (a no-op while editing or
//             inserting; Edit of an empty dataset inserts)
//   Post      data links' UpdateData, BeforePost, required fields, InternalPost,
//             AfterPost
//   Cancel    BeforeCancel, InternalCancel, AfterCancel
//   Delete    BeforeDelete, BeforeScroll, InternalDelete, AfterDelete, AfterScroll
//   scrolling BeforeScroll, the move, AfterScroll (when the cursor moved)
//
// Calculated fields are computed by OnCalcFields whenever the record fields read
// changes. Besides, while a record is edited or inserted its calculated fields may
// be written as scratch values (with their OnValidate and OnChange, as data
// fields): the record reads such a value instead of the computed one until it is
// posted, cancelled or left. Scratch values are no data: they never mark the record
// modified and never reach a delta or a packet.
// Failures of InternalPost, InternalEdit and InternalDelete that are
// EDatabaseErrors go through OnPostError, OnEditError and OnDeleteError, whose
// action decides: daFail raises the error, daAbort raises EAbort, daRetry tries again.
//
// Data sources and data links (data-aware controls) hear of every change through
// DataEvent, unless DisableControls is in force: then they are quiet (dataset
// events still fire) and get one deDataSetChange when the last EnableControls runs.
#include "platform/classes/Classes.h"
#include "platform/data/Fields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

class TDataSource;
class TDataLink;

KV_ENUM(TDataSetState, dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
        dsNewValue, dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening);
KV_ENUM(TDataEvent, deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
        deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
        deFocusControl, deParentScroll, deConnectChange);
KV_ENUM(TDataAction, daFail, daAbort, daRetry);
KV_ENUM(TLocateOption, loCaseInsensitive, loPartialKey);
KV_SET(TLocateOptions, TLocateOption);
KV_ENUM(TFilterOption, foCaseInsensitive, foNoPartialCompare);
KV_SET(TFilterOptions, TFilterOption);

KV_EVENT(TDataSetNotifyEvent, void(TDataSet* DataSet));
KV_EVENT(TDataSetErrorEvent, void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action));
KV_EVENT(TFilterRecordEvent, void(TDataSet* DataSet, bool& Accept));
KV_EVENT(TDataChangeEvent, void(TObject* Sender, TField* Field));

// A position in a dataset: the identity of a record, valid while the record
// exists (whatever the order, filter or edits). A plain value: copy it freely.
struct TBookmark {
    std::int64_t RowId = 0;
    explicit operator bool() const { return RowId != 0; }
    friend bool operator==(const TBookmark&, const TBookmark&) = default;
};

class TDataSet : public TComponent {
    KV_CLASS(TDataSet, TComponent)
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;
    void BeforeDestruction() override;

    // --- Opening ---
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }
    void Loaded() override;

    // --- Fields ---
    TFields& Fields() { return fields_; }
    const TFields& Fields() const { return fields_; }
    int FieldCount() const { return fields_.Count(); }
    TField* FindField(std::string_view name) const { return fields_.FindField(name); }
    // EDatabaseError "Field 'X' not found".
    TField* FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
    TFieldDefs* FieldDefs() const { return fieldDefs_.get(); }
    void SetFieldDefs(TFieldDefs* value);
    // True when the fields were made from the field definitions at opening (no
    // persistent fields were defined).
    bool DefaultFields() const { return defaultFields_; }
    // Field names, one per line.
    void GetFieldNames(TStrings* list) const;
    // The value of one field, or an array of values for "A;B".
    Variant FieldValues(std::string_view names) const;
    void SetFieldValues(std::string_view names, const Variant& value);
    // Clears every field of the record being edited.
    void ClearFields();
    // The fields named in a ';' list; EDatabaseError when one is missing.
    std::vector<TField*> GetFieldList(std::string_view names) const;

    // --- Navigation ---
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const;
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves up to `distance` records; returns how many it moved.
    int MoveBy(int distance);
    // The current record's position, 1-based (0 when there is none).
    virtual int RecNo() const;
    virtual void SetRecNo(int value);
    // The records the cursor sees (filter applied).
    virtual int RecordCount() const;

    // --- Editing ---
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts the record being edited when it was modified, else cancels it.
    void CheckBrowseMode();
    // Asks the data links to write their controls' values into the fields.
    void UpdateRecord();
    bool Modified() const { return modified_; }
    virtual bool CanModify() const { return !readOnly_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // Editing or inserting.
    bool Editing() const { return state_ == dsEdit || state_ == dsInsert; }

    // --- Bookmarks ---
    // The current record's bookmark (while a data link reads a window record,
    // that record's); none for a record being inserted (until it is posted).
    TBookmark GetBookmark() const;
    // EDatabaseError "Record not found" when the record is gone.
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark = {}; }
    bool BookmarkValid(const TBookmark& bookmark) const;
    // <0, 0, >0 as a lies before, at, after b in the current order; an invalid
    // bookmark counts before every valid one.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

    // --- Searching ---
    // Moves to the first record whose fields `keyFields` (';' list) equal
    // `keyValues` (a variant array for several fields); false (no move) when none.
    bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options = {});
    // The `resultFields` of that record without moving (an array for several
    // fields), Null when none.
    Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                   std::string_view resultFields);

    // --- Filters ---
    // Conditions of the form F = 'text' or F > 5 (=, <>, <, >, <=, >=), joined by
    // and / or / not and parentheses; Null compares as "is null".
    const AnsiString& Filter() const { return filterText_; }
    void SetFilter(const AnsiString& value);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions value);

    // --- Controls ---
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    // Changes of field properties (Visible, ReadOnly, DisplayLabel, EditMask, ...)
    // between BeginFieldChanges and the last EndFieldChanges reach the data links
    // when that ends: one display change when any changed the display, then one
    // layout change when any changed the layout, naming the field when only one
    // field changed. Every other event passes as it happens.
    void BeginFieldChanges() { ++fieldChangesLock_; }
    void EndFieldChanges();
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

    // --- Notifications (data sources and data links) ---
    // Passes an event to every data source (unless controls are disabled).
    void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0);
    // The data sources attached to this dataset.
    const std::vector<TDataSource*>& DataSources() const { return dataSources_; }
    // Window of records the data links read: at least the largest BufferCount asked.
    int BufferCount() const { return bufferCount_; }
    // Index of the current record in the window, and the records in it. The
    // window keeps the current record and is as full as the records allow. While
    // a record is inserted it has a window place of its own: Insert puts it before
    // the current record (which moves one place down), Append after the last one,
    // and the records around it keep their values.
    int ActiveRecord() const;
    int WindowRecordCount() const;
    // Makes the window record `index` the one fields read (data links use it to
    // read several records); -1 goes back to the current record. Returns the previous.
    int SetTempActiveRecord(int index);

    // --- Events (published) ---
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
    TFilterRecordEvent OnFilterRecord;

    // --- Used by fields ---
    // EDatabaseError "Cannot perform this operation on an open dataset" when open.
    void CheckInactiveForFields() const {
        if (state_ != dsOpening)
            CheckInactive();
    }
    // The value a field shows in the record fields currently read.
    Variant GetFieldValue(const TField& field) const;
    // Stores a written value (see Fields.h for the order of validation and change).
    void SetFieldValue(TField& field, const Variant& value);
    void SetFieldValue(TField& field, Variant&& value);
    void FieldListChanged();
    void AttachField(TField* field);
    void DetachField(TField* field);
    void FieldPropertyChanged(TField* field, bool layoutAffected);

    // --- Used by data sources ---
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void UpdateBufferCount();

protected:
    // Special record indexes InternalGetValue is asked for.
    static constexpr int BufferRecord = -1; // the edit buffer
    static constexpr int KeyRecord = -2;    // the key buffer (dsSetKey)
    static constexpr int FilterRecord = -3; // the record a filter is testing (FilterRow)

    // --- Storage hooks (the descendant keeps the records) ---
    // Loads the storage and FieldDefs; fields are made and bound afterwards.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Records the cursor sees, in order.
    virtual int InternalRecordCount() const = 0;
    // Binds each data and internal-calc field to its column (TField::Bind).
    virtual void InternalBindFields() = 0;
    // The stored value of a data or internal-calc field in record `recIndex` of the
    // cursor's order, or in one of the special records above.
    virtual Variant InternalGetValue(const TField& field, int recIndex) const = 0;
    // The slot a written value goes to (edit buffer, key buffer, internal-calc value).
    virtual Variant& InternalValueRef(const TField& field) = 0;
    // Fills the edit buffer from record `recIndex` / with a new record inserted
    // before `recIndex` (or appended).
    virtual void InternalEdit(int recIndex) = 0;
    virtual void InternalInsert(int recIndex, bool append) = 0;
    // Stores the edit buffer; returns the record's index in the cursor's order.
    virtual int InternalPost() = 0;
    virtual void InternalCancel() = 0;
    virtual void InternalDelete(int recIndex) = 0;
    // The identity of record `recIndex`, and the index of a record by identity (-1).
    virtual std::int64_t InternalRowId(int recIndex) const = 0;
    virtual int InternalIndexOfRow(std::int64_t rowId) const = 0;
    // Called before the cursor reads records: the descendant brings its order up to
    // date (and calls RepositionTo when it rebuilt it).
    virtual void InternalSync() const {}
    // The filter changed: the descendant rebuilds its order.
    virtual void InternalFilterChanged() {}
    // Hooks around the state machine.
    virtual void DoAfterScrollHook() {}
    virtual void CheckParentState() {}
    // At the end of the records: fetch more (true when records were added).
    virtual bool InternalBeforeMoveNext() { return false; }
    virtual void InternalBeforeLast() {}
    virtual void InternalBeforeLocate() {}

    // Whether a filter is in force (Filter text or OnFilterRecord).
    bool HasFilter() const { return filtered_ && (filterExpr_ || Assigned(OnFilterRecord)); }
    // Evaluates the filter on `row` (the descendant's record, read back through
    // InternalGetValue(field, FilterRecord) with FilterRow()).
    bool RecordPassesFilter(const void* row) const;
    const void* FilterRow() const { return filterRow_; }
    // Computes the calculated fields of the record fields read.
    void CalculateFields();
    // The order or content changed: clamp the cursor, refresh calculated fields
    // and tell the data links.
    void Resync();
    // After the descendant rebuilt its order: the cursor goes to `currentRow`
    // when it is still there, else stays at its index (clamped).
    void RepositionTo(std::int64_t currentRow) const;
    void SetState(TDataSetState value);
    void EnterSetKeyState();
    void SetModified(bool value) { modified_ = value; }
    void CheckActive() const;
    void CheckInactive() const;
    void CheckEditing() const;
    // Makes fields from FieldDefs (opening without persistent fields).
    void CreateFields();
    void DestroyDefaultFields();
    // The current record's index (-1 when none).
    int CurrentIndex() const { return cur_; }
    void SetCurrentIndex(int index);
    // The record fields read: the current one or a window record (data links).
    int ReadIndex() const;
    // Whether fields read the edit buffer (the record being edited or inserted).
    bool ReadsEditBuffer() const;
    bool EditingBuffer() const { return editingBuffer_; }
    // True while the calculated fields are being computed.
    bool Calculating() const { return calculating_; }
    // The cursor goes to the first record (the rows shown changed entirely).
    void ResetCursor() const;
    // The descendant's records changed: the data links and calculated fields follow.
    virtual void ResyncHook() {}
    // Before CheckBrowseMode decides to post or cancel (nested datasets post first).
    virtual void CheckBrowseModeHook() {}
    void SetBofEof(bool bof, bool eof) {
        bof_ = bof;
        eof_ = eof;
    }
    // Moves the window, computes calculated fields and tells the data links.
    void AfterMove(TDataEvent event, int distance);
    void FilterChanged();
    // Runs `operation`, routing EDatabaseErrors through the error event.
    template <class F> void CheckOperation(F&& operation, const TDataSetErrorEvent& errorEvent);
    // Compares two values (Null first; texts as bytes, or ignoring ASCII case).
    static int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive);
    static bool MatchesKey(const Variant& value, const Variant& key, TLocateOptions options);
    // Index of the first record in the cursor's order whose fields match the keys.
    int FindRecord(const std::vector<TField*>& fields, const std::vector<Variant>& keys,
                   TLocateOptions options);
    std::vector<Variant> KeyArray(const Variant& keyValues, std::size_t count) const;

    void DoBeforeScroll() { CallEvent(BeforeScroll, this); }
    void DoAfterScroll();
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    struct FilterNode;
    friend struct FilterNode;
    class FilterParser;

    void OpenCursor();
    void CloseCursor();
    void BindFields();
    // Opens the closed datasets nested in this one's dataset fields, as the master
    // opens (each one opens those nested in it in turn).
    void OpenNestedDataSets();
    void MoveWindow();
    void CheckRequiredFields();
    void BeginInsertAppend();
    void EndInsertAppend();
    // Gives the record being inserted its window place.
    void PlaceInsertedRecord(bool append);
    void EndEditBuffer();
    void ComputeCalcValues();
    // A write to a calculated field outside OnCalcFields: a scratch value of the record
    // being edited or inserted.
    void WriteScratchValue(TField& field, const Variant& value);
    // The scratch value a calculated field reads, nullptr when it has none.
    const Variant* ScratchValue(const TField& field) const;
    void CalcLookupField(TField& field);

    TFields fields_;
    std::unique_ptr<TFieldDefs> fieldDefs_;
    std::vector<TDataSource*> dataSources_;
    TDataSetState state_ = dsInactive;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;
    int disableCount_ = 0;
    // Field property changes held back by BeginFieldChanges.
    struct HeldFieldChanges {
        bool display = false;
        bool layout = false;
        bool severalFields = false;
        TField* field = nullptr; // the one field changed (while !severalFields)
        void Add(TField* changed, bool layoutAffected);
    };
    HeldFieldChanges heldFieldChanges_;
    int fieldChangesLock_ = 0;
    mutable int cur_ = -1;
    mutable int windowFirst_ = 0;
    int tempRecord_ = -1; // window record fields read instead of the current one
    int insertAt_ = -1;   // place of the record being inserted in the cursor's order (-1: none)
    int bufferCount_ = 1;
    mutable bool bof_ = true;
    mutable bool eof_ = true;
    bool modified_ = false;
    bool editingBuffer_ = false;
    bool readOnly_ = false;
    bool defaultFields_ = false;
    bool autoCalcFields_ = true;
    bool streamedActive_ = false;
    bool filtered_ = false;
    TFilterOptions filterOptions_;
    AnsiString filterText_;
    std::shared_ptr<const FilterNode> filterExpr_;
    const void* filterRow_ = nullptr;
    std::vector<Variant> calcValues_;
    std::vector<std::optional<Variant>> scratchValues_; // by calculated slot, while editing
    int calcCount_ = 0;
    bool calculating_ = false;
};

// Turns a dataset's controls off for the lifetime of the guard.
class [[nodiscard]] TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet* dataSet) : dataSet_(dataSet) {
        if (dataSet_)
            dataSet_->DisableControls();
    }
    ~TControlsDisabled() {
        if (dataSet_)
            dataSet_->EnableControls();
    }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet* dataSet_;
};

// Keeps a dataset's current row and goes back to it when the guard ends. An edit or
// insert still open then is settled by the move, posted when modified
// (TOpenEdit::Posted), or cancelled first (TOpenEdit::Cancelled). When the row went
// away meanwhile, or going back fails, the cursor stays where it is.
class [[nodiscard]] TBookmarkKept {
public:
    enum class TOpenEdit { Posted, Cancelled };

    explicit TBookmarkKept(TDataSet* DataSet, TOpenEdit OpenEdit = TOpenEdit::Posted)
        : dataSet_(DataSet), bookmark_(DataSet->GetBookmark()), openEdit_(OpenEdit) {}
    ~TBookmarkKept() {
        try {
            if (openEdit_ == TOpenEdit::Cancelled && dataSet_->Editing())
                dataSet_->Cancel();
            if (dataSet_->BookmarkValid(bookmark_))
                dataSet_->GotoBookmark(bookmark_);
        } catch (const Exception&) {
            // The cursor stays where the guarded code left it.
        }
    }
    TBookmarkKept(const TBookmarkKept&) = delete;
    TBookmarkKept& operator=(const TBookmarkKept&) = delete;

private:
    TDataSet* dataSet_;
    TBookmark bookmark_;
    TOpenEdit openEdit_;
};

// Holds a dataset's field property changes back for the lifetime of the guard
// (TDataSet::BeginFieldChanges).
class [[nodiscard]] TFieldChangesHeld {
public:
    explicit TFieldChangesHeld(TDataSet* dataSet) : dataSet_(dataSet) {
        if (dataSet_)
            dataSet_->BeginFieldChanges();
    }
    ~TFieldChangesHeld() {
        if (dataSet_)
            dataSet_->EndFieldChanges();
    }
    TFieldChangesHeld(const TFieldChangesHeld&) = delete;
    TFieldChangesHeld& operator=(const TFieldChangesHeld&) = delete;

private:
    TDataSet* dataSet_;
};

// ---- Data sources and links -----------------------------------------------------

class TDataSource : public TComponent {
    KV_CLASS(TDataSource, TComponent)
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;
    void BeforeDestruction() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Controls may put the dataset into edit state when the user types.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool value) { autoEdit_ = value; }
    // The dataset's state as the controls see it (dsInactive when disabled).
    TDataSetState State() const { return state_; }
    // Puts the dataset into edit state when AutoEdit allows and it is browsing.
    void Edit();
    bool IsLinkedTo(const TDataSet* dataSet) const;
    const std::vector<TDataLink*>& DataLinks() const { return links_; }

    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;

    // --- Used by TDataSet and TDataLink ---
    void DataEvent(TDataEvent event, TField* field, int info);
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void UpdateState();
    void SetState(TDataSetState value);
    void NotifyLinks(TDataEvent event, TField* field, int info);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    TDataSetState state_ = dsInactive;
    std::vector<TDataLink*> links_;
};

// What a data-aware control holds to follow a data source. Descendants override
// the virtual notifications.
class TDataLink : public TPersistent {
    KV_CLASS(TDataLink, TPersistent)
public:
    TDataLink();
    ~TDataLink() override;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const;
    // The data source's dataset is open.
    bool Active() const { return active_; }
    // The dataset is editing and the link is not read-only.
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // Records the control shows at once; ActiveRecord is the current one among them.
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int value);
    int ActiveRecord() const;
    // Reads fields from window record `value` (for controls showing several records).
    void SetActiveRecord(int value);
    // Records in the window (at most BufferCount).
    int RecordCount() const;
    // Puts the dataset into edit state (through the data source); true when editing.
    bool Edit();
    // Asks the control to write its value (UpdateData) now.
    void UpdateRecord();

    // Used by TDataSource.
    void DataEvent(TDataEvent event, TField* field, int info);

protected:
    // Whether a change of `field`'s properties (a layout or display change that
    // names the field) concerns what the control shows; links of one field
    // override it.
    virtual bool ConcernsField(const TField*) const { return true; }
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance);
    virtual void EditingChanged() {}
    virtual void FocusControl(TField* field);
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field);
    virtual void UpdateData() {}

    void UpdateState();
    void SetActive(bool value);
    void SetEditing(bool value);

private:
    friend class TDataSource;
    TDataSource* dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
    int bufferCount_ = 1;
};

KV_EVENT(TFieldFocusEvent, void(TObject* Sender, TField* Field, bool& Done));

// The link of a control bound to one field.
class TFieldDataLink : public TDataLink {
    KV_CLASS(TFieldDataLink, TDataLink)
public:
    TFieldDataLink() = default;

    // The field named FieldName in the dataset (null while inactive or missing).
    TField* Field() const { return field_; }
    const AnsiString& FieldName() const { return fieldName_; }
    void SetFieldName(const AnsiString& value);
    // The control the link belongs to (told of focus requests).
    TComponent* Control() const { return control_; }
    void SetControl(TComponent* value) { control_ = value; }
    // The control's value differs from the field's (set by Modified, cleared by
    // Reset and after UpdateData).
    bool IsModified() const { return modified_; }
    void Modified() { modified_ = true; }
    // Throws the control's change away: the control shows the field again.
    void Reset();
    // Puts the dataset into edit state when the field can be modified.
    bool Edit();
    bool CanModify() const;

    TNotifyEvent OnDataChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnActiveChange;
    TNotifyEvent OnEditingChange;
    // A request to focus the control of Field: set Done when it took the focus.
    TFieldFocusEvent OnFocusControl;

protected:
    // Only its own field's properties, unless the control holds a change not
    // written yet (which any change of the fields throws away).
    bool ConcernsField(const TField* field) const override { return field == field_ || modified_; }
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField* field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    TField* field_ = nullptr;
    AnsiString fieldName_;
    TComponent* control_ = nullptr;
    bool modified_ = false;
};

// ---- Templates ------------------------------------------------------------------

template <class F>
void TDataSet::CheckOperation(F&& operation, const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            operation();
            return;
        } catch (EAbort&) {
            throw;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            CallEvent(errorEvent, this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

} // namespace kv

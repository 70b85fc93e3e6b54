#pragma once
// The client dataset: records kept in memory, fetched from a provider in
// packets, edited with a change log, and sent back as a delta.
//
// Rows and nesting. A client dataset holds rows of the columns its metadata gives
// (a provider's packet or FieldDefs with CreateDataSet). A column of type ftDataSet
// holds, in every row, rows of its own columns: the TDataSetField of that column
// shows them through a nested client dataset whose DataSetField is that field.
// The nested dataset follows the current row of its master, to any depth, and all
// of them share the rows and the change log of the top dataset. A nested dataset
// attached to its field opens when its master opens and closes with it.
//
// The change log (TChangeLog) belongs to the top dataset. It is keyed by the row's
// stable id (never by position) and says for each changed row: inserted,
// modified (with the values as served and the changed columns) or deleted (with
// the values as served). Editing a nested dataset puts its master into edit state;
// posting or cancelling the master posts or cancels the nested edits with it, and
// cancelling the master undoes every nested change made since its edit began.
//
// ApplyUpdates(MaxErrors) sends the log as a delta packet (DataPacket.h); rows the
// resolver refused come back with their error and go through OnReconcileError: a
// nested row's through the handler of the nested dataset showing it when that has
// one (each master positioned on the row above it, the nested dataset on the row),
// else through the nearest handler above it, up to the top dataset's.
// When the resolver rolled back (more errors than MaxErrors) no change is taken
// as applied: every change stays pending. Otherwise the rows that were applied
// leave the log and the refused ones stay (or follow the handler's action).
//
// Cursors: each client dataset has its own position, order (IndexName,
// IndexFieldNames) and filter; CloneCursor gives another dataset a cursor on the
// same rows and log.
#include "platform/data/DB.h"
#include "platform/data/DataPacket.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

using enum TUpdateStatus;
using enum TUpdateKind;
using enum TReconcileAction;

class TDataProvider;
class TClientDataSet;

namespace detail {
struct TRowStore;
struct TRow;
struct TRowList;
struct TLevel;
} // namespace detail

// ---- Connections ----------------------------------------------------------------

// A component that gives client datasets their application server (a dispatch
// reference publishing the AS_* members of Provider.h). Connection components
// derive from it and connect in DoConnect; an in-process server object can be
// handed in with SetAppServer instead.
//
// Connected set while the component is read from a description takes effect in
// Loaded, once every property is read.
class TCustomRemoteServer : public TComponent {
    KV_CLASS(TCustomRemoteServer, TComponent)
public:
    explicit TCustomRemoteServer(TComponent* AOwner);
    ~TCustomRemoteServer() override;

    bool Connected() const { return GetConnected(); }
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    // The application server; connects first when not connected.
    Variant AppServer();
    // Uses `server` as the application server; the component counts as connected.
    // A connection made before is closed first.
    void SetAppServer(const Variant& server);

    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

    void Loaded() override;

protected:
    // True once connected (or a server was handed in) until closed. Descendants
    // whose connection can break on its own add that to the answer.
    virtual bool GetConnected() const { return connected_; }
    // Connects and returns the server object. The default raises EDatabaseError
    // "No application server available".
    virtual Variant DoConnect();
    virtual void DoDisconnect() {}

private:
    Variant appServer_;
    bool connected_ = false;
    bool streamedConnected_ = false;
};

// What a client dataset fetches from and applies to: the one interface between
// the dataset and whatever serves its rows (a provider named on an application
// server, or an in-process provider object).
class IProviderLink {
public:
    virtual ~IProviderLink();
    virtual TDataPacket GetRecords(int count, int& recsOut, int options,
                                   const AnsiString& commandText, Variant& params,
                                   Variant& ownerData) = 0;
    virtual TDataPacket ApplyUpdates(const TDataPacket& delta, int maxErrors, int& errorCount,
                                     Variant& ownerData) = 0;
    virtual Variant DataRequest(const Variant& data) = 0;
};

// ---- Change log -----------------------------------------------------------------

// One pending change of a row.
struct TChangeEntry {
    TUpdateStatus Status = usUnmodified; // usInserted, usModified or usDeleted
    std::vector<Variant> Original;       // the row as served (empty for inserted rows)
    std::vector<bool> Changed;           // columns changed since served (modified rows)

    friend bool operator==(const TChangeEntry&, const TChangeEntry&) = default;
};

// The pending changes of a dataset, keyed by the rows' stable ids.
class TChangeLog {
public:
    const TChangeEntry* Find(std::int64_t rowId) const;
    // New rows have the highest ids: their entries go at the end without a search.
    void Set(std::int64_t rowId, TChangeEntry entry) {
        entries_.insert_or_assign(entries_.end(), rowId, std::move(entry));
    }
    void Erase(std::int64_t rowId) { entries_.erase(rowId); }
    void Clear() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    friend bool operator==(const TChangeLog&, const TChangeLog&) = default;

private:
    std::map<std::int64_t, TChangeEntry> entries_;
};

// ---- Reconcile errors -----------------------------------------------------------

// A delta row the resolver refused, as OnReconcileError sees it.
class EReconcileError : public EDatabaseError {
public:
    EReconcileError(AnsiString message, int errorCode, int previousError, AnsiString context,
                    std::int64_t rowId)
        : EDatabaseError(std::move(message)), errorCode_(errorCode), previousError_(previousError),
          context_(std::move(context)), rowId_(rowId) {}
    const char* ClassName() const override { return "EReconcileError"; }
    [[noreturn]] void Raise() const override { throw *this; }

    int ErrorCode() const { return errorCode_; }
    int PreviousError() const { return previousError_; }
    const AnsiString& Context() const { return context_; }
    // The refused row (a bookmark's RowId).
    std::int64_t RowId() const { return rowId_; }

private:
    int errorCode_;
    int previousError_;
    AnsiString context_;
    std::int64_t rowId_;
};

// DataSet is positioned on the refused row when the row is one of its own.
// Action starts as raSkip.
KV_EVENT(TReconcileErrorEvent, void(TClientDataSet* DataSet, EReconcileError& E,
                                    TUpdateKind UpdateKind, TReconcileAction& Action));

// ---- Indexes --------------------------------------------------------------------

KV_ENUM(TIndexOption, ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression,
        ixNonMaintained);
KV_SET(TIndexOptions, TIndexOption);

// An order of the rows: Fields (';' list); DescFields sort descending (all of them
// with ixDescending); CaseInsFields ignore case (all with ixCaseInsensitive).
// ixUnique refuses a post that would repeat a key ("Key violation").
class TIndexDef : public TCollectionItem {
    KV_CLASS(TIndexDef, TCollectionItem)
public:
    explicit TIndexDef(TCollection* Collection);
    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& value) {
        name_ = value;
        Changed(false);
    }
    const AnsiString& Fields() const { return fields_; }
    void SetFields(const AnsiString& value) {
        fields_ = value;
        Changed(false);
    }
    const AnsiString& DescFields() const { return descFields_; }
    void SetDescFields(const AnsiString& value) {
        descFields_ = value;
        Changed(false);
    }
    const AnsiString& CaseInsFields() const { return caseInsFields_; }
    void SetCaseInsFields(const AnsiString& value) {
        caseInsFields_ = value;
        Changed(false);
    }
    TIndexOptions Options() const { return options_; }
    void SetOptions(TIndexOptions value) {
        options_ = value;
        Changed(false);
    }
    AnsiString DisplayName() const override { return name_; }
    void Assign(TPersistent* Source) override;

private:
    AnsiString name_;
    AnsiString fields_;
    AnsiString descFields_;
    AnsiString caseInsFields_;
    TIndexOptions options_;
};

class TIndexDefs : public TOwnedCollection {
    KV_CLASS(TIndexDefs, TOwnedCollection)
public:
    explicit TIndexDefs(TPersistent* AOwner);
    TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
    TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
    void Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
    int IndexOf(std::string_view name) const;
    TIndexDef* Find(std::string_view name) const; // null when missing

protected:
    void Update(TCollectionItem* Item) override;
};

// ---- The client dataset ---------------------------------------------------------

class TClientDataSet : public TDataSet {
    KV_CLASS(TClientDataSet, TDataSet)
public:
    explicit TClientDataSet(TComponent* AOwner);
    ~TClientDataSet() override;
    void BeforeDestruction() override;

    // --- Content ---
    // An empty dataset of the columns in FieldDefs (or of the persistent fields
    // when FieldDefs is empty), opened.
    void CreateDataSet();
    // Removes every row (and forgets the change log).
    void EmptyDataSet();
    // The whole content as a packet: rows with their pending changes (status and
    // originals) and nested rows. Assigning it to another dataset (SetData) opens
    // that dataset on a copy, change log included.
    TDataPacket DataPacket() const;
    void SetDataPacket(const TDataPacket& packet);
    Variant Data() const { return DataPacketToVariant(DataPacket()); }
    void SetData(const Variant& value) { SetDataPacket(DataPacketFromVariant(value)); }

    // --- Provider ---
    const AnsiString& ProviderName() const { return providerName_; }
    void SetProviderName(const AnsiString& value);
    TCustomRemoteServer* RemoteServer() const { return remoteServer_; }
    void SetRemoteServer(TCustomRemoteServer* value);
    // The application server: set directly, else the remote server's.
    Variant AppServer();
    void SetAppServer(const Variant& value) { appServer_ = value; }
    // An in-process provider object used instead of an application server.
    void SetProvider(TDataProvider* provider) { provider_ = provider; }
    TDataProvider* Provider() const { return provider_; }
    // Any other link (tests, adapters); wins over the others.
    void SetProviderLink(std::shared_ptr<IProviderLink> link) { link_ = std::move(link); }
    bool HasProvider() const;
    // Rows per packet: -1 all, 0 metadata only, n.
    int PacketRecords() const { return packetRecords_; }
    void SetPacketRecords(int value) { packetRecords_ = value; }
    // Moving past the fetched rows fetches more.
    bool FetchOnDemand() const { return fetchOnDemand_; }
    void SetFetchOnDemand(bool value) { fetchOnDemand_ = value; }
    // Fetches the next packet (PacketRecords rows, all with -1); returns rows fetched.
    int GetNextPacket();
    // False while the provider has rows not fetched yet. A provider is asked no
    // more once it answered a request for all rows, or answered a request for
    // rows with none, whatever its packet said.
    bool ProviderEOF() const;
    Variant DataRequest(const Variant& data);
    const AnsiString& CommandText() const { return commandText_; }
    void SetCommandText(const AnsiString& value) { commandText_ = value; }
    const Variant& Params() const { return params_; }
    void SetParams(const Variant& value) { params_ = value; }

    // --- Nesting ---
    // The master's dataset field whose rows this dataset shows.
    TDataSetField* DataSetField() const { return dataSetField_; }
    void SetDataSetField(TDataSetField* value);
    // The master dataset (null at the top) and the dataset at the top of the chain.
    TClientDataSet* MasterDataSet() const;
    TClientDataSet* TopDataSet();

    // The version of the rows this dataset shows (for a nested dataset, those of the
    // master's current row): it changes whenever one of them is added, changed,
    // removed, reverted or fetched, and two lists never share one; 0 when closed.
    std::uint64_t RowsVersion() const;

    // --- Change log ---
    // Changes pending in the whole tree (top dataset's log).
    int ChangeCount() const;
    const TChangeLog& ChangeLog() const;
    // The current record's status.
    TUpdateStatus UpdateStatus() const;
    // The pending changes of the whole tree as a delta packet.
    TDataPacket Delta() const;
    void CancelUpdates();
    // Undoes the pending change of the current record (and its nested rows).
    void RevertRecord();
    // Takes every pending change as applied.
    void MergeChangeLog();
    // Off: changes are not logged (they are applied at once).
    bool LogChanges() const;
    void SetLogChanges(bool value);
    // A mark in the history of changes; setting an earlier mark undoes what followed.
    int SavePoint() const;
    void SetSavePoint(int value);
    // Sends the delta; returns the number of errors. Each apply carries an id
    // (PacketPropApplyId): when the answer did not arrive, sending the same
    // changes again sends the same id, so a server that records applies answers
    // what it did instead of applying twice. Values the server stored other than
    // sent (a new document number) become the applied rows' own.
    int ApplyUpdates(int MaxErrors);
    TReconcileErrorEvent OnReconcileError;

    // --- Indexes ---
    TIndexDefs* IndexDefs() const { return indexDefs_.get(); }
    const AnsiString& IndexName() const { return indexName_; }
    void SetIndexName(const AnsiString& value);
    const AnsiString& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const AnsiString& value);
    void AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options = {},
                  const AnsiString& descFields = "", const AnsiString& caseInsFields = "");
    void DeleteIndex(const AnsiString& name);
    // The fields of the current order ('' in natural order).
    AnsiString IndexFieldsText() const;
    // Keys on the current order: SetKey, write the key fields, GotoKey (exact) or
    // GotoNearest; FindKey / FindNearest in one call.
    void SetKey();
    void EditKey();
    bool GotoKey();
    void GotoNearest();
    bool FindKey(const std::vector<Variant>& keyValues);
    void FindNearest(const std::vector<Variant>& keyValues);
    // Key fields GotoKey compares (0: every field of the order).
    int KeyFieldCount() const { return keyFieldCount_; }
    void SetKeyFieldCount(int value) { keyFieldCount_ = value; }

    // --- Cursors ---
    // Shares `source`'s rows and log with a cursor of its own. Reset: natural
    // order, no filter; KeepSettings: keep this dataset's order and filter;
    // otherwise take source's.
    void CloneCursor(TClientDataSet* source, bool reset, bool keepSettings = false);

    int RecNo() const override;
    void SetRecNo(int value) override;
    int RecordCount() const override;
    bool CanModify() const override;

    // Used by nested datasets, clones and index definitions.
    void MasterChanged();
    void IndexDefsChanged();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override;
    void InternalBindFields() override;
    Variant InternalGetValue(const TField& field, int recIndex) const override;
    Variant& InternalValueRef(const TField& field) override;
    void InternalEdit(int recIndex) override;
    void InternalInsert(int recIndex, bool append) override;
    int InternalPost() override;
    void InternalCancel() override;
    void InternalDelete(int recIndex) override;
    std::int64_t InternalRowId(int recIndex) const override;
    int InternalIndexOfRow(std::int64_t rowId) const override;
    void InternalSync() const override;
    void InternalFilterChanged() override;
    void CheckParentState() override;
    void DoAfterScrollHook() override;
    void ResyncHook() override;
    void CheckBrowseModeHook() override { FollowersCheckBrowseMode(); }
    bool InternalBeforeMoveNext() override;
    void InternalBeforeLast() override;
    void InternalBeforeLocate() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    struct Order;
    class Reconciler;

    IProviderLink* Link();
    void OpenFromProvider();
    AnsiString ApplyIdFor(const TDataPacket& delta) const;
    int FetchMore(int count);
    void FetchAll();
    detail::TRowList* CurrentList() const;
    detail::TRow* CurrentRow() const;
    detail::TRow* RowAt(int recIndex) const;
    void RebuildView() const;
    void SortView() const;
    int PlaceInView(detail::TRow* row, bool appended, std::size_t position);
    // Whether `values` order the row where its stored values do (no order: true).
    bool SameOrderPlace(const detail::TRow& row, const std::vector<Variant>& values) const;
    std::vector<Variant> RowKeys(const detail::TRow& row) const;
    void BuildOrder();
    void ApplyOrder();
    void AddFollower(TClientDataSet* follower);
    void RemoveFollower(TClientDataSet* follower);
    void DetachFromMaster();
    void FollowersCheckBrowseMode();
    void FollowersCancel();
    void AfterLogRewrite();
    void PositionOnRow(std::int64_t rowId);
    // The open nested dataset showing the rows of the dataset column `column`; null when none.
    TClientDataSet* NestedDataSetOn(int column) const;
    std::vector<TField*> OrderFields() const;
    int SearchKey(int keyCount, bool nearest) const;
    int KeyCountOfBuffer() const;
    bool GotoKeyIndex(int index);
    void SetKeyValues(const std::vector<Variant>& keyValues);
    void CheckUnique(const detail::TRow* row, const std::vector<Variant>& values) const;
    // Compares the key values of two rows (one per key of the order).
    int CompareKeys(const Variant* a, const Variant* b) const;
    bool RowVisible(const detail::TRow* row) const;

    std::shared_ptr<detail::TRowStore> store_;
    const detail::TLevel* level_ = nullptr;
    // Rows of the cursor in its order; rebuilt lazily when the rows changed.
    mutable std::vector<detail::TRow*> view_;
    mutable std::uint64_t viewVersion_ = 0;
    mutable const detail::TRowList* viewList_ = nullptr;
    // Edit buffer: the record being edited or inserted and its values.
    std::vector<Variant> editValues_;
    std::vector<Variant> editExtra_;
    detail::TRow* editRow_ = nullptr;
    detail::TRowList* editList_ = nullptr;
    int insertBefore_ = -1; // natural position of an inserted row (-1: the end)
    std::size_t editSavePoint_ = 0;
    std::vector<Variant> keyValues_; // key buffer (dsSetKey)
    // Provider.
    AnsiString providerName_;
    TCustomRemoteServer* remoteServer_ = nullptr;
    Variant appServer_;
    TDataProvider* provider_ = nullptr;
    std::shared_ptr<IProviderLink> link_;
    std::unique_ptr<IProviderLink> ownLink_;
    int packetRecords_ = -1;
    bool fetchOnDemand_ = true;
    AnsiString commandText_;
    Variant params_;
    Variant ownerData_;
    // Nesting and clones.
    TDataSetField* dataSetField_ = nullptr;
    TClientDataSet* master_ = nullptr; // the dataset whose current row holds our rows
    int masterColumn_ = -1;            // the ftDataSet column in the master's rows
    std::vector<TClientDataSet*> followers_;
    bool cloned_ = false;
    // Order.
    std::unique_ptr<TIndexDefs> indexDefs_;
    AnsiString indexName_;
    AnsiString indexFieldNames_;
    std::shared_ptr<const Order> order_;
    int keyFieldCount_ = 0;
};

// Replaces `target` by one definition per data field of `source` (nested
// dataset fields left out): name, type, required, and size for text and byte fields.
void CopyDataFieldDefs(const TDataSet& source, TFieldDefs& target);

} // namespace kv

#pragma once
// The provider protocol: how a client dataset fetches rows from the
// application server and sends its changes back.
//
// The server object publishes four late-bound members with fixed names. Packets
// travel as String variants holding their byte form (DataPacket.h); a delta sent
// to a provider server object in the same process, and that server's answer to
// it, go as the packet itself instead (a dispatch reference only the two ends of
// the call know), with the same content; so do the packets such a server serves a
// client that reads rows packed (its rows packed as the provider reads them):
//
//   AS_GetRecords(ProviderName, Count, out RecsOut, Options, CommandText,
//                 var Params, var OwnerData) -> packet
//       The next Count rows of the provider's selection (Count -1: all that are
//       left, 0: none, only the metadata). Options grReset starts the selection
//       again. The packet that starts a selection (the first call, or grReset)
//       carries the metadata, and so does any packet asked with grMetaData; the
//       others carry none (DataPacket.h): their rows follow the fields of the
//       packet that started the selection. Every packet carries the property
//       PacketPropMore (true while rows are left). RecsOut: rows in the packet.
//   AS_ApplyUpdates(ProviderName, Delta, MaxErrors, out ErrorCount,
//                   var OwnerData) -> error packet
//       Writes the delta back. Rows that fail come back in the error packet with
//       their TUpdateError; ErrorCount is their number. When ErrorCount exceeds
//       MaxErrors (-1: no limit) the resolver stops and rolls every change back,
//       and the error packet says so in PacketPropRolledBack. Applied rows that
//       the source stored with other values than the delta carried (a new
//       document number, a default) come back too, with those values.
//       A client that takes the defaults of a level once says so in its delta
//       (PacketPropDefaultsOnce): the columns its inserted rows left unset (Empty)
//       and the source filled with a default that is the same for every row then
//       come back once per level, in the answer's PacketPropDefaults, instead of
//       in every row. Without it each row carries them.
//       A delta may carry an apply id (PacketPropApplyId). A provider that
//       records applies keeps the answer under that id in the transaction of the
//       apply, and answers a delta with an id it recorded with that answer
//       without applying anything: a client that lost the answer sends the same
//       changes with the same id again and nothing is written twice.
//   AS_DataRequest(ProviderName, Data) -> answer
//       By default Data is [Where, OrderBy]: the condition and order of the next
//       selection (both texts; an empty Where selects every row).
//   AS_GetProviderNames() -> array of provider names
//
// CommandText and Params apply when a selection starts (the first call or
// grReset); OwnerData passes through unchanged. The client never sends SQL: the
// condition and order texts are handed to the provider's source, which decides
// how to run them; a CommandText is refused unless the provider allows it.
//
// On the server, TProviderServer (a TAutoObject base for application-server
// classes) publishes the members and routes them to TDataProvider objects by
// name. On the client, the AS_* functions below make the calls on any dispatch
// reference (in-process object or socket proxy).
#include "platform/automation/AutoObject.h"
#include "platform/data/DataPacket.h"
#include "platform/rtl/Exceptions.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// Member names of the protocol.
namespace ASMember {
inline constexpr const char* GetRecords = "AS_GetRecords";
inline constexpr const char* ApplyUpdates = "AS_ApplyUpdates";
inline constexpr const char* DataRequest = "AS_DataRequest";
inline constexpr const char* GetProviderNames = "AS_GetProviderNames";
} // namespace ASMember

// Options of AS_GetRecords (bits).
inline constexpr int grMetaData = 0x01; // the packet carries the metadata even within a selection
inline constexpr int grReset = 0x02;    // start the selection from its first row again

// The failure of one delta row, raised by a provider's resolve callbacks. Any
// other exception counts as a failure too (its message, error code 0).
class EUpdateError : public EDatabaseError {
public:
    explicit EUpdateError(AnsiString message, AnsiString context = {}, int errorCode = 0,
                          int previousError = 0)
        : EDatabaseError(std::move(message)), context_(std::move(context)), errorCode_(errorCode),
          previousError_(previousError) {}
    const char* ClassName() const override { return "EUpdateError"; }
    [[noreturn]] void Raise() const override { throw *this; }

    const AnsiString& Context() const { return context_; }
    int ErrorCode() const { return errorCode_; }
    int PreviousError() const { return previousError_; }

private:
    AnsiString context_;
    int errorCode_;
    int previousError_;
};

// --- The provider's tree of levels ---

// One level of rows as the provider walks it: the top level, or the rows of an
// ftDataSet field under one master row. Levels form a chain up to the top.
struct TProviderLevel {
    const TFieldDescs& Fields;      // the fields of this level's rows
    const TFieldDesc* DataSetField; // the ftDataSet field holding them (null at the top)
    const TProviderLevel* Master;   // the level above (null at the top)
    const TPacketRow* MasterRow;    // the row above that owns these rows (null at the top)

    // 0 at the top, 1 for the rows of a top-level dataset field, ...
    int Depth() const noexcept;
    // The dataset field names from the top, joined by '.' ("" at the top, "qryBody.qryFoot").
    AnsiString Path() const;
    // Index of field `name` at this level; EDatabaseError "Field 'x' not found" when missing.
    int FieldIndex(std::string_view name) const;
    // The current value of the master row's field `name`.
    const Variant& MasterValue(std::string_view name) const;
};

// Values a source stored other than a delta row carried: field index, value.
using TStoredValues = std::vector<std::pair<std::size_t, Variant>>;

// Delta property: Boolean, the client takes the defaults of each level once from
// the answer's PacketPropDefaults (see AS_ApplyUpdates above).
inline constexpr const char* PacketPropDefaultsOnce = "DEFAULTSONCE";
// Error packet property: the defaults the applied inserted rows took, once per
// level: an array of [path, fields, values], where path is an array of the
// ftDataSet field indices from the top down to the level (empty for the top
// level), fields an array of field indices of that level and values the value
// stored for each. Every inserted row of the level that was applied and carried
// Empty in one of these fields was stored with that value, unless the row
// itself says otherwise (a row's own stored values come first).
inline constexpr const char* PacketPropDefaults = "DEFAULTS";

// The defaults of the levels of one apply, as the resolver gathers them.
class TLevelDefaults {
public:
    // Records that the inserted rows of `level` leaving field `field` unset are
    // stored with `value`; false when the field was recorded with another value.
    bool Offer(const TProviderLevel& level, std::size_t field, const Variant& value);
    // Adds to `stored` the recorded defaults of the fields `row` of `level` left
    // unset, unless `stored` names them already.
    void AddTo(const TProviderLevel& level, const TPacketRow& row, TStoredValues& stored) const;
    bool Empty() const noexcept { return levels_.empty(); }
    // The PacketPropDefaults value.
    Variant ToVariant() const;

private:
    struct Level {
        const TFieldDescs* fields = nullptr;
        std::vector<int> path;
        std::vector<std::pair<std::size_t, Variant>> values; // in the order offered
    };
    Level& Find(const TProviderLevel& level);

    std::vector<Level> levels_;
    std::size_t last_ = 0;
};

// The defaults of an answer's PacketPropDefaults by level: path -> (field, value).
// Entries that do not fit `fields` (the delta's fields) are left out.
using TAnswerDefaults = std::map<std::vector<int>, std::vector<std::pair<std::size_t, Variant>>>;
TAnswerDefaults AnswerDefaults(const Variant& property, const TFieldDescs& fields);

// One delta row handed to a resolve callback.
struct TResolveRow {
    TResolveRow(const TProviderLevel& level, const TPacketRow& row, TUpdateKind kind,
                TStoredValues* stored = nullptr, TLevelDefaults* levelDefaults = nullptr)
        : Level(level), Row(row), UpdateKind(kind), stored_(stored), levelDefaults_(levelDefaults) {
    }

    const TProviderLevel& Level;
    const TPacketRow& Row;
    TUpdateKind UpdateKind;

    // The row's value of field `name` (for a modified row: the new value).
    const Variant& Value(std::string_view name) const;
    // The value the provider served (equal to Value for inserted and deleted rows).
    const Variant& OldValue(std::string_view name) const;
    bool IsChanged(std::string_view name) const;
    // Tells the client that field `field` (an index into Level.Fields) was stored
    // as `value`: a number the source gave instead of the one proposed, a
    // default. Nothing is told when the row carries that value already.
    void SetStoredValue(std::size_t field, Variant value) const;
    // Tells the client that every inserted row of this level that leaves field
    // `field` unset (Empty) is stored with `value`, the column's default: once
    // per level when the client takes defaults so, else with each such row that
    // was applied. Saying it once per apply and level is enough; a value for a
    // single row goes through SetStoredValue instead.
    void SetLevelDefault(std::size_t field, const Variant& value) const;

private:
    TStoredValues* stored_;
    TLevelDefaults* levelDefaults_;
};

// The answer to one AS_ApplyUpdates, as a provider records it.
struct TApplyResult {
    TDataPacket Errors;
    int ErrorCount = 0;
};

// What the client asked for when a selection starts.
struct TRowQuery {
    AnsiString Where;
    AnsiString OrderBy;
    AnsiString CommandText; // only when the provider allows command text
    Variant Params;
};

// The rows of a selection, read one at a time.
class TRowCursor {
public:
    virtual ~TRowCursor();
    // Fills `values` (empty on entry) with the next row, one value per top-level
    // field; false when no row is left.
    virtual bool Next(std::vector<Variant>& values) = 0;
};

// The rows ReadDetails reads for one level under one master row: a vector of
// values per row, one value per field of the level. The vectors are kept for the
// rows read next at the same depth, so that reading a row takes no block of its own.
class TDetailRows {
public:
    // The next row's values: empty, with the room an earlier row left; valid until
    // the next Add.
    std::vector<Variant>& Add();
    std::size_t Size() const noexcept { return size_; }
    std::vector<Variant>& operator[](std::size_t i) noexcept { return rows_[i]; }
    // Forgets the rows (keeping their room).
    void Clear() noexcept { size_ = 0; }

private:
    std::vector<std::vector<Variant>> rows_;
    std::size_t size_ = 0;
};

// A provider: serves the rows of one source and resolves deltas into it.
// Peers derive from it and implement the source callbacks with their storage.
// One provider instance serves one client connection; it keeps the selection
// position between calls so that rows are fetched on demand.
class TDataProvider {
public:
    explicit TDataProvider(AnsiString name);
    virtual ~TDataProvider();
    TDataProvider(const TDataProvider&) = delete;
    TDataProvider& operator=(const TDataProvider&) = delete;

    const AnsiString& Name() const { return name_; }

    // --- The protocol (TProviderServer routes the members here) ---
    // With `form` Packed the rows are packed into the packet's own arena as they are
    // read (DataPacket.h), nested rows too: lent so to a client of this process, and
    // encoded from there for any other.
    TDataPacket GetRecords(int count, int& recsOut, int options, const AnsiString& commandText,
                           const Variant& params, TPacketRowsForm form = TPacketRowsForm::Variants);
    // Never raises for a failing row (that goes into the error packet); raises
    // what BeginResolve or a commit raises.
    TDataPacket ApplyUpdates(const TDataPacket& delta, int maxErrors, int& errorCount);
    // Default: Data [Where, OrderBy] (a single text is the Where) sets the
    // condition of the next selection; answers Empty.
    virtual Variant DataRequest(const Variant& data);

    // The fields of the current selection (the top level's, with the nested ones);
    // the rows of its packets without metadata follow them.
    const TFieldDescs& SelectionFields() const { return fields_; }

    // The condition and order of the next selection.
    const AnsiString& Where() const { return where_; }
    const AnsiString& OrderBy() const { return orderBy_; }
    // Sets them and ends the current selection.
    void SetCondition(AnsiString where, AnsiString orderBy);

protected:
    // Whether a client's CommandText is handed to OpenRows (off: it is refused).
    void SetAllowCommandText(bool allow) { allowCommandText_ = allow; }

    // --- Source callbacks ---
    // The top level's field descriptors, ftDataSet fields with their nested fields.
    virtual TFieldDescs GetMetadata() = 0;
    // Starts a selection.
    virtual std::unique_ptr<TRowCursor> OpenRows(const TRowQuery& query) = 0;
    // Adds the rows of `level` (level.DataSetField under level.MasterRow), values
    // only: the provider asks again for their own nested levels, once these are read.
    virtual void ReadDetails(const TProviderLevel& level, TDetailRows& rows) = 0;

    // --- Resolve callbacks ---
    // Around one ApplyUpdates: EndResolve(true) commits, EndResolve(false) undoes
    // every change made since BeginResolve. EndResolve(false) must not raise.
    virtual void BeginResolve() = 0;
    virtual void EndResolve(bool commit) = 0;
    // One row each; raise (best EUpdateError) to report the row as failed.
    // Inserts and modifies run master first, then nested rows; deletes run the
    // nested rows first, then the master. Rows nested under a row that failed are
    // not applied and are reported as failed too; so is a deleted master whose
    // nested rows failed (it is not deleted).
    virtual void InsertRow(const TResolveRow& row) = 0;
    virtual void ModifyRow(const TResolveRow& row) = 0;
    virtual void DeleteRow(const TResolveRow& row) = 0;

    // --- Recorded applies (between BeginResolve and EndResolve) ---
    // The answer recorded under `applyId`, if any, for the `delta` sent again (a
    // record may keep what the delta tells and rebuild it from there). Default: none.
    virtual std::optional<TApplyResult> FindApplied(const AnsiString& applyId,
                                                    const TDataPacket& delta);
    // Records the answer of an apply of `delta` that is about to commit, as part of
    // it; a failure rolls the apply back. Default: nothing is recorded.
    virtual void RecordApplied(const AnsiString& applyId, const TApplyResult& result,
                               const TDataPacket& delta);

private:
    class Resolver;

    // Resolves every row of the delta; the answer says whether it was rolled back.
    TApplyResult Resolve(const TDataPacket& delta, int maxErrors);
    void OpenSelection(const AnsiString& commandText, const Variant& params);
    void CloseSelection();
    bool FetchRow(std::vector<Variant>& values);
    // Reads the nested rows of `row`, packed into `arena` when given (each row
    // once its own nested rows are read), else as variants.
    void ReadNested(const TProviderLevel& level, TPacketRow& row, TPackedRows* arena);
    TDetailRows& DetailRowsAt(int depth);

    AnsiString name_;
    AnsiString where_;
    AnsiString orderBy_;
    bool allowCommandText_ = false;
    TFieldDescs fields_;
    std::unique_ptr<TRowCursor> cursor_;
    std::optional<std::vector<Variant>>
        pending_; // the row read ahead to know whether more are left
    bool atEnd_ = false;
    std::deque<TDetailRows> detailRows_; // by depth below the top, kept between rows
};

// An application-server base: publishes the AS_* members and routes them to its
// providers by name (without regard to case). Derived classes add their own
// members with Method/Property and their providers with AddProvider.
class TProviderServer : public TAutoObject {
public:
    TProviderServer();

    // Adds a provider, replacing one of the same name.
    void AddProvider(std::shared_ptr<TDataProvider> provider);
    // The provider `name`; EDatabaseError "Provider 'x' not found" when missing.
    TDataProvider& Provider(const AnsiString& name) const;
    std::vector<AnsiString> ProviderNames() const;

private:
    struct NoCase {
        bool operator()(const AnsiString& a, const AnsiString& b) const;
    };
    std::map<AnsiString, std::shared_ptr<TDataProvider>, NoCase> providers_;
};

// --- Client side: the calls on any application-server reference ---

TDataPacket AS_GetRecords(const Variant& server, const AnsiString& provider, int count,
                          int& recsOut, int options, const AnsiString& commandText, Variant& params,
                          Variant& ownerData);
// The same within a selection whose fields the caller holds: a packet without
// metadata is read against `selectionFields` (and keeps its Fields empty); its
// rows come in `form` (DataPacket.h).
TDataPacket AS_GetRecords(const Variant& server, const AnsiString& provider, int count,
                          int& recsOut, int options, const AnsiString& commandText, Variant& params,
                          Variant& ownerData, const TFieldDescs& selectionFields,
                          TPacketRowsForm form = TPacketRowsForm::Variants);
TDataPacket AS_ApplyUpdates(const Variant& server, const AnsiString& provider,
                            const TDataPacket& delta, int maxErrors, int& errorCount,
                            Variant& ownerData);
Variant AS_DataRequest(const Variant& server, const AnsiString& provider, const Variant& data);
std::vector<AnsiString> AS_GetProviderNames(const Variant& server);

} // namespace kv

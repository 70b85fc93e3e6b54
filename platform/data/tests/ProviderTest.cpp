/*
 * Drives an in-memory provider through a provider server held in a Variant, calling it only
 * through the AS_ functions and raw dispatch calls, as a client would. The fixture's data has
 * three levels, headers with lines with serials, each level a dataset field of the one above.
 * Serve replaces the provider and server, so each case starts from fresh rows. Fetch tests check
 * paging, the more flag, metadata and selection conditions. Apply tests check the order in which
 * rows are resolved, how maxErrors chooses between commit and rollback, what error packets carry,
 * and how a recorded apply id is answered. Some tests run the same fetch or apply both directly
 * and through a forwarding object that forces the byte form, and require equal results.
 */
#include "platform/data/Provider.h"
#include "platform/automation/ComObj.h"
#include "testing/MemoryProvider.h"
#include "testing/VariantArrays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

using namespace kv;
using kvtest::TMemoryProvider;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using enum TFieldType;

namespace {

// Key fields get both pfInKey and pfInWhere; passing nested fields makes the field a dataset
// level.
TFieldDesc Field(AnsiString name, TFieldType type, bool key = false, TFieldDescs nested = {}) {
    TFieldDesc f;
    f.Name = std::move(name);
    f.DataType = type;
    if (key)
        f.ProviderFlags = TProviderFlag::pfInKey | TProviderFlag::pfInWhere;
    f.Fields = std::move(nested);
    return f;
}

// Headers (K, FLAG, NAME, qryBody) -> lines (NO, QTY, qryFoot) -> serials (SN, FLAG).
TFieldDescs Fields() {
    // Field indexes used throughout: headers K 0, FLAG 1, NAME 2, qryBody 3; lines NO 0, QTY 1,
    // qryFoot 2; serials SN 0, FLAG 1. Detail(3) and Detail(2) reach the nested rows by those
    // indexes.
    TFieldDescs serials{Field("SN", ftString, true), Field("FLAG", ftInteger)};
    TFieldDescs lines{Field("NO", ftString, true), Field("QTY", ftFloat),
                      Field("qryFoot", ftDataSet, false, serials)};
    return {Field("K", ftString, true), Field("FLAG", ftInteger), Field("NAME", ftString),
            Field("qryBody", ftDataSet, false, lines)};
}

TPacketRow Values(std::vector<Variant> values) {
    TPacketRow r;
    r.Values = std::move(values);
    return r;
}

// K1..Kn, each with lines 1 and 2, each line with two serials.
TPacketRows Stored(int headers) {
    TPacketRows rows;
    for (int h = 1; h <= headers; ++h) {
        const AnsiString k = "K" + std::to_string(h);
        // Header values are the key, FLAG 0, "name K<h>", and an empty slot for the qryBody
        // column.
        TPacketRow head = Values({k, 0, "name " + k, Variant()});
        for (int l = 1; l <= 2; ++l) {
            TPacketRow line =
                Values({AnsiString(1, static_cast<char>('0' + l)), l * 1.5, Variant()});
            line.Detail(2) = {Values({k + "-" + std::to_string(l) + "a", 0}),
                              Values({k + "-" + std::to_string(l) + "b", 0})};
            head.Detail(3).push_back(line);
        }
        rows.push_back(head);
    }
    return rows;
}

class TestServer : public TProviderServer {
public:
    explicit TestServer(std::shared_ptr<TDataProvider> provider) {
        AddProvider(std::move(provider));
    }
};

class ProviderTest : public ::testing::Test {
protected:
    void Serve(int headers) {
        // Each call builds new rows and a new server, so cases in a loop do not see earlier
        // changes.
        memory = std::make_shared<TMemoryProvider>("pvdMain", Fields(), Stored(headers));
        server = Variant(std::make_shared<TestServer>(memory));
    }

    // A packet of the selection, whose fields the caller holds.
    TDataPacket Get(int count, int options = 0) {
        Variant params, ownerData;
        return AS_GetRecords(server, "pvdMain", count, recsOut, options, "", params, ownerData,
                             Fields());
    }

    TDataPacket Apply(const TDataPacket& delta, int maxErrors) {
        Variant ownerData;
        // The name is given in capitals yet finds the provider registered as pvdMain, so this
        // lookup ignores case.
        return AS_ApplyUpdates(server, "PVDMAIN", delta, maxErrors, errorCount, ownerData);
    }

    static std::vector<AnsiString> Keys(const TDataPacket& p) {
        std::vector<AnsiString> keys;
        for (const TPacketRow& r : p.Rows)
            keys.push_back(VarToStr(r.Values[0]));
        return keys;
    }

    std::shared_ptr<TMemoryProvider> memory;
    Variant server;
    // Each AS_ call writes these; starting at -1 makes a value the call never set stand out.
    int recsOut = -1;
    int errorCount = -1;
};

// A delta over the fixture's fields.
TPacketRow DeltaRow(TUpdateStatus status, std::int64_t id, std::vector<Variant> values) {
    TPacketRow r = Values(std::move(values));
    r.Status = status;
    r.RowId = id;
    return r;
}

TPacketRow Modified(std::int64_t id, std::vector<Variant> olds, std::vector<Variant> values) {
    TPacketRow r = DeltaRow(TUpdateStatus::usModified, id, std::move(values));
    r.Changed.resize(olds.size());
    for (std::size_t i = 0; i < olds.size(); ++i)
        r.Changed[i] = !(olds[i] == r.Values[i]) || VarType(olds[i]) != VarType(r.Values[i]);
    r.OldValues = std::move(olds);
    return r;
}

TDataPacket DeltaOf(TPacketRows rows) {
    TDataPacket d;
    d.Fields = Fields();
    d.Rows = std::move(rows);
    return d;
}

} // namespace

TEST_F(ProviderTest, ServesPacketsOnDemandWithTheMoreFlag) {
    Serve(5);
    // The first page of a new selection holds K1 and K2, with more rows left.
    TDataPacket p = Get(2, grMetaData | grReset);
    EXPECT_EQ(recsOut, 2);
    EXPECT_THAT(Keys(p), ElementsAre("K1", "K2"));
    EXPECT_TRUE(VarToBool(p.Property(PacketPropMore)));
    EXPECT_EQ(p.Fields, Fields());
    // Three levels arrive with every row.
    const TPacketRows& lines = *p.Rows[1].FindDetail(3);
    ASSERT_EQ(lines.size(), 2u);
    const TPacketRows& serials = *lines[1].FindDetail(2);
    ASSERT_EQ(serials.size(), 2u);
    EXPECT_EQ(VarToStr(serials[0].Values[0]), "K2-2a");

    // Within the selection the metadata comes only when asked for.
    p = Get(2);
    EXPECT_THAT(Keys(p), ElementsAre("K3", "K4"));
    EXPECT_TRUE(p.Fields.empty());
    // Pages fetched without metadata still carry their nested rows.
    EXPECT_EQ(p.Rows[1].FindDetail(3)->size(), 2u);
    p = Get(2, grMetaData);
    EXPECT_THAT(Keys(p), ElementsAre("K5"));
    EXPECT_EQ(p.Fields, Fields());
    // Only K5 was left, so the count out is 1 and the more flag clears.
    EXPECT_EQ(recsOut, 1);
    EXPECT_FALSE(VarToBool(p.Property(PacketPropMore)));
    // Past the end, a fetch returns no rows rather than starting over.
    EXPECT_TRUE(Get(2).Rows.empty());

    p = Get(-1, grReset); // all, from the start again, with the metadata
    EXPECT_EQ(recsOut, 5);
    EXPECT_EQ(p.Fields, Fields());
    EXPECT_FALSE(VarToBool(p.Property(PacketPropMore)));
    // There are two selections: the grReset of the first fetch and this one.
    EXPECT_EQ(memory->Selections(), 2);
}

TEST_F(ProviderTest, CountZeroGivesMetadataOnly) {
    Serve(1);
    // No rows are returned, yet the flag is set because K1 exists.
    TDataPacket p = Get(0, grMetaData | grReset);
    EXPECT_EQ(recsOut, 0);
    EXPECT_TRUE(p.Rows.empty());
    EXPECT_EQ(p.Fields, Fields());
    EXPECT_TRUE(VarToBool(p.Property(PacketPropMore)));
    // The row read ahead for the flag is served next.
    EXPECT_THAT(Keys(Get(5)), ElementsAre("K1"));

    Serve(0);
    // With no rows stored there is nothing to read ahead, so the flag stays false.
    EXPECT_FALSE(VarToBool(Get(0, grReset).Property(PacketPropMore)));
}

TEST_F(ProviderTest, DataRequestSetsTheConditionOfTheNextSelection) {
    Serve(4);
    Get(1, grReset);
    // The memory provider selects by this filter. The request's texts are only recorded, and they
    // are checked below.
    memory->SetFilter([](const TPacketRow& r) { return VarToStr(r.Values[0]) > "K2"; });
    // The request is a two-element array: the where text, then the order-by text.
    AS_DataRequest(server, "pvdMain", VarArrayOf({WideString(u"K > 'K2'"), "K desc"}));
    EXPECT_EQ(memory->Where(), "K > 'K2'");
    EXPECT_EQ(memory->OrderBy(), "K desc");
    // The request ends the old selection: the next fetch starts the new one.
    EXPECT_THAT(Keys(Get(-1)), ElementsAre("K3", "K4"));
    EXPECT_EQ(memory->LastQuery().Where, "K > 'K2'");
    EXPECT_EQ(memory->LastQuery().OrderBy, "K desc");
}

// A server whose provider names end at the largest index an array can have.
class TopNamesServer : public TAutoObject {
public:
    TopNamesServer() {
        Method(ASMember::GetProviderNames, [](AutoArgs) {
            return kvtest::AtTheTop(VarArrayOf({"pvdA", "pvdB"}));
        });
    }
};

TEST_F(ProviderTest, RequestsAndNamesEndingAtTheLargestBoundAreRead) {
    Serve(1);
    // A one-element request sets the where text and leaves the order empty.
    AS_DataRequest(server, "pvdMain", kvtest::AtTheTop(VarArrayOf({"K > 'K2'"})));
    EXPECT_EQ(memory->Where(), "K > 'K2'");
    EXPECT_EQ(memory->OrderBy(), "");
    AS_DataRequest(server, "pvdMain", kvtest::AtTheTop(VarArrayOf({"K < 'K2'", "K desc"})));
    EXPECT_EQ(memory->Where(), "K < 'K2'");
    EXPECT_EQ(memory->OrderBy(), "K desc");

    EXPECT_THAT(AS_GetProviderNames(Variant(std::make_shared<TopNamesServer>())),
                ElementsAre("pvdA", "pvdB"));
}

TEST_F(ProviderTest, CommandTextIsRefusedUnlessAllowed) {
    Serve(1);
    Variant params = VarArrayOf({"P1", 5});
    Variant ownerData = "mine";
    // The provider refuses command text by default, so the call raises EDatabaseError.
    EXPECT_THROW(
        AS_GetRecords(server, "pvdMain", -1, recsOut, grReset, "select 1", params, ownerData),
        EDatabaseError);
    memory->AllowCommandText();
    AS_GetRecords(server, "pvdMain", -1, recsOut, grReset, "select 1", params, ownerData);
    EXPECT_EQ(memory->LastQuery().CommandText, "select 1");
    EXPECT_EQ(VarToStr(memory->LastQuery().Params[0]), "P1");
    // ownerData comes back holding what the caller passed in.
    EXPECT_EQ(VarToStr(ownerData), "mine");
}

TEST_F(ProviderTest, NamesAndUnknownProviders) {
    Serve(1);
    EXPECT_THAT(AS_GetProviderNames(server), ElementsAre("pvdMain"));
    Variant params, ownerData;
    try {
        AS_GetRecords(server, "pvdNone", 1, recsOut, 0, "", params, ownerData);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        // The message quotes the requested name.
        EXPECT_EQ(e.Message(), "Provider 'pvdNone' not found");
    }
}

TEST_F(ProviderTest, ResolvesMastersBeforeInsertedDetailsAndDetailsBeforeDeletedMasters) {
    Serve(2);
    // K1: name changed, line 1 deleted (with its serials), a line 3 with one serial added.
    TPacketRow k1 = Modified(1, {"K1", 0, "name K1", Variant()}, {"K1", 1, "renamed", Variant()});
    TPacketRow line1 = DeltaRow(TUpdateStatus::usDeleted, 2, {"1", 1.5, Variant()});
    line1.Detail(2) = {DeltaRow(TUpdateStatus::usDeleted, 3, {"K1-1a", 0}),
                       DeltaRow(TUpdateStatus::usDeleted, 4, {"K1-1b", 0})};
    TPacketRow line3 = DeltaRow(TUpdateStatus::usInserted, 5, {"3", 2.0, Variant()});
    line3.Detail(2) = {DeltaRow(TUpdateStatus::usInserted, 6, {"K1-3a", -1})};
    k1.Detail(3) = {line1, line3};
    // K9: a new header with a line; K2: deleted whole.
    TPacketRow k9 = DeltaRow(TUpdateStatus::usInserted, 7, {"K9", -1, "new", Variant()});
    k9.Detail(3) = {DeltaRow(TUpdateStatus::usInserted, 8, {"1", 1.0, Variant()})};
    TPacketRow k2 = DeltaRow(TUpdateStatus::usDeleted, 9, {"K2", 0, "name K2", Variant()});
    k2.Detail(3) = {DeltaRow(TUpdateStatus::usDeleted, 10, {"1", 1.5, Variant()}),
                    DeltaRow(TUpdateStatus::usDeleted, 11, {"2", 3.0, Variant()})};

    const TDataPacket errors = Apply(DeltaOf({k1, k9, k2}), 0);
    EXPECT_EQ(errorCount, 0);
    EXPECT_TRUE(errors.Rows.empty());
    EXPECT_FALSE(VarToBool(errors.Property(PacketPropRolledBack)));
    EXPECT_THAT(memory->Log(),
                ElementsAre("modify top K1", "delete qryBody.qryFoot K1-1a",
                            "delete qryBody.qryFoot K1-1b", "delete qryBody 1", "insert qryBody 3",
                            "insert qryBody.qryFoot K1-3a", "insert top K9", "insert qryBody 1",
                            "delete qryBody 1", "delete qryBody 2", "delete top K2"));
    // With maxErrors 0 and no errors, the resolve commits once.
    EXPECT_EQ(memory->Commits(), 1);

    // What a new selection serves now.
    const TDataPacket p = Get(-1, grReset);
    // K2 is gone and K9 was added; K1's lines are now 2 and 3.
    EXPECT_THAT(Keys(p), ElementsAre("K1", "K9"));
    EXPECT_EQ(VarToStr(p.Rows[0].Values[2]), "renamed");
    const TPacketRows& lines = *p.Rows[0].FindDetail(3);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(VarToStr(lines[1].Values[0]), "3");
    EXPECT_EQ(VarToStr(lines[1].FindDetail(2)->at(0).Values[0]), "K1-3a");
}

TEST_F(ProviderTest, MaxErrorsDecidesBetweenCommitAndRollback) {
    // The rule traced by these rows: maxErrors -1 never rolls back. Otherwise a rollback happens
    // when the errors exceed maxErrors, so one error rolls back at 0 and commits at 1, and two
    // errors roll back at 1.
    struct Case {
        int maxErrors;
        std::vector<int> failing; // headers whose modify fails
        int errors;
        bool rolledBack;
        std::vector<AnsiString> names; // stored names of K1..K3 afterwards
    } cases[] = {
        {-1, {2}, 1, false, {"a1", "name K2", "a3"}},
        {0, {2}, 1, true, {"name K1", "name K2", "name K3"}},
        {1, {2}, 1, false, {"a1", "name K2", "a3"}},
        {1, {1, 2}, 2, true, {"name K1", "name K2", "name K3"}},
        {0, {}, 0, false, {"a1", "a2", "a3"}},
    };
    for (const Case& c : cases) {
        Serve(3);
        for (int h : c.failing)
            memory->FailRow(
                [h](const TResolveRow& r) {
                    return VarToStr(r.Value("K")) == "K" + std::to_string(h);
                },
                "refused", 50 + h);
        TPacketRows rows;
        for (int h = 1; h <= 3; ++h) {
            const AnsiString k = "K" + std::to_string(h);
            rows.push_back(Modified(h, {k, 0, "name " + k, Variant()},
                                    {k, 0, "a" + std::to_string(h), Variant()}));
        }
        const TDataPacket errors = Apply(DeltaOf(rows), c.maxErrors);
        SCOPED_TRACE("maxErrors " + std::to_string(c.maxErrors));
        EXPECT_EQ(errorCount, c.errors);
        EXPECT_EQ(errors.ErrorCount(), static_cast<std::size_t>(c.errors));
        EXPECT_EQ(VarToBool(errors.Property(PacketPropRolledBack)), c.rolledBack);
        EXPECT_EQ(memory->Rollbacks(), c.rolledBack ? 1 : 0);
        std::vector<AnsiString> names;
        for (const TPacketRow& r : memory->Rows())
            names.push_back(VarToStr(r.Values[2]));
        EXPECT_EQ(names, c.names);
        if (!c.failing.empty()) {
            const TPacketRow& failed = errors.Rows.front();
            // RowIds were given as 1..3 for K1..K3, so the first failing header's number is its
            // RowId.
            EXPECT_EQ(failed.RowId, c.failing.front());
            ASSERT_TRUE(failed.Error);
            EXPECT_EQ(failed.Error->Message, "refused");
            EXPECT_EQ(failed.Error->ErrorCode, 50 + c.failing.front());
            EXPECT_EQ(failed.Error->UpdateKind, TUpdateKind::ukModify);
            // The error row keeps the old NAME from the delta.
            EXPECT_EQ(VarToStr(failed.OldValue(2)), "name K" + std::to_string(c.failing.front()));
        }
    }
}

TEST_F(ProviderTest, FlagCheckRefusesRowsChangedByAnotherUser) {
    Serve(1);
    // The stored FLAG is now 4 while the delta's old FLAG is 3, so the row is refused and NAME
    // stays unchanged.
    memory->Rows()[0].Values[1] = 4; // saved meanwhile by someone else
    const TDataPacket errors = Apply(
        DeltaOf({Modified(1, {"K1", 3, "name K1", Variant()}, {"K1", 4, "mine", Variant()})}), -1);
    EXPECT_EQ(errorCount, 1);
    ASSERT_EQ(errors.Rows.size(), 1u);
    EXPECT_EQ(errors.Rows[0].Error->Message, "Record changed by another user");
    EXPECT_EQ(VarToStr(memory->Rows()[0].Values[2]), "name K1");
}

TEST_F(ProviderTest, FailedRowsCarryTheirSubtreeIntoTheErrorPacket) {
    Serve(2);
    // K9's insert fails at the header level, and every serial row fails at depth 2.
    memory->FailRow(
        [](const TResolveRow& r) { return r.Level.Depth() == 0 && VarToStr(r.Value("K")) == "K9"; },
        "no insert");
    memory->FailRow([](const TResolveRow& r) { return r.Level.Depth() == 2; }, "serial locked");
    // A new header whose insert fails, with a line: the line is not applied.
    TPacketRow k9 = DeltaRow(TUpdateStatus::usInserted, 1, {"K9", -1, "new", Variant()});
    k9.Detail(3) = {DeltaRow(TUpdateStatus::usInserted, 2, {"1", 1.0, Variant()})};
    // An unchanged header whose deleted line has a serial that cannot be deleted:
    // the line stays, the header carries the report without an error of its own.
    TPacketRow k2 = DeltaRow(TUpdateStatus::usUnmodified, 3, {"K2", 0, "name K2", Variant()});
    TPacketRow line = DeltaRow(TUpdateStatus::usDeleted, 4, {"1", 1.5, Variant()});
    line.Detail(2) = {DeltaRow(TUpdateStatus::usDeleted, 5, {"K2-1a", 0})};
    k2.Detail(3) = {line};

    const TDataPacket errors = Apply(DeltaOf({k9, k2}), -1);
    // There are four errors: K9's insert, its line skipped because the master failed, the serial
    // delete, and the line whose serial could not be deleted. K2 itself has no error.
    EXPECT_EQ(errorCount, 4);
    ASSERT_EQ(errors.Rows.size(), 2u);
    EXPECT_EQ(errors.Rows[0].Error->Message, "no insert");
    EXPECT_EQ(errors.Rows[0].Error->UpdateKind, TUpdateKind::ukInsert);
    const TPacketRow& skipped = errors.Rows[0].FindDetail(3)->at(0);
    EXPECT_EQ(skipped.RowId, 2);
    EXPECT_EQ(skipped.Error->Message, "The master record was not applied");

    const TPacketRow& k2Report = errors.Rows[1];
    EXPECT_FALSE(k2Report.Error);
    const TPacketRow& lineReport = k2Report.FindDetail(3)->at(0);
    EXPECT_EQ(lineReport.Error->Message, "Nested records could not be deleted");
    EXPECT_EQ(lineReport.Error->UpdateKind, TUpdateKind::ukDelete);
    const TPacketRow& serialReport = lineReport.FindDetail(2)->at(0);
    EXPECT_EQ(serialReport.Error->Message, "serial locked");
    EXPECT_EQ(serialReport.Error->Context, "qryBody.qryFoot");
    // No row was applied, yet with maxErrors -1 the resolve still commits.
    EXPECT_TRUE(memory->Log().empty());
    EXPECT_EQ(memory->Commits(), 1);
}

namespace {

// Fails when asked to commit, to see the resolver roll back.
class FailingCommit : public TMemoryProvider {
public:
    using TMemoryProvider::TMemoryProvider;
    bool failBegin = false;

protected:
    void BeginResolve() override {
        if (failBegin)
            throw EDatabaseError("database is locked");
        TMemoryProvider::BeginResolve();
    }
    void EndResolve(bool commit) override {
        // Every commit fails; a rollback goes on to the base class with false.
        if (commit)
            throw EDatabaseError("disk full");
        TMemoryProvider::EndResolve(false);
    }
};

} // namespace

TEST_F(ProviderTest, ResolveHookFailuresRollBackAndReachTheCaller) {
    auto provider = std::make_shared<FailingCommit>("pvdMain", Fields(), Stored(1));
    server = Variant(std::make_shared<TestServer>(provider));
    const TDataPacket delta =
        DeltaOf({Modified(1, {"K1", 0, "name K1", Variant()}, {"K1", 0, "x", Variant()})});
    // No row fails, so the resolver commits, gets "disk full", rolls back once and rethrows. The
    // stored NAME stays "name K1".
    EXPECT_THROW(Apply(delta, 0), EDatabaseError);
    EXPECT_EQ(provider->Rollbacks(), 1);
    EXPECT_EQ(VarToStr(provider->Rows()[0].Values[2]), "name K1");

    provider->failBegin = true;
    try {
        Apply(delta, 0);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "database is locked");
    }
    EXPECT_EQ(provider->Rollbacks(), 1); // nothing was begun, nothing to undo
}

TEST_F(ProviderTest, ARecordedApplyIdIsAnsweredWithoutApplyingAgain) {
    Serve(1);
    bool refuse = true;
    // Refuses every modify while refuse is true, with error code 7; inserts go through.
    memory->FailRow(
        [&](const TResolveRow& r) { return refuse && r.UpdateKind == TUpdateKind::ukModify; },
        "locked", 7);
    auto delta = [](const char* id, const char* newKey) {
        TDataPacket d =
            DeltaOf({DeltaRow(TUpdateStatus::usInserted, 1, {newKey, 1, "new", Variant()}),
                     Modified(2, {"K1", 0, "name K1", Variant()}, {"K1", 1, "mine", Variant()})});
        // The apply id is what makes a second send with the same id a repeat.
        d.Properties[PacketPropApplyId] = AnsiString(id);
        return d;
    };
    const TDataPacket first = Apply(delta("one", "K2"), -1);
    EXPECT_EQ(errorCount, 1);
    errorCount = -1;
    // The repeat returns the recorded answer and error count, and the log still shows a single
    // insert of K2.
    EXPECT_EQ(Apply(delta("one", "K2"), -1), first);
    EXPECT_EQ(errorCount, 1);
    EXPECT_THAT(memory->Log(), ElementsAre("insert top K2"));

    // An apply that was rolled back is not recorded: sent again, it is applied.
    Apply(delta("two", "K3"), 0);
    // With maxErrors 0 the refused modify rolls the apply back each time, so id two is applied
    // again on each send.
    EXPECT_TRUE(VarToBool(Apply(delta("two", "K3"), 0).Property(PacketPropRolledBack)));
    refuse = false;
    Apply(delta("two", "K3"), 0);
    EXPECT_EQ(errorCount, 0);
    EXPECT_EQ(memory->Log().back(), "modify top K1");
    // K3 is present because the third send was the first with id two to commit.
    EXPECT_EQ(Keys(Get(-1, grReset)), (std::vector<AnsiString>{"K1", "K2", "K3"}));
}

namespace {

// Stores every new header with FLAG 42 and tells the NAME a header left unset.
class StoringProvider : public TMemoryProvider {
public:
    using TMemoryProvider::TMemoryProvider;

protected:
    // Only header inserts get the stored FLAG at index 1 and, when NAME is empty, a level default
    // for NAME at index 2.
    void InsertRow(const TResolveRow& row) override {
        TMemoryProvider::InsertRow(row);
        if (row.Level.Depth() != 0)
            return;
        row.SetStoredValue(1, 42);
        if (VarIsEmpty(row.Value("NAME")))
            row.SetLevelDefault(2, AnsiString("unnamed"));
    }
};

// Hands every call on to another object: a server reached through it is not one
// of this process's provider servers, so packets go in their byte form.
class Forwarder : public IDispatch {
public:
    explicit Forwarder(Variant target) : target_(std::move(target)) {}
    Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) override {
        // args[1] is the delta; its type shows whether the delta reached the server as bytes.
        if (name == ASMember::ApplyUpdates)
            argumentTypes.push_back(VarType(args[1]));
        return VarToDispatch(target_)->Invoke(name, kind, args);
    }
    std::vector<TVarType> argumentTypes;

private:
    Variant target_;
};

} // namespace

// A provider server of this process takes the delta as it is, without its byte
// form; what it applies and what it answers are the same either way.
TEST_F(ProviderTest, AnApplyInProcessMatchesTheSameApplyThroughTheByteForm) {
    // A new header left without a NAME, a refused one with a line, a renamed one,
    // and an unchanged one carrying a deleted line.
    TPacketRow k7 = DeltaRow(TUpdateStatus::usInserted, 1, {"K7", Variant(), Variant(), Variant()});
    k7.Detail(3) = {DeltaRow(TUpdateStatus::usInserted, 2, {"1", Null(), Variant()})};
    TPacketRow k9 = DeltaRow(TUpdateStatus::usInserted, 3, {"K9", -1, "new", Variant()});
    k9.Detail(3) = {DeltaRow(TUpdateStatus::usInserted, 4, {"1", 1.0, Variant()})};
    TPacketRow k1 = Modified(5, {"K1", 0, "name K1", Variant()}, {"K1", 0, "renamed", Variant()});
    TPacketRow k2 = DeltaRow(TUpdateStatus::usUnmodified, 6, {"K2", 0, "name K2", Variant()});
    k2.Detail(3) = {DeltaRow(TUpdateStatus::usDeleted, 7, {"2", 3.0, Variant()})};
    TDataPacket delta = DeltaOf({k7, k9, k1, k2});
    // Asks for the level defaults to be named once in the answer, under PacketPropDefaults.
    delta.Properties[PacketPropDefaultsOnce] = true;

    struct Outcome {
        TDataPacket answer;
        int errors;
        std::vector<AnsiString> log;
        TPacketRows rows;
    };
    // Each run gets its own provider and server, the same failing K9 rule, and the same delta.
    const auto apply = [&](bool forwarded) {
        auto provider = std::make_shared<StoringProvider>("pvdMain", Fields(), Stored(2));
        provider->FailRow(
            [](const TResolveRow& r) {
                return r.Level.Depth() == 0 && VarToStr(r.Value("K")) == "K9";
            },
            "no insert", 9);
        server = Variant(std::make_shared<TestServer>(provider));
        auto forwarder = std::make_shared<Forwarder>(server);
        if (forwarded)
            server = Variant(forwarder);
        TDataPacket answer = Apply(delta, -1);
        // Direct calls never pass through the forwarder; forwarded calls carry the delta as a
        // string.
        EXPECT_EQ(forwarder->argumentTypes,
                  forwarded ? std::vector<TVarType>{varString} : std::vector<TVarType>{});
        return Outcome{std::move(answer), errorCount, provider->Log(), provider->Rows()};
    };
    const Outcome direct = apply(false);
    const Outcome bytes = apply(true);
    EXPECT_EQ(direct.answer, bytes.answer);
    // There are two errors: K9's insert, and its line, which is skipped because its master failed.
    EXPECT_EQ(direct.errors, 2);
    EXPECT_EQ(direct.errors, bytes.errors);
    EXPECT_EQ(direct.log, bytes.log);
    EXPECT_EQ(direct.rows, bytes.rows);
    // The answer carries the stored FLAG of K7 and the level's default NAME.
    ASSERT_EQ(direct.answer.Rows.size(), 2u);
    // The first answer row is K7, returned for its stored FLAG 42 even though it had no error.
    EXPECT_EQ(direct.answer.Rows[0].RowId, 1);
    EXPECT_EQ(VarToInt(direct.answer.Rows[0].Values[1]), 42);
    EXPECT_FALSE(VarIsEmpty(direct.answer.Property(PacketPropDefaults)));

    // A value the byte form cannot carry fails before anything is applied, as it
    // does on the way to another process.
    TDataPacket holding =
        DeltaOf({DeltaRow(TUpdateStatus::usInserted, 1,
                          {"K8", 0, Variant(std::make_shared<Forwarder>(server)), Variant()})});
    Serve(1);
    // The object held in NAME cannot be put in byte form, so the apply throws and nothing is
    // logged.
    EXPECT_THROW(Apply(holding, -1), EVariantError);
    EXPECT_TRUE(memory->Log().empty());
}

namespace {

// A provider server that notes the type of each packet it answers AS_GetRecords with.
class NotingServer : public TestServer {
public:
    using TestServer::TestServer;
    // Records the result type only for GetRecords; other calls pass through unchanged.
    Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) override {
        Variant result = TestServer::Invoke(name, kind, args);
        if (name == ASMember::GetRecords)
            answerTypes.push_back(VarType(result));
        return result;
    }
    std::vector<TVarType> answerTypes;
};

} // namespace

// A client of this process that reads rows packed takes the server's packet as it
// is, its rows (nested ones too) packed as they were read; the packets are the same
// as through the byte form, page by page.
TEST_F(ProviderTest, AFetchThroughTheByteFormIsTheEncodingOfItsRowsReadAsValues) {
    // Long texts, Nulls and a negative zero at every level, page by page.
    TPacketRows stored = Stored(5);
    stored[0].Values[2] = AnsiString(5000, 'n');
    stored[1].Values[1] = Null();
    stored[2].Values[2] = Null();
    stored[3].Detail(3)[0].Values[1] = Null();
    stored[3].Detail(3)[1].Values[1] = -0.0;
    // The second serial of K5's first line gets a 300-character SN and a Null FLAG.
    stored[4].Detail(3)[0].Detail(2)[1].Values = {AnsiString(300, 's'), Null()};
    memory = std::make_shared<TMemoryProvider>("pvdMain", Fields(), stored);
    server = Variant(std::make_shared<TestServer>(memory));
    // A second provider over the same rows builds the expected packet for each page without
    // touching the server's provider.
    TMemoryProvider reference("pvdMain", Fields(), stored);
    for (const auto& [count, options] : {std::pair{2, grReset}, {2, 0}, {-1, grMetaData}}) {
        Variant params, ownerData;
        // Positional arguments: provider name, count, count out at index 2, options, command text,
        // then params and ownerData by reference.
        std::vector<Variant> args{"pvdMain",          count, 0, options, "", VarByRef(params),
                                  VarByRef(ownerData)};
        const Variant answer = OleCallArgs(server, ASMember::GetRecords, args);
        int expectedCount = 0;
        const TDataPacket rows = reference.GetRecords(count, expectedCount, options, "", Variant());
        std::string bytes;
        EncodeDataPacket(rows, Fields(), bytes);
        // A raw dispatch call gets the packet as a string, equal to the encoding of the reference
        // rows.
        ASSERT_EQ(VarType(answer), varString);
        EXPECT_EQ(VarToStr(answer), bytes) << count << " rows, options " << options;
        EXPECT_EQ(VarToInt(args[2]), expectedCount);
    }
}

TEST_F(ProviderTest, AFetchInProcessMatchesTheSameFetchThroughTheByteForm) {
    const auto fetch = [&](bool forwarded) {
        memory = std::make_shared<TMemoryProvider>("pvdMain", Fields(), Stored(5));
        auto noting = std::make_shared<NotingServer>(memory);
        server =
            forwarded ? Variant(std::make_shared<Forwarder>(Variant(noting))) : Variant(noting);
        std::vector<TDataPacket> packets;
        std::vector<int> counts;
        Variant params, ownerData;
        for (const auto& [count, options] :
             {std::pair{2, grReset}, {2, 0}, {2, grMetaData}, {2, 0}, {-1, grReset}}) {
            packets.push_back(AS_GetRecords(server, "pvdMain", count, recsOut, options, "", params,
                                            ownerData, Fields(), TPacketRowsForm::Packed));
            counts.push_back(recsOut);
        }
        return std::tuple{packets, counts, noting->answerTypes};
    };
    const auto [lent, lentCounts, lentTypes] = fetch(false);
    const auto [bytes, byteCounts, byteTypes] = fetch(true);
    // The server answers in-process calls with an object, and calls through the forwarder with
    // bytes.
    EXPECT_EQ(lentTypes, std::vector<TVarType>(5, varDispatch));
    EXPECT_EQ(byteTypes, std::vector<TVarType>(5, varString));
    EXPECT_EQ(lentCounts, (std::vector<int>{2, 2, 1, 0, 5}));
    EXPECT_EQ(lentCounts, byteCounts);
    ASSERT_EQ(lent.size(), bytes.size());
    for (std::size_t i = 0; i < lent.size(); ++i) {
        EXPECT_EQ(lent[i], bytes[i]) << "packet " << i;
        std::string lentBytes, byteBytes;
        EncodeDataPacket(lent[i], Fields(), lentBytes);
        EncodeDataPacket(bytes[i], Fields(), byteBytes);
        EXPECT_EQ(lentBytes, byteBytes);
    }
    // lent[4] is the fetch after the reset, so Rows[4] is K5. Its line "2" and serial K5-2b are
    // each at index 1 of their level.
    const TPacketRow& k5 = lent[4].Rows[4];
    ASSERT_TRUE(k5.IsPacked);
    EXPECT_EQ(VarToStr(UnpackValue(k5.Packed, 0)), "K5");
    const TPacketRow& serial = (*(*k5.FindDetail(3))[1].FindDetail(2))[1];
    ASSERT_TRUE(serial.IsPacked);
    EXPECT_EQ(VarToStr(UnpackValue(serial.Packed, 0)), "K5-2b");

    // A value the byte form cannot carry fails as it does on the way to another process.
    TPacketRows holding = Stored(1);
    // An object in NAME fails even on the in-process packed path.
    holding[0].Values[2] = Variant(std::make_shared<Forwarder>(server));
    memory = std::make_shared<TMemoryProvider>("pvdMain", Fields(), std::move(holding));
    server = Variant(std::make_shared<TestServer>(memory));
    Variant params, ownerData;
    EXPECT_THROW(AS_GetRecords(server, "pvdMain", -1, recsOut, grReset, "", params, ownerData,
                               Fields(), TPacketRowsForm::Packed),
                 EVariantError);
}

// The defaults an answer names once per level reach the client only where they fit
// the delta's fields: a level that is no dataset, an index out of range or a
// dataset column, or parts that do not pair up are left out.
TEST(AnswerDefaultsTest, KeepsOnlyEntriesThatFitTheFields) {
    // An entry has three parts: a path of dataset field indexes, the field indexes, and their
    // values.
    const auto entry = [](Variant path, Variant fields, Variant values) {
        return VarArrayOf({path, fields, values});
    };
    // An empty array is the path of the top level.
    const Variant top = VarArrayCreate({0, -1});
    const Variant answer = VarArrayOf({
        entry(top, VarArrayOf({1, 2}), VarArrayOf({7, "none"})),             // kept
        entry(VarArrayOf({3}), VarArrayOf({1, 9}), VarArrayOf({0.5, 1})),    // QTY kept, 9 dropped
        entry(VarArrayOf({3, 2}), VarArrayOf({1, 0}), VarArrayOf({1, "x"})), // FLAG, SN kept
        entry(VarArrayOf({1}), VarArrayOf({0}), VarArrayOf({1})),            // FLAG is no dataset
        entry(VarArrayOf({3, 5}), VarArrayOf({0}), VarArrayOf({1})),         // no such column
        entry(VarArrayOf({"3"}), VarArrayOf({0}), VarArrayOf({1})),          // a path of texts
        entry(top, VarArrayOf({3, -1}), VarArrayOf({1, 1})), // a dataset, a negative
        entry(top, VarArrayOf({1}), VarArrayOf({1, 2})),     // unpaired
        VarArrayOf({top, VarArrayOf({1})}),                  // two parts
        Variant("text"),
    });
    const TAnswerDefaults defaults = AnswerDefaults(answer, Fields());
    std::vector<std::string> seen;
    for (const auto& [path, values] : defaults)
        for (const auto& [field, value] : values) {
            std::string where;
            for (int step : path)
                where += std::to_string(step) + "/";
            seen.push_back(where + std::to_string(field) + "=" + VarToStr(value));
        }
    // The top path adds no prefix, so its entries print as 1=7 and 2=none. The rest keep the order
    // in which they were given.
    EXPECT_THAT(seen, ElementsAre("1=7", "2=none", "3/1=0.5", "3/2/1=1", "3/2/0=x"));
    EXPECT_TRUE(AnswerDefaults(Variant(), Fields()).empty());
}

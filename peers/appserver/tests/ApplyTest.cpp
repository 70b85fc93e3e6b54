// Saving documents: one transaction per apply, nested rows in order, errors with
// their message, code and context, full rollback, concurrent editing and numbering.
#include "peers/appserver/tests/AppServerFixture.h"
#include "platform/data/DBClient.h"

#include <gmock/gmock.h>

#include <latch>
#include <optional>
#include <set>
#include <thread>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::OleCall;
using ::testing::HasSubstr;

namespace {

// Every test starts with a connected server and the demo document already fetched. The accessors
// give the field layouts of its three levels: header, lines and serials.
class Applying : public AppServerTest {
protected:
    void SetUp() override {
        // The base SetUp must run first, because connecting, counting and fetching all depend on
        // it.
        AppServerTest::SetUp();
        server = Connected();
        demoReturns = Count("PURTI");
        demoLines = Count("PURTJ");
        // The fetch is filtered to a single document. The ASSERT ends the test at once if that
        // document is missing.
        served = Fetch(server, HeaderProviderName, "PURTI.TI002 = '20250415001'");
        ASSERT_EQ(served.Rows.size(), 1u);
    }

    const kv::TFieldDescs& Head() const { return served.Fields; }
    // Lines are a nested dataset field of the header, and serials are a nested field of each line.
    const kv::TFieldDescs& Lines() const { return Nested(Head(), LinesField); }
    const kv::TFieldDescs& Serials() const { return Nested(Lines(), SerialsField); }
    const TPacketRow& Doc() const { return served.Rows[0]; }
    // at throws when the document has fewer than i+1 lines.
    const TPacketRow& Line(std::size_t i) const { return Rows(Head(), Doc(), LinesField).at(i); }

    // A new document `no` (type 3501) with lines 0001..000n, each with one serial.
    TPacketRow NewDocument(const AnsiString& no, int lines = 2,
                           const AnsiString& remark = "new") const {
        TPacketRow head = Inserted(Head(), {{"COMPANY", "DEMO"},
                                            {"TI001", "3501"},
                                            {"TI002", no},
                                            {"TI004", "S001"},
                                            {"TI012", remark},
                                            {"TI013", "N"},
                                            {"TI011", 10.5}});
        // Zero lines gives a bare header. Sequence numbers are "000" followed by i, so they have
        // four digits only for up to nine lines.
        for (int i = 1; i <= lines; ++i) {
            const AnsiString seq = "000" + std::to_string(i);
            TPacketRow line = Inserted(Lines(), {{"TJ001", "3501"},
                                                 {"TJ002", no},
                                                 {"TJ003", seq},
                                                 {"TJ004", "FG-3001"},
                                                 {"TJ009", i * 1.0}});
            // The serial is attached before the line is pushed. push_back copies the line, so
            // later changes to the local copy would never reach the header.
            line.Detail(static_cast<int>(FieldIndex(Lines(), SerialsField)))
                .push_back(Inserted(Serials(), {{"MB001", "3501"},
                                                {"MB002", no},
                                                {"MB003", seq},
                                                {"MB004", no + "-SN" + seq},
                                                {"MB005", "B"}}));
            head.Detail(static_cast<int>(FieldIndex(Head(), LinesField))).push_back(line);
        }
        return head;
    }

    // Wraps the rows in a delta over the header fields. errors receives the error count, and the
    // returned packet holds the server's answer.
    TDataPacket Save(kv::TPacketRows rows, int maxErrors, int& errors) {
        return Apply(server, Delta(Head(), std::move(rows)), maxErrors, errors);
    }

    Variant server;
    // The demo's return documents and their lines, before the test changes them.
    int demoReturns = 0;
    int demoLines = 0;
    // The demo's unconfirmed return.
    TDataPacket served;
};

} // namespace

TEST_P(Applying, ChangesOfOneDocumentLandTogether) {
    TPacketRow doc = Modified(Head(), Doc(), {{"TI012", "changed remark"}});
    // A reference, so rows pushed below land in doc's own detail list.
    auto& lines = doc.Detail(static_cast<int>(FieldIndex(Head(), LinesField)));
    lines.push_back(Modified(Lines(), Line(0), {{"TJ009", 90.0}}));
    lines.push_back(Deleted(Line(1)));
    TPacketRow added = Inserted(Lines(), {{"TJ001", "3501"},
                                          {"TJ002", "20250415001"},
                                          {"TJ003", "0003"},
                                          {"TJ004", "FG-3001"},
                                          {"TJ009", 5.0}});
    // The added line carries a serial of its own, so the one apply writes at all three levels.
    added.Detail(static_cast<int>(FieldIndex(Lines(), SerialsField)))
        .push_back(Inserted(Serials(), {{"MB001", "3501"},
                                        {"MB002", "20250415001"},
                                        {"MB003", "0003"},
                                        {"MB004", "FG-3001-2503-0001"}}));
    lines.push_back(added);

    // Starting at -1 shows that Apply really wrote the count.
    int errors = -1;
    // maxErrors 0 tolerates no error at all.
    const TDataPacket result = Save({doc}, 0, errors);
    EXPECT_EQ(errors, 0);
    // An apply that only updates and needs nothing reported back returns no rows.
    EXPECT_TRUE(result.Rows.empty());
    EXPECT_EQ(Scalar("SELECT TI012 || '/' || FLAG FROM PURTI WHERE TI002 = '20250415001'"),
              "changed remark/2");
    // In one apply, 0001 took the new quantity, 0002 was deleted and 0003 was added.
    EXPECT_EQ(Scalar("SELECT group_concat(TJ003 || ':' || TJ009, ' ') FROM "
                     "(SELECT * FROM PURTJ WHERE TJ002 = '20250415001' ORDER BY TJ003)"),
              "0001:90.0 0003:5.0");
    EXPECT_EQ(Scalar("SELECT MB004 FROM PSMMB WHERE MB001 = '3501'"), "FG-3001-2503-0001");
    // Columns of other tables (joined names) are not written.
    EXPECT_EQ(Scalar("SELECT MA002 FROM PURMA WHERE MA001 = 'S001'"), "华南电子");
}

TEST_P(Applying, DeletingADocumentRemovesItsLinesAndSerials) {
    int errors = -1;
    Save({NewDocument("20250416001")}, 0, errors);
    ASSERT_EQ(errors, 0);
    // Two lines, with one serial each.
    ASSERT_EQ(Scalar("SELECT COUNT(*) FROM PSMMB WHERE MB002 = '20250416001'"), "2");

    // The delete is built from a fresh fetch, so it carries the values as they are stored.
    const TDataPacket fresh = Fetch(server, HeaderProviderName, "PURTI.TI002 = '20250416001'");
    ASSERT_EQ(fresh.Rows.size(), 1u);
    Save({Deleted(fresh.Rows[0])}, 0, errors);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PURTI WHERE TI002 = '20250416001'"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PURTJ WHERE TJ002 = '20250416001'"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PSMMB WHERE MB002 = '20250416001'"), "0");
    // The line count is back to the demo's, so nothing of the new document remains.
    EXPECT_EQ(Count("PURTJ"), demoLines);
}

TEST_P(Applying, AnErrorRollsEverythingBackUnlessErrorsAreAllowed) {
    // The second document reuses the demo document's key.
    int errors = -1;
    // With maxErrors 0, the duplicate aborts the whole apply, and the first, valid document is
    // undone as well.
    TDataPacket result = Save({NewDocument("20250416001"), NewDocument("20250415001")}, 0, errors);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(kv::VarToBool(result.Property(kv::PacketPropRolledBack)));
    ASSERT_EQ(result.Rows.size(), 1u);
    // Only the failing row comes back. Its Error gives the update kind, message and code, plus a
    // context naming the table and its key values.
    const kv::TUpdateError& error = *result.Rows[0].Error;
    EXPECT_EQ(error.UpdateKind, kv::TUpdateKind::ukInsert);
    EXPECT_THAT(error.Message, HasSubstr("UNIQUE constraint failed"));
    EXPECT_EQ(error.ErrorCode, 1555); // SQLITE_CONSTRAINT_PRIMARYKEY
    EXPECT_EQ(error.Context, "PURTI: TI001=3501 TI002=20250415001");
    EXPECT_EQ(Count("PURTI"), demoReturns);
    // The demo has no serials of type 3501, so a count of zero shows that the rollback also
    // removed the valid document's nested rows.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PSMMB WHERE MB001 = '3501'"), "0");

    // Allowed errors: the duplicate fails, and with it its lines and serials.
    result = Save({NewDocument("20250416001"), NewDocument("20250415001")}, -1, errors);
    // Five errors: the duplicate header, its two lines and their two serials, that is 1 + 2 + 2.
    // The children fail along with their parent.
    EXPECT_EQ(errors, 5);
    EXPECT_EQ(result.ErrorCount(), 5u);
    EXPECT_FALSE(kv::VarToBool(result.Property(kv::PacketPropRolledBack)));
    // The valid document stays, together with its two serials.
    EXPECT_EQ(Count("PURTI"), demoReturns + 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PSMMB WHERE MB002 = '20250416001'"), "2");
}

TEST_P(Applying, TheSecondEditorOfADocumentGetsAReconcileError) {
    // A second connection edits and saves the same document first.
    Variant other = Connected();
    const TDataPacket seen = Fetch(other, HeaderProviderName);
    int errors = -1;
    Apply(other, Delta(Head(), {Modified(Head(), seen.Rows[0], {{"TI012", "first"}})}), 0, errors);
    ASSERT_EQ(errors, 0);

    // This client read the document before: header and line changes both fail.
    TPacketRow doc = Modified(Head(), Doc(), {{"TI012", "second"}});
    doc.Detail(static_cast<int>(FieldIndex(Head(), LinesField)))
        .push_back(Modified(Lines(), Line(0), {{"TJ009", 1.0}}));
    // This client's values are older than those stored, so the change is refused and errors counts
    // one.
    const TDataPacket result = Save({doc}, 0, errors);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(result.Rows.size(), 1u);
    ASSERT_TRUE(result.Rows[0].Error);
    EXPECT_THAT(result.Rows[0].Error->Message, HasSubstr("changed by another user"));
    EXPECT_EQ(result.Rows[0].Error->ErrorCode, ErrRecordChanged);
    // The other client's remark stays, and so does the line's original quantity.
    EXPECT_EQ(Scalar("SELECT TI012 FROM PURTI"), "first");
    EXPECT_EQ(Scalar("SELECT TJ009 FROM PURTJ WHERE TJ003 = '0001'"), "100.0");

    // A line the other client deleted fails the same way.
    const TDataPacket again = Fetch(other, HeaderProviderName);
    // The header from Carrier is the parent under which the line delete travels.
    TPacketRow carrier = Carrier(again.Rows[0]);
    carrier.Detail(static_cast<int>(FieldIndex(Head(), LinesField)))
        .push_back(Deleted(Rows(Head(), again.Rows[0], LinesField).at(1)));
    Apply(other, Delta(Head(), {carrier}), 0, errors);
    ASSERT_EQ(errors, 0);
    // The header is read again, but the modified line comes from the first read and was deleted
    // since, so that change fails.
    const TDataPacket refreshed = Fetch(server, HeaderProviderName);
    TPacketRow stale = Carrier(refreshed.Rows[0]);
    stale.Detail(static_cast<int>(FieldIndex(Head(), LinesField)))
        .push_back(Modified(Lines(), Line(1), {{"TJ019", "gone"}}));
    const TDataPacket lineResult = Save({stale}, 0, errors);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(lineResult.ErrorCount(), 1u);

    // Having read again, the client saves.
    const TDataPacket current = Fetch(server, HeaderProviderName);
    // A change built on the current read succeeds.
    Save({Modified(Head(), current.Rows[0], {{"TI012", "second"}})}, 0, errors);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(Scalar("SELECT TI012 FROM PURTI"), "second");
}

TEST_P(Applying, AutomaticNumberingGivesTwoWorkstationsDistinctNumbers) {
    constexpr int perClient = 8;
    // Both threads wait at the latch, so their applies overlap.
    std::latch start(2);
    // Each thread writes only its own vector, so no container is shared between them.
    std::vector<std::string> numbers[2];
    auto workstation = [&](int client) {
        Variant own = Connected();
        // With SetIsSeq on, a number already taken is replaced by the next free one instead of
        // failing.
        OleCall(own, "SetIsSeq", {true});
        start.arrive_and_wait();
        for (int i = 0; i < perClient; ++i) {
            int errors = -1;
            // Every save asks for the same number, so every save but the first must be renumbered.
            Apply(own, Delta(Head(), {NewDocument("20250416001", 1)}), 0, errors);
            EXPECT_EQ(errors, 0);
            // WhatIs SEQNO reports the number under which this connection's last save was stored.
            numbers[client].push_back(kv::VarToStr(OleCall(own, "WhatIs", {"SEQNO"})));
        }
    };
    std::thread a(workstation, 0);
    std::thread b(workstation, 1);
    a.join();
    b.join();

    std::set<std::string> all(numbers[0].begin(), numbers[0].end());
    all.insert(numbers[1].begin(), numbers[1].end());
    // Sixteen distinct numbers, the lowest being the one requested and the highest fifteen above
    // it. Together they form an unbroken run.
    EXPECT_EQ(all.size(), 2u * perClient);
    EXPECT_EQ(*all.begin(), "20250416001");
    EXPECT_EQ(*all.rbegin(), "20250416016");
    // Lines and serials followed their header's number.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PURTJ j JOIN PURTI i ON i.TI001 = j.TJ001 AND "
                     "i.TI002 = j.TJ002 WHERE i.TI002 LIKE '20250416%'"),
              "16");
    // Every serial matches a line of its document, across all sixteen renumbered documents.
    EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT s.MB002) FROM PSMMB s JOIN PURTJ j ON "
                     "j.TJ001 = s.MB001 AND j.TJ002 = s.MB002 AND j.TJ003 = s.MB003 "
                     "WHERE s.MB001 = '3501'"),
              "16");
}

TEST_P(Applying, WithoutAutomaticNumberingATakenNumberFails) {
    int errors = -1;
    // The demo already holds this number, so without automatic numbering the insert fails.
    Save({NewDocument("20250415001")}, 0, errors);
    EXPECT_EQ(errors, 1);
    OleCall(server, "SetIsSeq", {true});
    Save({NewDocument("20250415001")}, 0, errors);
    EXPECT_EQ(errors, 0);
    // The next free number was used and reported, and both lines were stored under it.
    EXPECT_EQ(kv::VarToStr(OleCall(server, "WhatIs", {"SEQNO"})), "20250415002");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PURTJ WHERE TJ002 = '20250415002'"), "2");
}

TEST_P(Applying, TheAnswerCarriesWhatANewDocumentWasStoredWith) {
    OleCall(server, "SetIsSeq", {true});
    TPacketRow doc = NewDocument("20250415001", 1);     // taken: stored as 20250415002
    // An empty Variant leaves the field unset, so the server stores the column default and sends
    // it back in the answer.
    doc.Values[FieldIndex(Head(), "FLAG")] = Variant(); // left to its default
    doc.Values[FieldIndex(Head(), "TI012")] = Variant();
    int errors = -1;
    const TDataPacket result = Save({doc}, 0, errors);
    ASSERT_EQ(errors, 0);
    ASSERT_EQ(result.Rows.size(), 1u);
    const TPacketRow& stored = result.Rows[0];
    EXPECT_FALSE(stored.Error);
    std::vector<std::string> changed;
    // Collects NAME=value for each column the answer marks as changed, in field order.
    for (std::size_t i = 0; i < Head().size(); ++i)
        if (stored.IsChanged(i))
            changed.push_back(Head()[i].Name + "=" + kv::VarToStr(stored.Values[i]));
    // Exactly three columns: FLAG and TI012 got their defaults, 1 and empty, and TI002 got its new
    // number.
    EXPECT_THAT(changed, ::testing::ElementsAre("FLAG=1", "TI002=20250415002", "TI012="));
    EXPECT_TRUE(kv::VarIsEmpty(Value(Head(), stored, "TI004"))); // only what the server set travels
    // The line followed its header; its serial too, and both say so.
    const TPacketRow& line = Rows(Head(), stored, LinesField).at(0);
    EXPECT_EQ(Text(Lines(), line, "TJ002"), "20250415002");
    // The line's TJ002 holds the new number and is also marked as changed.
    EXPECT_TRUE(line.IsChanged(FieldIndex(Lines(), "TJ002")));
    EXPECT_EQ(Text(Serials(), Rows(Lines(), line, SerialsField).at(0), "MB002"), "20250415002");

    // An answer is recorded for the user who applied, and given to nobody else.
    TDataPacket delta = Delta(Head(), {NewDocument("20250417001", 1)});
    // The apply id ties the answer to this delta, so the identical delta can be sent again.
    delta.Properties[kv::PacketPropApplyId] = AnsiString("0123456789abcdef0123456789abcdef");
    Apply(server, delta, 0, errors);
    ASSERT_EQ(errors, 0);
    // DS sends the identical delta, id included.
    Variant other = Connected("DS");
    const TDataPacket own = Apply(other, delta, 0, errors); // applied: the number is taken
    EXPECT_EQ(errors, 1);
    // SetIsSeq was called only on CLERK's connection. DS's apply therefore fails on the taken key,
    // and the apply as a whole is rolled back.
    EXPECT_TRUE(kv::VarToBool(own.Property(kv::PacketPropRolledBack)));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PURTI WHERE TI002 LIKE '20250417%'"), "1");
    // KRVAP names CLERK as the user who applied.
    EXPECT_EQ(Scalar("SELECT AP003 FROM KRVAP"), "CLERK");
}

// What a row names besides the default of its level: "FIELD=value" of its changed columns.
std::vector<std::string> ChangedColumns(const kv::TFieldDescs& fields, const TPacketRow& row) {
    // Lists NAME=value for each changed column, in field order. An empty list means the row names
    // nothing beyond its level's defaults.
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (row.IsChanged(i))
            changed.push_back(fields[i].Name + "=" + kv::VarToStr(row.Values[i]));
    return changed;
}

// A client that takes the defaults once per level gets each level's once; the rows
// name only what is their own (here the new number, which the line and serial follow).
TEST_P(Applying, DefaultsComeOncePerLevelToAClientThatTakesThemSo) {
    OleCall(server, "SetIsSeq", {true});
    TPacketRow doc = NewDocument("20250415001", 2); // taken: stored as 20250415002
    // FLAG and TI012 on the header, and TJ005 on every line, are left unset.
    doc.Values[FieldIndex(Head(), "FLAG")] = Variant();
    doc.Values[FieldIndex(Head(), "TI012")] = Variant();
    const int linesField = static_cast<int>(FieldIndex(Head(), LinesField));
    for (TPacketRow& line : doc.Detail(linesField))
        line.Values[FieldIndex(Lines(), "TJ005")] = Variant();
    TDataPacket delta = Delta(Head(), {doc});
    // Asks the server to report each level's defaults once, in a packet property, instead of on
    // every row.
    delta.Properties[kv::PacketPropDefaultsOnce] = true;
    int errors = -1;
    const TDataPacket result = Apply(server, delta, 0, errors);
    ASSERT_EQ(errors, 0);

    ASSERT_EQ(result.Rows.size(), 1u);
    // The header marks only its new number; its defaults are not repeated on the row.
    EXPECT_THAT(ChangedColumns(Head(), result.Rows[0]),
                ::testing::ElementsAre("TI002=20250415002"));
    for (const TPacketRow& line : Rows(Head(), result.Rows[0], LinesField)) {
        EXPECT_THAT(ChangedColumns(Lines(), line), ::testing::ElementsAre("TJ002=20250415002"));
        EXPECT_THAT(ChangedColumns(Serials(), Rows(Lines(), line, SerialsField).at(0)),
                    ::testing::ElementsAre("MB002=20250415002"));
    }

    // Decodes the property into defaults keyed by the path of nested field indexes: {} for the
    // header and {linesField} for the lines.
    const kv::TAnswerDefaults defaults =
        kv::AnswerDefaults(result.Property(kv::PacketPropDefaults), Head());
    // Returns a level's default for the named field, or nullopt when the level or the field is
    // absent.
    const auto defaultOf = [&](const std::vector<int>& path, const kv::TFieldDescs& fields,
                               const char* name) -> std::optional<std::string> {
        const auto level = defaults.find(path);
        if (level == defaults.end())
            return std::nullopt;
        for (const auto& [field, value] : level->second)
            if (field == FieldIndex(fields, name))
                return std::string(kv::VarToStr(value));
        return std::nullopt;
    };
    EXPECT_EQ(defaultOf({}, Head(), "FLAG"), "1");
    EXPECT_EQ(defaultOf({}, Head(), "TI012"), "");
    EXPECT_EQ(defaultOf({linesField}, Lines(), "TJ005"), "");
    // NewDocument never gives TJ008, yet the lines level reports a default of 0 for it.
    EXPECT_EQ(defaultOf({linesField}, Lines(), "TJ008"), "0");
    // Keys are the rows' own, never a level's.
    EXPECT_EQ(defaultOf({}, Head(), "TI002"), std::nullopt);
    EXPECT_EQ(defaultOf({linesField}, Lines(), "TJ003"), std::nullopt);
}

// Two deltas writing the same columns, one of them carrying a field it left unset:
// only that one learns the stored default, whichever comes first.
TEST_P(Applying, EachDeltaLearnsTheDefaultsOfItsOwnUnsetFields) {
    // Builds a field layout from a chosen subset of the header's field descriptions.
    const auto fieldsOf = [&](std::initializer_list<const char*> names) {
        kv::TFieldDescs fields;
        for (const char* name : names)
            fields.push_back(Head()[FieldIndex(Head(), name)]);
        return fields;
    };
    const kv::TFieldDescs keysOnly = fieldsOf({"TI001", "TI002"});
    const kv::TFieldDescs withFlag = fieldsOf({"TI001", "TI002", "FLAG"});
    int errors = -1;
    // The first delta has no FLAG column at all.
    Apply(server, Delta(keysOnly, {Inserted(keysOnly, {{"TI001", "3501"}, {"TI002", "D1"}})}), 0,
          errors);
    ASSERT_EQ(errors, 0);
    TPacketRow unset = Inserted(withFlag, {{"TI001", "3501"}, {"TI002", "D2"}});
    unset.Values[FieldIndex(withFlag, "FLAG")] = Variant();
    const TDataPacket second = Apply(server, Delta(withFlag, {unset}), 0, errors);
    ASSERT_EQ(errors, 0);
    const TPacketRow& stored = second.Rows.at(0);
    // The second delta's unset FLAG comes back marked as changed, holding the stored default.
    EXPECT_TRUE(stored.IsChanged(FieldIndex(withFlag, "FLAG")));
    EXPECT_EQ(kv::VarToStr(Value(withFlag, stored, "FLAG")), "1");
}

TEST_P(Applying, QuotesInValuesAreOnlyData) {
    // The remark holds quotes and statement text, and the document number below holds a quote too.
    const AnsiString remark = "it's'); DROP TABLE PURTI; --";
    int errors = -1;
    Save({NewDocument("Q'1", 1, remark)}, 0, errors);
    ASSERT_EQ(errors, 0);
    // In the SQL condition the quote is written twice, the usual SQL escape.
    const TDataPacket found = Fetch(server, HeaderProviderName, "PURTI.TI002 = 'Q''1'");
    ASSERT_EQ(found.Rows.size(), 1u);
    EXPECT_EQ(Text(Head(), found.Rows[0], "TI012"), remark);
    // The line's key keeps the quote unchanged.
    EXPECT_EQ(Text(Lines(), Rows(Head(), found.Rows[0], LinesField).at(0), "TJ002"), "Q'1");

    Save({Modified(Head(), found.Rows[0], {{"TI012", "O'Brien"}})}, 0, errors);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(Scalar("SELECT TI012 FROM PURTI WHERE TI002 = 'Q''1'"), "O'Brien");
    // Exactly one header was added, so nothing in the remark ran as a statement.
    EXPECT_EQ(Count("PURTI"), demoReturns + 1);
}

TEST_P(Applying, EachLineKeepsItsOwnTextsWhenNeighboursRepeatOrDiffer) {
    // Names and specs of lines in a row: repeated, changed, swapped, back again.
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"贴片电阻", "规格甲"}, {"贴片电阻", "规格甲"}, {"电解电容", "规格甲"},
        {"规格甲", "贴片电阻"}, {"贴片电阻", "规格乙"}, {"贴片电阻", "规格乙"}};
    // A header with no lines. The six lines are added below with TJ003 running from 0001 to 0006.
    TPacketRow head = NewDocument("T0001", 0);
    auto& lines = head.Detail(static_cast<int>(FieldIndex(Head(), LinesField)));
    for (std::size_t i = 0; i < texts.size(); ++i)
        lines.push_back(Inserted(Lines(), {{"TJ001", "3501"},
                                           {"TJ002", "T0001"},
                                           {"TJ003", "000" + std::to_string(i + 1)},
                                           {"TJ004", "FG-3001"},
                                           {"TJ005", Cp(texts[i].first)},
                                           {"TJ006", Cp(texts[i].second)}}));
    int errors = -1;
    Save({head}, 0, errors);
    ASSERT_EQ(errors, 0);
    std::string expected;
    // Builds "name/spec" pairs joined by single spaces, matching the group_concat separator and
    // the TJ003 order.
    for (const auto& [name, spec] : texts)
        expected += (expected.empty() ? "" : " ") + std::string(name) + "/" + spec;
    EXPECT_EQ(Scalar("SELECT group_concat(TJ005 || '/' || TJ006, ' ') FROM "
                     "(SELECT * FROM PURTJ WHERE TJ002 = 'T0001' ORDER BY TJ003)"),
              expected);
}

TEST_P(Applying, AFailedCommitLeavesNoTransactionOpen) {
    // A line under a header that does not exist passes its insert but not the
    // deferred foreign key at commit.
    TPacketRow ghost = Carrier(Doc());
    // The key now names a document with no row. Below it, only a line is inserted.
    ghost.Values[FieldIndex(Head(), "TI002")] = "NOSUCHDOC";
    ghost.Detail(static_cast<int>(FieldIndex(Head(), LinesField)))
        .push_back(
            Inserted(Lines(), {{"TJ001", "3501"}, {"TJ002", "NOSUCHDOC"}, {"TJ003", "0001"}}));
    int errors = -1;
    // The failure comes at commit, so Save throws instead of reporting a row error, and no line is
    // left behind.
    EXPECT_THROW(Save({ghost}, 0, errors), kv::Exception);
    EXPECT_EQ(Count("PURTJ"), demoLines);

    // Another connection writes at once, and so does this one.
    Variant other = Connected();
    const TDataPacket seen = Fetch(other, HeaderProviderName);
    // The other connection writes, and then this one does too. Both succeed, so the failed apply
    // left no open transaction holding the database.
    Apply(other, Delta(Head(), {Modified(Head(), seen.Rows[0], {{"TI012", "other"}})}), 0, errors);
    EXPECT_EQ(errors, 0);
    Save({NewDocument("20250416001")}, 0, errors);
    EXPECT_EQ(errors, 0);
}

// A document entered in client datasets: what the clerk never set takes the
// column's default (FLAG is NOT NULL, TI003 defaults to ''); what was cleared is NULL.
TEST_P(Applying, FieldsNeverSetTakeTheirDefaultsAndClearedOnesAreNull) {
    // The document is entered through a client dataset fed by the header provider, not through a
    // delta built by hand.
    kv::Owned<kv::TClientDataSet> head = kv::New<kv::TClientDataSet>();
    head->SetAppServer(server);
    head->SetProviderName(HeaderProviderName);
    head->Open();
    head->Append();
    head->FieldByName("TI001")->SetAsString("3501");
    head->FieldByName("TI002")->SetAsString("20250416009");
    // TI012 is set and then cleared, so it is written as NULL. TI003 and FLAG are never touched.
    head->FieldByName("TI012")->SetAsString("typed, then cleared");
    head->FieldByName("TI012")->Clear();
    head->Post();
    // ApplyUpdates(0) returns the error count, which must be zero.
    EXPECT_EQ(head->ApplyUpdates(0), 0);
    // The empty TI003 leaves the two slashes side by side, and the IS NULL test yields 1.
    EXPECT_EQ(Scalar("SELECT FLAG || '/' || TI003 || '/' || (TI012 IS NULL) FROM PURTI "
                     "WHERE TI002 = '20250416009'"),
              "1//1");
}

// Each test runs twice, once in process and once over a socket.
INSTANTIATE_TEST_SUITE_P(Transports, Applying,
                         ::testing::Values(Transport::InProcess, Transport::Socket), TransportName);

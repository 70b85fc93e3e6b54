// Client datasets saving through the application server: a new document that
// got another number, and an apply whose answer never reached the client.
#include "peers/appserver/AppliedRecord.h"
#include "peers/appserver/tests/AppServerFixture.h"

#include "platform/data/DBClient.h"
#include "testing/ScopedEnv.h"

#include <cstdio>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::OleCall;

namespace {

// Reaches the header provider of a server, which can be swapped (a new
// connection). While `drop` is above zero an apply loses its answer after the
// server applied it, as when the connection breaks at that moment.
class TLossyLink : public kv::IProviderLink {
public:
    explicit TLossyLink(Variant server) : server(std::move(server)) {}

    TDataPacket GetRecords(int count, int& recsOut, int options, const AnsiString& commandText,
                           Variant& params, Variant& ownerData) override {
        return kv::AS_GetRecords(server, HeaderProviderName, count, recsOut, options, commandText,
                                 params, ownerData);
    }
    TDataPacket ApplyUpdates(const TDataPacket& delta, int maxErrors, int& errorCount,
                             Variant& ownerData) override {
        TDataPacket answer = kv::AS_ApplyUpdates(server, HeaderProviderName, delta, maxErrors,
                                                 errorCount, ownerData);
        answers.push_back(answer);
        if (drop > 0) {
            --drop;
            throw kv::EDatabaseError("Connection lost");
        }
        return answer;
    }
    Variant DataRequest(const Variant& data) override {
        return kv::AS_DataRequest(server, HeaderProviderName, data);
    }

    Variant server;
    int drop = 0;
    std::vector<TDataPacket> answers; // every answer the server gave, lost ones too
};

class ClientApply : public AppServerTest {
protected:
    // A clerk's form: headers with their lines, on a server with automatic numbering.
    struct Clerk {
        std::shared_ptr<TLossyLink> link;
        kv::TClientDataSet* head = nullptr;
        kv::TClientDataSet* lines = nullptr;
    };

    Clerk Open() {
        Variant server = Connected();
        OleCall(server, "SetIsSeq", {true});
        Clerk clerk;
        clerk.link = std::make_shared<TLossyLink>(server);
        clerk.head = kv::NewComponent<kv::TClientDataSet>(*owner);
        clerk.head->SetProviderLink(clerk.link);
        clerk.head->Open();
        clerk.lines = kv::NewComponent<kv::TClientDataSet>(*owner);
        clerk.lines->SetDataSetField(
            static_cast<kv::TDataSetField*>(clerk.head->FieldByName(LinesField)));
        clerk.lines->Open();
        return clerk;
    }

    static void Set(kv::TDataSet* ds,
                    std::initializer_list<std::pair<const char*, Variant>> values) {
        for (const auto& [name, value] : values)
            ds->FieldByName(name)->SetValue(value);
    }

    // Appends document `no` of type 3501 with one line, both as new rows (FLAG 1).
    static void AddDocument(const Clerk& clerk, const AnsiString& no, const AnsiString& remark) {
        clerk.head->Append();
        Set(clerk.head, {{"COMPANY", "DEMO"},
                         {"TI001", "3501"},
                         {"TI002", no},
                         {"TI004", "S001"},
                         {"TI012", remark},
                         {"FLAG", 1}});
        clerk.head->Post();
        clerk.lines->Append();
        Set(clerk.lines, {{"TJ001", "3501"},
                          {"TJ002", no},
                          {"TJ003", "0001"},
                          {"TJ004", "RM-1001"},
                          {"TJ009", 1.0},
                          {"FLAG", 1}});
        clerk.lines->Post();
        clerk.head->Post();
    }

    // The current header and line show the defaults of what AddDocument left unset.
    static void ExpectDefaultsTaken(const Clerk& clerk) {
        const struct {
            kv::TClientDataSet* ds;
            const char* field;
            const char* value;
        } defaults[] = {{clerk.head, "TI003", ""},
                        {clerk.head, "TI011", "0"},
                        {clerk.lines, "TJ006", ""},
                        {clerk.lines, "TJ008", "0"}};
        for (const auto& d : defaults) {
            SCOPED_TRACE(d.field);
            EXPECT_FALSE(d.ds->FieldByName(d.field)->IsNull());
            EXPECT_EQ(d.ds->FieldByName(d.field)->AsString(), d.value);
        }
    }

    // Changes a field of the current row as the client does: FLAG counted up.
    static void Change(kv::TClientDataSet* ds, const char* name, const Variant& value) {
        ds->Edit();
        ds->FieldByName(name)->SetValue(value);
        ds->FieldByName("FLAG")->SetAsInteger(ds->FieldByName("FLAG")->AsInteger() + 1);
        ds->Post();
    }

    kv::Owned<kv::TComponent> owner = kv::New<kv::TComponent>();
};

} // namespace

TEST_P(ClientApply, ARenumberedDocumentIsTheOneItsNextSaveChanges) {
    Clerk theirs = Open();
    Clerk mine = Open();
    AddDocument(theirs, "20250416001", "theirs");
    ASSERT_EQ(theirs.head->ApplyUpdates(0), 0);

    // The number this clerk proposed is taken: the document is stored as the next one.
    AddDocument(mine, "20250416001", "mine");
    ASSERT_EQ(mine.head->ApplyUpdates(0), 0);
    EXPECT_EQ(mine.head->ChangeCount(), 0);
    EXPECT_EQ(mine.head->FieldByName("TI002")->AsString(), "20250416002");
    EXPECT_EQ(mine.lines->FieldByName("TJ002")->AsString(), "20250416002");
    // What the clerk never set shows the stored defaults, at both levels.
    ExpectDefaultsTaken(mine);

    // Its next saves change the stored document, not the other clerk's.
    Change(mine.head, "TI012", Variant("mine, changed"));
    Change(mine.lines, "TJ009", Variant(5.0));
    mine.head->Post();
    EXPECT_EQ(mine.head->ApplyUpdates(0), 0);
    EXPECT_EQ(Scalar("SELECT group_concat(TI002 || ':' || TI012, ' ') FROM (SELECT * FROM PURTI "
                     "WHERE TI002 LIKE '20250416%' ORDER BY TI002)"),
              "20250416001:theirs 20250416002:mine, changed");
    EXPECT_EQ(Scalar("SELECT group_concat(TJ002 || ':' || TJ009, ' ') FROM (SELECT * FROM PURTJ "
                     "WHERE TJ002 LIKE '20250416%' ORDER BY TJ002)"),
              "20250416001:1.0 20250416002:5.0");

    // The other clerk still saves its own document: its FLAG was not touched.
    Change(theirs.head, "TI012", Variant("theirs, changed"));
    EXPECT_EQ(theirs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(Scalar("SELECT TI012 FROM PURTI WHERE TI002 = '20250416001'"), "theirs, changed");
}

TEST_P(ClientApply, AnApplyWhoseAnswerWasLostIsNotStoredTwice) {
    const int demoReturns = Count("PURTI");
    const int demoLines = Count("PURTJ");
    Clerk clerk = Open();
    // The first number is taken, so the answer also carries new numbers.
    AddDocument(clerk, "20250415001", "first");
    for (int i = 2; i <= 4; ++i)
        AddDocument(clerk, "2025041600" + std::to_string(i), "more");
    clerk.link->drop = 1;
    EXPECT_THROW(clerk.head->ApplyUpdates(0), kv::EDatabaseError);
    EXPECT_EQ(clerk.head->ChangeCount(), 8);
    ASSERT_EQ(Count("PURTI"), demoReturns + 4);
    const AnsiString number = kv::VarToStr(OleCall(clerk.link->server, "WhatIs", {"SEQNO"}));
    EXPECT_EQ(number, "20250416004");

    // The clerk saves again over a new connection: the server answers what it did.
    clerk.link->server = Connected();
    EXPECT_EQ(clerk.head->ApplyUpdates(0), 0);
    EXPECT_EQ(clerk.head->ChangeCount(), 0);
    EXPECT_EQ(Count("PURTI"), demoReturns + 4);
    EXPECT_EQ(Count("PURTJ"), demoLines + 4);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM KRVAP"), "1");
    // The answer given again tells the new number as the first did.
    EXPECT_EQ(kv::VarToStr(OleCall(clerk.link->server, "WhatIs", {"SEQNO"})), number);
    clerk.head->Locate("TI012", Variant("first"));
    EXPECT_EQ(clerk.head->FieldByName("TI002")->AsString(), "20250415002");
    ExpectDefaultsTaken(clerk);

    // A change after that is a new apply.
    Change(clerk.head, "TI012", Variant("first, changed"));
    EXPECT_EQ(clerk.head->ApplyUpdates(0), 0);
    EXPECT_EQ(Scalar("SELECT TI012 FROM PURTI WHERE TI002 = '20250415002'"), "first, changed");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM KRVAP"), "2");
}

// A renumbered document's answer tells every line its new number; the record
// keeps that number once, so it stays smaller than one line, and the answer given
// again, rebuilt from the delta sent again, is the first one.
TEST_P(ClientApply, TheRecordOfARenumberedDocumentKeepsItsNumberOnce) {
    Clerk clerk = Open();
    // A document of `lines` lines under a number that is taken, saved while its
    // answer is lost; the length of its record.
    const auto saveLost = [&](int lines, const char* recordedNo) {
        clerk.head->Append();
        Set(clerk.head, {{"COMPANY", "DEMO"},
                         {"TI001", "3501"},
                         {"TI002", "20250415001"},
                         {"TI004", "S001"},
                         {"FLAG", 1}});
        clerk.head->Post();
        for (int i = 1; i <= lines; ++i) {
            char no[16];
            std::snprintf(no, sizeof no, "%04d", i);
            clerk.lines->Append();
            Set(clerk.lines, {{"TJ001", "3501"},
                              {"TJ002", "20250415001"},
                              {"TJ003", no},
                              {"TJ004", "RM-1001"},
                              {"TJ009", 1.0},
                              {"FLAG", 1}});
            clerk.lines->Post();
        }
        clerk.head->Post();
        clerk.link->drop = 1;
        EXPECT_THROW(clerk.head->ApplyUpdates(0), kv::EDatabaseError);
        return std::stoi(Scalar("SELECT length(AP005) FROM KRVAP WHERE AP007 = '" +
                                std::string(recordedNo) + "'"));
    };
    constexpr int lines = 60;
    const int recordBytes = saveLost(lines, "20250415002");

    // Every column value of the stored lines.
    const std::string columns =
        Scalar("SELECT group_concat('ifnull(length(CAST(\"' || name || '\" AS BLOB)), 0)', ' + ') "
               "FROM pragma_table_info('PURTJ')");
    const int lineBytes =
        std::stoi(Scalar("SELECT sum(" + columns + ") FROM PURTJ WHERE TJ002 = '20250415002'"));
    EXPECT_LT(recordBytes, lineBytes);

    clerk.link->server = Connected();
    EXPECT_EQ(clerk.head->ApplyUpdates(0), 0);
    ASSERT_EQ(clerk.link->answers.size(), 2u);
    const TDataPacket first = clerk.link->answers[0];
    const TDataPacket again = clerk.link->answers[1];
    ASSERT_EQ(first.Rows.size(), 1u);
    ASSERT_EQ(first.Rows[0].Nested.size(), 1u);
    EXPECT_EQ(first.Rows[0].Nested[0].Rows.size(), static_cast<std::size_t>(lines));
    EXPECT_EQ(again, first);
    EXPECT_EQ(kv::EncodeDataPacket(again), kv::EncodeDataPacket(first));
    EXPECT_EQ(clerk.head->ChangeCount(), 0);
    EXPECT_EQ(clerk.head->FieldByName("TI002")->AsString(), "20250415002");
    int seen = 0;
    for (clerk.lines->First(); !clerk.lines->Eof(); clerk.lines->Next(), ++seen) {
        EXPECT_EQ(clerk.lines->FieldByName("TJ002")->AsString(), "20250415002");
        EXPECT_EQ(clerk.lines->FieldByName("TJ008")->AsString(), "0");
    }
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(Count("PURTJ WHERE TJ002 = '20250415002'"), lines);

    // The record of a document of one line is as long: it does not grow with the lines.
    OleCall(clerk.link->server, "SetIsSeq", {true});
    EXPECT_EQ(saveLost(1, "20250415003"), recordBytes);
}

// The record holds what a retry needs (not the delta's field descriptions), for
// the retry window; an id that is too long, or older than the window and not
// recorded, is refused and nothing is written.
TEST_P(ClientApply, TheRecordOfAppliesIsBoundedInSizeAndTime) {
    Clerk clerk = Open();
    AddDocument(clerk, "20250416001", "one");
    ASSERT_EQ(clerk.head->ApplyUpdates(0), 0);
    EXPECT_EQ(Scalar("SELECT instr(AP005, 'TJ004') FROM KRVAP"), "0");
    EXPECT_EQ(Scalar("SELECT AP007 FROM KRVAP"), "20250416001");

    const int returns = Count("PURTI");
    // A new document the server would store, sent under the id given.
    AddDocument(clerk, "20250418001", "by id");
    TDataPacket delta = clerk.head->Delta();
    clerk.head->CancelUpdates();
    const auto applyWithId = [&](const AnsiString& id) {
        delta.Properties[kv::PacketPropApplyId] = id;
        int errors = 0;
        Variant ownerData;
        kv::AS_ApplyUpdates(clerk.link->server, HeaderProviderName, delta, 0, errors, ownerData);
    };
    // An id longer than 128 bits in hexadecimal.
    EXPECT_THROW(applyWithId(AnsiString(33, 'a')), kv::Exception);
    // An id made two days ago, which the record would have dropped by now.
    char old[16];
    std::snprintf(old, sizeof old, "%08llx",
                  static_cast<unsigned long long>(UnixNow() - 2 * 24 * 3600));
    try {
        applyWithId("t" + AnsiString(old) + "0123456789abcdef0123456");
        ADD_FAILURE() << "an apply older than the retry window was applied";
    } catch (const kv::Exception& e) {
        EXPECT_THAT(std::string(e.Message()), ::testing::HasSubstr("were not saved again"));
    }
    EXPECT_EQ(Count("PURTI"), returns);

    // A record past the window is dropped when the next is made.
    {
        const kvtest::ScopedEnv window("KRV_APPLY_RETRY_SECONDS", "60");
        Db().ExecuteScript("UPDATE KRVAP SET AP006 = AP006 - 61");
        AddDocument(clerk, "20250419001", "after");
        ASSERT_EQ(clerk.head->ApplyUpdates(0), 0);
    }
    EXPECT_EQ(Scalar("SELECT group_concat(AP007) FROM KRVAP"), "20250419001");
}

INSTANTIATE_TEST_SUITE_P(Transports, ClientApply,
                         ::testing::Values(Transport::InProcess, Transport::Socket), TransportName);

// A record table made before the records kept their time and number gets those
// columns, and its records (answers with their own field descriptions) still answer.
TEST(AppliedRecord, AnOlderRecordTableOpensAndItsRecordsAnswer) {
    DemoFile demo;
    kv::TDataPacket answer;
    kv::TFieldDesc field;
    field.Name = "TI002";
    field.DataType = kv::TFieldType::ftString;
    field.Size = 20;
    answer.Fields = {field};
    answer.Rows.emplace_back().Values = {Variant("20250101001")};
    {
        Database db(demo.path());
        db.ExecuteScript("DROP TABLE KRVAP;\n"
                         "CREATE TABLE KRVAP (AP001 VARCHAR(64) NOT NULL, AP002 VARCHAR(60) NOT "
                         "NULL, AP003 VARCHAR(10) NOT NULL, AP004 INTEGER NOT NULL, AP005 BLOB NOT "
                         "NULL, PRIMARY KEY (AP001));");
        db.Prepare("INSERT INTO KRVAP (AP001, AP002, AP003, AP004, AP005) VALUES (?, ?, ?, ?, ?)")
            .BindAll("old", "pvd", "DS", 0)
            .BindBlob(5, kv::EncodeDataPacket(answer))
            .Run();
    }
    Database db = Database::OpenOrCreateDemo(demo.path());
    const std::int64_t now = UnixNow();
    kv::TDataPacket delta; // the retried delta: its fields
    delta.Fields = answer.Fields;
    const std::optional<TAppliedRecord> record =
        FindAppliedResult(db, "old", {"pvd", "DS"}, delta, now);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Result.Errors.Fields, answer.Fields);
    ASSERT_EQ(record->Result.Errors.Rows.size(), 1u);
    EXPECT_EQ(kv::VarToStr(record->Result.Errors.Rows[0].Values[0]), "20250101001");
    EXPECT_EQ(record->DocumentNo, "");
    // Counted as made when the columns came: kept for the window from then.
    EXPECT_GE(std::stoll(test::Scalar(db, "SELECT AP006 FROM KRVAP")), now - 60);

    // A new record goes beside it, without the field descriptions.
    RecordAppliedResult(db, "new", {"pvd", "DS"}, {{answer, 0}, "20250101002"}, now);
    const std::optional<TAppliedRecord> again =
        FindAppliedResult(db, "new", {"pvd", "DS"}, delta, now);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Result.Errors.Fields, answer.Fields);
    EXPECT_EQ(kv::VarToStr(again->Result.Errors.Rows.at(0).Values.at(0)), "20250101001");
    EXPECT_EQ(again->DocumentNo, "20250101002");
    EXPECT_EQ(test::Scalar(db, "SELECT instr(AP005, 'TI002') FROM KRVAP WHERE AP001 = 'new'"), "0");
}

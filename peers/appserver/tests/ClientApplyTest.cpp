// Client datasets saving through the application server: a new document that
// got another number, and an apply whose answer never reached the client.
#include "peers/appserver/tests/AppServerFixture.h"

#include "platform/data/DBClient.h"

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

    // The clerk saves again over a new connection: the server answers what it did.
    clerk.link->server = Connected();
    EXPECT_EQ(clerk.head->ApplyUpdates(0), 0);
    EXPECT_EQ(clerk.head->ChangeCount(), 0);
    EXPECT_EQ(Count("PURTI"), demoReturns + 4);
    EXPECT_EQ(Count("PURTJ"), demoLines + 4);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM KRVAP"), "1");
    clerk.head->Locate("TI012", Variant("first"));
    EXPECT_EQ(clerk.head->FieldByName("TI002")->AsString(), "20250415002");
    ExpectDefaultsTaken(clerk);

    // A change after that is a new apply.
    Change(clerk.head, "TI012", Variant("first, changed"));
    EXPECT_EQ(clerk.head->ApplyUpdates(0), 0);
    EXPECT_EQ(Scalar("SELECT TI012 FROM PURTI WHERE TI002 = '20250415002'"), "first, changed");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM KRVAP"), "2");
}

INSTANTIATE_TEST_SUITE_P(Transports, ClientApply,
                         ::testing::Values(Transport::InProcess, Transport::Socket), TransportName);

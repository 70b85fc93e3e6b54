// Client condition and order texts only ever read: whatever they try, the request
// answers an error the client can show, and nothing else runs.
#include "peers/appserver/tests/AppServerFixture.h"

#include <gmock/gmock.h>

using namespace kvpeer;
using namespace kvpeer::test;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace {

class Guard : public AppServerTest {};

struct Refusal {
    std::string where;
    std::string order;
    const char* why; // part of the message the client sees
};

} // namespace

TEST_P(Guard, RefusedTextsAnswerAnErrorAndRunNothing) {
    const auto attached = demo.path().parent_path() / "stolen.db";
    const Refusal refusals[] = {
        {"1=1; DELETE FROM PURTJ", "", "statement separator"},
        {"1=1", "PURTI.TI002; DROP TABLE PURTI", "statement separator"},
        {"1=1; ATTACH DATABASE '" + attached.string() + "' AS x", "", "statement separator"},
        {"1=1) UNION SELECT * FROM PURTI WHERE (1=1", "", "parentheses"},
        {"1=1 --", "", "comment"},
        {"1=1 /* x */", "", "comment"},
        {"PURTI.TI002 = 'x", "", "quote"},
        {"", "PURTI.TI002 LIMIT 1", "LIMIT"},
        {"", "1 UNION SELECT 1", "UNION"},
        {"load_extension('" + attached.string() + "') IS NULL", "", "not authorized"},
        {"PURTI.TI002 <> hex(randomblob(4))", "", "not authorized"},
        {"PURTI.TI003 < date('now')", "", "not authorized"},
        {"PURTI.TI002 IN (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
         "SELECT i FROM n)",
         "", "not authorized"},
        {"NOSUCH = 1", "", "no such column"},
    };
    Db().ExecuteScript("INSERT INTO PURTI (TI001, TI002, TI013) VALUES ('3502', 'X1', 'Y')");
    const int returns = Count("PURTI");
    const int lines = Count("PURTJ");
    Variant server = Connected();
    // A condition in force before the refusals stays in force.
    ASSERT_EQ(Fetch(server, HeaderProviderName, "PURTI.TI013 = 'N'").Rows.size(), 1u);
    for (const Refusal& r : refusals) {
        try {
            kv::AS_DataRequest(server, HeaderProviderName,
                               kv::VarArrayOf({Variant(r.where), Variant(r.order)}));
            ADD_FAILURE() << "accepted: " << r.where << " | " << r.order;
        } catch (const kv::Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr(r.why)) << r.where << " | " << r.order;
        }
    }
    EXPECT_EQ(Count("PURTJ"), lines);
    EXPECT_EQ(Count("PURTI"), returns);
    EXPECT_FALSE(std::filesystem::exists(attached));
    Variant params, ownerData;
    int recsOut = 0;
    kv::AS_GetRecords(server, HeaderProviderName, -1, recsOut, kv::grReset, "", params, ownerData);
    EXPECT_EQ(recsOut, 1);
}

TEST_P(Guard, ColourDataAndLimitChecksTakeTheSameGuard) {
    const int lines = Count("PURTJ");
    Variant server = Connected();
    EXPECT_THROW(Fetch(server, ColorProviderName, "1=1; DELETE FROM PURTJ"), kv::Exception);
    EXPECT_THROW(Fetch(server, ColorProviderName, "zeroblob(10) IS NULL"), kv::Exception);
    EXPECT_THROW(Fetch(server, PlanProviderName, "", "1 LIMIT 0"), kv::Exception);
    EXPECT_EQ(Count("PURTJ"), lines);
}

// The query dialogs read the business and reference tables; the users, their
// rights, their settings, their saved plans and the schema stay out of reach.
TEST_P(Guard, TextsReadBusinessTablesButNotUsersRightsPlansOrSchema) {
    const std::size_t all = static_cast<std::size_t>(Count("PURTI"));
    const struct {
        const char* where;
        const char* order;
        std::size_t rows; // the demo's returns it selects; npos: refused
    } cases[] = {
        {"EXISTS (SELECT 1 FROM KRVMA WHERE MA001 = 'DS')", "", npos},
        {"(SELECT COUNT(*) FROM KRVMA) > 0", "", npos},
        {"", "(SELECT MAX(MA002) FROM KRVMA)", npos},
        {"PURTI.TI002 IN (SELECT MG002 FROM ADMMG)", "", npos},
        {"EXISTS (SELECT 1 FROM ADMMH WHERE MH002 = 'PUR')", "", npos},
        {"EXISTS (SELECT 1 FROM ADMME)", "", npos},
        {"EXISTS (SELECT 1 FROM ADMNU WHERE NU002 = 'DS')", "", npos},
        {"EXISTS (SELECT 1 FROM ADMNV)", "", npos},
        {"EXISTS (SELECT 1 FROM DOCUS WHERE CREATOR <> 'CLERK')", "", npos},
        {"EXISTS (SELECT 1 FROM sqlite_master)", "", npos},
        {"EXISTS (SELECT sql FROM sqlite_schema WHERE name = 'KRVMA')", "", npos},
        {"EXISTS (SELECT 1 FROM ADMMF WHERE MF005 = 'Y')", "", npos},
        {"ADMMF.MF004 = 'PUR'", "", npos},
        {"EXISTS (SELECT * FROM ADMMF)", "", npos},
        // Business and reference tables, and who a user is by id and name.
        {"PURTI.TI004 IN (SELECT MA001 FROM PURMA WHERE MA007 = '1')", "", all},
        {"EXISTS (SELECT 1 FROM INVMB WHERE INVMB.MB001 = 'RM-1001')", "PURMA.MA002", all},
        {"PURTI.TI005 IN (SELECT MB001 FROM CMSMB) AND CMSMQ.MQ002 <> ''", "", all},
        {"EXISTS (SELECT 1 FROM PURTJ, CMSMC WHERE PURTJ.TJ011 = CMSMC.MC001)", "", all},
        // Only the unconfirmed return has no confirming user.
        {"PURTI.TI026 NOT IN (SELECT MF001 FROM ADMMF WHERE MF002 <> '')", "ADMMF.MF002", 1},
        {"PURTI.TI002 <> 'none'", "TI026C, TI004C", all},
    };
    Db().ExecuteScript("UPDATE ADMNS SET NS003 = 'Y' WHERE NS002 = 'BaseLimited'");
    Variant server = Connected();
    for (const auto& c : cases) {
        try {
            const TDataPacket served = Fetch(server, HeaderProviderName, c.where, c.order);
            EXPECT_EQ(served.Rows.size(), c.rows) << c.where << " | " << c.order;
        } catch (const kv::Exception& e) {
            EXPECT_EQ(c.rows, npos) << c.where << " | " << c.order << ": " << e.Message();
            EXPECT_THAT(e.Message(), ContainsRegex("prohibited|not authorized"))
                << c.where << " | " << c.order;
        }
    }
    // The base-data limit check reads under the same guard.
    const Variant limited = kv::OleCall(server, "GetBaseLimitedRecs",
                                        {Variant("M11"), Variant("PURTI.TI013 = 'N'"), Variant(5)});
    EXPECT_EQ(kv::VarToInt(limited[0]), 1);
    EXPECT_THROW(kv::OleCall(server, "GetBaseLimitedRecs",
                             {Variant("M11"), Variant("EXISTS (SELECT 1 FROM KRVMA)"), Variant(5)}),
                 kv::Exception);
}

// A value beyond the limit is refused ("too big") or comes out cut short; either
// way no condition sees it whole.
TEST_P(Guard, ValuesStopAtTheLengthLimit) {
    const struct {
        const char* where;
        bool selects; // the demo's returns come back
    } cases[] = {
        {"length(printf('%.*c', 50000000, 'x')) >= 50000000", false},
        {"length(RPAD('x', 50000000)) >= 50000000", false},
        {"length(replace(printf('%.*c', 600000, 'x'), 'x', 'xx')) >= 1200000", false},
        {"length(printf('%.*c', 1000, 'x')) = 1000", true},
        {"length(RPAD(PURTI.TI002, 40, '*')) = 40", true},
    };
    const std::size_t all = static_cast<std::size_t>(Count("PURTI"));
    Variant server = Connected();
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(Fetch(server, HeaderProviderName, c.where).Rows.size(), c.selects ? all : 0u)
                << c.where;
        } catch (const kv::Exception& e) {
            EXPECT_FALSE(c.selects) << c.where << ": " << e.Message();
            EXPECT_THAT(e.Message(), HasSubstr("too big")) << c.where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, Guard,
                         ::testing::Values(Transport::InProcess, Transport::Socket), TransportName);

// The lexical checks on their own, which also keep a text inside its clause.
TEST(SqlText, FragmentsStayInTheirClause) {
    const struct {
        const char* text;
        FragmentKind kind;
        bool accepted;
    } cases[] = {
        {"PURTI.TI002 = 'a;b' AND PURTI.TI012 LIKE '%--%'", FragmentKind::Where, true},
        {"PURTI.TI012 = 'it''s (' OR (PURTI.TI013 = 'N')", FragmentKind::Where, true},
        {"\"weird;name\" = 1", FragmentKind::Where, true},
        {"PURTI.TI002 DESC, RPAD(PURTI.TI001, 4, ' ')", FragmentKind::OrderBy, true},
        {"PURTI.TI002 IN (SELECT TI002 FROM PURTI LIMIT 1)", FragmentKind::Where, true},
        {"", FragmentKind::Where, true},
        {"a) OR (b", FragmentKind::Where, false},
        {"(a", FragmentKind::Where, false},
        {"'open", FragmentKind::Where, false},
        {"\"open", FragmentKind::Where, false},
        {"a;", FragmentKind::Where, false},
        {"a /* b", FragmentKind::Where, false},
        {"x OFFSET 3", FragmentKind::OrderBy, false},
        {"x EXCEPT SELECT 1", FragmentKind::OrderBy, false},
    };
    for (const auto& c : cases) {
        if (c.accepted)
            EXPECT_NO_THROW(CheckFragment(c.text, c.kind)) << c.text;
        else
            EXPECT_THROW(CheckFragment(c.text, c.kind), kv::EDatabaseError) << c.text;
    }
}

TEST(SqlText, DatabasePrefixGoesOnlyOutsideLiterals) {
    EXPECT_EQ(StripDatabasePrefix("$$PURTI.TI001 = '$$x' AND $$PURTJ.TJ001 = 1"),
              "PURTI.TI001 = '$$x' AND PURTJ.TJ001 = 1");
}

TEST(SqlText, SelectTextsSplitAtTheirTopLevelClauses) {
    const TSelectParts parts = SplitSelect(
        "select a.x, (SELECT max(y) FROM b WHERE b.k = a.k) AS m FROM a LEFT JOIN c ON c.k = "
        "a.k WHERE a.z = 'FROM' ORDER BY a.x");
    EXPECT_EQ(parts.Columns, "a.x, (SELECT max(y) FROM b WHERE b.k = a.k) AS m");
    EXPECT_EQ(parts.From, "FROM a LEFT JOIN c ON c.k = a.k");
    EXPECT_EQ(parts.Where, "a.z = 'FROM'");
    EXPECT_EQ(parts.OrderBy, "a.x");
    EXPECT_THROW(SplitSelect("SELECT k, COUNT(*) FROM a GROUP BY k"), kv::EDatabaseError);
    EXPECT_THROW(SplitSelect("UPDATE a SET x = 1"), kv::EDatabaseError);
}

// Every row of seven items eight times over: millions of rows, none of them matching.
constexpr const char* Runaway =
    "EXISTS (SELECT 1 FROM INVMB a, INVMB b, INVMB c, INVMB d, INVMB e, INVMB f, INVMB g, INVMB h "
    "WHERE a.MB002 || b.MB002 || c.MB002 || d.MB002 || e.MB002 || f.MB002 || g.MB002 || h.MB002 "
    "= 'never')";

TEST(ReadBudget, AStatementBeyondTheBudgetIsStoppedAndTheNextCallRunsAgain) {
    DemoFile demo;
    const kv::DispatchPtr object = CreatePeerObject(AppServerProgId, demo.path());
    dynamic_cast<TPeerServer&>(*object).Session().Guard().SetLimits(
        TReadLimits{2'000'000, 1 << 20});
    const Variant server(object);
    ASSERT_EQ(kv::VarToInt(kv::OleCall(server, "Connect", {ConnectArgs("CLERK")})), crAccepted);
    try {
        Fetch(server, HeaderProviderName, Runaway);
        ADD_FAILURE() << "the runaway statement ran to its end";
    } catch (const kv::Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr("stopped"));
        EXPECT_THAT(e.Message(), HasSubstr("2000000 steps"));
    }
    // The budget is per call: the session goes on.
    EXPECT_EQ(Fetch(server, HeaderProviderName, "PURTI.TI013 = 'N'").Rows.size(), 1u);
}

// The read-only connection opens when a statement first needs it (the lookup-data
// server never does), under the guard and the limits set before.
TEST(ReadGuard, AReaderOpenedOnFirstUseOnlyReadsWithinTheLimitsSetBefore) {
    DemoFile demo;
    TPeerSession session(demo.path());
    session.Guard().SetLimits(TReadLimits{0, 10'000});
    const auto lines = [&session] {
        Statement q = session.Writer().Prepare("SELECT count(*) FROM PURTJ");
        return q.Step() ? q.Int64(0) : -1;
    };
    const std::int64_t before = lines();
    const Database& reader = session.Reader();
    EXPECT_EQ(&session.Reader(), &reader);
    Statement count = reader.Prepare("SELECT count(*) FROM PURTJ");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.Int64(0), before);
    const char* const refused[] = {
        "DELETE FROM PURTJ",              // a write
        "SELECT MA001 FROM KRVMA",        // a protected table
        "SELECT RPAD('x', 20000)",        // a value beyond the limit
        "SELECT name FROM sqlite_schema", // the schema
    };
    for (const char* sql : refused)
        EXPECT_THROW(reader.Prepare(sql).Run(), ESqlError) << sql;
    EXPECT_EQ(lines(), before);
}

// The server's own reads share the guarded connection: inside their scope they
// read the users and values of any length, but never write; a reader they open
// first is guarded like any other once the scope ends.
TEST(ReadGuard, ServerReadsOpenTheProtectedTablesOnlyWhileTheyLast) {
    DemoFile demo;
    TPeerSession session(demo.path());
    session.Guard().SetLimits(TReadLimits{0, 10'000});
    const char* const writes[] = {
        "DELETE FROM KRVMA",
        "UPDATE ADMMF SET MF004 = 'X'",
        "PRAGMA query_only = OFF",
        "ATTACH DATABASE ':memory:' AS x",
    };
    const auto users = [&session] {
        Statement q = session.Reader().Prepare("SELECT count(*) FROM KRVMA");
        return q.Step() ? q.Int64(0) : -1;
    };
    std::int64_t before = 0;
    {
        const auto own = session.ServerReads();
        before = users(); // the reader opens here
        EXPECT_GT(before, 0);
        Statement padded = session.Reader().Prepare("SELECT length(RPAD('x', 20000))");
        ASSERT_TRUE(padded.Step());
        EXPECT_EQ(padded.Int64(0), 20000);
        { const auto inner = session.ServerReads(); }
        EXPECT_EQ(users(), before) << "an inner scope leaves the outer one open";
        for (const char* sql : writes)
            EXPECT_THROW(session.Reader().Prepare(sql).Run(), ESqlError) << sql;
    }
    const char* const refused[] = {
        "SELECT MA001 FROM KRVMA",
        "SELECT MF004 FROM ADMMF",
        "SELECT RPAD('x', 20000)",
        "SELECT name FROM sqlite_schema",
    };
    for (const char* sql : refused)
        EXPECT_THROW(session.Reader().Prepare(sql).Run(), ESqlError) << sql;
    for (const char* sql : writes)
        EXPECT_THROW(session.Reader().Prepare(sql).Run(), ESqlError) << sql;
    const Database check(demo.path(), OpenMode::ReadOnly);
    Statement left = check.Prepare("SELECT count(*) FROM KRVMA");
    ASSERT_TRUE(left.Step());
    EXPECT_EQ(left.Int64(0), before);
}

// A session's writer is opened with the session, but reads the schema only when
// first written with: a session that connects, reads its settings and serves rows
// leaves the file as it is, and its first write adds the record of applies to a
// database from before it.
TEST(PeerSession, TheRecordOfAppliesIsAddedWhenTheWriterIsFirstUsed) {
    DemoFile demo;
    Database(demo.path()).ExecuteScript("DROP TABLE KRVAP");
    const auto hasRecord = [&demo] {
        return Database(demo.path(), OpenMode::ReadOnly).HasTable("KRVAP");
    };
    const Variant lookup(CreatePeerObject(LookupServerProgId, demo.path()));
    ASSERT_EQ(kv::VarToInt(kv::OleCall(lookup, "Connect", {ConnectArgs("CLERK")})), crAccepted);
    const Variant server(CreatePeerObject(AppServerProgId, demo.path()));
    ASSERT_EQ(kv::VarToInt(kv::OleCall(server, "Connect", {ConnectArgs("CLERK")})), crAccepted);
    EXPECT_THAT(kv::VarToStr(kv::OleCall(server, "SvrData")), HasSubstr("USER_GROUP="));
    kv::OleCall(server, "GetFormat", {Variant("DEMO"), Variant("VORX52")});
    // Opened as the client opens its datasets: without a data request.
    const auto open = [&server](const char* provider) {
        Variant params, ownerData;
        int recsOut = 0;
        return kv::AS_GetRecords(server, provider, -1, recsOut, kv::grReset, "", params, ownerData);
    };
    EXPECT_FALSE(open(HeaderProviderName).Rows.empty());
    EXPECT_FALSE(open(ColorProviderName).Rows.empty());
    EXPECT_TRUE(open(PlanProviderName).Rows.empty());
    kv::OleCall(server, "LoadTable", {kv::VarArrayOf({Variant("CLERK"), Variant("VORX52")})});
    EXPECT_EQ(open(PlanProviderName).Rows.size(), 1u);
    EXPECT_FALSE(hasRecord());
    const Variant plan =
        kv::VarArrayOf({Variant("Mine"), Variant("CLERK"), Variant("20250301"), Variant("VORX52"),
                        Variant("x"), Variant("0"), Variant("N")});
    EXPECT_EQ(kv::VarToStr(kv::OleCall(server, "InsertConTable", {plan})), "");
    EXPECT_TRUE(hasRecord());
}

// A session on a missing file writes the demo data set into it and serves it.
TEST(PeerSession, AMissingFileIsWrittenWithTheDemoData) {
    kvtest::ScratchDir dir("peersdb");
    const auto path = dir / "new.db";
    {
        const Variant server(CreatePeerObject(AppServerProgId, path));
        ASSERT_EQ(kv::VarToInt(kv::OleCall(server, "Connect", {ConnectArgs("CLERK")})), crAccepted);
        EXPECT_FALSE(Fetch(server, HeaderProviderName).Rows.empty());
    }
    EXPECT_TRUE(Database(path, OpenMode::ReadOnly).HasSchema());
}

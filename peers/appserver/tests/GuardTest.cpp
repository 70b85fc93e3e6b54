// Client condition and order texts only ever read: whatever they try, the request
// answers an error the client can show, and nothing else runs.
#include "peers/appserver/tests/AppServerFixture.h"

#include <gmock/gmock.h>

using namespace kvpeer;
using namespace kvpeer::test;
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
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PURTJ"), "2");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PURTI"), "2");
    EXPECT_FALSE(std::filesystem::exists(attached));
    Variant params, ownerData;
    int recsOut = 0;
    kv::AS_GetRecords(server, HeaderProviderName, -1, recsOut, kv::grReset, "", params, ownerData);
    EXPECT_EQ(recsOut, 1);
}

TEST_P(Guard, ColourDataAndLimitChecksTakeTheSameGuard) {
    Variant server = Connected();
    EXPECT_THROW(Fetch(server, ColorProviderName, "1=1; DELETE FROM PURTJ"), kv::Exception);
    EXPECT_THROW(Fetch(server, ColorProviderName, "zeroblob(10) IS NULL"), kv::Exception);
    EXPECT_THROW(Fetch(server, PlanProviderName, "", "1 LIMIT 0"), kv::Exception);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PURTJ"), "2");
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

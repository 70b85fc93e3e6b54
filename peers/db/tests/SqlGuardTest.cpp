#include "testing/peers/DbTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kvpeer;
using kvpeer::test::DemoFile;
using kvpeer::test::Scalar;

namespace {

// A read-only connection to the demo data with the guard installed, as the
// application server uses it for client condition and order texts.
class ReadOnlyGuard : public ::testing::Test {
protected:
    DemoFile demo;
    // Members are built in declaration order, so demo exists before db opens its path; swapping
    // the two would open a file that is not there yet.
    Database db{demo.path(), OpenMode::ReadOnly};
    // SetUp runs before each test body, so every statement the test prepares already passes
    // through the guard.
    void SetUp() override { InstallReadOnlyAuthorizer(db.Handle()); }
};

} // namespace

TEST_F(ReadOnlyGuard, RefusesEverythingButReading) {
    const char* refused[] = {
        "INSERT INTO CMSMU (MU001) VALUES ('X')",
        "UPDATE PURTI SET TI013 = 'Y'",
        "DELETE FROM PURTJ",
        "REPLACE INTO CMSMU (MU001) VALUES ('PCS')",
        "ATTACH DATABASE ':memory:' AS other",
        "DETACH DATABASE main",
        "PRAGMA query_only = OFF",
        "PRAGMA table_info(PURTI)",
        "SELECT * FROM pragma_table_info('PURTI')",
        "BEGIN",
        "COMMIT",
        "SAVEPOINT s",
        "CREATE TABLE T (A)",
        "CREATE TEMP VIEW V AS SELECT 1",
        "DROP TABLE CMSMU",
        "VACUUM",
        "ANALYZE",
        "SELECT load_extension('/tmp/x.so')",
        "SELECT random()",
        "SELECT sqlite_version()",
        "SELECT date('now')",
        "SELECT zeroblob(1000000000)",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n",
    };
    // The whole Prepare-then-Run expression is expected to throw, so a refusal at either stage
    // passes; streaming sql names the statement that got through.
    for (const char* sql : refused)
        EXPECT_THROW(db.Prepare(sql).Run(), ESqlError) << sql;

    // VACUUM is checked when it runs (it attaches its target): no copy appears.
    const auto copy = demo.path().parent_path() / "copy.db";
    EXPECT_THROW(db.Prepare("VACUUM INTO '" + copy.string() + "'").Run(), ESqlError);
    // The missing file shows the refusal came before VACUUM wrote anything.
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// These fragments go after a WHERE, the way a client condition is appended.
TEST_F(ReadOnlyGuard, RefusesAFragmentThatSmugglesASecondStatement) {
    const std::string select = "SELECT TI002 FROM PURTI WHERE ";
    const char* fragments[] = {
        "TI013 = 'N'; DELETE FROM PURTI",
        "TI013 = 'N'; ATTACH DATABASE ':memory:' AS x",
        "TI013 = 'N' ; ; SELECT 1",
        "TI013 = 'N'; -- harmless?",
    };
    // Only Prepare is called here, so each text must be refused before any part of it runs; the
    // last case shows that even a comment after ';' counts as a second statement.
    for (const char* fragment : fragments)
        EXPECT_THROW(db.Prepare(select + fragment), ESqlError) << fragment;
    // Only whitespace may follow the final ';'.
    EXPECT_EQ(Scalar(db, select + "TI013 = 'N' ;  \n"), "20250415001") << "a trailing ';' is fine";
}

// The padded key comparison is 4 + 11 = 15 characters long, matching the 15-character bound below.
TEST_F(ReadOnlyGuard, AllowsASelectWithRpadSubstrAndConcatenation) {
    Statement st = db.Prepare(
        "SELECT TI001 || '-' || TI002, upper(TI008), "
        "(SELECT count(*) FROM PURTJ WHERE TJ001 = TI001 AND TJ002 = TI002) FROM PURTI "
        "WHERE RPAD(TI001, 4, ' ') || RPAD(TI002, 11, ' ') >= ? AND SUBSTR(TI014, 1, 6) = '202504' "
        "AND coalesce(TI012, '') LIKE '%退回' "
        "ORDER BY RPAD(TI001, 4, ' ') || TI002 DESC");
    // "3501" plus "20250415001" is the 15-character key the RPAD expression builds for the
    // expected row, so the >= comparison admits it.
    st.Bind(1, "3501" + std::string("20250415001"));
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), "3501-20250415001");
    EXPECT_EQ(st.Text(1), "S");
    // The correlated subquery counts the row's two matching lines in PURTJ.
    EXPECT_EQ(st.Int64(2), 2);
    // Exactly one row passes all the conditions.
    EXPECT_FALSE(st.Step());
}

TEST(ReadOnlyGuardRemoval, RestoresTheConnection) {
    Database db(":memory:");
    InstallReadOnlyAuthorizer(db.Handle());
    // Without the guard this CREATE succeeds, so the throw here comes from the guard alone.
    EXPECT_THROW(db.Prepare("CREATE TABLE T (A)"), ESqlError);
    RemoveAuthorizer(db.Handle());
    db.Prepare("CREATE TABLE T (A)").Run();
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM T"), "0");
}

TEST(Rpad, PadsOrCutsToCharacters) {
    Database db(":memory:");
    struct Case {
        const char* call;
        const char* expected;
    };
    // Lengths count characters, not bytes: '退货' padded to 3 gains one space. The fill text repeats
    // and is cut at the end: 'AB' to 5 with 'xy' gives ABxyx. A length of zero or less gives an
    // empty result, and an empty fill leaves the text as it is. A NULL argument yields NULL, which
    // Scalar shows as <null>.
    const Case cases[] = {
        {"RPAD('AB', 4)", "AB  "},
        {"RPAD('ABCDEF', 3)", "ABC"},
        {"RPAD('AB', 2)", "AB"},
        {"RPAD('AB', 5, 'xy')", "ABxyx"},
        {"RPAD('退货', 3)", "退货 "},
        {"RPAD('退货单', 2)", "退货"},
        {"RPAD('A', 3, '货物')", "A货物"},
        {"RPAD('A', 4, '货物')", "A货物货"},
        {"RPAD('', 2, '*')", "**"},
        {"RPAD(12, 4, '0')", "1200"},
        {"RPAD('AB', 0)", ""},
        {"RPAD('AB', -1)", ""},
        {"RPAD('AB', 4, '')", "AB"},
        {"rpad('a', 2, '.')", "a."},
        {"RPAD(NULL, 3)", "<null>"},
        {"RPAD('AB', NULL)", "<null>"},
        {"RPAD('AB', 3, NULL)", "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scalar(db, std::string("SELECT ") + c.call), c.expected) << c.call;
}

TEST(Rpad, RefusesResultsAboveTheLengthLimit) {
    Database db(":memory:");
    // Results are capped at 1000 for this connection only.
    sqlite3_limit(db.Handle(), SQLITE_LIMIT_LENGTH, 1000);
    // A result exactly at the limit is allowed; the fill 'ab' is repeated and cut to reach it.
    EXPECT_EQ(Scalar(db, "SELECT length(RPAD('x', 1000, 'ab'))"), "1000");
    EXPECT_THROW(Scalar(db, "SELECT RPAD('x', 1001, 'ab')"), ESqlError);
    // A huge count is refused like any other result over the limit.
    EXPECT_THROW(Scalar(db, "SELECT RPAD('x', 9000000000000000000)"), ESqlError);
}

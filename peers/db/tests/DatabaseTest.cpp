#include "testing/peers/DbTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <stdexcept>

using namespace kvpeer;
using kvpeer::test::DemoFile;
using kvpeer::test::Scalar;

TEST(Database, DemoIsCreatedOnceAndLaterChangesSurviveReopening) {
    kvtest::ScratchDir dir("peersdb");
    const auto path = dir / "demo.db";
    // The path must be absent so that the first OpenOrCreateDemo takes the create branch and the
    // second takes the open branch.
    ASSERT_FALSE(std::filesystem::exists(path));
    {
        // The inner scope closes this connection before the reopen, so the second open sees only
        // what was committed here.
        Database db = Database::OpenOrCreateDemo(path);
        EXPECT_TRUE(db.HasSchema());
        EXPECT_EQ(Scalar(db, "SELECT MA002 FROM PURMA WHERE MA001 = ?", "S001"), "华南电子");
        db.Prepare("UPDATE PURMA SET MA002 = ? WHERE MA001 = ?").BindAll("Renamed", "S001").Run();
        db.Prepare("DELETE FROM CMSMU WHERE MU001 = 'ROLL'").Run();
    }
    Database again = Database::OpenOrCreateDemo(path);
    EXPECT_EQ(Scalar(again, "SELECT MA002 FROM PURMA WHERE MA001 = 'S001'"), "Renamed");
    EXPECT_EQ(Scalar(again, "SELECT count(*) FROM CMSMU WHERE MU001 = 'ROLL'"), "0");
    // Five suppliers shows the demo rows were not loaded again on top of the kept ones, which
    // would also have undone the rename and the delete.
    EXPECT_EQ(Scalar(again, "SELECT count(*) FROM PURMA"), "5");
}

TEST(Database, ConnectionSettings) {
    DemoFile demo;
    Database rw(demo.path());
    EXPECT_EQ(Scalar(rw, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Scalar(rw, "PRAGMA foreign_keys"), "1");
    EXPECT_EQ(Scalar(rw, "PRAGMA busy_timeout"), std::to_string(Database::BusyTimeoutMs));
    EXPECT_EQ(Scalar(rw, "PRAGMA query_only"), "0");
    EXPECT_FALSE(rw.IsReadOnly());

    // Opening the same file read-only sets query_only to 1, and both UPDATE and INSERT then throw
    // ESqlError, while reads still work.
    Database ro(demo.path(), OpenMode::ReadOnly);
    EXPECT_TRUE(ro.IsReadOnly());
    EXPECT_EQ(Scalar(ro, "PRAGMA query_only"), "1");
    EXPECT_EQ(Scalar(ro, "SELECT MB002 FROM INVMB WHERE MB001 = 'RM-2001'"), "锂电池");
    EXPECT_THROW(ro.Prepare("UPDATE INVMB SET MB002 = 'x'").Run(), ESqlError);
    EXPECT_THROW(ro.Prepare("INSERT INTO CMSMU (MU001) VALUES ('X')").Run(), ESqlError);
}

// Every connection of a start would parse the whole schema; opening one parses
// nothing, so a connection that is never used costs no parse.
TEST(Database, OpeningParsesNoSchemaAndTheFirstStatementSettlesTheConnection) {
    DemoFile demo;
    // Each case opens the same file in a different way, and the loop applies one set of checks to
    // all of them.
    struct Case {
        const char* name;
        std::function<Database()> open;
    };
    const Case cases[] = {
        {"read-write", [&] { return Database(demo.path()); }},
        {"read-only", [&] { return Database(demo.path(), OpenMode::ReadOnly); }},
        {"demo with its schema", [&] { return Database::OpenOrCreateDemoSchema(demo.path()); }},
    };
    for (const Case& c : cases) {
        const Database db = c.open();
        EXPECT_TRUE(db.HasSchema()) << c.name; // the header's user version
        // Nothing has been prepared yet, so the schema has not been read even though HasSchema
        // already answered from the header.
        EXPECT_FALSE(db.SchemaLoaded()) << c.name;
        EXPECT_EQ(Scalar(db, "SELECT count(*) FROM PURMA"), "5") << c.name;
        // The first statement is what reads the schema and settles the connection.
        EXPECT_TRUE(db.SchemaLoaded()) << c.name;
        // Read-only connections are left out of the synchronous check.
        if (!db.IsReadOnly()) {
            EXPECT_EQ(Scalar(db, "PRAGMA synchronous"), "1") << c.name; // NORMAL
        }
    }
    // Looking for the record of applies reads the schema.
    EXPECT_TRUE(Database::OpenOrCreateDemo(demo.path()).SchemaLoaded());
}

// A new file's first use may be a transaction: it is in WAL mode all the same.
TEST(Database, ANewFileWrittenInATransactionFirstIsInWalMode) {
    kvtest::ScratchDir dir("peersdb");
    {
        Database db(dir / "new.db");
        // The transaction begins before any other statement on the brand-new file, so WAL mode
        // must already hold at that point.
        Transaction tx(db);
        // Built on the raw handle, it runs on the very connection the transaction holds.
        Statement(db.Handle(), "CREATE TABLE T (A INTEGER)").Run();
        tx.Commit();
    }
    // The file format's write and read versions (header bytes 18 and 19): 2 for WAL.
    std::ifstream file(dir / "new.db", std::ios::binary);
    // Zero-initialised, so a short read leaves zeros that fail the check instead of stray bytes.
    char versions[2] = {};
    file.seekg(18);
    file.read(versions, 2);
    EXPECT_EQ(versions[0], 2);
    EXPECT_EQ(versions[1], 2);
}

TEST(Database, OpeningAMissingFileReadOnlyFails) {
    kvtest::ScratchDir dir("peersdb");
    EXPECT_THROW(Database(dir / "missing.db", OpenMode::ReadOnly), ESqlError);
    // Checked after the throw: a failed read-only open must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
}

TEST(Database, CreateSchemaThenLoadDemoOnceOnly) {
    kvtest::ScratchDir dir("peersdb");
    Database db(dir / "empty.db");
    // A newly opened empty file has no schema until CreateSchema writes it.
    EXPECT_FALSE(db.HasSchema());
    db.CreateSchema();
    EXPECT_TRUE(db.HasSchema());
    // CreateSchema makes the tables but no rows: PURTH goes from 0 here to 7 only after LoadDemo.
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM PURTH"), "0");
    db.LoadDemo();
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM PURTH"), "7");
    // A second load collides with the first and leaves it untouched.
    EXPECT_THROW(db.LoadDemo(), ESqlError);
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM PURTH"), "7");
}

TEST(Database, TheRecordOfAppliesComesWithTheSchemaAndIsAddedWhereMissing) {
    DemoFile demo;
    // Counts schema entries named KRVAP: 1 while the table exists, 0 after the drop below.
    const std::string count = "SELECT count(*) FROM sqlite_schema WHERE name = 'KRVAP'";
    {
        Database db(demo.path());
        EXPECT_EQ(Scalar(db, count), "1");
        db.Prepare("DROP TABLE KRVAP").Run(); // a database from before the record
    }
    // OpenOrCreateDemo on an existing file that lacks KRVAP adds the table back while keeping the
    // file's data.
    Database again = Database::OpenOrCreateDemo(demo.path());
    EXPECT_EQ(Scalar(again, count), "1");
    // The length 8 is given so that the leading NUL and the 0xFF byte stay in the value; built
    // from the literal alone, the string would stop at the NUL and be empty.
    const std::string bytes("\0\xFFpacket", 8);
    // BindAll fills parameters 1 to 4 in order, and the blob is bound to parameter 5 on its own.
    again.Prepare("INSERT INTO KRVAP (AP001, AP002, AP003, AP004, AP005) VALUES (?, ?, ?, ?, ?)")
        .BindAll("id", "pvd", "DS", 0)
        .BindBlob(5, bytes)
        .Run();
    Statement read = again.Prepare("SELECT AP005, typeof(AP005) FROM KRVAP");
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.Blob(0), bytes);
    // typeof shows the value was stored as a blob, not as text.
    EXPECT_EQ(read.Text(1), "blob");
}

TEST(Statement, QuotesInBoundValuesStayData) {
    DemoFile demo;
    Database db(demo.path());
    const std::string hostile = "O'Brien'); DROP TABLE PURMA; --";
    // The quote in the key and the SQL in the name are bound as values, nullptr binds NULL, and an
    // empty string binds empty text.
    db.Prepare("INSERT INTO PURMA (MA001, MA002, MA011, MA012) VALUES (?, ?, ?, ?)")
        .BindAll("S'09", hostile, nullptr, "")
        .Run();
    // Six rows means the five demo suppliers plus this one, and PURMA is still there, so the text
    // inside the value never ran as SQL.
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM PURMA"), "6");

    Statement find = db.Prepare("SELECT MA001, MA002, MA011, MA012 FROM PURMA WHERE MA002 = :name");
    // The named parameter is resolved to its index before binding.
    find.Bind(find.ParameterIndex(":name"), hostile);
    ASSERT_TRUE(find.Step());
    EXPECT_EQ(find.Text(0), "S'09");
    // The lookup of "ma002" finds column MA002, so ColumnIndex ignores case.
    EXPECT_EQ(find.Text(find.ColumnIndex("ma002")), hostile);
    // NULL and empty text stay distinct: column 2 is NULL while column 3 is Text.
    EXPECT_TRUE(find.IsNull(2));
    EXPECT_EQ(find.Type(3), ColumnType::Text);
    // Only the inserted row carries that name.
    EXPECT_FALSE(find.Step());

    // The same statement again with another value.
    find.Reset();
    // Index 1 is the same slot as :name, the statement's only parameter. After Reset it takes a
    // new value and finds the demo supplier.
    find.Bind(1, "华南电子");
    ASSERT_TRUE(find.Step());
    EXPECT_EQ(find.Text(0), "S001");
}

TEST(Statement, TextsBoundAsViewsAreExactlyTheirBytes) {
    DemoFile demo;
    Database db(demo.path());
    // A view into a longer buffer (no terminator after it) and an empty view: the
    // first is the bytes it spans, the second '' and not NULL.
    const std::string buffer = "UNITS-AND-MORE";
    Statement insert = db.Prepare("INSERT INTO CMSMU (MU001, MU002) VALUES (?, ?)");
    // The first view spans five bytes of a longer buffer with no terminator after them; the second
    // is empty.
    insert.BindView(1, std::string_view(buffer).substr(0, 5)).BindView(2, std::string_view());
    insert.Run();
    Statement find = db.Prepare("SELECT MU002 FROM CMSMU WHERE MU001 = ?");
    // Index 2 is out of range for a one-parameter statement and throws instead of being ignored.
    EXPECT_THROW(find.BindView(2, "x"), ESqlError);
    find.BindView(1, "UNITS");
    ASSERT_TRUE(find.Step());
    EXPECT_EQ(find.Type(0), ColumnType::Text);
    // The empty view reads back as Text with the value "", not as NULL.
    EXPECT_EQ(find.Text(0), "");
}

// A kept statement comes back reset and unbound, so one lease never sees what
// the last one bound or stepped; a lease inside another of the same text gets
// its own statement, and both are kept.
TEST(Statement, AKeptStatementIsReusedResetAndUnbound) {
    const Database db(":memory:");
    db.Prepare("CREATE TABLE t (a INTEGER)").Run();
    db.Prepare("INSERT INTO t VALUES (1), (2), (3)").Run();
    // ?1 echoes the bound value as the second column, so a later lease can see whether an old
    // binding survived.
    constexpr const char* sql = "SELECT a, ?1 FROM t ORDER BY a";
    sqlite3_stmt* first = nullptr;
    {
        Database::KeptStatement st = db.PrepareKept(sql);
        // The raw handle is kept to compare the identity of later leases.
        first = st->Handle();
        st->Bind(1, "bound");
        ASSERT_TRUE(st->Step()); // left in the middle of the rows
        EXPECT_EQ(st->Text(1), "bound");
    }
    sqlite3_stmt* inner = nullptr;
    {
        // The same handle comes back. Stepping starts at the first row and ?1 reads NULL, so both
        // the old position and the old binding were cleared.
        Database::KeptStatement again = db.PrepareKept(sql);
        EXPECT_EQ(again->Handle(), first);
        ASSERT_TRUE(again->Step());
        EXPECT_EQ(again->Int64(0), 1);
        EXPECT_TRUE(again->IsNull(1));
        // While `again` is still held, a lease of the same text gets a different statement.
        Database::KeptStatement nested = db.PrepareKept(sql);
        inner = nested->Handle();
        EXPECT_NE(inner, first);
        ASSERT_TRUE(nested->Step());
        EXPECT_EQ(nested->Int64(0), 1);
    }
    // After both leases end, both statements are kept: two leases at once receive the two handles
    // seen before.
    Database::KeptStatement a = db.PrepareKept(sql);
    Database::KeptStatement b = db.PrepareKept(sql);
    // The order the pool hands them out in is not fixed, so either pairing passes.
    EXPECT_TRUE((a->Handle() == first && b->Handle() == inner) ||
                (a->Handle() == inner && b->Handle() == first));
}

TEST(Statement, TypedColumnsAndDeclaredSizes) {
    DemoFile demo;
    Database db(demo.path());
    Statement st = db.Prepare("SELECT TH008, TH018, TH004, FLAG FROM PURTH WHERE TH001 = ? AND "
                              "TH002 = ? AND TH003 = ?");
    // The third parameter, the line number, is bound as the integer 2.
    st.BindAll("3401", "20250310001", 2);
    // DeclaredType indexes result columns: 2 is TH004 and 1 is TH018, and both are available
    // before any Step.
    EXPECT_EQ(st.DeclaredType(2), "VARCHAR(20)");
    EXPECT_EQ(st.DeclaredType(1), "REAL");
    // TH003 holds text such as '0002'. Compared with the integer 2, it matches no row.
    ASSERT_FALSE(st.Step()) << "the line number is text: 2 does not match '0002'";
    st.Reset();
    // Only parameter 3 is rebound. Parameters 1 and 2 keep their values across Reset, since the
    // row is now found.
    st.Bind(3, "0002");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Type(0), ColumnType::Real);
    EXPECT_DOUBLE_EQ(st.Double(0), 300.0);
    EXPECT_DOUBLE_EQ(st.Double(1), 12.5);
    EXPECT_EQ(st.Int64(3), 1);
}

TEST(Statement, MisuseRaises) {
    DemoFile demo;
    Database db(demo.path());
    // Two statements in one string throw rather than yielding a statement.
    EXPECT_THROW(db.Prepare("SELECT 1; SELECT 2"), ESqlError);
    EXPECT_THROW(db.Prepare(""), ESqlError);
    EXPECT_THROW(db.Prepare("SELECT nothing FROM nowhere"), ESqlError);

    Statement st = db.Prepare("SELECT MU001 FROM CMSMU WHERE MU001 = ?");
    EXPECT_THROW(st.Bind(2, "PCS"), ESqlError);
    EXPECT_THROW(st.ParameterIndex(":missing"), ESqlError);
    // Reading a column before any Step throws.
    EXPECT_THROW(st.Text(0), ESqlError) << "no row yet";
    st.Bind(1, "PCS");
    ASSERT_TRUE(st.Step());
    // Column 1 is out of range for a one-column result.
    EXPECT_THROW(st.Text(1), ESqlError);
    // ColumnIndex looks only at result columns: MU002 exists in the table but is not selected.
    EXPECT_THROW(st.ColumnIndex("MU002"), ESqlError);
}

TEST(Statement, ConstraintErrorsCarryTheirCode) {
    DemoFile demo;
    Database db(demo.path());
    try {
        // The demo data already holds PCS, so this insert breaks the primary key.
        db.Prepare("INSERT INTO CMSMU (MU001) VALUES (?)").Bind(1, "PCS").Run();
        // Reached only if Run did not throw.
        FAIL() << "a second PCS was accepted";
    } catch (const kv::EDatabaseError& e) {
        // ClassName, called through the base reference, still reports the derived class.
        EXPECT_STREQ(e.ClassName(), "ESqlError");
        // The reference dynamic_cast throws std::bad_cast if the error is not an ESqlError. Code
        // is compared with SQLite's extended result code.
        EXPECT_EQ(dynamic_cast<const ESqlError&>(e).Code(), SQLITE_CONSTRAINT_PRIMARYKEY);
        // SQLite's message for a primary-key clash says UNIQUE, and the message carries that text.
        EXPECT_NE(e.Message().find("UNIQUE"), std::string::npos) << e.Message();
    }
}

TEST(RowVersion, RisesOnEveryUpdateUnlessTheWriterSetsIt) {
    DemoFile demo;
    Database db(demo.path());
    // FLAG is read back as text after each step.
    auto flag = [&] { return Scalar(db, "SELECT FLAG FROM CMSMU WHERE MU001 = 'PCS'"); };
    auto rename = [&](const char* name) {
        return db.Prepare("UPDATE CMSMU SET MU002 = ? WHERE MU001 = 'PCS'").Bind(1, name).Run();
    };
    // The demo row starts at 1, and each plain rename raises it by one: 1, then 2, then 3.
    EXPECT_EQ(flag(), "1");
    rename("件");
    EXPECT_EQ(flag(), "2");
    rename("个");
    EXPECT_EQ(flag(), "3");

    // The client sends its own counter: kept as sent.
    db.Prepare("UPDATE CMSMU SET MU002 = 'x', FLAG = 8 WHERE MU001 = 'PCS'").Run();
    // The update set FLAG itself, so the trigger left 8 in place.
    EXPECT_EQ(flag(), "8");
    // Setting FLAG directly to 999 is kept as sent. The next plain rename then gives 0 instead of
    // 1000.
    db.Prepare("UPDATE CMSMU SET FLAG = 999 WHERE MU001 = 'PCS'").Run();
    rename("y");
    EXPECT_EQ(flag(), "0") << "kept below 1000";

    // An update that expects an old version changes nothing.
    EXPECT_EQ(db.Prepare("UPDATE CMSMU SET MU002 = 'z' WHERE MU001 = 'PCS' AND FLAG = ?")
                  .Bind(1, 999)
                  .Run(),
              0);
    // FLAG is 0, not 999, so the guarded update matched no row, Run gave 0, and the name from the
    // last rename stays.
    EXPECT_EQ(Scalar(db, "SELECT MU002 FROM CMSMU WHERE MU001 = 'PCS'"), "y");
}

TEST(Transaction, RollsBackWhenLeftByAnException) {
    DemoFile demo;
    Database db(demo.path());
    auto count = [&] { return Scalar(db, "SELECT count(*) FROM CMSMU WHERE MU001 = 'TMP'"); };
    try {
        // No Commit runs, and the exception carries control out of this scope. Leaving the scope
        // that way rolls the insert back, as the count of 0 below shows.
        Transaction tx(db);
        db.Prepare("INSERT INTO CMSMU (MU001) VALUES ('TMP')").Run();
        throw std::runtime_error("the save failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(count(), "0");

    {
        Transaction tx(db);
        db.Prepare("INSERT INTO CMSMU (MU001) VALUES ('TMP')").Run();
        tx.Commit();
        // IsActive turns false after Commit, and the count of 1 after the scope shows the exit did
        // not undo the commit.
        EXPECT_FALSE(tx.IsActive());
    }
    EXPECT_EQ(count(), "1");

    {
        Transaction tx(db);
        db.Prepare("DELETE FROM CMSMU WHERE MU001 = 'TMP'").Run();
        // After an explicit Rollback the transaction is inactive, so a Commit afterwards throws.
        tx.Rollback();
        EXPECT_FALSE(tx.IsActive());
        EXPECT_THROW(tx.Commit(), ESqlError);
    }
    // The delete was undone, so TMP is still there.
    EXPECT_EQ(count(), "1");
}

TEST(Transaction, LinesNeedTheirHeaderByCommitTime) {
    DemoFile demo;
    Database db(demo.path());
    auto lines = [&] {
        return Scalar(db, "SELECT count(*) FROM PURTJ WHERE TJ002 = '20250501001'");
    };
    {
        // Lines before the header are fine inside the transaction.
        Transaction tx(db);
        db.Prepare("INSERT INTO PURTJ (TJ001, TJ002, TJ003) VALUES ('3501', '20250501001', '0001')")
            .Run();
        db.Prepare("INSERT INTO PURTI (TI001, TI002) VALUES ('3501', '20250501001')").Run();
        // Commit succeeds because the line's header is checked at commit time, and PURTI has the
        // row by then.
        tx.Commit();
    }
    EXPECT_EQ(lines(), "1");
    {
        Transaction tx(db);
        db.Prepare("INSERT INTO PURTJ (TJ001, TJ002, TJ003) VALUES ('3501', '20250502001', '0001')")
            .Run();
        // This line has no header at commit time, so Commit throws, and the line is not kept.
        EXPECT_THROW(tx.Commit(), ESqlError) << "a line without header";
    }
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM PURTJ WHERE TJ002 = '20250502001'"), "0");

    // Deleting a header takes its lines along.
    db.Prepare("DELETE FROM PURTI WHERE TI001 = '3501' AND TI002 = '20250501001'").Run();
    // Deleting the header took its one line along: 1 becomes 0.
    EXPECT_EQ(lines(), "0");
    Transaction next(db); // the connection is usable again
    next.Commit();
}

TEST(Database, InspectingAFileLeavesNothingBesideIt) {
    kvtest::ScratchDir dir("peersdb");
    // Characters a URI would take for its own: the file name must stay a name.
    for (const std::string name : {"plain.db", "a?mode=rwc#x%41.db", "sp ace 汉.db"}) {
        const auto path = dir / name;
        { Database::OpenOrCreateDemo(path); } // WAL journal; the last close folds it in
        // Once the demo connection closes, no -wal file remains. Any such file seen later would
        // therefore come from the inspecting open.
        ASSERT_FALSE(std::filesystem::exists(path.string() + "-wal")) << name;
        // Inspect mode reads the schema and tables but rejects writes.
        Database db(path, OpenMode::Inspect);
        EXPECT_TRUE(db.IsReadOnly());
        EXPECT_TRUE(db.HasSchema()) << name;
        EXPECT_TRUE(db.HasTable("KRVMA"));
        EXPECT_FALSE(db.HasTable("NOPE"));
        EXPECT_THROW(db.Prepare("DELETE FROM CMSMU").Run(), ESqlError);
        // Inspecting creates neither a WAL file nor a shared-memory file beside the database.
        EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal")) << name;
        EXPECT_FALSE(std::filesystem::exists(path.string() + "-shm")) << name;
    }
    // Inspect on a missing file throws and creates nothing.
    EXPECT_THROW(Database(dir / "missing.db", OpenMode::Inspect), ESqlError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
}

// The header tells whether the tables were written, without a connection: only a
// SQLite file whose user version is set counts.
TEST(Database, TheHeaderShowsTheSchemaOnlyOfAFileWithItsTables) {
    kvtest::ScratchDir dir("peersdb");
    const auto demo = dir / "demo.db";
    { Database::OpenOrCreateDemo(demo); }
    const auto empty = dir / "empty.db";
    { Database(empty).Prepare("CREATE TABLE t (a)").Run(); }
    const auto text = dir / "text.db";
    // text.db begins with text close to a SQLite header but is not one.
    std::ofstream(text) << "SQLite format 2, not quite";
    const auto none = dir / "none.db";
    // Writing nothing leaves none.db zero bytes long.
    std::ofstream{none};
    EXPECT_TRUE(Database::FileShowsSchema(demo));
    // The scratch directory itself is rejected too, as are the missing file and the three files
    // above.
    for (const auto& path : {empty, text, none, dir / "missing.db", dir.path()})
        EXPECT_FALSE(Database::FileShowsSchema(path)) << path;
    // FileShowsSchema does not create a missing file.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
}

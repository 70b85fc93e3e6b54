// The host's tables on a demo database: the built-in rows are there after every
// install, and an install that finds them there writes nothing.
#include "peers/host/HostTables.h"
#include "peers/host/HostContext.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using kvpeer::Database;
using kvpeer::OpenMode;
using kvpeer::Statement;

class HostTablesTest : public testing::Test {
protected:
    HostTablesTest() : db_(Database::OpenOrCreateDemo(file_)) { kvpeer::InstallHostTables(db_); }

    Database& Db() { return db_; }
    const std::filesystem::path& File() const { return file_; }

    // Changes when another connection commits (PRAGMA data_version).
    std::int64_t CommitsSeen() {
        Statement q = watcher_.Prepare("PRAGMA data_version");
        return q.Step() ? q.Int64(0) : -1;
    }

    std::string Text(const char* sql) {
        Statement q = db_.Prepare(sql);
        return q.Step() ? q.Text(0) : "(no row)";
    }

    // The built-in English text of one message, and a query for it.
    static constexpr const char* BuiltInText = "Delete this record?";
    static constexpr const char* TextQuery =
        "SELECT MS005 FROM KRVMS WHERE MS001 = 'C' AND MS002 = '000001'";
    static constexpr const char* ChangeText =
        "UPDATE KRVMS SET MS005 = 'changed' WHERE MS001 = 'C' AND MS002 = '000001'";

private:
    kvtest::ScratchDir dir_{"host-tables"};
    std::filesystem::path file_ = dir_ / "demo.db";
    Database db_;
    Database watcher_{file_, OpenMode::ReadOnly};
};

TEST_F(HostTablesTest, AnInstallOverTheBuiltInRowsWritesNothing) {
    Db().ExecuteScript("INSERT INTO KRVMS (MS001, MS002, MS003) VALUES ('E', '900001', 'own')");
    const std::int64_t before = CommitsSeen();
    kvpeer::InstallHostTables(Db());
    EXPECT_EQ(CommitsSeen(), before);
    EXPECT_EQ(Text("SELECT MS003 FROM KRVMS WHERE MS002 = '900001'"), "own");
}

TEST_F(HostTablesTest, ChangedOrMissingBuiltInRowsAreWrittenBack) {
    // Each table's rows as one text, in key order.
    const char* const messages =
        "SELECT group_concat(MS001 || MS002 || ifnull(MS003, '~') || ifnull(MS004, '~') || "
        "ifnull(MS005, '~'), '|') FROM (SELECT * FROM KRVMS ORDER BY MS001, MS002)";
    const char* const lookups =
        "SELECT group_concat(LK001 || LK002 || LK003 || LK004 || ifnull(LK005, '~'), '|') "
        "FROM (SELECT * FROM KRVLK ORDER BY LK001, LK002, LK003)";
    const std::string builtInMessages = Text(messages);
    const std::string builtInLookups = Text(lookups);
    const char* const changes[] = {
        "UPDATE KRVMS SET MS005 = 'changed' WHERE MS001 = 'C' AND MS002 = '000001'",
        "UPDATE KRVMS SET MS005 = NULL WHERE MS001 = 'C' AND MS002 = '000001'",
        "DELETE FROM KRVMS WHERE MS001 = 'C' AND MS002 = '000001'",
        "DELETE FROM KRVLK WHERE rowid = (SELECT max(rowid) FROM KRVLK)",
        "UPDATE KRVLK SET LK005 = LK005 || ' ' WHERE rowid = (SELECT min(rowid) FROM KRVLK)",
    };
    for (const char* change : changes) {
        Db().ExecuteScript(change);
        const std::int64_t before = CommitsSeen();
        kvpeer::InstallHostTables(Db());
        EXPECT_NE(CommitsSeen(), before) << change;
        EXPECT_EQ(Text(messages), builtInMessages) << change;
        EXPECT_EQ(Text(lookups), builtInLookups) << change;
    }
    EXPECT_EQ(Text(TextQuery), BuiltInText);
}

// The record of what the rows were written from is trusted only while it names
// these scripts and the schema is as it was then.
TEST_F(HostTablesTest, AnotherBuildsScriptsOrAChangedSchemaHaveTheScriptsRunAgain) {
    const std::string record = "INSERT OR REPLACE INTO KRVHV VALUES ('built-in rows', ";
    const std::string cookie = "(SELECT schema_version FROM pragma_schema_version))";
    const std::string cases[] = {
        "", // no record: the rows come from an older build
        record + "'another digest', " + cookie,
        record + "'" + std::string(kvpeer::HostSqlDigest()) + "', " + cookie + "; DROP TABLE KRVPG",
        record + "'" + std::string(kvpeer::HostSqlDigest()) + "', " + cookie +
            "; DROP TRIGGER KRVMS_HV_UPDATE",
    };
    for (const std::string& after : cases) {
        Db().ExecuteScript(ChangeText); // forgets the record
        if (!after.empty())
            Db().ExecuteScript(after);
        EXPECT_FALSE(kvpeer::HostTablesCurrent(Db())) << after;
        const std::int64_t before = CommitsSeen();
        kvpeer::InstallHostTables(Db());
        EXPECT_NE(CommitsSeen(), before) << after;
        EXPECT_EQ(Text(TextQuery), BuiltInText) << after;
        EXPECT_EQ(Text("SELECT count(*) FROM sqlite_schema WHERE name IN "
                       "('KRVPG', 'KRVMS_HV_UPDATE')"),
                  "2")
            << after;
        EXPECT_TRUE(kvpeer::HostTablesCurrent(Database(File(), OpenMode::ReadOnly))) << after;
    }
}

// The host reads through its read-only connection (its own, or one it is given
// opened already); a writer comes only when the rows have to be written.
TEST_F(HostTablesTest, TheHostsReadOnlyConnectionSeesTheBuiltInRowsAndWritesNothing) {
    struct Case {
        const char* name;
        const char* change; // by another program before the host starts
        bool given;         // the read-only connection is handed to the host
    };
    const Case cases[] = {
        {"current", "", false},
        {"changed by another program", ChangeText, false},
        {"current, given", "", true},
        {"changed by another program, given", ChangeText, true},
    };
    for (const Case& c : cases) {
        Db().ExecuteScript(c.change);
        kvpeer::HostOptions options;
        options.databasePath = File();
        kvpeer::HostContext host(options);
        std::optional<Database> given;
        if (c.given) {
            given.emplace(File(), OpenMode::ReadOnly);
            const sqlite3* handle = given->Handle();
            host.UseReadOnlyData(std::move(*given));
            EXPECT_EQ(host.ReadOnlyData().Handle(), handle) << c.name;
        }
        const Database& db = host.ReadOnlyData();
        Statement text = db.Prepare(TextQuery);
        ASSERT_TRUE(text.Step()) << c.name;
        EXPECT_EQ(text.Text(0), BuiltInText) << c.name;
        EXPECT_THROW(db.Prepare("DELETE FROM KRVMS").Run(), kvpeer::ESqlError) << c.name;
        EXPECT_THROW(db.Prepare("ATTACH ':memory:' AS other").Run(), kvpeer::ESqlError) << c.name;
    }
}

// A connection that would not see what others write, or to another file, is not taken.
TEST_F(HostTablesTest, TheHostTakesOnlyAReadOnlyConnectionToItsOwnFile) {
    kvtest::ScratchDir other{"host-tables-other"};
    const std::filesystem::path copy = other / "copy.db";
    std::filesystem::copy_file(File(), copy);
    kvpeer::HostOptions options;
    options.databasePath = File();
    kvpeer::HostContext host(options);
    EXPECT_THROW(host.UseReadOnlyData(Database(File(), OpenMode::Inspect)), kv::EInvalidOperation);
    EXPECT_THROW(host.UseReadOnlyData(Database(File())), kv::EInvalidOperation);
    EXPECT_THROW(host.UseReadOnlyData(Database(copy, OpenMode::ReadOnly)), kv::EInvalidOperation);
}

} // namespace

// The host's tables on a demo database: the built-in rows are there after every
// install, and an install that finds them there writes nothing.
#include "peers/host/HostTables.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using kvpeer::Database;
using kvpeer::OpenMode;
using kvpeer::Statement;

class HostTablesTest : public testing::Test {
protected:
    HostTablesTest() : db_(Database::OpenOrCreateDemo(dir_ / "demo.db")) {
        kvpeer::InstallHostTables(db_);
    }

    Database& Db() { return db_; }

    // Changes when another connection commits (PRAGMA data_version).
    std::int64_t CommitsSeen() {
        Statement q = watcher_.Prepare("PRAGMA data_version");
        return q.Step() ? q.Int64(0) : -1;
    }

    std::string Text(const char* sql) {
        Statement q = db_.Prepare(sql);
        return q.Step() ? q.Text(0) : "(no row)";
    }

private:
    kvtest::ScratchDir dir_{"host-tables"};
    Database db_;
    Database watcher_{dir_ / "demo.db", OpenMode::ReadOnly};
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
    EXPECT_EQ(Text("SELECT MS005 FROM KRVMS WHERE MS001 = 'C' AND MS002 = '000001'"),
              "Delete this record?");
}

} // namespace

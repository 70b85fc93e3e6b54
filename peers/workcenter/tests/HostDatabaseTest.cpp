// nimbar-workcenter given a database it cannot use: the run does not start, the
// message names the file and why, and the file and its folder stay as they were.
#include "peers/db/Database.h"
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using wctest::DemoMachine;
using wctest::FileRights;
using wctest::ProcessResult;

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string rather
// than an error.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file with exactly these bytes, creating it when missing. Binary mode keeps zero
// bytes and line ends as given.
void Write(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every file of a folder with its size and a digest of its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        std::string seen = "folder";
        // A folder is recorded only as present. A file records its size and std::hash of its
        // bytes, so comparing two maps catches any write, an added journal or a removed file.
        if (e.is_regular_file()) {
            const std::string bytes = Contents(e.path());
            seen = std::to_string(bytes.size()) + " bytes, digest " +
                   std::to_string(std::hash<std::string>{}(bytes));
        }
        // Keys are relative to the folder, so two snapshots of the same folder compare entry by
        // entry.
        files[e.path().lexically_relative(folder).string()] = seen;
    }
    return files;
}

// A SQLite file of another program (in WAL mode, as a journal would leave traces).
void MakeForeign(const fs::path& file) {
    // The result is a valid SQLite file whose only table is NOTES, which the host must still
    // reject.
    kvpeer::Database db(file);
    db.ExecuteScript("CREATE TABLE NOTES (ID INTEGER, BODY TEXT); "
                     "INSERT INTO NOTES VALUES (1, 'keep me')");
}

// Marks the file's tables as written with another layout.
void StampLayout(const fs::path& file, int version) {
    kvpeer::Database db(file);
    // The cases below use 1 for an older layout and 99 for a newer one, as their expected messages
    // show.
    db.ExecuteScript("PRAGMA user_version = " + std::to_string(version));
}

// Whether file modes bind the host even when the tests run as root.
bool ModesHold(const fs::path& dir) {
    // Exit 0 means the ByMode rights are enforced here. Otherwise the loop skips the ByMode cases
    // instead of failing them.
    return wctest::RunProcess("/bin/true", {}, {}, dir, FileRights::ByMode).exitCode == 0;
}

class HostDatabaseTest : public testing::Test {
protected:
    // The machine is built once for the whole suite, so the demo-config script runs only once.
    static void SetUpTestSuite() { machine = new DemoMachine(); }
    static void TearDownTestSuite() {
        delete machine;
        machine = nullptr;
    }
    static DemoMachine* machine;

    // The demo database, as the host writes it.
    static fs::path Demo() {
        // The demo database is made lazily by a headless host run. Later calls reuse that file, so
        // every copyOfDemo starts from the same bytes.
        const fs::path demo = machine->Dir() / "demo.db";
        if (!fs::exists(demo)) {
            EXPECT_EQ(machine->Host({"--headless"}).exitCode, 0);
        }
        return demo;
    }
};

DemoMachine* HostDatabaseTest::machine = nullptr;

TEST_F(HostDatabaseTest, AFileThatCannotServeIsRefusedAndLeftAsItWas) {
    // The defaults are --database, the test's own rights and a fully owned folder; each case
    // overrides only what differs.
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
        const char* why;
        const char* option = "--database";
        FileRights rights = FileRights::AsTheTest;
        fs::perms folderMode = fs::perms::owner_all;
    };
    const auto copyOfDemo = [](const fs::path& file) { fs::copy_file(Demo(), file); };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, "does not exist"},
        {"folder", [](const fs::path& f) { fs::create_directory(f); }, "is a folder"},
        {"text", [](const fs::path& f) { Write(f, std::string(300, 'x')); },
         "is damaged or not a SQLite database"},
        {"short", [](const fs::path& f) { Write(f, std::string("SQLite format 3\0", 16)); },
         "is damaged or not a SQLite database"},
        {"damaged",
         [&](const fs::path& f) {
             // The valid header is kept, so the damage shows only when pages are read. Its
             // expected text ends with ": " because a detail follows.
             copyOfDemo(f);
             std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
             io.seekp(100);
             io << std::string(3000, '\xFF'); // the first page's table of contents
         },
         "is damaged or not a SQLite database: "},
        {"empty", [](const fs::path& f) { Write(f, ""); }, "does not hold the peers' tables"},
        {"foreign", MakeForeign, "does not hold the peers' tables"},
        {"foreign demo", MakeForeign, "does not hold the peers' tables; delete it",
         "--demo-database"},
        {"older demo",
         [&](const fs::path& f) {
             copyOfDemo(f);
             StampLayout(f, 1);
         },
         "holds the peers' tables in an older layout; delete it", "--demo-database"},
        {"newer",
         [&](const fs::path& f) {
             copyOfDemo(f);
             StampLayout(f, 99);
         },
         "holds the peers' tables in a newer layout than this build knows"},
        {"read-only file",
         [&](const fs::path& f) {
             copyOfDemo(f);
             // With read access only, opening succeeds but writing must be refused.
             fs::permissions(f, fs::perms::owner_read);
         },
         "cannot be written: Permission denied", "--database", FileRights::ByMode},
        {"read-only folder", copyOfDemo, "cannot be written: its folder", "--database",
         FileRights::ByMode, fs::perms::owner_read | fs::perms::owner_exec},
        {"demo in a read-only folder", [](const fs::path&) {}, "cannot be written: its folder",
         "--demo-database", FileRights::ByMode, fs::perms::owner_read | fs::perms::owner_exec},
        {"unreadable file",
         [&](const fs::path& f) {
             copyOfDemo(f);
             fs::permissions(f, fs::perms::none);
         },
         "cannot be read: Permission denied", "--database", FileRights::ByMode},
    };
    // Checked once before the loop, since every ByMode case depends on it.
    const bool modesHold = ModesHold(machine->Dir());
    int n = 0;
    for (const Case& c : cases) {
        if (c.rights == FileRights::ByMode && !modesHold) {
            std::cout << "not checked (file modes do not bind root here): " << c.name << "\n";
            continue;
        }
        // Each case gets its own folder, so its snapshot sees only its own file. n counts only the
        // cases that ran.
        const fs::path folder = machine->Dir() / ("case" + std::to_string(++n));
        const fs::path file = folder / "peers.db";
        fs::create_directory(folder);
        c.make(file);
        // The mode is set after the file is made, so a read-only folder still holds the prepared
        // file, and the snapshot sees that final state.
        fs::permissions(folder, c.folderMode);
        const auto before = Snapshot(folder);

        // Host puts its own --demo-database ahead of these arguments.
        const ProcessResult r =
            machine->Host({c.option, file.string(), "--headless"}, {}, c.rights);
        std::error_code ec; // (the file may be missing)
        // Rights are restored before the checks so Snapshot can read the folder again. The file
        // call takes ec so it does not throw when there is no file.
        fs::permissions(folder, fs::perms::owner_all);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);

        // Exit code 2 is exitCannotStart.
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_THAT(r.err, HasSubstr("the database " + file.string() + " " + c.why)) << c.name;
        // No "notify" line on stdout shows the controller never reported anything.
        EXPECT_THAT(r.out, Not(HasSubstr("notify"))) << c.name;
        // Equal snapshots prove nothing was written into the folder, neither into the file nor
        // beside it.
        EXPECT_EQ(Snapshot(folder), before) << c.name << ": written into or beside";
    }
}

TEST_F(HostDatabaseTest, OnlyTheDemoDatabaseIsCreatedAndTheHostSaysSo) {
    // The folder "fresh" does not exist yet, and the first run must still succeed.
    const fs::path demo = machine->Dir() / "fresh" / "demo.db";
    const std::string created = "demo database " + demo.string() + " created with the demo data\n";
    const ProcessResult first = machine->Host({"--demo-database", demo.string(), "--headless"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_THAT(first.out, HasSubstr(created));
    EXPECT_THAT(first.out, HasSubstr("notify 0x110 form shown"));

    // Both later runs find the file the first run made, so neither announces creating it, and
    // --database accepts the demo file as one that can serve.
    for (const char* option : {"--demo-database", "--database"}) {
        const ProcessResult again = machine->Host({option, demo.string(), "--headless"});
        EXPECT_EQ(again.exitCode, 0) << option << again.err;
        EXPECT_THAT(again.out, Not(HasSubstr("demo database"))) << option;
        EXPECT_THAT(again.out, HasSubstr("notify 0x110 form shown")) << option;
    }
}

} // namespace

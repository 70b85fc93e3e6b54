/*
 * Tests the password encoding pair EncodeSQLSa and DecodeSQLSa, and the generator's log writers,
 * on a machine fixture with a frozen clock. Each test reads back what WriteGeneratorLog or
 * WriteErrorReport left on a simulated drive, so the expected text carries the fixed stamp and
 * CRLF line ends. Machine settings made with SetMachine choose where the log goes (client path,
 * then server path, then the state folder) and the rotation the encoding uses. Tests that read the
 * client log set ClientPath first.
 */
#include "services/VOLQAGeneratorU.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "testing/product/MachineFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>

using namespace kv;

using namespace vorx;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The clock is frozen so every log line starts with Stamp and the log's name carries one date;
// ClientLog and StateLog are the two places the tests read the log back from.
class GeneratorTest : public vorxtest::MachineFixture {
protected:
    // 2024-03-15 10:20:30.
    kv::ClockOverride clock_{kv::EncodeDate(2024, 3, 15) + kv::EncodeTime(10, 20, 30, 456)};
    // The milliseconds of the frozen clock do not appear in the stamp.
    static constexpr const char* Stamp = "[2024/03/15 10:20:30] ";
    // The name comes from the date of the frozen clock, so every write in a test goes to this one
    // file.
    static constexpr const char* LogName = "Alert_VOLQAGenerator_20240315.log";

    // ClientPath "C:\Calvero\" maps to this folder of the simulated drive.
    std::string ClientLog() const { return ReadFile(Drive("c/Calvero/Log") / LogName); }
    // Where the log goes when neither ClientPath nor ServerPath is set.
    std::filesystem::path StateLog() const {
        return std::filesystem::path(state_) / "krv" / "Log" / LogName;
    }
};

// EncodeSQLSa fills an out parameter; this turns it into a value the tests can compare.
std::string Encoded(const AnsiString& s) {
    AnsiString stored;
    EncodeSQLSa(s, stored);
    return stored;
}

TEST_F(GeneratorTest, PasswordTextsRoundTrip) {
    const AnsiString cases[] = {
        "",
        "s3cret",
        "123456789ABCDEFGH", // more than two turns of the rotation
        std::string("\x00\x01\x7f\x80\xfe\xff", 6),
        KV_T("数据库口令"),
    };
    for (const AnsiString& plain : cases) {
        SCOPED_TRACE(plain);
        const std::string stored = Encoded(plain);
        // Two hex digits per byte, and an empty password is padded to 36 bytes: "s3cret" gives 12
        // characters and "" gives 72.
        EXPECT_EQ(stored.size(), 2 * (plain.empty() ? 36 : plain.size()));
        EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), std::string::npos);
        // Seeding the out parameter shows that decoding replaces its content rather than appending
        // to it.
        AnsiString back = "stale";
        EXPECT_TRUE(DecodeSQLSa(stored, back));
        EXPECT_EQ(back, plain);
    }
}

TEST_F(GeneratorTest, StoredTextsAreScrambled) {
    // The plain hexadecimal form of "AAAAAAAA" would repeat one pair.
    const std::string stored = Encoded("AAAAAAAA");
    EXPECT_NE(stored, "4141414141414141");
    std::set<std::string> pairs;
    for (std::size_t i = 0; i < stored.size(); i += 2)
        pairs.insert(stored.substr(i, 2));
    EXPECT_GT(pairs.size(), 1u);
    // An empty password is not stored as an empty text.
    EXPECT_FALSE(Encoded("").empty());
}

TEST_F(GeneratorTest, DecodingTakesUpperCaseAndIgnoresAnOddLastCharacter) {
    AnsiString password;
    // An empty stored text is accepted and decodes to empty, even though Encoded("") is never
    // empty.
    EXPECT_TRUE(DecodeSQLSa("", password));
    EXPECT_EQ(password, "");
    std::string stored = Encoded("pw");
    EXPECT_TRUE(DecodeSQLSa(stored + "7", password));
    EXPECT_EQ(password, "pw");
    std::transform(stored.begin(), stored.end(), stored.begin(), ::toupper);
    EXPECT_TRUE(DecodeSQLSa(stored, password));
    EXPECT_EQ(password, "pw");
    EXPECT_TRUE(DecodeSQLSa("4", password)); // a single character decodes to nothing
    EXPECT_EQ(password, "");
}

TEST_F(GeneratorTest, ABadPairFailsAndIsReportedWithoutTheText) {
    SetMachine({{"ClientPath", "C:\\Calvero\\"}});
    // Each of these holds a pair that is not two hex digits: letters past f, a space, a g, and a
    // minus sign.
    for (const char* bad : {"zz41", "41 1", "4g", "-1"}) {
        SCOPED_TRACE(bad);
        AnsiString password = "stale";
        EXPECT_FALSE(DecodeSQLSa(bad, password));
        // A failed decode clears the out parameter instead of leaving "stale" in it.
        EXPECT_EQ(password, "");
    }
    const std::string log = ClientLog();
    // The report header names its source in encoded form between two runs of 34 hyphens, and the
    // next line holds the fixed message; the bad input itself must not reach the log.
    const std::string head =
        std::string(34, '-') + " on " + Encoded("DecodeSQLSa") + " " + std::string(34, '-');
    EXPECT_THAT(log, HasSubstr(Stamp + head + "\r\n" + Stamp +
                               "Programer Message: " + KV_T("解析 Sa 时发生错误!") + "\r\n"));
    EXPECT_THAT(log, Not(HasSubstr("zz41")));
}

TEST_F(GeneratorTest, TheRotationIsAMachineSetting) {
    const std::string byDefault = Encoded("AB");
    SetMachine({{"SaRotation", "00000000"}});
    EXPECT_EQ(Encoded("AB"), "4142");
    AnsiString password;
    // Text stored under the default rotation no longer decodes to the same password once the
    // setting changes.
    EXPECT_TRUE(DecodeSQLSa(byDefault, password));
    EXPECT_NE(password, "AB");
    // Each of these values is treated as unusable and the default rotation applies, as the
    // comparison with byDefault shows.
    for (const char* malformed : {"12345678", "1234567", "abcdefgh", ""}) {
        SetMachine({{"SaRotation", malformed}});
        EXPECT_EQ(Encoded("AB"), byDefault) << malformed;
    }
}

TEST_F(GeneratorTest, TheLogLivesUnderTheClientElseServerElseTheUsersStateFolder) {
    // With no ClientPath or ServerPath set, the log goes to the state folder, and no Log folder is
    // made in the temporary folder.
    ASSERT_TRUE(WriteGeneratorLog("from state"));
    EXPECT_EQ(ReadFile(StateLog()), std::string(Stamp) + "from state\r\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(temp_) / "Log"));

    // ServerPath is taken with or without a trailing backslash, like ClientPath.
    SetMachine({{"ServerPath", "D:\\Srv"}});
    ASSERT_TRUE(WriteGeneratorLog("from server"));
    EXPECT_EQ(ReadFile(Drive("d/Srv/Log") / LogName), std::string(Stamp) + "from server\r\n");

    // Once ClientPath is set the log moves there, and successive writes append to the same file in
    // order.
    SetMachine({{"ClientPath", "C:\\Calvero\\"}});
    ASSERT_TRUE(WriteGeneratorLog("one"));
    ASSERT_TRUE(WriteGeneratorLog("two"));
    EXPECT_EQ(ClientLog(), std::string(Stamp) + "one\r\n" + Stamp + "two\r\n");
}

TEST_F(GeneratorTest, TheLogIsPrivateAndALinkInItsPlaceIsNotFollowed) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(WriteGeneratorLog("first"));
    // The log is created with no group or other permission bits.
    EXPECT_EQ(fs::status(StateLog()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);

    const fs::path existing = dir_ / "victim.txt", missing = dir_ / "planted.log";
    WriteFile(existing, "mine");
    // A symlink in the log's place makes the write fail whether or not its target exists; the
    // existing target keeps its content and the missing one is never created.
    for (const fs::path& target : {existing, missing}) {
        SCOPED_TRACE(target.string());
        fs::remove(StateLog());
        fs::create_symlink(target, StateLog());
        EXPECT_FALSE(WriteGeneratorLog("redirected"));
    }
    EXPECT_EQ(ReadFile(existing), "mine");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(GeneratorTest, AnUnwritableLogGivesFalse) {
    SetMachine({{"ClientPath", "C:\\Calvero\\"}});
    // A plain file where the Log folder belongs keeps the log from being opened; the write returns
    // false and WriteErrorReport still returns normally.
    WriteFile(Drive("c/Calvero/Log"), "a file where the folder belongs");
    EXPECT_FALSE(WriteGeneratorLog("lost"));
    WriteErrorReport(nullptr, "src", "note"); // must not raise
}

TEST_F(GeneratorTest, ErrorReportsDescribeTheException) {
    SetMachine({{"ClientPath", "C:\\Calvero\\"}});
    const std::string hyphens(34, '-');
    const std::string info = std::string(Stamp) + KV_T("讯息信息:") + "\r\n";
    const std::string count = std::string(Stamp) + "ErrorMessage Count: 1\r\n";
    // EOSError is reported as EWin32Error with its code, and EInOutError with the errno value it
    // was given.
    const kv::EOSError os("Access denied", 5);
    const kv::EInOutError io("Disk full", ENOSPC);
    // A message with format specifiers is text, never a pattern.
    const kv::EConvertError other("100% of %s %d");
    // A blank source gives a header of 68 hyphens with no " on " part, and an empty or blank note
    // drops the Programer Message line; an exception adds the info line, one numbered line and the
    // count.
    const struct {
        const kv::Exception* e;
        const char* source;
        const char* note;
        std::string lines;
    } cases[] = {
        {nullptr, "", " ", Stamp + hyphens + hyphens + "\r\n"},
        {nullptr, "Save", "check the disk",
         Stamp + hyphens + " on Save " + hyphens + "\r\n" + Stamp +
             "Programer Message: check the disk\r\n"},
        {&os, "", "",
         Stamp + hyphens + hyphens + "\r\n" + info + Stamp +
             "EWin32Error Error 01: Code: 5, Message: Access denied\r\n" + count},
        {&io, "", "",
         Stamp + hyphens + hyphens + "\r\n" + info + Stamp + "EInOutError Error 01: Code: " +
             std::to_string(ENOSPC) + ", Message: Disk full\r\n" + count},
        {&other, "", "",
         Stamp + hyphens + hyphens + "\r\n" + info + Stamp +
             "Exception is EConvertError\r\nMessage 01: 100% of %s %d\r\n" + count},
    };
    for (const auto& c : cases) {
        // Removing the log before each case makes the expected text the whole file for one report.
        std::filesystem::remove(Drive("c/Calvero/Log") / LogName);
        WriteErrorReport(c.e, c.source, c.note);
        EXPECT_EQ(ClientLog(), c.lines) << c.source << " " << (c.e ? c.e->Message() : "");
    }
}

} // namespace

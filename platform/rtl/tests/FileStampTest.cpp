/*
 * Exercises FileStamp and StampedCache: a stamp made of device, inode, size and the modified and
 * changed times in nanoseconds names one version of a file. The cache hands an entry back only for
 * the exact path and the exact stamp it was stored under. IsSettled decides whether both of a
 * stamp's times lie far enough before a given now that a later change could not share them. Store
 * with an unsettled stamp keeps nothing for that path. StatStamp reads a real file's stamp, and a
 * cache given a capacity drops the entry stored longest ago.
 */
#include "platform/rtl/FileStamp.h"

#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kv;
using namespace std::chrono_literals;

namespace {

// Times are in nanoseconds: kMs is one millisecond and kSecond one second.
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1000 * kMs;
// A time of the real-time clock with a part below the second, as file systems
// that keep fine times give them.
constexpr std::int64_t kNow = 1'700'000'000 * kSecond + 123'456'789;

// A stamp whose times lie at `ageNs` before kNow.
FileStamp StampAged(std::int64_t ageNs) {
    FileStamp s;
    s.device = 8;
    s.inode = 1234;
    s.size = 86;
    s.modifiedNs = kNow - ageNs;
    s.changedNs = kNow - ageNs;
    return s;
}

TEST(StampedCache, ServesAnEntryOnlyUnderTheStampItWasMadeFrom) {
    const FileStamp stamp = StampAged(5 * kSecond);
    StampedCache<AnsiString> cache;
    cache.Store("/cfg/a.ini", stamp, std::make_shared<const AnsiString>("old"), kNow);
    ASSERT_NE(cache.Find("/cfg/a.ini", stamp), nullptr);
    EXPECT_EQ(*cache.Find("/cfg/a.ini", stamp), "old");
    // Paths are matched by their exact bytes, so a change of case is another key.
    EXPECT_EQ(cache.Find("/cfg/A.ini", stamp), nullptr);

    // Any one part of the stamp changed: another file, or the file changed.
    struct Case {
        const char* what;
        void (*change)(FileStamp&);
    };
    const Case cases[] = {
        {"device", [](FileStamp& s) { ++s.device; }},
        {"inode", [](FileStamp& s) { ++s.inode; }},
        {"size", [](FileStamp& s) { --s.size; }},
        {"modified", [](FileStamp& s) { ++s.modifiedNs; }},
        {"changed", [](FileStamp& s) { ++s.changedNs; }},
    };
    // Each case alters one field of a copy, so a miss shows that this field alone is part of the
    // match.
    for (const Case& c : cases) {
        FileStamp other = stamp;
        c.change(other);
        EXPECT_EQ(cache.Find("/cfg/a.ini", other), nullptr) << c.what;
    }

    cache.Forget("/cfg/a.ini");
    EXPECT_EQ(cache.Find("/cfg/a.ini", stamp), nullptr);
    EXPECT_FALSE(cache.Holds("/cfg/a.ini"));
}

// A change soon after the one before could fall in the same tick of the file
// system's clock and leave the stamp as it was.
TEST(FileStamp, OnlyTimesFarEnoughInThePastAreSettled) {
    const struct {
        const char* what;
        std::int64_t modifiedAge, changedAge;
        bool wholeSeconds;
        bool settled;
    } cases[] = {
        {"fine times, just changed", 50 * kMs, 50 * kMs, false, false},
        {"fine times, changed a while ago", 150 * kMs, 150 * kMs, false, true},
        {"old times put back, status just changed", 3600 * kSecond, 50 * kMs, false, false},
        {"modified in the future", -10 * kSecond, 150 * kMs, false, false},
        {"whole seconds, changed a second ago", kSecond, kSecond, true, false},
        {"whole seconds, changed long ago", 5 * kSecond, 5 * kSecond, true, true},
    };
    // From the cases: fine times 50 ms old are not settled but 150 ms old are; the changed time
    // counts as much as the modified one, and a modified time in the future is never settled.
    for (const auto& c : cases) {
        FileStamp s = StampAged(0);
        s.modifiedNs = kNow - c.modifiedAge;
        s.changedNs = kNow - c.changedAge;
        // Rounding down drops kNow's 123456789 ns fraction, so "a second ago" becomes about 1.12
        // s. A zero fraction is all that tells these cases from the fine ones, yet 1.12 s is not
        // settled here while 150 ms with a fraction is.
        if (c.wholeSeconds) {
            s.modifiedNs -= s.modifiedNs % kSecond;
            s.changedNs -= s.changedNs % kSecond;
        }
        EXPECT_EQ(IsSettled(s, kNow), c.settled) << c.what;
    }
}

TEST(StampedCache, KeepsNothingMadeFromAFileThatChangedTooLately) {
    StampedCache<AnsiString> cache;
    // This stamp is one second old with fine times, so it is settled and the entry is kept.
    cache.Store("/cfg/a.ini", StampAged(kSecond), std::make_shared<const AnsiString>("a"), kNow);
    ASSERT_TRUE(cache.Holds("/cfg/a.ini"));
    const FileStamp recent = StampAged(10 * kMs);
    // The new stamp is only 10 ms old. Storing it removes the earlier entry for the path instead
    // of leaving it in place.
    cache.Store("/cfg/a.ini", recent, std::make_shared<const AnsiString>("b"), kNow);
    EXPECT_FALSE(cache.Holds("/cfg/a.ini"));
    EXPECT_EQ(cache.Find("/cfg/a.ini", recent), nullptr);
}

TEST(StampedCache, WhenFullTheEntryStoredFirstGivesWay) {
    const FileStamp stamp = StampAged(5 * kSecond);
    // The capacity is two entries.
    StampedCache<AnsiString> cache(2);
    auto value = std::make_shared<const AnsiString>("v");
    cache.Store("/a", stamp, value, kNow);
    cache.Store("/b", stamp, value, kNow);
    cache.Store("/a", stamp, value, kNow); // stored again: now the newest
    // A third path arrives while two are held, so /b, now the one stored longest ago, is evicted.
    cache.Store("/c", stamp, value, kNow);
    EXPECT_TRUE(cache.Holds("/a"));
    EXPECT_FALSE(cache.Holds("/b"));
    EXPECT_TRUE(cache.Holds("/c"));
}

TEST(FileStamp, EveryKindOfChangeGivesANewStamp) {
    kvtest::ScratchDir dir("kvstamp");
    const std::filesystem::path file = dir / "a.ini";
    std::ofstream(file) << "[A]\nx=1\n";
    const auto first = StatStamp(file.c_str());
    ASSERT_TRUE(first.has_value());
    // The text written is 8 bytes: "[A]\n" plus "x=1\n".
    EXPECT_EQ(first->size, 8);
    EXPECT_EQ(StatStamp((dir / "missing.ini").c_str()), std::nullopt);

    // Rewritten in place with the same size.
    std::ofstream(file) << "[A]\nx=2\n";
    // The size stays the same and the modification time is set an hour back. The stamp must still
    // differ, and the status-change time moves forward, hence changedNs > modifiedNs.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - 1h);
    const auto rewritten = StatStamp(file.c_str());
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_NE(*rewritten, *first);
    EXPECT_GT(rewritten->changedNs, rewritten->modifiedNs);

    // Replaced by another file renamed over it.
    std::ofstream(dir / "b.ini") << "[A]\nx=3\n";
    // Renaming over the path replaces the directory entry, so the inode differs from the rewritten
    // file's.
    std::filesystem::rename(dir / "b.ini", file);
    const auto replaced = StatStamp(file.c_str());
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(replaced->inode, rewritten->inode);
}

} // namespace

#include "platform/rtl/FileStamp.h"

#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kv;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// A stamp whose times lie at `ageNs` before `nowNs`.
FileStamp StampAged(std::int64_t nowNs, std::int64_t ageNs) {
    FileStamp s;
    s.device = 8;
    s.inode = 1234;
    s.size = 86;
    s.modifiedNs = nowNs - ageNs;
    s.changedNs = nowNs - ageNs;
    return s;
}

TEST(StampedCache, ServesAnEntryOnlyUnderTheStampItWasMadeFrom) {
    const std::int64_t now = 100 * kSecond;
    const FileStamp stamp = StampAged(now, 5 * kSecond);
    StampedCache<AnsiString> cache(2s);
    cache.Store("/cfg/a.ini", stamp, std::make_shared<const AnsiString>("old"), now);
    ASSERT_NE(cache.Find("/cfg/a.ini", stamp), nullptr);
    EXPECT_EQ(*cache.Find("/cfg/a.ini", stamp), "old");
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
    for (const Case& c : cases) {
        FileStamp other = stamp;
        c.change(other);
        EXPECT_EQ(cache.Find("/cfg/a.ini", other), nullptr) << c.what;
    }

    cache.Forget("/cfg/a.ini");
    EXPECT_EQ(cache.Find("/cfg/a.ini", stamp), nullptr);
    EXPECT_FALSE(cache.Holds("/cfg/a.ini"));
}

TEST(StampedCache, KeepsNothingMadeFromAFileThatChangedTooLately) {
    const std::int64_t now = 100 * kSecond;
    StampedCache<AnsiString> cache(2s);
    const FileStamp settled = StampAged(now, 3 * kSecond);
    cache.Store("/cfg/a.ini", settled, std::make_shared<const AnsiString>("settled"), now);
    ASSERT_TRUE(cache.Holds("/cfg/a.ini"));

    // A change within the settling time could be followed by another in the same
    // tick of the file system's clock, leaving the stamp as it is.
    FileStamp recent = StampAged(now, kSecond);
    cache.Store("/cfg/a.ini", recent, std::make_shared<const AnsiString>("recent"), now);
    EXPECT_FALSE(cache.Holds("/cfg/a.ini"));
    EXPECT_EQ(cache.Find("/cfg/a.ini", recent), nullptr);

    // Times set back (a copy keeping its times) still carry a recent status change.
    recent.modifiedNs = now - 50 * kSecond;
    cache.Store("/cfg/a.ini", recent, std::make_shared<const AnsiString>("copied"), now);
    EXPECT_FALSE(cache.Holds("/cfg/a.ini"));
}

TEST(StampedCache, WhenFullTheEntryStoredFirstGivesWay) {
    const std::int64_t now = 100 * kSecond;
    const FileStamp stamp = StampAged(now, 5 * kSecond);
    StampedCache<AnsiString> cache(2s, 2);
    auto value = std::make_shared<const AnsiString>("v");
    cache.Store("/a", stamp, value, now);
    cache.Store("/b", stamp, value, now);
    cache.Store("/a", stamp, value, now); // stored again: now the newest
    cache.Store("/c", stamp, value, now);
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
    EXPECT_EQ(first->size, 8);
    EXPECT_EQ(StatStamp((dir / "missing.ini").c_str()), std::nullopt);

    // Rewritten in place with the same size.
    std::ofstream(file) << "[A]\nx=2\n";
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - 1h);
    const auto rewritten = StatStamp(file.c_str());
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_NE(*rewritten, *first);
    EXPECT_GT(rewritten->changedNs, rewritten->modifiedNs);

    // Replaced by another file renamed over it.
    std::ofstream(dir / "b.ini") << "[A]\nx=3\n";
    std::filesystem::rename(dir / "b.ini", file);
    const auto replaced = StatStamp(file.c_str());
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(replaced->inode, rewritten->inode);
}

} // namespace

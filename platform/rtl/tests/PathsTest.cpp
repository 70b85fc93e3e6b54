/*
 * Tests how configured drive-letter and backslash paths map onto the local file system, and the
 * lookups that go with them. MapPath puts drives under a root taken from KRV_DRIVE_ROOT, or else
 * from XDG_CONFIG_HOME plus drives, with the letter lowercased and UNC names under unc. It reads
 * backslashes as separators unless one is the trail byte of a double-byte character, folds . and
 * .., and refuses to climb above a drive, share or base. FindFileNoCase and ResolvePath match each
 * part against what exists without regard to case, and the file operations go through the same
 * mapping. Listings and file bytes kept from earlier reads give way when the folder or file
 * changes.
 */
#include "platform/rtl/Paths.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/tests/SettledStamp.h"
#include "testing/ScopedEnv.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kv;
using kvtest::ScopedEnv;

namespace {

// Creates the parent folders first, then writes text as the file's whole content.
void Touch(const std::filesystem::path& file, const char* text = "x") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(Paths, DriveRootComesFromTheSettingElseTheConfigFolder) {
    {
        ScopedEnv root("KRV_DRIVE_ROOT", "/srv/drives");
        EXPECT_EQ(DriveRoot(), "/srv/drives/");
    }
    ScopedEnv root("KRV_DRIVE_ROOT", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", "/home/clerk/.cfg");
    EXPECT_EQ(DriveRoot(), "/home/clerk/.cfg/drives/");
    // A bare drive maps to its folder with a trailing separator.
    EXPECT_EQ(MapPath("C:"), "/home/clerk/.cfg/drives/c/");
}

TEST(Paths, MappingOfConfiguredPaths) {
    ScopedEnv root("KRV_DRIVE_ROOT", "/r");
    struct Case {
        const char* configured;
        const char* base;
        const char* mapped;
    };
    // A rooted path with no drive goes to drive c, and a drive with no separator counts from that
    // drive's root. A relative path joins the base, which is mapped first when it is configured;
    // an absolute local path ignores the base, and with no base a relative path stays relative.
    // Runs of separators collapse.
    const Case cases[] = {
        {"C:\\KRV\\Client\\CalveroC.ini", "", "/r/c/KRV/Client/CalveroC.ini"},
        {"d:\\Data\\", "", "/r/d/Data/"},
        {"C:", "", "/r/c/"},
        {"C:\\", "", "/r/c/"},
        {"C:KRV\\x", "", "/r/c/KRV/x"},
        {"C:/KRV/Client/", "", "/r/c/KRV/Client/"},
        {"C:\\KRV\\\\Client\\\\\\x.ini", "", "/r/c/KRV/Client/x.ini"},
        {"C:\\KRV\\.\\Log\\..\\Client", "", "/r/c/KRV/Client"},
        {"\\Temp\\Log", "", "/r/c/Temp/Log"},
        {"\\\\srv\\share\\dir\\f.txt", "", "/r/unc/srv/share/dir/f.txt"},
        {"\\\\srv\\share", "", "/r/unc/srv/share/"},
        {"//srv/share/x", "", "/r/unc/srv/share/x"},
        {"\\\\srv\\share\\a\\..\\b", "", "/r/unc/srv/share/b"},
        {"Log\\Alert.log", "/var/app", "/var/app/Log/Alert.log"},
        {"Log\\..\\UserDef.ini", "/var/app/", "/var/app/UserDef.ini"},
        {"Language", "C:\\KRV\\Client\\", "/r/c/KRV/Client/Language"},
        {"sub/dir\\f", "", "sub/dir/f"},
        {"/opt/app/../lib/x.so", "/ignored", "/opt/lib/x.so"},
        {"C:\\KRV\\\x81\\\\f", "", "/r/c/KRV/\x81\\/f"}, // a double-byte character ending in '\'
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(MapPath(c.configured, c.base), c.mapped);
    }
}

TEST(Paths, ABackslashAfterAHighByteSeparatesOnlyInDoubleByteCodePages) {
    ScopedEnv root("KRV_DRIVE_ROOT", "/r");
    struct CodePageBack {
        // CodePageBack puts the system code page back however the test leaves.
        int saved = SystemCodePage();
        ~CodePageBack() { SetSystemCodePage(saved); }
    } back;
    SetSystemCodePage(950);
    // Under 950, 0xB3 and the backslash after it form one character, so only the next backslash
    // separates. Under 437 both backslashes separate and collapse into one.
    EXPECT_EQ(MapPath("C:\\\xB3\\\\f"), "/r/c/\xB3\\/f");
    SetSystemCodePage(437);
    EXPECT_EQ(MapPath("C:\\\xB3\\\\f"), "/r/c/\xB3/f");
    // Under 437, 0x81 leads no character, so the backslash splits the name.
    EXPECT_EQ(ExtractFileName("\x81\\name"), "name");
}

TEST(Paths, ClimbingAboveTheRootIsRefused) {
    ScopedEnv root("KRV_DRIVE_ROOT", "/r");
    // Each path would leave the drive, share or base it starts from, or names no share at all.
    // Even with base C:\KRV, a\..\..\x is refused though it would still land inside drive c,
    // because a relative path may not climb above its base.
    const std::pair<const char*, const char*> refused[] = {
        {"C:\\..\\d\\secret", ""},
        {"C:\\KRV\\..\\..\\x", ""},
        {"C:..", ""},
        {"\\..\\etc\\passwd", ""},
        {"\\\\srv\\share\\..\\other", ""},
        {"\\\\srv\\..\\x", ""},
        {"\\\\..\\x", ""},
        {"\\\\", ""},
        {"..\\x", "/var/app"},
        {"a\\..\\..\\x", "C:\\KRV"},
        {"/../etc", ""},
        {"..", ""},
    };
    for (const auto& [configured, base] : refused) {
        SCOPED_TRACE(configured);
        EXPECT_THROW(MapPath(configured, base), EInOutError);
        AnsiString out = "untouched";
        EXPECT_FALSE(TryMapPath(configured, out, base));
        EXPECT_EQ(out, "untouched");
    }
}

TEST(Paths, FileNameParts) {
    // ExtractFilePath keeps the trailing delimiter, and for a drive with no separator the drive
    // itself is the path.
    EXPECT_EQ(ExtractFilePath("C:\\KRV\\Client\\CalveroC.ini"), "C:\\KRV\\Client\\");
    EXPECT_EQ(ExtractFilePath("/opt/app/x.so"), "/opt/app/");
    EXPECT_EQ(ExtractFilePath("C:x.txt"), "C:");
    EXPECT_EQ(ExtractFilePath("x.txt"), "");
    EXPECT_EQ(ExtractFileName("C:\\KRV\\Client\\CalveroC.ini"), "CalveroC.ini");
    EXPECT_EQ(ExtractFileName("/opt/app/"), "");
    EXPECT_EQ(ExtractFileName("\x81\\name"), "\x81\\name"); // '\' inside a double-byte character
    EXPECT_EQ(ExtractFileExt("C:\\a.b\\file.tar.gz"), ".gz");
    EXPECT_EQ(ExtractFileExt("C:\\a.b\\file"), "");
    // Extensions are looked for only after the last separator, so the dot in a.b is not taken as
    // one.
    EXPECT_EQ(ChangeFileExt("C:\\a.b\\file", ".ugs"), "C:\\a.b\\file.ugs");
    EXPECT_EQ(ChangeFileExt("report.xls", ".txt"), "report.txt");
    EXPECT_EQ(ChangeFileExt("report.xls", ""), "report");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\KRV"), "C:\\KRV\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\KRV\\"), "C:\\KRV\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/app"), "/opt/app/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/app/"), "/opt/app/");
    // The backslash after 0x81 belongs to that character, so a slash is appended.
    // ExcludeTrailingPathDelimiter below leaves such a pair alone for the same reason.
    EXPECT_EQ(IncludeTrailingPathDelimiter("\x81\\"), "\x81\\/");
    // A backslash would pair with the lone lead byte before it.
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\dir\\\xB1"), "C:\\dir\\\xB1/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\KRV\\"), "C:\\KRV");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/opt/app/"), "/opt/app");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("\x81\\"), "\x81\\");
}

TEST(Paths, FindFileIgnoresCasePreferringExactMatches) {
    kvtest::ScratchDir dir("kvpaths");
    // These two names differ only in case, so matching has to choose between them.
    Touch(dir / "Client/CalveroC.ini");
    Touch(dir / "Client/calveroc.INI");
    Touch(dir / "Client/Language/CHS.lng");
    const AnsiString base = dir.path().string();

    // Every part is matched, folders included, and the result is spelled as on disk.
    EXPECT_EQ(FindFileNoCase(base + "/CLIENT/language/chs.LNG"), base + "/Client/Language/CHS.lng");
    EXPECT_EQ(FindFileNoCase(base + "/client/CalveroC.ini"), base + "/Client/CalveroC.ini");
    EXPECT_EQ(FindFileNoCase(base + "/client/calveroc.INI"), base + "/Client/calveroc.INI");
    // Among several inexact matches the first by byte order wins, every time.
    EXPECT_EQ(FindFileNoCase(base + "/client/CALVEROC.ini"), base + "/Client/CalveroC.ini");
    EXPECT_EQ(FindFileNoCase(base + "/client/language/"), base + "/Client/Language/");
    EXPECT_EQ(FindFileNoCase(base + "/client/missing.ini"), "");
    // An empty path, like a path with no match, gives an empty string.
    EXPECT_EQ(FindFileNoCase(""), "");
}

TEST(Paths, FileOperationsTakeConfiguredPaths) {
    kvtest::ScratchDir dir("kvpaths");
    ScopedEnv root("KRV_DRIVE_ROOT", dir.path().c_str());
    Touch(dir / "c/KRV/Client/CalveroC.ini");

    // Case differs from the disk at every level, yet the file is found. A folder is not a file,
    // and a path that climbs out of the drive gives false rather than an error.
    EXPECT_TRUE(FileExists("C:\\krv\\client\\calveroc.ini"));
    EXPECT_FALSE(FileExists("C:\\krv\\client"));
    EXPECT_TRUE(DirectoryExists("C:\\KRV\\CLIENT\\"));
    EXPECT_FALSE(FileExists("C:\\..\\c\\KRV\\Client\\CalveroC.ini"));
    EXPECT_EQ(ResolvePath("c:\\krv\\client\\Log\\a.log"),
              (dir / "c/KRV/Client/Log/a.log").string());

    // New folders go under the existing ones whatever the case written.
    EXPECT_TRUE(ForceDirectories("C:\\krv\\CLIENT\\Log\\2024"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "c/KRV/Client/Log/2024"));
    // Climbing above the drive root makes ForceDirectories fail.
    EXPECT_FALSE(ForceDirectories("C:\\..\\..\\escape"));

    Touch(dir / "c/KRV/Client/Log/a.log");
    Touch(dir / "c/KRV/Client/Log/b.log");
    // B.LOG is refused because b.log already exists once case is ignored. Renaming c.log to C.LOG,
    // the same file in another case, is allowed.
    EXPECT_FALSE(RenameFile("C:\\KRV\\Client\\Log\\a.log", "C:\\KRV\\Client\\Log\\B.LOG"));
    EXPECT_TRUE(RenameFile("C:\\KRV\\Client\\Log\\a.log", "C:\\krv\\client\\log\\c.log"));
    EXPECT_TRUE(std::filesystem::exists(dir / "c/KRV/Client/Log/c.log"));
    EXPECT_TRUE(RenameFile("C:\\KRV\\Client\\Log\\c.log", "C:\\KRV\\Client\\Log\\C.LOG"));
    EXPECT_TRUE(std::filesystem::exists(dir / "c/KRV/Client/Log/C.LOG"));
    EXPECT_FALSE(RenameFile("C:\\KRV\\Client\\Log\\none.log", "C:\\KRV\\Client\\Log\\d.log"));

    // DeleteFile refuses a folder, and a second delete of the same file fails.
    EXPECT_FALSE(DeleteFile("C:\\KRV\\Client\\Log"));
    EXPECT_TRUE(DeleteFile("c:\\krv\\client\\log\\c.log"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c/KRV/Client/Log/C.LOG"));
    EXPECT_FALSE(DeleteFile("c:\\krv\\client\\log\\c.log"));
}

// Folders that exist as written are taken as they are; the rest is matched
// without regard to case, or appended as written when nothing matches.
TEST(Paths, ResolutionKeepsTheFoldersThatExistAndMatchesTheRest) {
    kvtest::ScratchDir dir("kvpaths");
    Touch(dir / "Client/Language/CHS.lng");
    Touch(dir / "Client/file.txt");
    std::filesystem::create_directories(dir / "Client/Sub");
    // The link points at nothing. It is found as itself but is neither a file nor a folder, and
    // nothing under it can be matched.
    std::filesystem::create_symlink(dir / "Client/none", dir / "Client/dangling");
    const AnsiString base = dir.path().string();
    // FindFileNoCase keeps .. as written while ResolvePath folds it. Where a part has no match,
    // FindFileNoCase gives nothing while ResolvePath keeps the matched prefix and appends the rest
    // as written. Runs of separators collapse, and a trailing one stays.
    const struct {
        const char* path;
        const char* found;    // FindFileNoCase
        const char* resolved; // as ResolvePath gives it
    } cases[] = {
        {"/Client/Language/chs.LNG", "/Client/Language/CHS.lng", "/Client/Language/CHS.lng"},
        {"/client/LANGUAGE/CHS.lng", "/Client/Language/CHS.lng", "/Client/Language/CHS.lng"},
        {"//Client///FILE.TXT", "/Client/file.txt", "/Client/file.txt"},
        {"/Client/file.txt/", "/Client/file.txt/", "/Client/file.txt/"},
        {"/Client/Sub/../language/Chs.lng", "/Client/Sub/../Language/CHS.lng",
         "/Client/Language/CHS.lng"},
        {"/Client/dangling", "/Client/dangling", "/Client/dangling"},
        {"/client/dangling/x", nullptr, "/Client/dangling/x"},
        {"/client/NoSuch/Language/chs.lng", nullptr, "/Client/NoSuch/Language/chs.lng"},
        {"/CLIENT/sub/", "/Client/Sub/", "/Client/Sub/"},
    };
    for (const auto& c : cases) {
        const AnsiString path = base + c.path;
        EXPECT_EQ(FindFileNoCase(path), c.found ? base + c.found : AnsiString()) << c.path;
        EXPECT_EQ(ResolvePath(path), base + c.resolved) << c.path;
    }
    // FileExists and DirectoryExists resolve case the same way and check the kind of entry found.
    EXPECT_TRUE(FileExists(base + "/client/FILE.txt"));
    EXPECT_FALSE(FileExists(base + "/Client/dangling"));
    EXPECT_TRUE(DirectoryExists(base + "/client/sub"));
    EXPECT_FALSE(DirectoryExists(base + "/client/file.txt"));
}

// Listings and file bytes kept from earlier reads give way to the folder's and the
// file's changes.
TEST(Paths, LookupsSeeFoldersAndFilesAsTheyStandNow) {
    kvtest::ScratchDir dir("kvpaths");
    Touch(dir / "Data/b.Txt", "one");
    Touch(dir / "Data/c.txt", "one");
    const AnsiString base = dir.path().string();
    // The stamps are settled first, so the listing and bytes read next could be kept and reused,
    // and the changes below must still be seen.
    kvtest::AwaitSettledStamps({dir.path(), dir / "Data", dir / "Data/c.txt"});

    const AnsiString query = base + "/data/B.TXT";
    EXPECT_EQ(FindFileNoCase(query), base + "/Data/b.Txt");
    Touch(dir / "Data/B.txt"); // first by byte order
    // Adding B.txt changes the folder, so the new first match by byte order is returned: 'B'
    // (0x42) sorts before 'b' (0x62).
    EXPECT_EQ(FindFileNoCase(query), base + "/Data/B.txt");
    std::filesystem::remove(dir / "Data/B.txt");
    std::filesystem::remove(dir / "Data/b.Txt");
    EXPECT_EQ(FindFileNoCase(query), "");

    AnsiString bytes;
    ASSERT_TRUE(ReadFileBytes(base + "/DATA/c.txt", bytes));
    EXPECT_EQ(bytes, "one");
    ASSERT_TRUE(ReadFileBytes(base + "/DATA/c.txt", bytes));
    EXPECT_EQ(bytes, "one");
    Touch(dir / "Data/c.txt", "two"); // in place, the same size
    ASSERT_TRUE(ReadFileBytes(base + "/DATA/c.txt", bytes));
    // The size is unchanged, yet the new bytes must be read.
    EXPECT_EQ(bytes, "two");
    std::filesystem::remove(dir / "Data/c.txt");
    // Once the file is gone the read fails, and bytes keep their last value.
    EXPECT_FALSE(ReadFileBytes(base + "/DATA/c.txt", bytes));
    EXPECT_EQ(bytes, "two");
}

// A path that opens but cannot be read (a folder) is a failed read, and the bytes
// asked for stay as they were.
TEST(Paths, AFailedReadIsReportedAndLeavesTheBytes) {
    kvtest::ScratchDir dir("kvpaths");
    std::filesystem::create_directories(dir / "Data");
    AnsiString bytes = "kept";
    // On disk the folder is named Data, and 'data' reaches it through the case-blind lookup, so
    // the failure comes from reading, not from finding.
    EXPECT_FALSE(ReadFileBytes(AnsiString((dir / "data").string()), bytes));
    EXPECT_EQ(bytes, "kept");
}

} // namespace

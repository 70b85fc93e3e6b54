/*
 * Tests TIniFile and LoadIniDocument against real files in a scratch folder. Reads match section
 * and key names without regard to case and trimmed of spaces, and they skip comments, lines
 * without '=' and keys before any section. Where section names differ only in case, the first one
 * wins. Each write, delete or erase saves the whole file at once with CRLF line ends, keeps
 * comments, order and the file's mode, and leaves no other file in the folder; a failed save keeps
 * the change in memory for UpdateFile to retry. Loads see every change of the file, even one with
 * the same size or with the old modification time put back.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/tests/SettledStamp.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace kv;

namespace {

// Gives each test its own scratch folder, with helpers that write a file there in binary mode so
// line ends stay as given, read it back byte for byte, and list what the folder holds.
class IniFileTest : public ::testing::Test {
protected:
    AnsiString PathOf(const std::string& name) const { return (dir_ / name).string(); }

    AnsiString Write(const std::string& name, const std::string& text) const {
        std::ofstream(PathOf(name), std::ios::binary) << text;
        return PathOf(name);
    }

    static std::string Contents(const AnsiString& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<std::string> DirEntries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        return names;
    }

    kvtest::ScratchDir dir_{"inifile"};
};

// Mixes CRLF and LF line ends, a comment, a key before any section, a line with no '=', an empty
// value, padded names and values, a value with high bytes, and a second section whose name differs
// only in case.
const char* const kConfig = "; client settings\r\n"
                            "orphan=ignored\r\n"
                            "[Server Information]\r\n"
                            "  ComputerName =  10.0.0.1;10.0.0.2  \r\n"
                            "ServerPort=$D3\n"
                            "not a key line\n"
                            "Empty=\r\n"
                            "\r\n"
                            "[CodePage]\n"
                            "UICodePage=950\n"
                            "Title=\xD6\xD0\xCE\xC4\n"
                            "[server information]\n"
                            "ComputerName=second section is shadowed\n";

} // namespace

TEST_F(IniFileTest, ReadsNamesWithoutRegardToCase) {
    TIniFile ini(Write("c.ini", kConfig));
    EXPECT_EQ(ini.ReadString("SERVER INFORMATION", "computername", "x"), "10.0.0.1;10.0.0.2");
    EXPECT_EQ(ini.ReadString(" Server Information ", "ComputerName", "x"), "10.0.0.1;10.0.0.2");
    EXPECT_EQ(ini.ReadString("Server Information", "Empty", "x"), "");
    EXPECT_EQ(ini.ReadString("Server Information", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("No Such Section", "ComputerName", "dflt"), "dflt");
    // A line without '=' is not taken as a key named by the whole line.
    EXPECT_EQ(ini.ReadString("Server Information", "not a key line", "dflt"), "dflt");
    // Keys above the first section cannot be reached, not even through an empty section name.
    EXPECT_EQ(ini.ReadString("", "orphan", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("codepage", "Title", ""), "\xD6\xD0\xCE\xC4");

    // The list starts out non-empty to show that each of these calls replaces its contents rather
    // than appending.
    std::vector<AnsiString> list{"stale"};
    ini.ReadSection("server information", list);
    EXPECT_EQ(list, (std::vector<AnsiString>{"ComputerName", "ServerPort", "Empty"}));
    ini.ReadSectionValues("Server Information", list);
    EXPECT_EQ(list, (std::vector<AnsiString>{"ComputerName=10.0.0.1;10.0.0.2", "ServerPort=$D3",
                                             "Empty="}));
    ini.ReadSections(list);
    // ReadSections lists both case variants as written, though lookups by name reach only the
    // first.
    EXPECT_EQ(list,
              (std::vector<AnsiString>{"Server Information", "CodePage", "server information"}));
    EXPECT_TRUE(ini.SectionExists("CODEPAGE"));
    EXPECT_FALSE(ini.SectionExists("Nothing"));
    EXPECT_TRUE(ini.ValueExists("codepage", "uicodepage"));
    // An empty value still counts as present.
    EXPECT_TRUE(ini.ValueExists("Server Information", "Empty"));
    EXPECT_FALSE(ini.ValueExists("codepage", "DBCodePage"));
}

TEST_F(IniFileTest, TypedReadsFallBackToDefault) {
    TIniFile ini(Write("n.ini", "[N]\nhex=$1F\nchex=0x10\ndec= -12 \nbad=12abc\nempty=\n"
                                "one=1\nzero=0\ntwo=2\nword=yes\nf=1.25\nfbad=1,25\n"));
    struct IntCase {
        const char* key;
        int expected;
    };
    // Integers take $ and 0x hex and surrounding spaces. Trailing junk, an empty value or a
    // missing key gives the default, 99.
    for (const IntCase& c : std::initializer_list<IntCase>{
             {"hex", 31}, {"chex", 16}, {"dec", -12}, {"bad", 99}, {"empty", 99}, {"none", 99}})
        EXPECT_EQ(ini.ReadInteger("n", c.key, 99), c.expected) << c.key;

    EXPECT_TRUE(ini.ReadBool("N", "one", false));
    EXPECT_FALSE(ini.ReadBool("N", "zero", true));
    // Any non-zero number reads as true. Text that is not a number gives the default, as the two
    // 'word' reads show by returning each default.
    EXPECT_TRUE(ini.ReadBool("N", "two", false));
    EXPECT_TRUE(ini.ReadBool("N", "word", true));
    EXPECT_FALSE(ini.ReadBool("N", "word", false));
    EXPECT_TRUE(ini.ReadBool("N", "none", true));

    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", 0), 1.25);
    // A comma is not taken as a decimal point, and an empty value gives the default.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "fbad", 7.5), 7.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "empty", 7.5), 7.5);
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    const AnsiString path = PathOf("new.ini");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
    // Deleting in a section that does not exist, erasing it, and UpdateFile with nothing changed
    // create no file.
    ini.DeleteKey("S", "k");
    ini.EraseSection("S");
    ini.UpdateFile();
    EXPECT_FALSE(std::filesystem::exists(path)); // nothing written yet

    ini.WriteString("S", "k", "v");
    ini.WriteInteger("S", "n", -5);
    ini.WriteBool("T", "b", true);
    // Each line ends in CRLF, and an empty line separates one section from the next.
    EXPECT_EQ(Contents(path), "[S]\r\nk=v\r\nn=-5\r\n\r\n[T]\r\nb=1\r\n");
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"new.ini"}); // no temporary left behind

    TIniFile again(path);
    EXPECT_EQ(again.ReadInteger("s", "N", 0), -5);
    EXPECT_TRUE(again.ReadBool("t", "B", false));
}

TEST_F(IniFileTest, RewritingKeepsCommentsOrderAndPermissions) {
    const AnsiString path = Write("keep.ini", "; header comment\n"
                                              "[A]\n"
                                              "x=1\n"
                                              "; about y\n"
                                              "Y = 2\n"
                                              "junk line\n"
                                              "\n"
                                              "[B]\n"
                                              "z=3\n");
    ::chmod(path.c_str(), 0600);
    TIniFile ini(path);
    // The section and key are found without regard to case, and the line keeps the name as first
    // written ('Y') while its old padding is dropped. The value's spaces are written as given but
    // trimmed when read back.
    ini.WriteString("a", "y", " two ");
    // A new key goes after the section's last line that is not blank, here the junk line, and
    // before the blank line that ends the section.
    ini.WriteString("A", "w", "new");
    // A new section is appended at the end, after an empty line.
    ini.WriteString("C", "c", "\xB9\xFA");
    EXPECT_EQ(Contents(path), "; header comment\r\n"
                              "[A]\r\n"
                              "x=1\r\n"
                              "; about y\r\n"
                              "Y= two \r\n"
                              "junk line\r\n"
                              "w=new\r\n"
                              "\r\n"
                              "[B]\r\n"
                              "z=3\r\n"
                              "\r\n"
                              "[C]\r\n"
                              "c=\xB9\xFA\r\n");
    EXPECT_EQ(ini.ReadString("A", "Y", ""), "two");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The rewrite leaves the file's mode at 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection) {
    const AnsiString path =
        Write("del.ini", "[A]\nk=1\nK=2\nm=3\n\n[B]\n; note\nq=1\n\n[b]\nr=2\n\n[C]\n");
    TIniFile ini(path);
    // Every line of the section whose key matches without regard to case is removed, so both k=1
    // and K=2 go.
    ini.DeleteKey("a", "k");
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    EXPECT_EQ(ini.ReadString("A", "m", ""), "3");
    // Both [B] and [b] go, together with their comment and the blank lines after them, leaving one
    // blank line between the sections that remain.
    ini.EraseSection("B");
    std::vector<AnsiString> sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (std::vector<AnsiString>{"A", "C"}));
    EXPECT_EQ(Contents(path), "[A]\r\nm=3\r\n\r\n[C]\r\n");
    // Erasing the last section also drops the blank line that led up to it.
    ini.EraseSection("c");
    EXPECT_EQ(Contents(path), "[A]\r\nm=3\r\n");
    EXPECT_EQ(TIniFile(path).ReadString("A", "m", ""), "3");
}

TEST_F(IniFileTest, RefusesTextThatWouldChangeTheFileStructure) {
    const AnsiString path = Write("safe.ini", "[A]\nk=1\n");
    TIniFile ini(path);
    // A value with line breaks, keys with '=' or starting with ';', a section name with ']' or a
    // line break, and an empty section name are each refused before anything is written. The
    // unchanged file and the value read back show this.
    EXPECT_THROW(ini.WriteString("A", "k", "1\r\n[Admin]\r\npw=x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("A", "k=2", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("A", ";k", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("A]\n[B", "k", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("", "k", "v"), EIniFileException);
    EXPECT_EQ(Contents(path), "[A]\nk=1\n");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
}

TEST_F(IniFileTest, FailedSaveIsRetriedByUpdateFile) {
    // The folder does not exist yet, so the save inside WriteString fails.
    const std::filesystem::path folder = dir_ / "later";
    const AnsiString path = (folder / "x.ini").string();
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteString("S", "k", "v"), EIniFileException);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "v"); // kept in memory
    std::filesystem::create_directory(folder);
    // Once the folder exists, UpdateFile writes the change still held in memory.
    ini.UpdateFile();
    EXPECT_EQ(Contents(path), "[S]\r\nk=v\r\n");
}

namespace {

// Loads the file afresh through LoadIniDocument on each call. It returns key x of section A, or
// "(none)" when the file or key is missing.
AnsiString ValueOf(const AnsiString& path) {
    return LoadIniDocument(path).Value("A", "x").value_or("(none)");
}

} // namespace

TEST_F(IniFileTest, ReadsSeeEveryChangeOfTheFileSinceTheLastRead) {
    // Rewritten at once with the same size: likely the same times as before.
    const AnsiString fresh = Write("fresh.ini", "[A]\r\nx=1\r\n");
    EXPECT_EQ(ValueOf(fresh), "1");
    // This rewrite comes right after the first and keeps the size, so its times may equal the
    // first's; the load must still see the new value.
    Write("fresh.ini", "[A]\r\nx=2\r\n");
    EXPECT_EQ(ValueOf(fresh), "2");

    const AnsiString behind = Write("behind.ini", "[A]\r\nx=1\r\n");
    const AnsiString saved = Write("saved.ini", "[A]\r\nx=1\r\n");
    const AnsiString removed = Write("removed.ini", "[A]\r\nx=1\r\n");
    // Waits until the three files' stamps count as settled, so that what the loads below find
    // could be kept, and the changes that follow must still be seen.
    kvtest::AwaitSettledStamps({behind, saved, removed});
    for (const AnsiString& path : {behind, saved, removed})
        EXPECT_EQ(ValueOf(path), "1") << path;

    // Changed in place by another program that puts the old times back.
    const auto times = std::filesystem::last_write_time(behind);
    Write("behind.ini", "[A]\r\nx=7\r\n");
    // With the size and modification time as before, only the status-change time and the content
    // differ.
    std::filesystem::last_write_time(behind, times);
    EXPECT_EQ(ValueOf(behind), "7");

    // A write through TIniFile must be seen both by a later load and by a new TIniFile.
    TIniFile(saved).WriteString("A", "x", "8");
    EXPECT_EQ(ValueOf(saved), "8");
    EXPECT_EQ(TIniFile(saved).ReadString("A", "x", ""), "8");

    // A removed file loads as holding no value.
    std::filesystem::remove(removed);
    EXPECT_EQ(ValueOf(removed), "(none)");
}

/*
 * Tests TRegistry, which keeps registry-style keys and typed values as sections in one text file
 * named by KRV_REGISTRY, and RegistryFileName, which chooses that file. The fixture points the
 * variable at a file in a scratch folder whose config subfolder does not exist yet, so every
 * fixture test starts with no file. Contents and Seed read and write that file as raw bytes, so
 * the CRLF line ends are checked too. The tests cover the written layout, typed reads,
 * case-insensitive lookup, relative paths, deletion, rejected names, concurrent writers in forked
 * processes and rereading after outside changes.
 */
#include "platform/rtl/Registry.h"

#include "platform/rtl/tests/SettledStamp.h"
#include "testing/ScopedEnv.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // Reads the whole file in binary mode; a missing file gives an empty string.
    std::string Contents() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Truncates and writes the bytes unchanged, so LF-only text stays LF; it does not create the
    // config folder.
    void Seed(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }

    // Declared before file_ and env_ because members initialize in declaration order: file_ is
    // built from dir_, and env_ takes file_.c_str().
    kvtest::ScratchDir dir_{"registry"};
    std::string file_ = (dir_ / "config" / "reg.ini").string(); // folder made on first write
    kvtest::ScopedEnv env_{"KRV_REGISTRY", file_.c_str()};
};

} // namespace

TEST_F(RegistryTest, CreatesKeyAndReadsValuesBackWithTheirTypes) {
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Opening without create fails on a missing key and must not create the file or its
        // folder.
        EXPECT_FALSE(reg.OpenKey("Software\\KRV\\Calvero", false));
        EXPECT_FALSE(std::filesystem::exists(file_));
        ASSERT_TRUE(reg.OpenKey("Software\\KRV\\Calvero", true));
        reg.WriteString("ClientPath", "D:\\Calvero\\");
        // Integers are saved as dword: followed by eight lowercase hex digits, so 10 becomes
        // 0000000a and -1 its 32-bit pattern ffffffff.
        reg.WriteInteger("UseKBIG5", 10);
        reg.WriteInteger("Minus", -1);
        reg.WriteString("", "default text");
        // Rewriting a value replaces it where it stands, so ClientPath stays the first line under
        // the header.
        reg.WriteString("ClientPath", "E:\\Calvero\\");
    }
    EXPECT_EQ(Contents(), "[HKEY_LOCAL_MACHINE\\Software\\KRV\\Calvero]\r\n"
                          "ClientPath=E:\\Calvero\\\r\n"
                          "UseKBIG5=dword:0000000a\r\n"
                          "Minus=dword:ffffffff\r\n"
                          "@=default text\r\n");

    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Leading, doubled and trailing backslashes and a different case still name the same key.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\\\krv\\calvero\\"));
    EXPECT_EQ(reg.ReadString("clientpath"), "E:\\Calvero\\");
    EXPECT_EQ(reg.ReadInteger("UseKBIG5"), 10);
    EXPECT_EQ(reg.ReadInteger("Minus"), -1);
    EXPECT_EQ(reg.ReadString(""), "default text");
    EXPECT_TRUE(reg.ValueExists("USEKBIG5"));
    EXPECT_FALSE(reg.ValueExists("ServerPath"));
    EXPECT_EQ(reg.ReadString("ServerPath"), ""); // a missing value reads as empty
    // Unlike ReadString, ReadInteger raises on a missing value, and both raise when the stored
    // value is of the other type.
    EXPECT_THROW(reg.ReadInteger("ServerPath"), ERegistryException);
    EXPECT_THROW(reg.ReadString("UseKBIG5"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("ClientPath"), ERegistryException);
    // A key opened read-only raises on writes and deletes, and the value read afterwards is
    // unchanged.
    EXPECT_THROW(reg.WriteString("ClientPath", "x"), ERegistryException);
    EXPECT_THROW(reg.DeleteValue("ClientPath"), ERegistryException);
    EXPECT_EQ(reg.ReadString("ClientPath"), "E:\\Calvero\\");
}

TEST_F(RegistryTest, FindsKeysWithoutRegardToCaseAndKeepsRootsApart) {
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
    Seed("[hkey_local_machine\\software\\krv\\CALVERO]\n"
         "ServerPort=211\n"
         "ProfileType=0\n"
         "@=dflt\n"
         "[HKEY_LOCAL_MACHINE\\Software\\KRV\\Calvero\\Sub\\Deep]\n"
         "[HKEY_LOCAL_MACHINE\\Software\\KRV\\Other]\n"
         "[HKEY_CLASSES_ROOT\\Some.Object\\CLSID]\n"
         "@={0000}\n");
    TRegistry reg;
    // The default root is HKEY_CURRENT_USER, so the seeded machine section is not seen until the
    // root changes.
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists("Software\\KRV\\Calvero"));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.KeyExists("Software\\KRV\\Calvero"));
    EXPECT_TRUE(reg.KeyExists("\\software")); // exists through its subkeys
    // Matching goes by whole segments: KR does not match KRV.
    EXPECT_FALSE(reg.KeyExists("Software\\KR"));
    EXPECT_FALSE(reg.OpenKey("Software\\KRV\\Missing", false));

    ASSERT_TRUE(reg.OpenKey("Software\\KRV\\Calvero", false));
    // Plain text values carry no dword: prefix and can be read as an integer or as text.
    EXPECT_EQ(reg.ReadInteger("ServerPort"), 211);
    EXPECT_EQ(reg.ReadString("ProfileType"), "0");
    std::vector<AnsiString> names;
    reg.GetValueNames(names);
    // Names come in file order, with the default value as the empty name.
    EXPECT_EQ(names, (std::vector<AnsiString>{"ServerPort", "ProfileType", ""}));
    reg.GetKeyNames(names);
    // GetKeyNames replaces the vector's contents and lists only direct children, so Deep, two
    // levels down, is left out.
    EXPECT_EQ(names, std::vector<AnsiString>{"Sub"});
    ASSERT_TRUE(reg.OpenKey("sub", false)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\KRV\\Calvero\\sub");
    ASSERT_TRUE(reg.OpenKey("\\Software\\KRV", false));
    reg.GetKeyNames(names);
    EXPECT_EQ(names, (std::vector<AnsiString>{"CALVERO", "Other"})); // first spelling in the file

    reg.SetRootKey(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(reg.KeyExists("some.object\\clsid"));
    EXPECT_FALSE(reg.KeyExists("Software\\KRV"));
}

TEST_F(RegistryTest, RelativePathsAndDeletion) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true));
    ASSERT_TRUE(reg.OpenKey("App\\Settings", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\App\\Settings");
    EXPECT_TRUE(reg.OpenKey("", false));
    EXPECT_EQ(reg.CurrentPath(), "Software\\App\\Settings");
    reg.WriteString("Name", "value");
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Settings\\Inner", true));
    reg.WriteInteger("N", 1);

    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Settings", false));
    EXPECT_TRUE(reg.DeleteValue("name"));
    EXPECT_FALSE(reg.DeleteValue("name"));
    EXPECT_FALSE(reg.ValueExists("Name"));

    reg.CloseKey();
    // After CloseKey the path is taken from the root, and deleting a key removes its subkeys too.
    EXPECT_TRUE(reg.DeleteKey("Software\\App"));
    EXPECT_FALSE(reg.KeyExists("Software\\App\\Settings\\Inner"));
    EXPECT_FALSE(reg.KeyExists("Software\\App"));
    EXPECT_TRUE(reg.KeyExists("Software"));
    EXPECT_FALSE(reg.DeleteKey("Software\\App"));
    EXPECT_EQ(Contents(), "[HKEY_CURRENT_USER\\Software]\r\n");
}

TEST_F(RegistryTest, RefusesNamesThatWouldBreakTheFile) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true));
    // An = in a name or a line break in a value would change how the file parses, so both raise.
    EXPECT_THROW(reg.WriteString("a=b", "x"), ERegistryException);
    EXPECT_THROW(reg.WriteString("a", "x\r\n[HKEY_LOCAL_MACHINE\\Evil]"), ERegistryException);
    // A bad key name makes OpenKey return false rather than raise.
    EXPECT_FALSE(reg.OpenKey("Bad]\nKey", true));
    EXPECT_EQ(Contents(), "[HKEY_CURRENT_USER\\Software]\r\n");
}

// Two processes write values into one key at the same time: each write reads the
// file, changes it and replaces it, so without a lock one process's save drops the
// values the other saved in between.
TEST_F(RegistryTest, WritersInSeveralProcessesKeepEveryValue) {
    constexpr int Writers = 2, Writes = 300;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves by _exit, so it runs no exit handlers or test teardown from its copy of
        // the parent; exit code 2 marks a failed open and 3 an exception.
        if (pid == 0) {
            int rc = 0;
            try {
                TRegistry reg;
                if (!reg.OpenKey("Software\\Race", true))
                    rc = 2;
                for (int i = 0; i < Writes && rc == 0; ++i)
                    reg.WriteString("w" + std::to_string(w) + "_" + std::to_string(i), "v");
            } catch (...) {
                rc = 3;
            }
            ::_exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Race"));
    std::vector<AnsiString> names;
    reg.GetValueNames(names);
    // Every name is distinct, so two writers of 300 values each must leave exactly 600.
    EXPECT_EQ(names.size(), std::size_t{Writers * Writes});
    for (int w = 0; w < Writers; ++w)
        for (int i = 0; i < Writes; ++i)
            ASSERT_TRUE(reg.ValueExists("w" + std::to_string(w) + "_" + std::to_string(i)))
                << w << " " << i;
}

// A registry file read before, and so kept parsed, is read again after a write by
// this process, by another one, and by a program that rewrites it in place.
TEST_F(RegistryTest, ReadsSeeWritesMadeAfterTheFileWasLastRead) {
    // One file per case, so the parsed copy kept from one case cannot answer another.
    const std::string files[] = {(dir_ / "here.ini").string(), (dir_ / "other.ini").string(),
                                 (dir_ / "behind.ini").string()};
    for (const std::string& file : files)
        std::ofstream(file, std::ios::binary) << "[HKEY_CURRENT_USER\\Software\\KRV]\r\nPath=A\r\n";
    // Waits until the stamps have settled, so the first read of each file is kept parsed and the
    // later read has to notice the change.
    kvtest::AwaitSettledStamps({files[0], files[1], files[2]});
    auto readPath = [] {
        TRegistry reg;
        return reg.OpenKeyReadOnly("Software\\KRV") ? reg.ReadString("Path") : AnsiString("?");
    };
    auto writePath = [](const char* value) {
        TRegistry reg;
        if (reg.OpenKey("Software\\KRV", false))
            reg.WriteString("Path", value);
    };

    {
        kvtest::ScopedEnv env("KRV_REGISTRY", files[0].c_str());
        ASSERT_EQ(readPath(), "A");
        writePath("B");
        EXPECT_EQ(readPath(), "B");
    }
    {
        kvtest::ScopedEnv env("KRV_REGISTRY", files[1].c_str());
        ASSERT_EQ(readPath(), "A");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child writes through its own TRegistry and exits with _exit, so only the
            // parent's kept copy is tested by the next read.
            writePath("C");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_EQ(readPath(), "C");
    }
    {
        kvtest::ScopedEnv env("KRV_REGISTRY", files[2].c_str());
        ASSERT_EQ(readPath(), "A");
        std::ofstream(files[2], std::ios::binary) // in place, the same size
            << "[HKEY_CURRENT_USER\\Software\\KRV]\r\nPath=D\r\n";
        EXPECT_EQ(readPath(), "D");
    }
}

// KRV_REGISTRY wins; without it the file is kvregistry.ini in XDG_CONFIG_HOME, and without that in
// .config under HOME.
TEST(RegistryFile, NamedByTheEnvironmentElseInTheConfigurationFolder) {
    {
        kvtest::ScopedEnv reg("KRV_REGISTRY", "/srv/reg.ini");
        EXPECT_EQ(RegistryFileName(), "/srv/reg.ini");
    }
    kvtest::ScopedEnv reg("KRV_REGISTRY", nullptr);
    kvtest::ScopedEnv home("HOME", "/other/home");
    {
        kvtest::ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(RegistryFileName(), "/cfg/kvregistry.ini");
    }
    kvtest::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(RegistryFileName(), "/other/home/.config/kvregistry.ini");
}

/*
 * Tests the kv environment queries against POSIX calls: the user from the password entry of the
 * effective user, the host from uname, the process id, executable and module paths found from code
 * addresses, folder lookups with their fallbacks, variables and a tick counter. ScopedEnv sets a
 * variable for one block, or unsets it when given nullptr.
 */
#include "platform/rtl/Environment.h"

#include "testing/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

using namespace kv;
using kvtest::ScopedEnv;

namespace {

// Its address lies inside the test executable, so ModulePath must resolve it to ExecutablePath.
int FunctionOfTheTestProgram() {
    return 1;
}

TEST(Environment, UserNameComesFromTheAccountNotTheEnvironment) {
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    // USER and LOGNAME are set to another name to show that UserName ignores them.
    ScopedEnv user("USER", "somebody-else");
    ScopedEnv logname("LOGNAME", "somebody-else");
    EXPECT_EQ(UserName(), pw->pw_name);
}

TEST(Environment, MachineAndProcess) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(ComputerName(), names.nodename);
    EXPECT_EQ(ProcessId(), static_cast<int>(::getpid()));
}

TEST(Environment, ExecutableAndModulePaths) {
    const AnsiString exe = ExecutablePath();
    EXPECT_EQ(std::filesystem::path(exe).filename(), "platform_rtl_tests");
    EXPECT_TRUE(std::filesystem::path(exe).is_absolute());
    EXPECT_EQ(ModulePath(reinterpret_cast<const void*>(&FunctionOfTheTestProgram)), exe);

    // kv::UserName lives in the platform shared library, so its address resolves to that library's
    // path.
    const AnsiString platform = ModulePath(reinterpret_cast<const void*>(&kv::UserName));
    EXPECT_EQ(std::filesystem::path(platform).filename(), "libkvplatform.so");
    EXPECT_TRUE(std::filesystem::exists(platform));

    // A null address gives an empty path.
    EXPECT_EQ(ModulePath(nullptr), "");
}

// TempFolder adds a slash only when one is missing and falls back to /tmp/ when TMPDIR is unset.
TEST(Environment, TempFolder) {
    {
        ScopedEnv tmp("TMPDIR", "/var/scratch");
        EXPECT_EQ(TempFolder(), "/var/scratch/");
    }
    {
        ScopedEnv tmp("TMPDIR", "/var/scratch/");
        EXPECT_EQ(TempFolder(), "/var/scratch/");
    }
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(TempFolder(), "/tmp/");
}

// ConfigFolder uses an absolute XDG_CONFIG_HOME, else an absolute HOME plus .config/, else the
// home directory from the password entry. Empty and relative values are skipped.
TEST(Environment, ConfigFolderFollowsXdgThenHomeThenTheAccount) {
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    // The slash is added only when pw_dir lacks one, so the expected path never contains a double
    // slash.
    const AnsiString account =
        AnsiString(pw->pw_dir) + (AnsiString(pw->pw_dir).ends_with('/') ? "" : "/") + ".config/";
    struct Case {
        const char* xdg; // nullptr: not set
        const char* home;
        AnsiString folder;
    };
    const Case cases[] = {
        {"/etc/xdg-test", "/other", "/etc/xdg-test/"},
        {"relative/cfg", "/other", "/other/.config/"}, // a relative setting does not count
        {"", "/other/", "/other/.config/"},
        {nullptr, "/other", "/other/.config/"},
        {nullptr, "relative", account},
        {nullptr, "", account},
        {nullptr, nullptr, account},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(ConfigFolder(), c.folder)
            << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
}

// StateFolder follows the same order with XDG_STATE_HOME and .local/state/.
TEST(Environment, StateFolderFollowsXdgThenHomeThenTheAccount) {
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    const AnsiString account = AnsiString(pw->pw_dir) +
                               (AnsiString(pw->pw_dir).ends_with('/') ? "" : "/") + ".local/state/";
    struct Case {
        const char* xdg; // nullptr: not set
        const char* home;
        AnsiString folder;
    };
    const Case cases[] = {
        {"/var/state-test", "/other", "/var/state-test/"},
        {"relative/state", "/other", "/other/.local/state/"}, // a relative setting does not count
        {nullptr, "/other", "/other/.local/state/"},
        {nullptr, "relative", account},
        {nullptr, nullptr, account},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_STATE_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(StateFolder(), c.folder)
            << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
}

TEST(Environment, VariablesAndTicks) {
    ScopedEnv set("KV_ENV_TEST_VALUE", "a=b c");
    ScopedEnv unset("KV_ENV_TEST_MISSING", nullptr);
    EXPECT_EQ(GetEnvironmentVariable("KV_ENV_TEST_VALUE"), "a=b c");
    // A missing variable reads as an empty string, the same as one set to empty.
    EXPECT_EQ(GetEnvironmentVariable("KV_ENV_TEST_MISSING"), "");

    const auto before = GetTickCount();
    Sleep(2);
    // The tick count must move on across a 2 ms sleep.
    EXPECT_GT(GetTickCount(), before);
}

} // namespace

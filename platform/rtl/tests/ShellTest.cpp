/*
 * Tests ShellExecute, which hands files and addresses to an opener program named by
 * KRV_SHELL_OPEN, and ShellRecorder, which captures calls instead of starting anything. FakeOpener
 * installs a shell script as that opener. The script writes its working folder and each argument
 * on a line of their own to a temporary file, then renames it onto the path in KV_SHELL_TEST_OUT,
 * so Lines never reads half-written output. Successful calls return more than 32 and failures a
 * small code.
 */
#include "platform/rtl/Shell.h"

#include "platform/rtl/Environment.h"
#include "testing/ScopedEnv.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace kv;
using kvtest::ScopedEnv;
namespace fs = std::filesystem;

namespace {

// An opener that writes its working folder and its arguments, one a line, to a file.
class FakeOpener {
public:
    // Members initialize in declaration order, so dir_ exists before the two paths, and the
    // ScopedEnv members take c_str() of paths already built.
    FakeOpener()
        : script_(dir_ / "opener.sh"), output_(dir_ / "opened.txt"),
          opener_("KRV_SHELL_OPEN", script_.c_str()), out_("KV_SHELL_TEST_OUT", output_.c_str()) {
        std::ofstream(script_) << "#!/bin/sh\n"
                                  "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                                  "> \"$KV_SHELL_TEST_OUT.tmp\" && mv \"$KV_SHELL_TEST_OUT.tmp\" "
                                  "\"$KV_SHELL_TEST_OUT\"\n";
        // Without execute permission the opener could not be started.
        fs::permissions(script_, fs::perms::owner_all);
    }
    const fs::path& dir() const { return dir_.path(); }

    // The lines the opener wrote (waits for it to finish); empty when it never ran.
    std::vector<std::string> Lines(bool expectRun = true) {
        // Polls up to 1000 times at 10 ms, about ten seconds; with expectRun false it reads at
        // once.
        for (int i = 0; expectRun && i < 1000 && !fs::exists(output_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(output_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Removing the output makes the next call wait for a fresh run.
        fs::remove(output_);
        return lines;
    }

private:
    kvtest::ScratchDir dir_{"kvshell"};
    fs::path script_;
    fs::path output_;
    ScopedEnv opener_;
    ScopedEnv out_;
};

TEST(Shell, RecorderKeepsTheCallsAndStartsNothing) {
    FakeOpener opener;
    {
        ShellRecorder outer;
        EXPECT_EQ(ShellExecute("properties", "C:\\KRV\\VORX52C.so", "", "", 1), 42);
        {
            // A nested recorder answers with its given result and takes the calls made while it
            // lives; the outer one, answering 42 by default, sees only the calls before and after
            // it.
            ShellRecorder inner(2);
            EXPECT_EQ(ShellExecute("open", "report.xls", "-x", "C:\\Temp", 5), 2);
            ASSERT_EQ(inner.Calls().size(), 1u);
            const ShellCall call = inner.Calls()[0];
            EXPECT_EQ(call.operation, "open");
            EXPECT_EQ(call.file, "report.xls");
            EXPECT_EQ(call.parameters, "-x");
            EXPECT_EQ(call.directory, "C:\\Temp");
            EXPECT_EQ(call.show, 5);
        }
        EXPECT_EQ(ShellExecute("OPEN", "http://example.invalid/", "", "", 1), 42);
        ASSERT_EQ(outer.Calls().size(), 2u);
        EXPECT_EQ(outer.Calls()[0].operation, "properties");
        EXPECT_EQ(outer.Calls()[1].file, "http://example.invalid/");
    }
    EXPECT_TRUE(opener.Lines(false).empty());
}

TEST(Shell, OpensFilesAsOneArgumentWithoutACommandShell) {
    FakeOpener opener;
    const fs::path odd = opener.dir() / "a b;$(touch pwned)'x'.txt";
    std::ofstream(odd) << "data";
    EXPECT_GT(ShellExecute("open", odd.string(), "--also; touch pwned2", "", 1), 32);
    const auto lines = opener.Lines();
    // Two lines mean one argument besides the working folder: the name arrives whole and the
    // parameters do not reach the opener.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], odd.string());
    EXPECT_FALSE(fs::exists(opener.dir() / "pwned"));
    EXPECT_FALSE(fs::exists(opener.dir() / "pwned2"));
}

TEST(Shell, RelativeFilesFolderPropertiesAndAddresses) {
    FakeOpener opener;
    fs::create_directories(opener.dir() / "Export");
    std::ofstream(opener.dir() / "Export" / "Report.xls") << "data";
    const AnsiString folder = (opener.dir() / "export").string();

    // Relative to the directory, found without regard to case, started in that folder.
    EXPECT_GT(ShellExecute("Open", "REPORT.XLS", "", folder, 1), 32);
    auto lines = opener.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(fs::path(lines[0]), fs::canonical(opener.dir() / "Export"));
    EXPECT_EQ(lines[1], (opener.dir() / "Export" / "Report.xls").string());

    EXPECT_GT(ShellExecute("properties", (opener.dir() / "Export/Report.xls").string(), "", "", 1),
              32);
    lines = opener.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // properties opens the folder holding the file.
    EXPECT_EQ(lines[1], (opener.dir() / "Export").string());

    EXPECT_GT(ShellExecute("", "https://example.invalid/a?b=1&c=2", "", "", 1), 32);
    lines = opener.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "https://example.invalid/a?b=1&c=2");
}

TEST(Shell, FailuresReturnSmallCodes) {
    FakeOpener opener;
    std::ofstream(opener.dir() / "here.txt") << "data";
    const AnsiString here = (opener.dir() / "here.txt").string();
    const AnsiString dir = opener.dir().string();
    struct Case {
        const char* operation;
        AnsiString file;
        AnsiString directory;
        int code;
    };
    // Each case must fail with its code before the opener is started, including a relative name
    // that climbs out of the given directory.
    const Case cases[] = {
        {"open", dir + "/missing.txt", "", 2},
        {"open", "", "", 2},
        {"print", here, "", 31},
        {"properties", "http://example.invalid/", "", 31},
        {"open", "here.txt", dir + "/nofolder", 3},
        {"open", "..\\..\\..\\etc\\passwd", dir, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation + (" " + c.file));
        EXPECT_EQ(ShellExecute(c.operation, c.file, "", c.directory, 1), c.code);
    }
    EXPECT_TRUE(opener.Lines(false).empty());

    // An opener path that does not exist also fails with a code of 32 or less.
    ScopedEnv missing("KRV_SHELL_OPEN", (opener.dir() / "no-such-opener").c_str());
    EXPECT_LE(ShellExecute("open", here, "", "", 1), 32);
}

} // namespace

#pragma once
// Runs nimbar-workcenter as a child process on a demo machine of its own: a
// scratch folder configured by scripts/demo-config (registry, drive root, client
// configuration, a fresh demo database), shared by the tests of one suite.
#include "testing/TestPaths.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wctest {

struct ProcessResult {
    int exitCode = -1; // -1 when the process did not end normally
    std::string out;
    std::string err;
};

// What the child may do with files.
enum class FileRights {
    AsTheTest,
    // File modes hold even for root: the child runs without the capabilities that
    // override them, so a read-only file is read-only to it. A child that cannot
    // drop them exits with CannotDropRights.
    ByMode,
};
constexpr int CannotDropRights = 125;

// Runs `program` with `args` in `dir`; the environment is the test's, without the
// display, the session's runtime folder and the KRV_ settings, plus `env`
// ("NAME=value").
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::filesystem::path& dir,
                         FileRights rights = FileRights::AsTheTest);

class DemoMachine {
public:
    // The demo's client configuration speaks CodePage (936, 950 or 437).
    explicit DemoMachine(const char* CodePage = "936");
    const std::filesystem::path& Dir() const { return dir_.path(); }

    // nimbar-workcenter on the demo database with `args` (a --database among them
    // replaces it).
    ProcessResult Host(std::vector<std::string> args, const std::vector<std::string>& env = {},
                       FileRights rights = FileRights::AsTheTest);
    // nimbar-workcenter --headless --script FILE, the script written to FILE (its
    // name is in the errors: "script t3.kvs:2: ..."); `library` empty: VORX52C.so.
    ProcessResult Script(std::string_view script, const std::filesystem::path& library = {},
                         const std::vector<std::string>& env = {});
    // The name of the file the last Script wrote.
    const std::string& ScriptName() const { return scriptName_; }

private:
    kvtest::ScratchDir dir_{"workcenter"};
    int scripts_ = 0;
    std::string scriptName_;
};

// The test program library (WorkCenterTestLib.so).
std::filesystem::path TestLibrary();

} // namespace wctest

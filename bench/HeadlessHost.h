#pragma once
// The host workbench started headless on the demo machine, and the programs it is
// timed against, each spawned as a child process with its output thrown away.
//
// The demo machine (registry, drive root, database) is written once into a
// scratch folder by scripts/demo-config, as scripts/run does it; a first run of the
// host creates the demo database outside any timing.
#include "testing/TestPaths.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kvbench {

// The folder of the running benchmark program, where the host and the baselines are.
std::filesystem::path BinFolder();

// Runs the program to its end; the exit code, -1 when it could not start or did not
// end normally.
int RunQuietly(std::vector<std::string> argv, std::vector<std::string> env);

// Seconds the run took; negative when it failed.
double TimedRun(const std::vector<std::string>& argv, const std::vector<std::string>& env);

class HeadlessHost {
public:
    HeadlessHost();
    bool Configured() const { return configured_; }
    const std::vector<std::string>& Argv() const { return argv_; }
    const std::vector<std::string>& Env() const { return env_; }
    std::filesystem::path Database() const { return dir_ / "demo.db"; }
    const kvtest::ScratchDir& Dir() const { return dir_; }

    // What a child needs of the environment: no display, so nothing shows windows.
    static std::vector<std::string> BaseEnvironment();

private:
    kvtest::ScratchDir dir_{"host-start-bench"};
    bool configured_ = false;
    std::vector<std::string> argv_;
    std::vector<std::string> env_;
};

} // namespace kvbench

// Starting the host workbench headless until its form has opened and closed,
// against starting an empty C++ program (kv-empty). Both are spawned as child
// processes in each iteration; the time is the host's, and the counters give
// both averages and the ratio host / empty.
//
// The demo machine (registry, drive root, database) is written once into a
// scratch folder by scripts/demo-config, as scripts/run does it.
#include "bench/Paired.h"
#include "platform/rtl/Environment.h"
#include "testing/TestPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path BinFolder() {
    return fs::path(kv::ExecutablePath()).parent_path();
}

// Runs the program to its end, its output thrown away; the exit code, -1 when
// it could not start or did not end normally.
int RunQuietly(std::vector<std::string> argv, std::vector<std::string> env) {
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (std::string& s : strings)
            p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Seconds the run took; negative when it failed.
double TimedRun(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const auto start = std::chrono::steady_clock::now();
    const int code = RunQuietly(argv, env);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return code == 0 ? took.count() : -1;
}

// The demo machine in a scratch folder and the host's command line on it.
class HeadlessHost {
public:
    HeadlessHost() {
        const fs::path script = fs::path(KV_SOURCE_DIR) / "scripts" / "demo-config";
        configured_ = RunQuietly({script.string(), BinFolder().string(), dir_.path().string()},
                                 BaseEnvironment()) == 0;
        argv_ = {(BinFolder() / "nimbar-workcenter").string(),
                 "--headless",
                 "--demo-database",
                 (dir_ / "demo.db").string(),
                 "--user",
                 "DS",
                 "--company",
                 "DEMO"};
        env_ = BaseEnvironment();
        env_.push_back("KRV_REGISTRY=" + (dir_ / "registry.ini").string());
        env_.push_back("KRV_DRIVE_ROOT=" + (dir_ / "drives").string());
        env_.push_back("XDG_CONFIG_HOME=" + dir_.path().string());
        // The first run creates the demo database; the timed ones find it there.
        configured_ = configured_ && RunQuietly(argv_, env_) == 0;
    }
    bool Configured() const { return configured_; }
    const std::vector<std::string>& Argv() const { return argv_; }
    const std::vector<std::string>& Env() const { return env_; }

    // What a child needs of the environment: no display, so nothing shows windows.
    static std::vector<std::string> BaseEnvironment() {
        std::vector<std::string> env;
        for (const char* name : {"PATH", "HOME", "LANG", "TMPDIR"})
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        return env;
    }

private:
    kvtest::ScratchDir dir_{"host-start-bench"};
    bool configured_ = false;
    std::vector<std::string> argv_;
    std::vector<std::string> env_;
};

void HostHeadlessStart(benchmark::State& state) {
    HeadlessHost host;
    if (!host.Configured()) {
        state.SkipWithError("scripts/demo-config failed");
        return;
    }
    const std::vector<std::string> empty{(BinFolder() / "kv-empty").string()};
    double hostTotal = 0;
    double emptyTotal = 0;
    for (auto _ : state) {
        const double hostTime = TimedRun(host.Argv(), host.Env());
        const double emptyTime = TimedRun(empty, HeadlessHost::BaseEnvironment());
        if (hostTime < 0 || emptyTime < 0) {
            state.SkipWithError(hostTime < 0 ? "the host failed" : "kv-empty failed");
            return;
        }
        state.SetIterationTime(hostTime);
        hostTotal += hostTime;
        emptyTotal += emptyTime;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["host_ms"] = hostTotal / runs * 1e3;
    state.counters["empty_ms"] = emptyTotal / runs * 1e3;
    state.counters["ratio"] = hostTotal / emptyTotal;
}
BENCHMARK(HostHeadlessStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);

} // namespace

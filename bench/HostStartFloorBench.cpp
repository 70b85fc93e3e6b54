// The host's headless start against its floor (kv-start-floor): a program linked
// with the host's libraries that loads the modules the host loads and reads the
// database's schema once. Both are spawned in each iteration, the floor first;
// "ratio" is host / floor. What the host does beyond the floor is its own work:
// building and showing the form, the second connection, the languages.
//
// The modules are those a run of the host loads at run time, read from the
// loader's own record of that run (LD_DEBUG=files), so the floor follows the host
// as its modules change.
#include "bench/HeadlessHost.h"
#include "bench/Paired.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kvbench::HeadlessHost;

// The files a run of the host loads at run time, in the order it loads them.
std::vector<std::string> ModulesTheHostLoads(const HeadlessHost& host) {
    const fs::path record = host.Dir() / "loader";
    std::vector<std::string> env = host.Env();
    env.push_back("LD_DEBUG=files");
    env.push_back("LD_DEBUG_OUTPUT=" + record.string());
    if (kvbench::RunQuietly(host.Argv(), env) != 0)
        return {};
    std::vector<std::string> modules;
    for (const auto& entry : fs::directory_iterator(host.Dir().path())) {
        if (entry.path().filename().string().rfind("loader.", 0) != 0)
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const auto file = line.find("file=");
            if (file == std::string::npos ||
                line.find("dynamically loaded by") == std::string::npos)
                continue;
            const auto end = line.find_first_of(" [", file);
            const std::string path = line.substr(file + 5, end - file - 5);
            if (std::find(modules.begin(), modules.end(), path) == modules.end())
                modules.push_back(path);
        }
    }
    return modules;
}

void Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
         const char* what) {
    if (kvbench::RunQuietly(argv, env) != 0)
        throw std::runtime_error(std::string(what) + " failed");
}

void HostHeadlessStartFloor(benchmark::State& state) {
    HeadlessHost host;
    if (!host.Configured()) {
        state.SkipWithError("scripts/demo-config failed");
        return;
    }
    const std::vector<std::string> modules = ModulesTheHostLoads(host);
    if (modules.empty()) {
        state.SkipWithError("the host's modules could not be found");
        return;
    }
    std::vector<std::string> floor{(kvbench::BinFolder() / "kv-start-floor").string(),
                                   host.Database().string()};
    floor.insert(floor.end(), modules.begin(), modules.end());
    state.SetLabel(std::to_string(modules.size()) + " modules");
    kvbench::RunPaired(
        state, [&] { Run(floor, host.Env(), "kv-start-floor"); },
        [&] { Run(host.Argv(), host.Env(), "the host"); });
}
BENCHMARK(HostHeadlessStartFloor)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);

} // namespace

// Starting the host workbench headless until its form has opened and closed,
// against starting an empty C++ program (kv-empty). Both are spawned as child
// processes in each iteration; the time is the host's, and the counters give
// both averages and the ratio host / empty.
#include "bench/HeadlessHost.h"
#include "bench/Paired.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using kvbench::BinFolder;
using kvbench::HeadlessHost;
using kvbench::TimedRun;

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

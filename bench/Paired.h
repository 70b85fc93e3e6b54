#pragma once
// A subject timed beside its baseline in the same run: every iteration runs the
// baseline, then the subject, each timed on its own. The benchmark's time is the
// subject's (register it with UseManualTime); the counters say how it compares:
//   base_ms    the baseline's mean time per iteration
//   ratio      subject time / baseline time over all iterations
//   ratio_min  the smallest per-iteration ratio
//   ratio_med  the median per-iteration ratio
// For a baseline that moves bytes (memcpy), "of_baseline" = 1 / ratio says which
// share of the baseline's bandwidth the subject reaches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

namespace kvbench {

// Work outside both timings (clean-up, preparing the next round) goes in `between`.
// An exception ends the benchmark as failed, with its message, and the run goes on.
template <class Baseline, class Subject, class Between>
void RunPaired(benchmark::State& state, Baseline&& baseline, Subject&& subject, Between&& between) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    double baseTotal = 0;
    double subjectTotal = 0;
    try {
        for (auto _ : state) {
            const auto t0 = Clock::now();
            baseline();
            const auto t1 = Clock::now();
            between();
            const auto t2 = Clock::now();
            subject();
            const auto t3 = Clock::now();
            between();
            const double base = std::chrono::duration<double>(t1 - t0).count();
            const double subj = std::chrono::duration<double>(t3 - t2).count();
            state.SetIterationTime(subj);
            baseTotal += base;
            subjectTotal += subj;
            if (base > 0)
                ratios.push_back(subj / base);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (ratios.empty() || baseTotal <= 0)
        return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["base_ms"] = 1e3 * baseTotal / static_cast<double>(ratios.size());
    state.counters["ratio"] = subjectTotal / baseTotal;
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_med"] = ratios[ratios.size() / 2];
}

template <class Baseline, class Subject>
void RunPaired(benchmark::State& state, Baseline&& baseline, Subject&& subject) {
    RunPaired(state, baseline, subject, [] {});
}

// The smallest of a benchmark's repetitions, beside the mean and median Google
// Benchmark gives: register with ->ComputeStatistics("min", kvbench::Smallest).
inline double Smallest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// The share of the baseline's bandwidth: 1 / ratio, for the total, the best and the
// median iteration.
inline void ReportShareOfBaseline(benchmark::State& state) {
    const auto share = [&](const char* from, const char* to) {
        auto it = state.counters.find(from);
        if (it != state.counters.end() && it->second.value > 0)
            state.counters[to] = 1.0 / it->second.value;
    };
    share("ratio", "of_baseline");
    share("ratio_min", "of_baseline_max");
    share("ratio_med", "of_baseline_med");
}

} // namespace kvbench

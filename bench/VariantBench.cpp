// Encoding and decoding of a 10,000 x 30 variant grid, each beside a plain copy
// of the same number of bytes; for a grid of numbers only, the pair is timed in
// the same run and the share of memcpy's bandwidth reported (Paired.h).
#include "bench/Paired.h"
#include "platform/rtl/VariantCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 30;

// Mixed columns: integers, doubles, 12-byte ANSI texts and nulls.
const kv::Variant& Grid() {
    static const kv::Variant grid = [] {
        kv::Variant g = kv::VarArrayCreate({0, kRows - 1, 0, kCols - 1});
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                kv::Variant& cell = g.Item(r, c);
                switch (c % 4) {
                case 0:
                    cell = r * kCols + c;
                    break;
                case 1:
                    cell = r * 0.25 + c;
                    break;
                case 2:
                    cell = "ITEM" + std::to_string(10000000 + r); // 12 bytes
                    break;
                default:
                    cell = kv::Null();
                    break;
                }
            }
        }
        return g;
    }();
    return grid;
}

const std::string& Encoded() {
    static const std::string encoded = kv::EncodeVariant(Grid());
    return encoded;
}

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Encoded().size()));
    state.counters["encoded_bytes"] = static_cast<double>(Encoded().size());
}

void BM_VariantGridEncode(benchmark::State& state) {
    const kv::Variant& grid = Grid();
    for (auto _ : state) {
        std::string out = kv::EncodeVariant(grid);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_VariantGridEncode)->Unit(benchmark::kMillisecond);

void BM_VariantGridEncodeBaselineMemcpy(benchmark::State& state) {
    const std::string& src = Encoded();
    for (auto _ : state) {
        std::string out(src.size(), '\0');
        std::memcpy(out.data(), src.data(), src.size());
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_VariantGridEncodeBaselineMemcpy)->Unit(benchmark::kMillisecond);

void BM_VariantGridDecode(benchmark::State& state) {
    const std::string& encoded = Encoded();
    for (auto _ : state) {
        kv::Variant v = kv::DecodeVariant(encoded);
        benchmark::DoNotOptimize(&v);
    }
    Report(state);
}
BENCHMARK(BM_VariantGridDecode)->Unit(benchmark::kMillisecond);

void BM_VariantGridDecodeBaselineMemcpy(benchmark::State& state) {
    const std::string& src = Encoded();
    std::string dst(src.size(), '\0');
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_VariantGridDecodeBaselineMemcpy)->Unit(benchmark::kMillisecond);

// --- Numbers only: integers and doubles in turn ---

const kv::Variant& NumericGrid() {
    static const kv::Variant grid = [] {
        kv::Variant g = kv::VarArrayCreate({0, kRows - 1, 0, kCols - 1});
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                if (c % 2 == 0)
                    g.Item(r, c) = r * kCols + c;
                else
                    g.Item(r, c) = r * 0.25 + c;
            }
        return g;
    }();
    return grid;
}

// The bytes copied into a buffer that is already there (the strictest baseline).
void CopyOut(const std::string& src) {
    static std::string out;
    out.resize(src.size());
    std::memcpy(out.data(), src.data(), src.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

void ReportNumeric(benchmark::State& state, std::size_t encodedSize) {
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(encodedSize));
    kvbench::ReportShareOfBaseline(state);
}

void BM_NumericGridEncode(benchmark::State& state) {
    const kv::Variant& grid = NumericGrid();
    const std::string encoded = kv::EncodeVariant(grid);
    kvbench::RunPaired(
        state, [&] { CopyOut(encoded); },
        [&] {
            std::string out = kv::EncodeVariant(grid);
            benchmark::DoNotOptimize(out.data());
        });
    ReportNumeric(state, encoded.size());
}
BENCHMARK(BM_NumericGridEncode)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);

void BM_NumericGridDecode(benchmark::State& state) {
    const std::string encoded = kv::EncodeVariant(NumericGrid());
    kvbench::RunPaired(
        state, [&] { CopyOut(encoded); },
        [&] {
            kv::Variant v = kv::DecodeVariant(encoded);
            benchmark::DoNotOptimize(&v);
        });
    ReportNumeric(state, encoded.size());
}
BENCHMARK(BM_NumericGridDecode)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", kvbench::Smallest);

} // namespace

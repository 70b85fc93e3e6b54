// kvbench's entry: the heap is reserved as the host reserves it, before anything is
// allocated, so that every benchmark times the code on the heap the product runs on.
#include "platform/rtl/HugePageHeap.h"

#include <benchmark/benchmark.h>

namespace {

KV_RESERVE_HUGE_PAGE_HEAP_FIRST();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

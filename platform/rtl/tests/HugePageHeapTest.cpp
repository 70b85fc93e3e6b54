#include "platform/rtl/HugePageHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The system's setting: "always [madvise] never", the chosen one in brackets.
bool HugePagesNever() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    std::getline(in, setting);
    return !in || setting.find("[never]") != std::string::npos;
}

// How often the system had no huge page to give and mapped small ones instead.
long HugePageFallbacks() {
    std::ifstream in("/proc/vmstat");
    std::string name;
    long value = 0;
    while (in >> name >> value)
        if (name == "thp_fault_fallback")
            return value;
    return 0;
}

// The kilobytes of huge pages backing the mapping that holds `p` (smaps).
long HugePageKbAt(const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream in("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= a && a < to;
        } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
            return std::stol(line.substr(std::strlen("AnonHugePages:")));
        }
    }
    return -1;
}

// The reserve is made once per process, whichever test comes first.
bool Reserved() {
    static const bool reserved = kv::ReserveHugePageHeap();
    return reserved;
}

// The blocks a start allocates come to lie on huge pages: 1.5 MB of small blocks,
// written, end within the reserve's first 2 MB, which is one huge page.
TEST(HugePageHeapTest, BlocksAfterTheReserveLieOnHugePages) {
    if (!kv::HugePageHeapSupported || HugePagesNever())
        GTEST_SKIP() << "no huge pages for the heap here";
    const long fallbacks = HugePageFallbacks();
    ASSERT_TRUE(Reserved());
    std::vector<void*> blocks;
    for (int i = 0; i < 1500; ++i) {
        blocks.push_back(std::malloc(1000));
        std::memset(blocks.back(), 1, 1000);
    }
    if (HugePageFallbacks() != fallbacks)
        GTEST_SKIP() << "the system had no free huge page";
    EXPECT_GE(HugePageKbAt(blocks.back()), 2048);
    for (void* b : blocks)
        std::free(b);
}

// Blocks beyond the default mmap threshold come from the heap (below its break),
// not from fresh mappings of their own that would be mapped page by page again.
TEST(HugePageHeapTest, LargeBlocksComeFromTheHeap) {
    if (!kv::HugePageHeapSupported)
        GTEST_SKIP() << "no glibc heap here";
    ASSERT_TRUE(Reserved());
    void* block = std::malloc(std::size_t{4} << 20);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(block), reinterpret_cast<std::uintptr_t>(::sbrk(0)));
    std::free(block);
}

} // namespace

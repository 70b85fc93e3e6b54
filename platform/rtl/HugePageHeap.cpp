#include "platform/rtl/HugePageHeap.h"

#include <cstdint>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kv {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
// glibc's block header (two size words) sits right before the address malloc
// gives, and a block's size is its request plus one size word, rounded up to 16.
constexpr std::uintptr_t BlockHeader = 2 * sizeof(std::size_t);
constexpr std::uintptr_t SizeWord = sizeof(std::size_t);
// Blocks up to this size come from the heap (glibc's largest mmap threshold).
constexpr int LargestHeapBlock = 32 << 20;
// What the allocator adds when it grows the heap, once the reserve is made.
constexpr int DefaultTopPad = 128 << 10;

std::uintptr_t AlignUp(std::uintptr_t a) {
    return (a + HugePage - 1) & ~(HugePage - 1);
}

std::uintptr_t AlignDown(std::uintptr_t a) {
    return a & ~(HugePage - 1);
}

std::uintptr_t Address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// The heap is kept: trimming starts only far above the reserve.
void KeepTheHeap(std::size_t reserve) {
    mallopt(M_MMAP_THRESHOLD, LargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * reserve + (std::size_t{LargestHeapBlock})));
}

// A block larger than all free memory comes from the top of the heap and, with the
// reserve as padding, grows the heap by the reserve; nullptr when that cannot be.
void* GrowByReserve(std::size_t reserve, std::size_t& probeSize) {
    probeSize = mallinfo2().fordblks + (std::size_t{64} << 10);
    if (probeSize >= static_cast<std::size_t>(LargestHeapBlock))
        return nullptr;
    mallopt(M_TOP_PAD, static_cast<int>(reserve));
    void* probe = std::malloc(probeSize);
    mallopt(M_TOP_PAD, DefaultTopPad);
    return probe;
}

// The static keeps the spacer reachable; it is never freed and its pages are never
// touched, so it holds only address space.
void KeepSpacer(void* spacer) {
    static void* const kept = spacer;
    (void)kept;
}

} // namespace

bool ReserveHugePageHeap(std::size_t reserve) {
    if (reserve < 2 * HugePage || reserve > (std::size_t{1} << 30))
        return false;
    KeepTheHeap(reserve);
    std::size_t probeSize = 0;
    void* probe = GrowByReserve(reserve, probeSize);
    if (!probe)
        return false;
    // The probe's block starts where the free top of the heap did. The header of
    // the free top after it is written within 23 bytes past the probe's end: the
    // huge-page part begins beyond that, and is advised before anything in it is
    // touched (a small page touched first would keep the whole 2 MB small).
    const std::uintptr_t block = Address(probe) - BlockHeader;
    const std::uintptr_t boundary = AlignUp(Address(probe) + probeSize + 2 * BlockHeader);
    const std::uintptr_t end = AlignDown(Address(::sbrk(0)));
    const bool advised = boundary < end && ::madvise(reinterpret_cast<void*>(boundary),
                                                     end - boundary, MADV_HUGEPAGE) == 0;
    std::free(probe);
    if (!advised)
        return false;
    // A spacer from the probe's place up to the boundary, so that the free top of
    // the heap begins there.
    void* spacer = std::malloc(boundary - block - SizeWord);
    KeepSpacer(spacer);
    return spacer == probe;
}

#else

bool ReserveHugePageHeap(std::size_t) {
    return false;
}

#endif

} // namespace kv

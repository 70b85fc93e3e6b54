#pragma once
// The process's heap on transparent huge pages.
//
// A program that builds a lot as it starts (forms, datasets, schemas) touches a few
// thousand fresh 4 KB heap pages, and on a virtual machine mapping each one costs
// tens of microseconds. ReserveHugePageHeap grows the heap once by a reserve whose
// part from the next 2 MB boundary on is advised for huge pages, and spaces the
// heap so that the next blocks are allocated from that boundary: the start then
// maps a few 2 MB pages instead. The allocator also keeps the heap it has
// (memory given back would split the huge pages, and growing again would map small
// ones) and serves blocks up to 32 MB from it rather than from mappings of their
// own. Pages of the reserve that are never touched take no memory.
//
// Call it first thing in main. Only glibc's allocator has such a heap; under the
// sanitizers (their own allocator) it does nothing.
#include <cstddef>

namespace kv {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
inline constexpr bool HugePageHeapSupported = true;
#else
inline constexpr bool HugePageHeapSupported = false;
#endif

// Grows the heap by `reserve` bytes as above; true when the next blocks come from
// the part advised for huge pages (whether the system then gives huge pages is its
// setting, /sys/kernel/mm/transparent_hugepage/enabled).
bool ReserveHugePageHeap(std::size_t reserve = std::size_t{64} << 20);

} // namespace kv

// In an executable's main source (never in a library): the heap is reserved
// (ReserveHugePageHeap, default reserve) by the program's pre-initialisers, which
// run before the libraries' static initialisers, so that what those allocate lies
// on the reserve too.
#define KV_RESERVE_HUGE_PAGE_HEAP_FIRST()                                                          \
    [[gnu::used, gnu::section(".preinit_array")]] void (*const kvReserveHugePageHeapFirst)(        \
        int, char**, char**) = [](int, char**, char**) { ::kv::ReserveHugePageHeap(); }

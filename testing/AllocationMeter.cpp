/*
 * Replaces the global operator new and delete so every allocation adds its malloc_usable_size to a
 * running total, and each release takes the same amount off again. While any TAllocationMeter is
 * alive, the highest total seen is kept; constructing a meter resets that mark to the current
 * total, so PeakBytes reports growth since construction.
 */
#include "testing/AllocationMeter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Usable size rather than requested size, so a release subtracts exactly what its allocation
// added.
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};
// Live meters; the peak is updated only while this is nonzero.
std::atomic<int> meters{0};

void Count(void* p) {
    const auto n = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = held.fetch_add(n, std::memory_order_relaxed) + n;
    if (meters.load(std::memory_order_relaxed) == 0)
        return;
    std::int64_t seen = peak.load(std::memory_order_relaxed);
    // Raises peak to now unless another thread has already raised it higher; a failed
    // compare_exchange_weak reloads seen, so the loop ends once peak is at least now.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which would look like a failure; asking for one byte keeps
    // operator new(0) returning a pointer.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    Count(p);
    return p;
}

void Release(void* p) noexcept {
    if (!p)
        return;
    held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}

namespace kvtest {

TAllocationMeter::TAllocationMeter() : start_(held.load()) {
    peak.store(start_);
    meters.fetch_add(1);
}

TAllocationMeter::~TAllocationMeter() {
    meters.fetch_sub(1);
}

std::int64_t TAllocationMeter::PeakBytes() const {
    return peak.load() - start_;
}

} // namespace kvtest

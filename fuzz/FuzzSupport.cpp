/*
 * Holds the support every harness shares: a heap meter fed by the sanitizer's allocation hooks,
 * the oracle's failure report, byte escaping for messages, and the TInput reader with its TScript
 * writer. TInput and TScript use the same layout: single bytes, little-endian u32 values, and
 * short texts prefixed by a length byte. Seeds written with TScript therefore decode into the
 * choices they were built from. The hooks update two global counters that every TMemoryMeter
 * reads, so constructing a meter resets the peak for every meter alive.
 */
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// GCC marks AddressSanitizer builds with __SANITIZE_ADDRESS__, and Clang reports them through
// __has_feature.
#define KV_FUZZ_MEASURES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_FUZZ_MEASURES_HEAP 1
#endif
#endif

#ifdef KV_FUZZ_MEASURES_HEAP
// The allocator interface of the sanitizer runtime (declared here: not every
// compiler ships its header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace kvfuzz {

namespace {

// heapNow counts the bytes allocated as seen by the hooks; heapPeak holds its highest value since
// the last meter was built.
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

#ifdef KV_FUZZ_MEASURES_HEAP
void OnMalloc(const volatile void*, std::size_t size) {
    // Atomic += returns the sum after adding, so now already includes this allocation.
    const long long now = heapNow += static_cast<long long>(size);
    long long peak = heapPeak.load(std::memory_order_relaxed);
    // This only ever raises the peak: a failed exchange reloads peak, and the loop ends once a
    // value at least as high is stored, e.g. peak 100 and now 150 store 150.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void OnFree(const volatile void* p) {
    // The free hook gets no size, so the size is asked from the sanitizer's allocator.
    heapNow -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

// The hooks are installed during static initialization, and a nonzero result means the runtime
// accepted them.
const bool hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
#else
const bool hooked = false;
#endif

} // namespace

TMemoryMeter::TMemoryMeter() : base_(heapNow.load()) {
    heapPeak = base_;
}

bool TMemoryMeter::Active() {
    return hooked;
}

std::size_t TMemoryMeter::Peak() const {
    // Clamped at zero so a peak below the base cannot wrap round when it is cast to size_t.
    return static_cast<std::size_t>(std::max(0LL, heapPeak.load() - base_));
}

void CheckMemory(const TMemoryMeter& meter, std::size_t inputSize, std::string_view what) {
    if (!TMemoryMeter::Active())
        return;
    // A 100-byte input allows 64 * 100 + 16384 = 22784 bytes.
    const std::size_t allowed = kBytesPerInputByte * inputSize + (std::size_t{16} << 10);
    if (meter.Peak() > allowed)
        Fail(what, std::to_string(meter.Peak()) + " bytes of heap for " +
                       std::to_string(inputSize) + " bytes of input");
}

void Fail(std::string_view what, std::string_view detail) {
    // %.*s prints a string_view, which need not end in a null byte.
    std::fprintf(stderr, "oracle broken: %.*s", static_cast<int>(what.size()), what.data());
    if (!detail.empty())
        std::fprintf(stderr, ": %.*s", static_cast<int>(detail.size()), detail.data());
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

std::string Escaped(std::string_view bytes, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped as well, so a literal "\x41" in the input shows as "\x5Cx41"
        // and cannot be mistaken for an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    if (bytes.size() > max)
        out += "...";
    return out;
}

std::uint8_t TInput::Byte() {
    if (rest_.empty())
        return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
}

std::uint32_t TInput::U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{Byte()} << (8 * i);
    return v;
}

std::uint32_t TInput::Below(std::uint32_t n) {
    if (n == 0)
        return 0;
    // Up to 256 one byte is enough: Below(3) with the byte 7 gives 1.
    return n <= 256 ? Byte() % n : U32() % n;
}

std::string_view TInput::ShortText() {
    return Take(Byte());
}

std::string_view TInput::Take(std::size_t n) {
    const std::string_view part = rest_.substr(0, std::min(n, rest_.size()));
    rest_.remove_prefix(part.size());
    return part;
}

std::string_view TInput::Rest() {
    return Take(rest_.size());
}

TScript& TScript::Byte(std::uint8_t v) {
    out_.push_back(static_cast<char>(v));
    return *this;
}

TScript& TScript::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
}

TScript& TScript::ShortText(std::string_view s) {
    // Longer texts are cut to 255 bytes so their length fits the single byte that
    // TInput::ShortText reads.
    const std::size_t n = std::min<std::size_t>(s.size(), 255);
    Byte(static_cast<std::uint8_t>(n));
    out_.append(s.substr(0, n));
    return *this;
}

TScript& TScript::Raw(std::string_view s) {
    out_.append(s);
    return *this;
}

} // namespace kvfuzz

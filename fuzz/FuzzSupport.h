#pragma once
// What every fuzz harness shares: the entry point libFuzzer calls, the seeds each
// harness writes from real encodings, a reader that takes structured choices from
// the input, and the way an oracle reports a broken promise (abort with a message,
// which libFuzzer and the regression runner both report as a failure).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kvfuzz {

// Defined by each harness: inputs that reach its code paths, made with the
// encoders of the code under test.
std::vector<std::string> Seeds();

// Defined by each harness: one-time set-up before the first input (may do nothing).
void Init();

// Prints "oracle broken: <what>: <detail>" and aborts.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});

inline void Check(bool ok, std::string_view what, std::string_view detail = {}) {
    if (!ok)
        Fail(what, detail);
}

// Heap use of the code under test, measured in builds with AddressSanitizer (the
// libFuzzer and the sanitizer builds) through its allocation hooks; elsewhere it
// measures nothing. The peak counts from construction.
class TMemoryMeter {
public:
    TMemoryMeter();
    // Whether this build measures at all.
    static bool Active();
    // The highest heap use above the use at construction, in bytes.
    std::size_t Peak() const;

private:
    long long base_;
};

// Decoders keep their memory in proportion to their input: at most
// kBytesPerInputByte bytes of heap per input byte (plus 16 KB), whatever the
// counts in the input claim.
inline constexpr std::size_t kBytesPerInputByte = 64;
void CheckMemory(const TMemoryMeter& meter, std::size_t inputSize, std::string_view what);

// Bytes shown as C-style escapes, for failure messages.
std::string Escaped(std::string_view bytes, std::size_t max = 200);

// Structured choices taken from the front of the input; past the end every
// choice is 0 and every text empty, so any input is a valid script.
class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}
    explicit TInput(std::string_view data) : rest_(data) {}

    bool Empty() const { return rest_.empty(); }
    std::size_t Size() const { return rest_.size(); }
    std::uint8_t Byte();
    std::uint32_t U32();
    // A number in [0, n) (0 when n is 0).
    std::uint32_t Below(std::uint32_t n);
    bool Flag() { return (Byte() & 1) != 0; }
    // A text of the length the next byte gives (at most 255 bytes).
    std::string_view ShortText();
    // n bytes (fewer at the end).
    std::string_view Take(std::size_t n);
    // Everything left.
    std::string_view Rest();

private:
    std::string_view rest_;
};

// Appending the same choices TInput reads, for writing seeds.
class TScript {
public:
    TScript& Byte(std::uint8_t v);
    TScript& U32(std::uint32_t v);
    TScript& ShortText(std::string_view s);
    TScript& Raw(std::string_view s);
    std::string Done() const { return out_; }

private:
    std::string out_;
};

} // namespace kvfuzz

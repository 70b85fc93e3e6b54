// Code-page conversion of 10 MB of GB text, beside plain iconv on the same buffer.
#include "platform/rtl/CodePage.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <iconv.h>
#include <random>
#include <string>

namespace {

// MakeGbText stops only after passing this size. One loop pass adds at most 62 bytes: 23
// characters × 2, the comma, " ITEM-99999 " and a user character. That keeps the result within the
// 64 bytes reserved beyond it.
constexpr std::size_t kTextBytes = 10 * 1024 * 1024;

// Chinese text as it comes in documents: GB2312 characters in runs, with ASCII words, digits,
// punctuation and line breaks; `userCharEvery` > 0 adds a user-defined character now and then.
std::string MakeGbText(std::size_t userCharEvery) {
    // The fixed seed gives the same stream on every run. Inserting user characters draws no random
    // numbers, so both texts share the same random content apart from those insertions.
    std::mt19937 rng(42);
    std::string text;
    text.reserve(kTextBytes + 64);
    std::size_t sinceUserChar = 0;
    while (text.size() < kTextBytes) {
        // Each run holds 4 to 23 two-byte characters.
        const unsigned run = 4 + rng() % 20;
        for (unsigned i = 0; i < run; ++i) {
            text += static_cast<char>(0xB0 + rng() % 0x27); // lead B0..D6
            text += static_cast<char>(0xA1 + rng() % 0x5E); // trail A1..FE
        }
        text += "\xA3\xAC"; // full-width comma
        // 0 adds an ASCII word and 1 adds a line break. 2 and 3 add nothing, so each extra appears
        // after about a quarter of the runs.
        switch (rng() % 4) {
        case 0:
            text += " ITEM-" + std::to_string(rng() % 100000) + " ";
            break;
        case 1:
            text += "\r\n";
            break;
        default:
            break;
        }
        // This counts characters, not bytes. With userCharEvery = 500, the run that brings the
        // count to 500 or more is followed by one user character, and the count restarts at 0.
        sinceUserChar += run;
        if (userCharEvery && sinceUserChar >= userCharEvery) {
            text += "\xAA\xA1"; // user-defined area
            sinceUserChar = 0;
        }
    }
    return text;
}

const std::string& GbText() {
    // Built once on first use and shared by every benchmark. It is fetched before each timed loop,
    // so generation is never timed.
    static const std::string text = MakeGbText(0);
    return text;
}

const std::string& GbTextWithUserChars() {
    static const std::string text = MakeGbText(500);
    return text;
}

const char* Utf16Name() {
    // Picks the byte order that matches native char16_t. The bytes iconv writes can then be read
    // directly from a std::u16string.
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// One iconv pass into a buffer that is large enough; no fallbacks.
std::size_t RawIconv(iconv_t cd, const char* in, std::size_t inBytes, char* out,
                     std::size_t outBytes) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out;
    ::iconv(cd, &ip, &inBytes, &op, &outBytes);
    // iconv's own return value is dropped. The result is the number of output bytes written, which
    // DoNotOptimize keeps alive.
    return static_cast<std::size_t>(op - out);
}

void BM_CodePage936ToWide(benchmark::State& state) {
    const std::string& text = GbText();
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::MultiByteToWideChar(936, text));
    // Throughput is counted in bytes of the GB input for every direction, so the figures compare
    // across the benchmarks.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePage936ToWide)->Unit(benchmark::kMillisecond);

void BM_CodePage936ToWideWithUserChars(benchmark::State& state) {
    const std::string& text = GbTextWithUserChars();
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::MultiByteToWideChar(936, text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePage936ToWideWithUserChars)->Unit(benchmark::kMillisecond);

void BM_CodePageWideTo936(benchmark::State& state) {
    const std::string& text = GbText();
    // The wide input is built once, outside the timed loop.
    const kv::WideString wide = kv::MultiByteToWideChar(936, text);
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::WideCharToMultiByte(936, wide));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePageWideTo936)->Unit(benchmark::kMillisecond);

void BM_CodePageWideTo936WithUserChars(benchmark::State& state) {
    const std::string& text = GbTextWithUserChars();
    const kv::WideString wide = kv::MultiByteToWideChar(936, text);
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::WideCharToMultiByte(936, wide));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePageWideTo936WithUserChars)->Unit(benchmark::kMillisecond);

void BM_CodePageRawIconv936ToWide(benchmark::State& state) {
    const std::string& text = GbText();
    // The descriptor is opened once. RawIconv resets its state at the start of each pass.
    iconv_t cd = ::iconv_open(Utf16Name(), "CP936");
    // Each GB byte yields at most one UTF-16 unit: one for an ASCII byte, one for a two-byte
    // character. An output of text.size() units, passed as size × 2 bytes, therefore always has
    // room.
    std::u16string out(text.size(), u'\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(RawIconv(cd, text.data(), text.size(),
                                          reinterpret_cast<char*>(out.data()), out.size() * 2));
    ::iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePageRawIconv936ToWide)->Unit(benchmark::kMillisecond);

void BM_CodePageRawIconvWideTo936(benchmark::State& state) {
    const std::string& text = GbText();
    const kv::WideString wide = kv::MultiByteToWideChar(936, text);
    iconv_t cd = ::iconv_open("CP936", Utf16Name());
    // Each wide unit came from one or two GB bytes and converts back to as many. The original
    // text's size is therefore enough for the output.
    std::string out(text.size(), '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(RawIconv(cd, reinterpret_cast<const char*>(wide.data()),
                                          wide.size() * 2, out.data(), out.size()));
    ::iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePageRawIconvWideTo936)->Unit(benchmark::kMillisecond);

// The same in glibc's UCS-4 form, the single-step conversion that the service drives.
void BM_CodePageRawIconv936ToUcs4(benchmark::State& state) {
    const std::string& text = GbText();
    iconv_t cd = ::iconv_open("WCHAR_T", "CP936");
    // Four output bytes are allowed per input byte, more than any character here needs.
    std::u32string out(text.size(), U'\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(RawIconv(cd, text.data(), text.size(),
                                          reinterpret_cast<char*>(out.data()), out.size() * 4));
    ::iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePageRawIconv936ToUcs4)->Unit(benchmark::kMillisecond);

void BM_CodePageRawIconvUcs4To936(benchmark::State& state) {
    const std::string& text = GbText();
    const kv::WideString wide = kv::MultiByteToWideChar(936, text);
    const std::u32string ucs4(wide.begin(), wide.end()); // all in the BMP
    iconv_t cd = ::iconv_open("CP936", "WCHAR_T");
    std::string out(text.size(), '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(RawIconv(cd, reinterpret_cast<const char*>(ucs4.data()),
                                          ucs4.size() * 4, out.data(), out.size()));
    ::iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePageRawIconvUcs4To936)->Unit(benchmark::kMillisecond);

void BM_CodePage936ToUtf8(benchmark::State& state) {
    const std::string& text = GbText();
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::AnsiToUtf8(text, 936));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePage936ToUtf8)->Unit(benchmark::kMillisecond);

// Many short texts, as field values: the cached descriptors matter here.
void BM_CodePageShortTexts936ToWide(benchmark::State& state) {
    // A short mixed value converted on each iteration. Items rather than bytes are counted,
    // because the per-call cost is what this measures.
    const std::string text = "\xB2\xC9\xB9\xBA\xCD\xCB\xBB\xF5\xB5\xA5 A-01";
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::MultiByteToWideChar(936, text));
    state.SetItemsProcessed(state.iterations());
}
// No unit is set, so the library's default applies, suited to calls this short.
BENCHMARK(BM_CodePageShortTexts936ToWide);

} // namespace

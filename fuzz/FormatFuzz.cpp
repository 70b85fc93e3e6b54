// Format and FormatFloat under arbitrary format texts, pictures and arguments.
//
// Input: one byte choosing the check, then its texts and values (see below).
//
// Oracle, for any input:
//   - Format raises EConvertError only (a mismatch, a bad specifier, a width or
//     precision over the limit), and its result stays within the widths asked for;
//   - a text with every '%' doubled formats to itself (outside texts are safe as
//     formats once escaped); "%s" gives its text argument, "%d" an integer's digits;
//   - FormatFloat never raises and its result stays within the picture's size plus
//     the digits of a double; with the picture "0", an integral value below 10^15
//     gives its decimal digits.
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kv;

namespace {

constexpr std::size_t kMaxWidth = 65536;

double DoubleOf(kvfuzz::TInput& in) {
    std::uint64_t bits = in.U32() | (std::uint64_t{in.U32()} << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void CheckFormat(kvfuzz::TInput& in) {
    const AnsiString fmt(in.ShortText());
    std::vector<TVarRec> args;
    std::vector<AnsiString> texts; // kept alive for the text arguments
    texts.reserve(4);
    std::size_t argBytes = 0;
    for (int n = in.Byte() % 5; n > 0; --n) {
        switch (in.Byte() % 6) {
        case 0:
            args.emplace_back(static_cast<int>(in.U32()));
            break;
        case 1:
            args.emplace_back(static_cast<long long>(in.U32()) << 31);
            break;
        case 2:
            args.emplace_back(DoubleOf(in));
            break;
        case 3:
            args.emplace_back(Currency{static_cast<std::int32_t>(in.U32())});
            break;
        case 4:
            args.emplace_back(in.Flag());
            break;
        default:
            texts.emplace_back(in.ShortText());
            argBytes += texts.back().size();
            args.emplace_back(texts.back());
        }
    }
    AnsiString out;
    try {
        out = Format(fmt, args);
    } catch (const EConvertError&) {
        return;
    }
    const std::size_t specs = std::count(fmt.begin(), fmt.end(), '%');
    kvfuzz::Check(out.size() <= fmt.size() + specs * (kMaxWidth + 400) + argBytes,
                  "a result longer than its widths allow", kvfuzz::Escaped(fmt));
}

void CheckEscaped(kvfuzz::TInput& in) {
    const std::string_view text = in.Rest();
    const AnsiString escaped = StringReplace(text, "%", "%%", {rfReplaceAll});
    AnsiString out;
    try {
        out = Format(escaped, {});
    } catch (const EConvertError& e) {
        kvfuzz::Fail("an escaped text raises", e.Message());
    }
    kvfuzz::Check(out == text, "an escaped text formats to another text", kvfuzz::Escaped(out));
    const AnsiString arg(text);
    kvfuzz::Check(Format("%s", {arg}) == arg, "%s changes its argument");
    const int n = static_cast<int>(text.size() * 2654435761u);
    kvfuzz::Check(Format("%d", {n}) == std::to_string(n), "%d differs from the digits");
}

void CheckFormatFloat(kvfuzz::TInput& in) {
    const double value = DoubleOf(in);
    const AnsiString picture(in.Rest());
    AnsiString out;
    try {
        out = FormatFloat(picture, value);
    } catch (const std::exception& e) {
        kvfuzz::Fail("FormatFloat raised", e.what());
    }
    kvfuzz::Check(out.size() <= 2 * picture.size() + 450, "a picture result out of size",
                  kvfuzz::Escaped(picture));
    const double whole = std::trunc(value);
    if (std::isfinite(value) && std::fabs(whole) < 1e15) {
        const auto digits = std::to_string(static_cast<long long>(whole));
        kvfuzz::Check(FormatFloat("0", whole) == (whole == 0 ? "0" : digits),
                      "picture 0 differs from the digits", digits);
    }
}

} // namespace

void kvfuzz::Init() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvfuzz::TInput in(data, size);
    switch (in.Byte() % 3) {
    case 0:
        CheckFormat(in);
        break;
    case 1:
        CheckEscaped(in);
        break;
    default:
        CheckFormatFloat(in);
        break;
    }
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    const auto dbl = [](kvfuzz::TScript& s, double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof d);
        s.U32(static_cast<std::uint32_t>(bits)).U32(static_cast<std::uint32_t>(bits >> 32));
    };
    std::vector<std::string> seeds;
    kvfuzz::TScript f;
    f.Byte(0).ShortText("%s: %5d %-8.3f %x %1:s %*.*e %m %n %g %u %.4s %%").Byte(4);
    f.Byte(5).ShortText("name").Byte(0).U32(42).Byte(2);
    dbl(f, 3.14159);
    f.Byte(3).U32(123456);
    seeds.push_back(f.Done());
    seeds.push_back(kvfuzz::TScript().Byte(1).Raw("50% off: %s %d %% %").Done());
    for (const char* picture : {"#,##0.00;(#,##0.00);Zero", "0.000E+00", "\"Qty: \"0 'pcs;x'",
                                "#.###E-0", "000.0#", ""}) {
        kvfuzz::TScript p;
        p.Byte(2);
        dbl(p, -1234567.891);
        seeds.push_back(p.Raw(picture).Done());
    }
    return seeds;
}

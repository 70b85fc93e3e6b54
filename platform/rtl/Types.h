#pragma once
// Basic types shared by the whole platform.
#include <cstdint>
#include <string>

namespace kv {

// Text in a code page (program, host and database texts): bytes, not characters.
using AnsiString = std::string;
// UTF-16 text.
using WideString = std::u16string;

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// Currency: a fixed-point number with four decimals, kept scaled by 10,000.
struct Currency {
    std::int64_t scaled = 0;
    static constexpr std::int64_t Scale = 10000;
    friend bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
};

} // namespace kv

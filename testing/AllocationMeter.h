#pragma once
// Measures what code allocates with operator new: while a meter is alive it
// records the peak of the bytes held at once, counted from what was held when it
// started. Linking this unit replaces the global operator new and delete of the
// test program (they keep a running total and otherwise pass on to malloc/free).
#include <cstddef>
#include <cstdint>

namespace kvtest {

class TAllocationMeter {
public:
    TAllocationMeter();
    ~TAllocationMeter();
    TAllocationMeter(const TAllocationMeter&) = delete;
    TAllocationMeter& operator=(const TAllocationMeter&) = delete;

    // The most bytes held at once since construction, beyond the bytes held then.
    std::int64_t PeakBytes() const;

private:
    std::int64_t start_;
};

} // namespace kvtest

#pragma once
// Variant arrays at the far end of the index range, as a foreign or hostile peer may
// send them: code that walks such an array must not step past INT_MAX.
#include "platform/rtl/Variants.h"

#include <climits>
#include <cstdint>

namespace kvtest {

// The elements of a one-dimensional array, moved so that the last one sits at INT_MAX.
inline kv::Variant AtTheTop(const kv::Variant& a) {
    const int lo = kv::VarArrayLowBound(a, 1);
    const int n = static_cast<int>(std::int64_t{kv::VarArrayHighBound(a, 1)} - lo + 1);
    const int first = INT_MAX - n + 1;
    kv::Variant top = kv::VarArrayCreate({first, INT_MAX});
    for (std::int64_t k = 0; k < n; ++k)
        top.Item(static_cast<int>(first + k)) = a[static_cast<int>(lo + k)];
    return top;
}

} // namespace kvtest

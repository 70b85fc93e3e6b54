#include "platform/vcl/Metrics.h"

namespace kv {

namespace {

// The scroll bars of the standard look at 96 dots per inch.
constexpr int ScrollBarSize = 17;

} // namespace

int GetSystemMetrics(int Index) {
    switch (Index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return ScrollBarSize;
    default:
        return 0;
    }
}

} // namespace kv

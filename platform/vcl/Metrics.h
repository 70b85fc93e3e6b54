#pragma once
// System metrics: sizes of the standard window parts, as the widgetset draws them.
namespace kv {

constexpr int SM_CXVSCROLL = 2; // width of a vertical scroll bar
constexpr int SM_CYHSCROLL = 3; // height of a horizontal scroll bar

// The metric's size in pixels; 0 for a metric not listed above.
int GetSystemMetrics(int Index);

} // namespace kv

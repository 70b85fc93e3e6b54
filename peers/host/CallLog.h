#pragma once
// The host records the calls it answers (ExecWork, CallHelp, the windows) for the
// tests and the script mode. Only the latest CallLogSize of each kind are kept,
// so that a long session, or a client that calls in a loop, keeps a small host.
#include <cstddef>
#include <deque>
#include <utility>

namespace kvpeer {

inline constexpr std::size_t CallLogSize = 100;

// Appends `entry`, dropping the oldest entry when the log is full.
template <typename T> void Record(std::deque<T>& log, T entry) {
    if (log.size() >= CallLogSize)
        log.pop_front();
    log.push_back(std::move(entry));
}

} // namespace kvpeer

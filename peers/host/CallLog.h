#pragma once
// The host records the calls it answers (ExecWork, CallHelp, the windows) for the
// tests and the script mode. Only the latest CallLogSize of each kind are kept,
// and only as many of those as hold CallLogBytes together (the latest one is
// always kept), so that a long session, or a client that calls in a loop with
// large arguments, keeps a small host.
#include "platform/rtl/Variants.h"

#include <cstddef>
#include <deque>
#include <utility>

namespace kvpeer {

inline constexpr std::size_t CallLogSize = 100;
inline constexpr std::size_t CallLogBytes = std::size_t{1} << 20;

struct ExecWorkCall;
struct HelpCall;
struct WindowRequest;

// About the bytes a value holds: its own, its text's and its elements'.
std::size_t LoggedBytes(const kv::Variant& value);
std::size_t LoggedBytes(const ExecWorkCall& call);
std::size_t LoggedBytes(const HelpCall& call);
std::size_t LoggedBytes(const WindowRequest& request);

// Appends `entry`, dropping the oldest entries while the log is full in count
// or in bytes.
template <typename T> void Record(std::deque<T>& log, T entry) {
    if (log.size() >= CallLogSize)
        log.pop_front();
    std::size_t bytes = LoggedBytes(entry);
    for (const T& kept : log)
        bytes += LoggedBytes(kept);
    while (!log.empty() && bytes > CallLogBytes) {
        bytes -= LoggedBytes(log.front());
        log.pop_front();
    }
    log.push_back(std::move(entry));
}

} // namespace kvpeer

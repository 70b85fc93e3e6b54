#pragma once
// TCP plumbing of the socket connection: owned descriptors, connecting and
// listening with time-outs, and moving whole frames (a 4-byte little-endian
// length, then that many bytes) with deadlines. Every failure raises
// ESocketError with a message that says what happened.
#include "platform/rtl/Types.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv::sock {

using Clock = std::chrono::steady_clock;
// A point in time to give up at; none waits without limit.
using Deadline = std::optional<Clock::time_point>;

// A deadline `ms` milliseconds from now; 0 or less means none.
Deadline DeadlineIn(int ms);

// An owned descriptor, closed on destruction.
class TSocketHandle {
public:
    TSocketHandle() = default;
    explicit TSocketHandle(int fd) noexcept : fd_(fd) {}
    ~TSocketHandle() { Close(); }
    TSocketHandle(TSocketHandle&& other) noexcept : fd_(other.Release()) {}
    TSocketHandle& operator=(TSocketHandle&& other) noexcept;
    TSocketHandle(const TSocketHandle&) = delete;
    TSocketHandle& operator=(const TSocketHandle&) = delete;

    int Fd() const noexcept { return fd_; }
    bool Valid() const noexcept { return fd_ >= 0; }
    int Release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Close() noexcept;
    // Ends both directions so that a thread blocked on the descriptor wakes up.
    void Shutdown() noexcept;

private:
    int fd_ = -1;
};

// A non-blocking TCP connection to `host` (a name or numeric address) and port,
// with Nagle's delay off. ESocketError when nothing answers within timeoutMs
// (0: the system's own limit) or the connection is refused.
TSocketHandle ConnectTo(const AnsiString& host, int port, int timeoutMs);

// A listening socket on a numeric address ("" or "0.0.0.0": every interface);
// port 0 picks a free port.
TSocketHandle ListenOn(const AnsiString& address, int port);
// The local port of a bound socket.
int LocalPort(const TSocketHandle& socket);

// An event descriptor to wake threads waiting on sockets (eventfd).
class TWakeSignal {
public:
    TWakeSignal();
    void Raise() noexcept;
    int Fd() const noexcept { return handle_.Fd(); }

private:
    TSocketHandle handle_;
};

// Writes all of `data` before the deadline.
void SendAll(const TSocketHandle& socket, std::string_view data, const Deadline& deadline);
// Writes the parts one after the other, gathered into as few system calls as the
// socket takes (`parts` is used up as it goes).
void SendAll(const TSocketHandle& socket, std::span<std::string_view> parts,
             const Deadline& deadline);

enum class ReceiveResult { Frame, Closed, Woken, Idle };

// Reads one frame into `frame` (the bytes after the length), straight into its
// storage: a string kept from frame to frame takes each without a new allocation. Waits for its
// first byte until `idle` and for the rest until `rest` (measured from the first byte, none: no
// limit). Returns Closed when the peer closed the connection between frames, Woken when `wakeFd`
// (>= 0) was signalled while waiting for a frame, Idle when no byte came before `idle`.
// ESocketError for a zero or oversized length, a connection closed inside a frame, a frame that
// stalls or a socket error.
ReceiveResult ReceiveFrame(const TSocketHandle& socket, std::string& frame, std::size_t maxFrame,
                           const Deadline& idle, int restMs, int wakeFd = -1);

// True when the peer has closed or reset the connection (or this side shut it
// down); never waits. Data still unread does not count.
bool PeerGone(const TSocketHandle& socket) noexcept;

// True for a numeric address of the loopback interface (127.0.0.0/8, ::1,
// ::ffff:127.x.x.x); "", "0.0.0.0" and "::" (every interface) are not.
bool IsLoopbackAddress(const AnsiString& address);

// The numeric address of the connection's peer ("" when unknown).
AnsiString PeerAddress(const TSocketHandle& socket);

// Accepts one connection (non-blocking, Nagle off); invalid when the wait was
// woken by `wakeFd` or the accept failed transiently.
TSocketHandle Accept(const TSocketHandle& listener, int wakeFd);

} // namespace kv::sock

/*
 * Implements the socket plumbing declared in SocketIO.h: owned descriptors, connecting and
 * listening, gathered sends, and reading length-prefixed frames. Every socket here is
 * non-blocking, so each operation loops on a system call and, on EAGAIN, waits in WaitFor against
 * a Deadline and optionally a wake descriptor. ReceiveFrame reads the 4-byte header with
 * ReadExactly, then the body with ReadBody. A TReadState carries the deadline between those reads:
 * once a byte arrives, the deadline switches from the idle limit to restMs and waking stops
 * interrupting. Failures become ESocketError, mostly through Fail with the system's error text.
 */
#include "platform/data/SocketIO.h"

#include "platform/rtl/Exceptions.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kv::sock {

namespace {

[[noreturn]] void Fail(const std::string& what, int err) {
    throw ESocketError(what + ": " + std::strerror(err));
}

// The poll time-out for a deadline. No deadline gives -1, which waits forever. A deadline already
// past gives 0, so poll returns at once and the caller sees TimedOut. The cap of 2^30 ms keeps the
// int cast from overflowing for far deadlines.
int RemainingMs(const Deadline& deadline) {
    if (!deadline)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

void SetNonBlocking(int fd) {
    // The existing flags are read first so that only O_NONBLOCK is added and the others are kept.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        Fail("Cannot configure a socket", errno);
}

void SetNoDelay(int fd) {
    // A failure is ignored; it only costs latency.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

enum class Wait { Ready, TimedOut, Woken };

// Waits until `fd` is ready for `events`, the deadline passes or `wakeFd` is signalled.
Wait WaitFor(int fd, short events, const Deadline& deadline, int wakeFd = -1) {
    // Restarts after EINTR. The wake descriptor is checked before `fd`, so a stop wins even when
    // data is also ready. Any revents on `fd`, including POLLERR or POLLHUP, count as Ready,
    // leaving the caller's next system call to report the error.
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, wakeFd >= 0 ? 2 : 1, RemainingMs(deadline));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Waiting on a socket failed", errno);
        }
        if (n == 0)
            return Wait::TimedOut;
        if (wakeFd >= 0 && (fds[1].revents & POLLIN))
            return Wait::Woken;
        if (fds[0].revents)
            return Wait::Ready;
    }
}

struct AddrInfoDeleter {
    void operator()(addrinfo* ai) const { ::freeaddrinfo(ai); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// An empty host passes nullptr, so with AI_PASSIVE getaddrinfo yields the wildcard address. The
// port travels as a decimal service string.
AddrInfoPtr Resolve(const AnsiString& host, int port, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc =
        ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0)
        throw ESocketError("Cannot resolve '" + host + "': " + ::gai_strerror(rc));
    return AddrInfoPtr(found);
}

AnsiString Endpoint(const AnsiString& host, int port) {
    return host + ":" + std::to_string(port);
}

// One attempt on one address; an invalid handle and `err` set when it failed.
TSocketHandle TryConnect(const addrinfo& ai, const Deadline& deadline, int& err) {
    TSocketHandle s(::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC, ai.ai_protocol));
    if (!s.Valid()) {
        err = errno;
        return {};
    }
    SetNonBlocking(s.Fd());
    // A non-blocking connect can still complete at once, for example on loopback.
    if (::connect(s.Fd(), ai.ai_addr, ai.ai_addrlen) == 0)
        return s;
    if (errno != EINPROGRESS) {
        err = errno;
        return {};
    }
    // No wake descriptor is given, so anything but Ready is the deadline passing.
    if (WaitFor(s.Fd(), POLLOUT, deadline) != Wait::Ready) {
        err = ETIMEDOUT;
        return {};
    }
    socklen_t len = sizeof err;
    // POLLOUT only says the attempt ended; SO_ERROR holds its outcome, and 0 means connected.
    if (::getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &err, &len) < 0)
        err = errno;
    return err == 0 ? std::move(s) : TSocketHandle();
}

} // namespace

Deadline DeadlineIn(int ms) {
    if (ms <= 0)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Guards self-move, which would otherwise close the descriptor it is about to take over.
TSocketHandle& TSocketHandle::operator=(TSocketHandle&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

void TSocketHandle::Close() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TSocketHandle::Shutdown() noexcept {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

TSocketHandle ConnectTo(const AnsiString& host, int port, int timeoutMs) {
    // Port 0 is refused here, unlike in ListenOn, since there is no port to dial.
    if (port <= 0 || port > 65535)
        throw ESocketError("Invalid port " + std::to_string(port));
    const AddrInfoPtr found = Resolve(host, port, 0);
    const Deadline deadline = DeadlineIn(timeoutMs);
    int err = ECONNREFUSED;
    // Tries each resolved address in order under one shared deadline, so a slow first address can
    // use up the whole time; `err` keeps the last attempt's failure for the message.
    for (const addrinfo* ai = found.get(); ai; ai = ai->ai_next) {
        TSocketHandle s = TryConnect(*ai, deadline, err);
        if (s.Valid()) {
            SetNoDelay(s.Fd());
            return s;
        }
    }
    if (err == ETIMEDOUT)
        throw ESocketError("Timed out connecting to " + Endpoint(host, port));
    Fail("Cannot connect to " + Endpoint(host, port), err);
}

TSocketHandle ListenOn(const AnsiString& address, int port) {
    // Port 0 is allowed and lets the system pick one, which LocalPort then reports.
    if (port < 0 || port > 65535)
        throw ESocketError("Invalid port " + std::to_string(port));
    // AI_NUMERICHOST means no name lookup happens, and only the first resolved address is bound.
    const AddrInfoPtr found = Resolve(address, port, AI_PASSIVE | AI_NUMERICHOST);
    TSocketHandle s(
        ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol));
    if (!s.Valid())
        Fail("Cannot create a socket", errno);
    const int on = 1;
    ::setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(s.Fd(), found->ai_addr, found->ai_addrlen) < 0)
        Fail("Cannot listen on " + Endpoint(address, port), errno);
    if (::listen(s.Fd(), 64) < 0)
        Fail("Cannot listen on " + Endpoint(address, port), errno);
    // Non-blocking, so the accept4 that follows a poll cannot hang if the client went away in
    // between.
    SetNonBlocking(s.Fd());
    return s;
}

int LocalPort(const TSocketHandle& socket) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&addr), &len) < 0)
        Fail("Cannot read the local address", errno);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
}

TWakeSignal::TWakeSignal() : handle_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!handle_.Valid())
        Fail("Cannot create an event descriptor", errno);
}

// Adds 1 to the eventfd counter. Nothing in this file reads the counter, so once raised the
// descriptor stays readable and every later wait on it returns Woken. The write's result is
// ignored.
void TWakeSignal::Raise() noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(handle_.Fd(), &one, sizeof one);
}

void SendAll(const TSocketHandle& socket, std::span<std::string_view> parts,
             const Deadline& deadline) {
    constexpr std::size_t kMaxParts = 16;
    // Leading empty parts are dropped so the loop does not issue a send of zero bytes.
    while (!parts.empty() && parts.front().empty())
        parts = parts.subspan(1);
    while (!parts.empty()) {
        iovec iov[kMaxParts];
        const std::size_t count = std::min(parts.size(), kMaxParts);
        for (std::size_t i = 0; i < count; ++i)
            iov[i] = {const_cast<char*>(parts[i].data()), parts[i].size()};
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        // Up to 16 parts go per sendmsg. MSG_NOSIGNAL turns a closed peer into an EPIPE failure
        // instead of SIGPIPE.
        const ssize_t n = ::sendmsg(socket.Fd(), &msg, MSG_NOSIGNAL);
        if (n > 0) {
            auto sent = static_cast<std::size_t>(n);
            // Drops the parts sent whole and trims the first partly sent one. Example: parts of 4
            // and 10 bytes with n = 6 drop the first and leave 8 bytes of the second. Empty parts
            // in between are dropped here too.
            while (!parts.empty() && sent >= parts.front().size()) {
                sent -= parts.front().size();
                parts = parts.subspan(1);
            }
            if (!parts.empty())
                parts.front().remove_prefix(sent);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            Fail("Sending failed", errno);
        // On EAGAIN, waits for room in the send buffer, then retries the send.
        if (WaitFor(socket.Fd(), POLLOUT, deadline) == Wait::TimedOut)
            throw ESocketError("Timed out sending");
    }
}

void SendAll(const TSocketHandle& socket, std::string_view data, const Deadline& deadline) {
    SendAll(socket, std::span<std::string_view>(&data, 1), deadline);
}

namespace {

enum class ReadResult { Done, Closed, Woken, Idle };

// Where a frame's read stands: the deadline of the next wait, and whether a byte
// has arrived (from then on the deadline is `restMs` from that byte, and waking
// no longer interrupts).
struct TReadState {
    Deadline deadline;
    int restMs = 0;
    int wakeFd = -1;
    bool started = false;
};

// Fills dst[got, n) from the socket, advancing `got`.
ReadResult ReadExactly(const TSocketHandle& socket, char* dst, std::size_t n, std::size_t& got,
                       TReadState& state) {
    // Example: n = 4 and one byte arrives, then EAGAIN. `started` becomes true, the deadline
    // becomes restMs from now, and the wake descriptor is no longer polled.
    while (got < n) {
        const ssize_t count = ::recv(socket.Fd(), dst + got, n - got, 0);
        if (count > 0) {
            got += static_cast<std::size_t>(count);
            if (!state.started) {
                state.started = true;
                state.deadline = DeadlineIn(state.restMs);
            }
            continue;
        }
        if (count == 0)
            return ReadResult::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            Fail("Receiving failed", errno);
        switch (WaitFor(socket.Fd(), POLLIN, state.deadline, state.started ? -1 : state.wakeFd)) {
        case Wait::TimedOut:
            // Silence before any byte is Idle; silence after one is a stalled frame.
            if (!state.started)
                return ReadResult::Idle;
            throw ESocketError("Timed out receiving");
        case Wait::Woken:
            return ReadResult::Woken;
        case Wait::Ready:
            break;
        }
    }
    return ReadResult::Done;
}

// The storage a frame body may take before its bytes arrive; beyond it, the
// storage grows with what has arrived, so a length that lies costs no more
// memory than the bytes really sent.
constexpr std::size_t kFirstChunk = std::size_t{1} << 20;

// Reads a body of `length` bytes straight into `frame` (whose storage a previous
// frame may have left large enough already).
ReadResult ReadBody(const TSocketHandle& socket, std::string& frame, std::size_t length,
                    int restMs) {
    // The body starts with a restMs deadline and no wake descriptor. Its first byte restarts that
    // deadline, and it can never return Woken.
    TReadState state{DeadlineIn(restMs), restMs};
    std::size_t got = 0;
    while (got < length) {
        // The room grows with what has arrived. For a 5 MiB body, reads end at 1, 2, 4 and 5 MiB.
        const std::size_t room = std::min(length, got + std::max(got, kFirstChunk));
        // Storage left larger than `got` by an earlier frame is filled first rather than resized.
        // Resizing keeps the bytes already read.
        if (frame.size() < room && (got == 0 || frame.size() <= got))
            frame.resize(room);
        const std::size_t chunk = std::min(frame.size(), length);
        const ReadResult r = ReadExactly(socket, frame.data(), chunk, got, state);
        if (r != ReadResult::Done) {
            // Cleared so that a failed read never leaves a partial body behind.
            frame.clear();
            return r;
        }
    }
    // Trims storage left over from a larger earlier frame; the capacity is kept for the next
    // frame.
    frame.resize(length);
    return ReadResult::Done;
}

} // namespace

ReceiveResult ReceiveFrame(const TSocketHandle& socket, std::string& frame, std::size_t maxFrame,
                           const Deadline& idle, int restMs, int wakeFd) {
    char header[4];
    std::size_t got = 0;
    TReadState state{idle, restMs, wakeFd};
    // The header read uses the idle deadline and the wake descriptor; from its first byte, restMs
    // applies.
    switch (ReadExactly(socket, header, sizeof header, got, state)) {
    case ReadResult::Closed:
        if (got == 0)
            return ReceiveResult::Closed;
        throw ESocketError("Connection closed inside a frame");
    case ReadResult::Woken:
        return ReceiveResult::Woken;
    case ReadResult::Idle:
        return ReceiveResult::Idle;
    case ReadResult::Done:
        break;
    }
    std::uint32_t length = 0;
    std::memcpy(&length, header, 4);
    if (length == 0)
        throw ESocketError("Malformed frame: empty");
    // The length is checked before any storage is taken for the body.
    if (length > maxFrame)
        throw ESocketError("Frame of " + std::to_string(length) + " bytes exceeds the limit of " +
                           std::to_string(maxFrame) + " bytes");
    switch (ReadBody(socket, frame, length, restMs)) {
    case ReadResult::Done:
        break;
    case ReadResult::Idle:
        throw ESocketError("Timed out receiving");
    // Covers Closed; Woken cannot come from ReadBody.
    default:
        throw ESocketError("Connection closed inside a frame");
    }
    return ReceiveResult::Frame;
}

bool PeerGone(const TSocketHandle& socket) noexcept {
    // A zero time-out makes this a check, not a wait. Unread data only raises POLLIN, which is not
    // counted.
    pollfd fd{socket.Fd(), POLLRDHUP, 0};
    if (::poll(&fd, 1, 0) <= 0)
        return false;
    return (fd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool IsLoopbackAddress(const AnsiString& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    // In an IPv4-mapped IPv6 address, byte 12 is the first byte of the IPv4 part.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

AnsiString PeerAddress(const TSocketHandle& socket) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (::getpeername(socket.Fd(), reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    // Families other than IPv4 and IPv6 leave `raw` null and give "".
    if (addr.ss_family == AF_INET)
        raw = &reinterpret_cast<const sockaddr_in&>(addr).sin_addr;
    else if (addr.ss_family == AF_INET6)
        raw = &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr;
    return raw && ::inet_ntop(addr.ss_family, raw, text, sizeof text) ? AnsiString(text)
                                                                      : AnsiString();
}

TSocketHandle Accept(const TSocketHandle& listener, int wakeFd) {
    // Waits without a deadline. Anything but Ready, that is a wake, returns an invalid handle.
    if (WaitFor(listener.Fd(), POLLIN, std::nullopt, wakeFd) != Wait::Ready)
        return {};
    // A failed accept4 also gives an invalid handle rather than raising; the caller decides
    // whether to retry.
    TSocketHandle s(::accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (s.Valid())
        SetNoDelay(s.Fd());
    return s;
}

} // namespace kv::sock

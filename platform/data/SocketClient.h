#pragma once
// The client side of the socket connection: late-bound calls on a server
// object that lives in another process, over TCP (frames: SocketFrames.h).
//
// TSocketTransport owns one TCP connection and makes calls on it, one at a time
// (calls from several threads queue). Objects on the other side are reached
// through proxies: a dispatch reference whose every Invoke is marshalled over the
// connection. A dispatch reference the server returns becomes a proxy too; a
// proxy passed back as an argument travels as the server's own object. A local
// object cannot be passed (the connection carries no callbacks).
//
// Errors:
//   - the server's exception comes back as EOleError with the server's message
//     (the connection stays open);
//   - a refused or timed-out connect, a secret the server refuses (or a server
//     that wants one when none is configured: it answers the first call so),
//     a dropped connection, a call that gets no
//     reply within the call time-out, a malformed or oversized frame from the
//     server raise ESocketError and close the connection: every proxy of it then
//     raises ESocketError "Not connected";
//   - a call whose frame would exceed the frame limit raises ESocketError before
//     anything is sent (the connection stays open).
//
// TSocketClient is a plain (non-component) connection: where to connect, which
// server object to ask for, Open/Close and the application server. The
// connection component of the data-access layer (TSocketConnection,
// SocketConnection.h) is built on it.
#include "platform/data/SocketFrames.h"
#include "platform/data/SocketIO.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variants.h"

#include <memory>
#include <mutex>
#include <vector>

namespace kv {

struct TSocketOptions {
    int ConnectTimeoutMs = 10000;
    // Longest wait for a call's reply; 0 waits without limit.
    int CallTimeoutMs = 300000;
    std::size_t MaxFrameSize = wire::DefaultMaxFrameSize;
    // The shared secret of a server that requires one, sent in a Hello frame right
    // after connecting; empty sends none. It appears in no message.
    AnsiString Secret;
};

class TSocketTransport : public std::enable_shared_from_this<TSocketTransport> {
public:
    // Connects to host (a name or numeric address) and port.
    static std::shared_ptr<TSocketTransport> Connect(const AnsiString& host, int port,
                                                     const TSocketOptions& options = {});
    ~TSocketTransport();
    TSocketTransport(const TSocketTransport&) = delete;
    TSocketTransport& operator=(const TSocketTransport&) = delete;

    // Asks the server to create the object `serverName` for this connection and
    // returns its proxy. The server's refusal comes back as EOleError.
    DispatchPtr Open(const AnsiString& serverName);

    // A call on object `objectId` (what proxies do).
    Variant Invoke(std::uint32_t objectId, const AnsiString& name, DispatchKind kind,
                   std::span<Variant> args);
    // Notes that the client holds no more proxies of `objectId`; the server is told
    // with the next call (or never, when the connection closes first).
    void Release(std::uint32_t objectId) noexcept;

    bool Connected() const;
    void Close() noexcept;

private:
    TSocketTransport(sock::TSocketHandle socket, const TSocketOptions& options);

    std::string CallFrame(std::uint32_t objectId, const AnsiString& name, DispatchKind kind,
                          std::span<Variant> args);
    // Sends the Hello frame with the secret and reads the server's answer.
    void Greet(const AnsiString& secret);
    // Sends a frame (after the pending releases, in one write) and reads the answer;
    // the caller holds callMutex_.
    std::string Exchange(std::string_view frame);
    Variant FromWire(wire::TWireValue&& v);
    // Closes the socket after a transport failure (the caller holds callMutex_).
    void Drop() noexcept;

    TSocketOptions options_;
    std::mutex callMutex_; // one exchange at a time
    sock::TSocketHandle socket_;
    mutable std::mutex stateMutex_; // guards the socket's validity and the releases
    std::vector<std::uint32_t> releases_;
};

// A connection to one server object over TCP, or an in-process object handed in.
class TSocketClient {
public:
    TSocketClient() = default;
    ~TSocketClient();
    TSocketClient(const TSocketClient&) = delete;
    TSocketClient& operator=(const TSocketClient&) = delete;

    // Where to connect: Address (numeric) wins over Host (a name). Changes take
    // effect at the next Open.
    const AnsiString& Address() const { return address_; }
    void SetAddress(AnsiString address) { address_ = std::move(address); }
    const AnsiString& Host() const { return host_; }
    void SetHost(AnsiString host) { host_ = std::move(host); }
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    // The class the server creates for this connection: ServerName (a ProgID),
    // or ServerGUID when no name is given.
    const AnsiString& ServerName() const { return serverName_; }
    void SetServerName(AnsiString name) { serverName_ = std::move(name); }
    const AnsiString& ServerGUID() const { return serverGuid_; }
    void SetServerGUID(AnsiString guid) { serverGuid_ = std::move(guid); }
    TSocketOptions& Options() { return options_; }
    const TSocketOptions& Options() const { return options_; }

    // Connected: a live socket connection, or an application server handed in.
    bool Connected() const;
    void SetConnected(bool connected);
    // Connects and asks the server for its object (nothing when connected).
    void Open();
    // Drops the application server and closes the socket (nothing when closed).
    void Close() noexcept;

    // The application server: the handed-in object or the proxy of the server's
    // object. Connects first when not connected.
    Variant AppServer();
    // Uses `server` (an in-process object) as the application server instead of
    // connecting; the connection counts as connected until Close.
    void SetAppServer(const Variant& server);

private:
    AnsiString address_;
    AnsiString host_;
    int port_ = 211;
    AnsiString serverName_;
    AnsiString serverGuid_;
    TSocketOptions options_;
    std::shared_ptr<TSocketTransport> transport_;
    DispatchPtr appServer_;
};

} // namespace kv

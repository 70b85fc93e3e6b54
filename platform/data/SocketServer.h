#pragma once
// The server side of the socket connection: serves automation objects to
// TSocketClient (and TSocketConnection) clients over TCP.
//
// Each connection asks for one object by server name (Open frame); the server
// creates it through the factory and answers the connection's calls on it, and
// on every object its calls return, in a thread of its own. Exceptions of a call
// go back to the client as an Error frame (class name and message). A malformed
// or oversized frame, a frame that stalls, a client that goes away or stays idle
// too long ends that connection only: its objects are released and the thread
// ends.
//
// Limits: at most MaxConnections greeted connections are served at once; a
// connection beyond them, or one whose thread cannot be started, gets an Error
// frame and is closed, and the server goes on. A connection has greeted once its
// first frame came (with a Secret: a Hello with that secret), which it must send
// within HelloTimeoutMs; until then it counts against MaxUngreeted and
// MaxUngreetedPerAddress instead, so that silent connections cannot take the
// places of clients that greet. A server with a Secret serves only clients whose
// first frame is a Hello with that secret; listening beyond the loopback
// interface needs one.
//
// A served object that can stop long work early implements ICancellable: it is
// handed a check that turns true once nobody waits for the call's result (the
// client closed the connection, or the server stops).
#include "platform/data/SocketFrames.h"
#include "platform/data/SocketIO.h"
#include "platform/rtl/Dispatch.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kv {

// True once the result of the call in progress is no longer wanted. Never waits;
// cheap enough to ask every few milliseconds, from the connection's thread.
using TCancelCheck = std::function<bool()>;

class ICancellable {
public:
    virtual ~ICancellable();
    // Called once, right after the server created the object for a connection.
    virtual void SetCancelCheck(TCancelCheck cancelled) = 0;
};

struct TSocketServerOptions {
    // Numeric address to listen on; "0.0.0.0" for every interface. An address
    // beyond the loopback interface needs a Secret.
    AnsiString Address = "127.0.0.1";
    // 0 picks a free port (see TSocketServer::Port).
    int Port = 211;
    std::size_t MaxFrameSize = wire::DefaultMaxFrameSize;
    // Longest time a frame may take once its first byte arrived, and a reply to be
    // taken by the client; 0 waits without limit.
    int FrameTimeoutMs = 30000;
    // A new connection's first frame (the Hello when a Secret is set) must arrive
    // within this long; 0 leaves it to IdleTimeoutMs.
    int HelloTimeoutMs = 5000;
    // A connection without a call for this long is closed; 0 keeps it.
    int IdleTimeoutMs = 3600000;
    // Greeted connections served at once; more are refused.
    std::size_t MaxConnections = 200;
    // Connections that have not greeted yet, in all and from one address; more
    // are refused.
    std::size_t MaxUngreeted = 64;
    std::size_t MaxUngreetedPerAddress = 16;
    // The shared secret clients must send first; empty: none. It appears in no
    // message and is compared in constant time.
    AnsiString Secret;
    // Creates the object a connection asks for by server name. Unset: CreateComObject.
    std::function<DispatchPtr(const AnsiString& serverName)> Factory;
    // Starts a connection's thread. Unset: std::thread. May raise (std::system_error
    // when the system has no thread to give): the connection is then refused.
    std::function<std::thread(std::function<void()> run)> StartThread;
};

class TSocketServer {
public:
    explicit TSocketServer(TSocketServerOptions options = {});
    // Stops.
    ~TSocketServer();
    TSocketServer(const TSocketServer&) = delete;
    TSocketServer& operator=(const TSocketServer&) = delete;

    // Listens and starts accepting. ESocketError when the address cannot be bound,
    // or lies beyond the loopback interface and no Secret is set.
    void Start();
    // Stops accepting, ends every connection (waiting for calls in progress to
    // return) and releases their objects.
    void Stop() noexcept;

    // The port listened on (the chosen one when Port was 0).
    int Port() const { return port_; }
    // Connections still open.
    std::size_t ConnectionCount() const;

private:
    class Connection;

    void AcceptLoop();
    // Serves a new client in a thread of its own, or refuses it.
    void Admit(sock::TSocketHandle client);
    struct Counts {
        std::size_t greeted = 0;
        std::size_t ungreeted = 0;
        std::size_t ungreetedFrom = 0; // of them, from the address asked for
    };
    // Forgets finished connections; counts those still open.
    Counts Reap(const AnsiString& address = {});
    // Takes a greeted place for the connection; false when all are taken.
    bool Greet(Connection& connection);

    TSocketServerOptions options_;
    sock::TSocketHandle listener_;
    std::optional<sock::TWakeSignal> stop_; // raised by Stop; new for every Start
    std::atomic<bool> stopping_ = false;
    int port_ = 0;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace kv

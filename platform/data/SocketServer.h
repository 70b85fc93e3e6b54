#pragma once
// The server side of the socket connection: serves automation objects to
// TSocketClient (and TSocketConnection) clients over TCP.
//
// Each connection asks for one object by server name (Open frame); the server
// creates it through the factory and answers the connection's calls on it, and
// on every object its calls return, in a thread of its own. Exceptions of a call
// go back to the client as an Error frame (class name and message). A malformed
// or oversized frame, a frame that stalls, or a client that goes away ends that
// connection only: its objects are released and the thread ends.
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

struct TSocketServerOptions {
    // Numeric address to listen on; "0.0.0.0" for every interface.
    AnsiString Address = "127.0.0.1";
    // 0 picks a free port (see TSocketServer::Port).
    int Port = 211;
    std::size_t MaxFrameSize = wire::DefaultMaxFrameSize;
    // Longest time a frame may take once its first byte arrived, and a reply to be
    // taken by the client; 0 waits without limit.
    int FrameTimeoutMs = 30000;
    // Creates the object a connection asks for by server name. Unset: CreateComObject.
    std::function<DispatchPtr(const AnsiString& serverName)> Factory;
};

class TSocketServer {
public:
    explicit TSocketServer(TSocketServerOptions options = {});
    // Stops.
    ~TSocketServer();
    TSocketServer(const TSocketServer&) = delete;
    TSocketServer& operator=(const TSocketServer&) = delete;

    // Listens and starts accepting. ESocketError when the address cannot be bound.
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
    void Reap();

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

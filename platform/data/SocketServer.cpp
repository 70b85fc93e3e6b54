#include "platform/data/SocketServer.h"

#include "platform/automation/ComObj.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <unordered_map>

namespace kv {

ICancellable::~ICancellable() = default;

namespace {

bool SameValue(const Variant& a, const Variant& b) {
    return VarType(a) == VarType(b) && a == b;
}

// A short wait for the farewell Error frame to a client that broke the protocol.
constexpr int kFarewellMs = 1000;
// The Error frame to a refused client goes into an empty socket buffer.
constexpr int kRefusalMs = 100;
// The largest first frame of a client that has not yet given the secret.
constexpr std::size_t kHelloFrameSize = 4096;

// Equal texts, in a time that depends only on the expected text's length.
bool SameSecret(std::string_view given, std::string_view expected) noexcept {
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const char g = i < given.size() ? given[i] : '\0';
        diff |= static_cast<unsigned char>(g ^ expected[i]);
    }
    return diff == 0;
}

// Tells a client why it is not served, then lets it go.
void Refuse(sock::TSocketHandle client, const AnsiString& why, std::size_t maxFrame) noexcept {
    try {
        sock::SendAll(client, wire::ErrorFrame("ESocketError", why, maxFrame),
                      sock::DeadlineIn(kRefusalMs));
    } catch (...) {
    }
    client.Shutdown();
}

AnsiString LimitMessage(const TSocketServerOptions& options) {
    return "The server is serving its limit of " + std::to_string(options.MaxConnections) +
           " connections";
}

std::thread LaunchThread(const TSocketServerOptions& options, std::function<void()> run) {
    if (options.StartThread)
        return options.StartThread(std::move(run));
    return std::thread(std::move(run));
}

// What a served object asks while a call runs: the server's or the connection's
// stop, or the client gone. Shared with the object, which may outlive the
// connection: the connection cancels the watch before its socket closes, and a
// cancelled watch answers without touching the descriptor.
class TCallWatch {
public:
    explicit TCallWatch(const sock::TSocketHandle& socket) : socket_(socket) {}
    void Cancel() noexcept { cancelled_ = true; }
    bool Cancelled() const noexcept { return cancelled_ || sock::PeerGone(socket_); }

private:
    const sock::TSocketHandle& socket_;
    std::atomic<bool> cancelled_ = false;
};

} // namespace

// One client: its socket, its thread and the objects it can reach.
class TSocketServer::Connection {
public:
    Connection(TSocketServer& server, sock::TSocketHandle socket, AnsiString address, int stopFd)
        : server_(server), socket_(std::move(socket)), address_(std::move(address)),
          options_(server.options_), stopFd_(stopFd),
          watch_(std::make_shared<TCallWatch>(socket_)) {}
    ~Connection() { Join(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Raises what StartThread raises; the connection has not started then.
    void Start() {
        thread_ = LaunchThread(options_, [this] { Run(); });
    }
    // Refuses the client instead of serving it (a connection that did not start).
    void Refuse(const AnsiString& why) noexcept {
        kv::Refuse(std::move(socket_), why, options_.MaxFrameSize);
    }
    // Stops the call in progress (for objects that watch) and wakes the thread out
    // of any socket wait; the socket closes with the object.
    void Shutdown() noexcept {
        watch_->Cancel();
        socket_.Shutdown();
    }
    void Join() noexcept {
        if (thread_.joinable())
            thread_.join();
    }
    bool Done() const noexcept { return done_; }
    // Set by the server, under its lock, when the connection takes a greeted place.
    std::atomic<bool> greeted = false;
    const AnsiString& Address() const noexcept { return address_; }

private:
    struct Entry {
        DispatchPtr object;
        std::uint32_t refs = 0;
    };

    void Run() noexcept {
        try {
            Serve();
        } catch (const Exception& e) {
            Farewell(e.ClassName(), e.Message());
        } catch (const std::exception& e) {
            Farewell("Exception", e.what());
        } catch (...) {
        }
        watch_->Cancel();
        socket_.Shutdown(); // the client sees the end now; the descriptor closes when reaped
        try {
            objects_.clear(); // the objects' destructors run here, in this thread
            ids_.clear();
        } catch (...) {
        }
        done_ = true;
    }

    // Tells the client why the connection ends (when it still listens).
    void Farewell(const char* className, const AnsiString& message) noexcept {
        try {
            sock::SendAll(socket_, wire::ErrorFrame(className, message, options_.MaxFrameSize),
                          sock::DeadlineIn(kFarewellMs));
        } catch (...) {
        }
    }

    void Serve() {
        std::string frame;
        if (!Greeted(frame))
            return;
        for (;;) {
            switch (sock::ReceiveFrame(socket_, frame, options_.MaxFrameSize,
                                       sock::DeadlineIn(options_.IdleTimeoutMs),
                                       options_.FrameTimeoutMs, stopFd_)) {
            case sock::ReceiveResult::Frame:
                break;
            case sock::ReceiveResult::Idle:
                return Farewell("ESocketError", "Connection closed after " +
                                                    std::to_string(options_.IdleTimeoutMs) +
                                                    " ms without a call");
            default:
                return;
            }
            Send(Handle(frame));
        }
    }

    void Send(const std::string& reply) {
        if (!reply.empty())
            sock::SendAll(socket_, reply, sock::DeadlineIn(options_.FrameTimeoutMs));
    }

    // The shorter of two limits in ms (0: no limit).
    static int Shorter(int a, int b) { return a <= 0 || b <= 0 ? std::max(a, b) : std::min(a, b); }

    // Waits for the client's first frame (with a Secret, a Hello with it) and takes
    // a greeted place for the connection; answers the frame. False when the
    // connection ends instead.
    bool Greeted(std::string& frame) {
        const bool secret = !options_.Secret.empty();
        const std::size_t limit =
            secret ? std::max(kHelloFrameSize, options_.Secret.size() + 64) : options_.MaxFrameSize;
        // The first frame's wait, and the time it may take once begun.
        const int wait = Shorter(options_.HelloTimeoutMs, options_.IdleTimeoutMs);
        switch (sock::ReceiveFrame(socket_, frame, limit, sock::DeadlineIn(wait),
                                   Shorter(wait, options_.FrameTimeoutMs), stopFd_)) {
        case sock::ReceiveResult::Frame:
            break;
        case sock::ReceiveResult::Idle:
            Farewell("ESocketError", secret ? AnsiString("No shared secret in time")
                                            : "Connection closed after " + std::to_string(wait) +
                                                  " ms without a call");
            return false;
        default:
            return false;
        }
        if (secret && wire::KindOf(frame) != wire::FrameKind::Hello) {
            Farewell("ESocketError", "The server requires the shared secret first");
            return false;
        }
        if (secret && !SameSecret(wire::ParseHello(frame), options_.Secret)) {
            Farewell("ESocketError", "Access denied: wrong shared secret");
            return false;
        }
        if (!server_.Greet(*this)) {
            Farewell("ESocketError", LimitMessage(options_));
            return false;
        }
        Send(secret ? Welcome() : Handle(frame));
        return true;
    }

    std::string Welcome() const {
        wire::TFrameWriter w(wire::FrameKind::Reply);
        w.U8(2); // an empty dispatch reference: nothing to give yet
        w.U32(0);
        return std::move(w).Finish(options_.MaxFrameSize);
    }

    // The answer to one frame ("" when none is due); ESocketError ends the connection.
    std::string Handle(std::string_view frame) {
        switch (wire::KindOf(frame)) {
        case wire::FrameKind::Hello:
            // Without a secret of its own the server takes any greeting.
            if (!options_.Secret.empty())
                throw ESocketError("Unexpected frame from the client");
            wire::ParseHello(frame);
            return Welcome();
        case wire::FrameKind::Open:
            return OpenServer(wire::ParseOpen(frame));
        case wire::FrameKind::Call:
            return Call(wire::ParseCall(frame));
        case wire::FrameKind::Release:
            Release(wire::ParseRelease(frame));
            return {};
        default:
            throw ESocketError("Unexpected frame from the client");
        }
    }

    std::string Error(const char* className, const AnsiString& message) const {
        return wire::ErrorFrame(className, message, options_.MaxFrameSize);
    }

    std::string OpenServer(const AnsiString& name) {
        if (opened_)
            return Error("EOleError", "The connection already has its server object");
        DispatchPtr object;
        try {
            object = options_.Factory ? options_.Factory(name) : CreateComObject(name);
        } catch (const Exception& e) {
            return Error(e.ClassName(), e.Message());
        }
        if (!object)
            return Error("EOleError", "Server '" + name + "' is not available");
        if (auto* cancellable = dynamic_cast<ICancellable*>(object.get()))
            cancellable->SetCancelCheck([watch = watch_] { return watch->Cancelled(); });
        opened_ = true;
        wire::TFrameWriter w(wire::FrameKind::Reply);
        w.ObjectRef(Register(object));
        w.U32(0);
        return std::move(w).Finish(options_.MaxFrameSize);
    }

    std::uint32_t Register(const DispatchPtr& object) {
        auto found = ids_.find(object.get());
        if (found != ids_.end()) {
            ++objects_[found->second].refs;
            return found->second;
        }
        const std::uint32_t id = nextId_++;
        objects_[id] = Entry{object, 1};
        ids_[object.get()] = id;
        return id;
    }

    void Release(std::uint32_t id) {
        auto it = objects_.find(id);
        if (it == objects_.end() || --it->second.refs > 0)
            return;
        ids_.erase(it->second.object.get());
        objects_.erase(it);
    }

    const DispatchPtr* Find(std::uint32_t id) const {
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : &it->second.object;
    }

    std::string Call(wire::TCallMessage&& call) {
        const DispatchPtr* target = Find(call.objectId);
        if (!target)
            return Error("EOleError", "Unknown object " + std::to_string(call.objectId));
        std::vector<Variant> args;
        args.reserve(call.args.size());
        for (wire::TWireValue& a : call.args) {
            switch (a.kind) {
            case wire::TWireValue::Kind::Object:
                if (const DispatchPtr* object = Find(a.objectId))
                    args.emplace_back(*object);
                else
                    return Error("EOleError", "Unknown object " + std::to_string(a.objectId));
                break;
            case wire::TWireValue::Kind::NilObject:
                args.emplace_back(DispatchPtr());
                break;
            case wire::TWireValue::Kind::Value:
                args.push_back(std::move(a.value));
                break;
            }
        }
        const std::vector<Variant> before = args;
        try {
            const DispatchPtr object = *target; // the call may release it
            const Variant result = object->Invoke(call.member, call.kind, args);
            return Reply(result, before, args);
        } catch (const Exception& e) {
            return Error(e.ClassName(), e.Message());
        } catch (const std::exception& e) {
            return Error("Exception", e.what());
        }
    }

    // The result and the arguments the call changed.
    std::string Reply(const Variant& result, const std::vector<Variant>& before,
                      const std::vector<Variant>& after) {
        const auto idOf = [this](const DispatchPtr& d) { return Register(d); };
        wire::TFrameWriter w(wire::FrameKind::Reply);
        w.Value(result, idOf);
        std::vector<std::uint32_t> changed;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (!SameValue(before[i], after[i]))
                changed.push_back(static_cast<std::uint32_t>(i));
        w.U32(static_cast<std::uint32_t>(changed.size()));
        for (std::uint32_t i : changed) {
            w.U32(i);
            w.Value(after[i], idOf);
        }
        return std::move(w).Finish(options_.MaxFrameSize);
    }

    TSocketServer& server_;
    sock::TSocketHandle socket_;
    AnsiString address_;
    const TSocketServerOptions& options_;
    int stopFd_;
    std::shared_ptr<TCallWatch> watch_;
    std::thread thread_;
    std::atomic<bool> done_ = false;
    bool opened_ = false;
    std::unordered_map<std::uint32_t, Entry> objects_;
    std::unordered_map<const IDispatch*, std::uint32_t> ids_;
    std::uint32_t nextId_ = 1;
};

TSocketServer::TSocketServer(TSocketServerOptions options) : options_(std::move(options)) {}

TSocketServer::~TSocketServer() {
    Stop();
}

void TSocketServer::Start() {
    if (acceptThread_.joinable())
        return;
    if (options_.Secret.empty() && !sock::IsLoopbackAddress(options_.Address))
        throw ESocketError("Listening on '" + options_.Address +
                           "' beyond the loopback interface needs a shared secret");
    listener_ = sock::ListenOn(options_.Address, options_.Port);
    port_ = sock::LocalPort(listener_);
    stop_.emplace();
    try {
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    } catch (const std::system_error& e) {
        listener_.Close();
        throw ESocketError(std::string("Cannot start the server: ") + e.what());
    }
}

void TSocketServer::AcceptLoop() {
    while (!stopping_) {
        sock::TSocketHandle client;
        try {
            client = sock::Accept(listener_, stop_->Fd());
        } catch (const Exception&) {
        }
        if (stopping_)
            return;
        if (!client.Valid()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // out of descriptors, say
            continue;
        }
        Admit(std::move(client));
    }
}

void TSocketServer::Admit(sock::TSocketHandle client) {
    AnsiString address = sock::PeerAddress(client);
    const Counts open = Reap(address);
    if (open.greeted >= options_.MaxConnections)
        return Refuse(std::move(client), LimitMessage(options_), options_.MaxFrameSize);
    if (open.ungreeted >= options_.MaxUngreeted ||
        open.ungreetedFrom >= options_.MaxUngreetedPerAddress)
        return Refuse(std::move(client), "Too many connections waiting to greet the server",
                      options_.MaxFrameSize);
    std::unique_ptr<Connection> connection;
    try {
        connection =
            std::make_unique<Connection>(*this, std::move(client), std::move(address), stop_->Fd());
        connection->Start();
    } catch (const std::exception&) {
        if (connection)
            connection->Refuse("The server cannot take the connection now");
        return;
    }
    std::lock_guard lock(mutex_);
    connections_.push_back(std::move(connection));
}

TSocketServer::Counts TSocketServer::Reap(const AnsiString& address) {
    std::list<std::unique_ptr<Connection>> finished; // joined and closed after the lock
    Counts counts;
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        Connection& c = **it;
        if (c.Done()) {
            finished.splice(finished.end(), connections_, it++);
            continue;
        }
        if (c.greeted) {
            ++counts.greeted;
        } else {
            ++counts.ungreeted;
            counts.ungreetedFrom += c.Address() == address ? 1 : 0;
        }
        ++it;
    }
    return counts;
}

bool TSocketServer::Greet(Connection& connection) {
    std::lock_guard lock(mutex_);
    const auto greeted = std::count_if(connections_.begin(), connections_.end(),
                                       [](const auto& c) { return c->greeted && !c->Done(); });
    if (static_cast<std::size_t>(greeted) >= options_.MaxConnections)
        return false;
    connection.greeted = true;
    return true;
}

void TSocketServer::Stop() noexcept {
    if (!acceptThread_.joinable())
        return;
    stopping_ = true;
    stop_->Raise();
    acceptThread_.join();
    listener_.Close();
    std::list<std::unique_ptr<Connection>> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(connections_);
    }
    for (auto& c : all)
        c->Shutdown();
    all.clear(); // joins each
    stopping_ = false;
}

std::size_t TSocketServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& c : connections_)
        n += c->Done() ? 0 : 1;
    return n;
}

} // namespace kv

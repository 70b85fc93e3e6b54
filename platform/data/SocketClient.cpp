/*
 * Implements the client side of the socket protocol: proxies, the transport they call through, and
 * the connection that opens the server object. A TRemoteObject proxy holds a shared_ptr to its
 * TSocketTransport and a server object id; it forwards each Invoke and, when destroyed, queues its
 * id for release. Each transport call takes callMutex_, builds a frame, and passes it to Exchange,
 * which sends any queued Release frames in the same write and reads one reply. An ESocketError
 * anywhere in that path drops the socket, so later calls fail with "Not connected". TSocketClient
 * chooses the host and the server object, connects, and keeps the server's proxy as appServer_;
 * locks are always taken callMutex_ first, then stateMutex_.
 */
#include "platform/data/SocketClient.h"

#include "platform/rtl/Exceptions.h"

namespace kv {

namespace {

// A server object seen from the client: every call goes over the connection.
class TRemoteObject : public IDispatch {
public:
    // Holding the transport by shared_ptr keeps it alive as long as any proxy exists, even after
    // TSocketClient resets its own pointer.
    TRemoteObject(std::shared_ptr<TSocketTransport> transport, std::uint32_t id)
        : transport_(std::move(transport)), id_(id) {}
    // Only queues the id; the server learns of it in front of the next call on this transport.
    ~TRemoteObject() override { transport_->Release(id_); }

    Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) override {
        return transport_->Invoke(id_, name, kind, args);
    }

    // CallFrame compares this with itself, so a proxy from another connection is rejected.
    const TSocketTransport* Transport() const { return transport_.get(); }
    std::uint32_t Id() const { return id_; }

private:
    std::shared_ptr<TSocketTransport> transport_;
    std::uint32_t id_;
};

} // namespace

// --- Transport ---

std::shared_ptr<TSocketTransport> TSocketTransport::Connect(const AnsiString& host, int port,
                                                            const TSocketOptions& options) {
    sock::TSocketHandle socket = sock::ConnectTo(host, port, options.ConnectTimeoutMs);
    // The constructor is private, so make_shared cannot reach it; the object must be owned by a
    // shared_ptr from the start because FromWire calls shared_from_this.
    std::shared_ptr<TSocketTransport> transport(new TSocketTransport(std::move(socket), options));
    // If Greet throws, the only owner is this local pointer, so the transport is destroyed and
    // closed as the exception leaves.
    if (!options.Secret.empty())
        transport->Greet(options.Secret);
    return transport;
}

void TSocketTransport::Greet(const AnsiString& secret) {
    // Greet takes callMutex_ so that Exchange's precondition holds, just as for an ordinary call.
    std::lock_guard call(callMutex_);
    wire::TFrameWriter w(wire::FrameKind::Hello);
    w.Text(secret);
    const std::string answer = Exchange(std::move(w).Finish(options_.MaxFrameSize));
    try {
        // A refusal becomes ESocketError rather than EOleError so the handler below drops the
        // connection.
        if (wire::KindOf(answer) == wire::FrameKind::Error)
            throw ESocketError("The server refused the connection: " +
                               wire::ParseError(answer).message);
        // The reply's content is discarded; parsing only checks that the answer is a well-formed
        // Reply, and a malformed one throws ESocketError.
        wire::ParseReply(answer);
    } catch (const ESocketError&) {
        Drop();
        throw;
    }
}

TSocketTransport::TSocketTransport(sock::TSocketHandle socket, const TSocketOptions& options)
    : options_(options), socket_(std::move(socket)) {}

TSocketTransport::~TSocketTransport() {
    Close();
}

bool TSocketTransport::Connected() const {
    std::lock_guard state(stateMutex_);
    return socket_.Valid();
}

void TSocketTransport::Close() noexcept {
    {
        // Wakes a call in progress; it closes the socket when it fails.
        std::lock_guard state(stateMutex_);
        // Shutdown runs under stateMutex_ alone because a call in progress holds callMutex_ until
        // its blocking I/O returns.
        socket_.Shutdown();
    }
    // Waiting for callMutex_ ensures no exchange is still using the socket when it is closed
    // below.
    std::lock_guard call(callMutex_);
    std::lock_guard state(stateMutex_);
    socket_.Close();
    // Queued releases are discarded because the server frees the objects along with the
    // connection.
    releases_.clear();
}

void TSocketTransport::Release(std::uint32_t objectId) noexcept {
    try {
        std::lock_guard state(stateMutex_);
        // After a close or drop, nothing is queued, so releases_ cannot grow on a dead transport.
        if (socket_.Valid())
            releases_.push_back(objectId);
    } catch (...) { // out of memory: the server frees the object with the connection
    }
}

void TSocketTransport::Drop() noexcept {
    // Drop takes no callMutex_ because each caller already holds it; taking it again would
    // deadlock.
    std::lock_guard state(stateMutex_);
    socket_.Close();
    releases_.clear();
}

std::string TSocketTransport::Exchange(std::string_view frame) {
    // One deadline covers both the send and the receive, so CallTimeoutMs bounds the whole
    // exchange.
    const sock::Deadline deadline = sock::DeadlineIn(options_.CallTimeoutMs);
    std::string releases;
    {
        std::lock_guard state(stateMutex_);
        if (!socket_.Valid())
            throw ESocketError("Not connected");
        // Each queued id becomes its own Release frame; the frames are concatenated in queue
        // order.
        for (std::uint32_t id : releases_) {
            wire::TFrameWriter w(wire::FrameKind::Release);
            w.U32(id);
            releases += std::move(w).Finish(options_.MaxFrameSize);
        }
        // Cleared under the lock; ids queued after this point go out with the next call.
        releases_.clear();
    }
    try {
        // Releases and the call leave in one write, so the server reads the releases before the
        // call.
        std::string_view parts[] = {releases, frame};
        sock::SendAll(socket_, parts, deadline);
        std::string answer;
        // Idle means no reply within the time-out; every other non-frame result is reported as a
        // close by the server.
        switch (sock::ReceiveFrame(socket_, answer, options_.MaxFrameSize, deadline,
                                   options_.CallTimeoutMs)) {
        case sock::ReceiveResult::Frame:
            return answer;
        case sock::ReceiveResult::Idle:
            throw ESocketError("Timed out receiving");
        default:
            throw ESocketError("Connection closed by the server");
        }
    } catch (const ESocketError&) {
        // Any transport failure closes the socket before the exception reaches the caller.
        Drop();
        throw;
    }
}

std::string TSocketTransport::CallFrame(std::uint32_t objectId, const AnsiString& name,
                                        DispatchKind kind, std::span<Variant> args) {
    // Only proxies of this very transport can be arguments. Because CallFrame runs before
    // Exchange, this EOleError and any frame-limit error from Finish are raised before anything is
    // sent, and the connection stays open.
    const auto idOf = [this](const DispatchPtr& d) {
        const auto* remote = dynamic_cast<const TRemoteObject*>(d.get());
        if (!remote || remote->Transport() != this)
            throw EOleError("A local object cannot be passed over the socket connection");
        return remote->Id();
    };
    // Call layout: object id, dispatch kind byte, member name, argument count, then each argument
    // value.
    wire::TFrameWriter w(wire::FrameKind::Call);
    w.U32(objectId);
    w.U8(static_cast<std::uint8_t>(kind));
    w.Text(name);
    w.U32(static_cast<std::uint32_t>(args.size()));
    for (const Variant& a : args)
        w.Value(a, idOf);
    return std::move(w).Finish(options_.MaxFrameSize);
}

Variant TSocketTransport::FromWire(wire::TWireValue&& v) {
    switch (v.kind) {
    // Each object reference in a reply gets a new proxy, so several proxies may share one id; each
    // queues its own release when destroyed.
    case wire::TWireValue::Kind::Object:
        return Variant(
            DispatchPtr(std::make_shared<TRemoteObject>(shared_from_this(), v.objectId)));
    case wire::TWireValue::Kind::NilObject:
        return Variant(DispatchPtr());
    case wire::TWireValue::Kind::Value:
        break;
    }
    return std::move(v.value);
}

Variant TSocketTransport::Invoke(std::uint32_t objectId, const AnsiString& name, DispatchKind kind,
                                 std::span<Variant> args) {
    // The lock is held through parsing, so replies cannot interleave between threads.
    std::lock_guard call(callMutex_);
    const std::string answer = Exchange(CallFrame(objectId, name, kind, args));
    wire::TReplyMessage reply;
    try {
        // The server's exception is an EOleError, which the ESocketError handler does not catch,
        // so the connection stays open.
        if (wire::KindOf(answer) == wire::FrameKind::Error)
            throw EOleError(wire::ParseError(answer).message);
        reply = wire::ParseReply(answer);
        // Every out index is checked before any argument is written. For example, in a call with 2
        // arguments, index 2 fails and drops the connection, leaving args untouched.
        for (const auto& [index, value] : reply.outArgs)
            if (index >= args.size())
                throw ESocketError("Malformed frame: out parameter " + std::to_string(index) +
                                   " of a call with " + std::to_string(args.size()) + " arguments");
    } catch (const ESocketError&) {
        Drop();
        throw;
    }
    // Conversion happens outside the try, after validation; each out object reference becomes a
    // fresh proxy.
    for (auto& [index, value] : reply.outArgs)
        args[index] = FromWire(std::move(value));
    return FromWire(std::move(reply.result));
}

DispatchPtr TSocketTransport::Open(const AnsiString& serverName) {
    std::lock_guard call(callMutex_);
    wire::TFrameWriter w(wire::FrameKind::Open);
    w.Text(serverName);
    const std::string answer = Exchange(std::move(w).Finish(options_.MaxFrameSize));
    wire::TReplyMessage reply;
    try {
        if (wire::KindOf(answer) == wire::FrameKind::Error)
            throw EOleError(wire::ParseError(answer).message);
        reply = wire::ParseReply(answer);
        // A NilObject result is rejected too, so Open never returns a null reference.
        if (reply.result.kind != wire::TWireValue::Kind::Object)
            throw ESocketError("Malformed frame: the server sent no object");
    } catch (const ESocketError&) {
        Drop();
        throw;
    }
    return VarToDispatch(FromWire(std::move(reply.result)));
}

// --- Connection ---

TSocketClient::~TSocketClient() {
    Close();
}

bool TSocketClient::Connected() const {
    // No transport means a handed-in object, which counts as connected. With a transport, a
    // dropped socket turns this false even though appServer_ still holds the stale proxy.
    return appServer_ && (!transport_ || transport_->Connected());
}

void TSocketClient::SetConnected(bool connected) {
    if (connected)
        Open();
    else
        Close();
}

void TSocketClient::Open() {
    if (Connected())
        return;
    // Clears a broken transport and its stale proxy before reconnecting.
    Close();
    // A non-empty address wins over the host, and a non-empty server name wins over the GUID.
    const AnsiString& host = !address_.empty() ? address_ : host_;
    if (host.empty())
        throw ESocketError("No address or host to connect to");
    const AnsiString& server = !serverName_.empty() ? serverName_ : serverGuid_;
    if (server.empty())
        throw ESocketError("No server name or GUID given");
    // If Connect or Open throws, no member has been assigned yet, so the client stays closed; the
    // local transport is destroyed, which closes it.
    std::shared_ptr<TSocketTransport> transport = TSocketTransport::Connect(host, port_, options_);
    appServer_ = transport->Open(server);
    transport_ = std::move(transport);
}

void TSocketClient::Close() noexcept {
    // Resetting the proxy first queues its release, and Close then discards it; proxies held
    // elsewhere afterwards get "Not connected".
    appServer_.reset();
    if (transport_)
        transport_->Close();
    transport_.reset();
}

Variant TSocketClient::AppServer() {
    Open();
    return Variant(appServer_);
}

void TSocketClient::SetAppServer(const Variant& server) {
    // Conversion happens before Close, so a value that cannot be converted leaves the current
    // connection untouched.
    DispatchPtr object = VarToDispatch(server);
    Close();
    appServer_ = std::move(object);
}

} // namespace kv

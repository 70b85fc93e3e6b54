/*
 * Publishes a TSocketClient as a remote-server component. Setters for where to connect and which
 * object close a live connection when the value in effect changes, then store the value in
 * client_. The base class drives DoConnect and DoDisconnect, and overSocket_ records whether the
 * application server came from the socket, so that GetConnected can follow a socket that breaks by
 * itself.
 */
#include "platform/data/SocketConnection.h"

#include "platform/rtl/Variants.h"

namespace kv {

TSocketConnection::TSocketConnection(TComponent* AOwner) : TCustomRemoteServer(AOwner) {}

// The socket closes with client_; no events while the component goes away.
TSocketConnection::~TSocketConnection() = default;

// Closes only when something changes while connected; setting the same value while connected
// changes nothing.
void TSocketConnection::CloseFor(bool changed) {
    if (changed && Connected())
        Close();
}

void TSocketConnection::SetAddress(const AnsiString& value) {
    // Also closes when both values are non-empty and the value is unchanged, because the host in
    // use will be cleared below.
    CloseFor(value != Address() || (!value.empty() && !Host().empty()));
    if (!value.empty())
        client_.SetHost("");
    client_.SetAddress(value);
}

void TSocketConnection::SetHost(const AnsiString& value) {
    CloseFor(value != Host() || (!value.empty() && !Address().empty()));
    if (!value.empty())
        client_.SetAddress("");
    client_.SetHost(value);
}

void TSocketConnection::SetPort(int value) {
    CloseFor(value != Port());
    client_.SetPort(value);
}

void TSocketConnection::SetServerName(const AnsiString& value) {
    CloseFor(value != ServerName());
    client_.SetServerName(value);
}

void TSocketConnection::SetServerGUID(const AnsiString& value) {
    CloseFor(value != ServerGUID());
    client_.SetServerGUID(value);
}

// Free notifications clear objectBroker_ in Notification when the broker is destroyed, so the
// pointer cannot dangle.
void TSocketConnection::SetObjectBroker(TComponent* value) {
    if (value == objectBroker_)
        return;
    if (objectBroker_)
        objectBroker_->RemoveFreeNotification(this);
    objectBroker_ = value;
    if (objectBroker_)
        objectBroker_->FreeNotification(this);
}

void TSocketConnection::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == objectBroker_)
        objectBroker_ = nullptr;
}

bool TSocketConnection::GetConnected() const {
    // A socket-based connection also needs a live client; a handed-in object depends only on the
    // base state.
    return inherited::GetConnected() && (!overSocket_ || client_.Connected());
}

Variant TSocketConnection::DoConnect() {
    client_.Close(); // what is left of a connection that broke
    client_.Open();
    // Set only after Open succeeds; if Open throws, overSocket_ keeps its previous value.
    overSocket_ = true;
    // Open has just succeeded, so AppServer returns the proxy without connecting again.
    return client_.AppServer();
}

void TSocketConnection::DoDisconnect() {
    client_.Close();
    overSocket_ = false;
}

// Registers the streamed properties; Options and its Secret are not registered, so they are never
// streamed.
KV_IMPLEMENT_CLASS(TSocketConnection, [](auto& c) {
    c.Property("Address", &TSocketConnection::Address, &TSocketConnection::SetAddress);
    c.Property("Host", &TSocketConnection::Host, &TSocketConnection::SetHost);
    c.Property("Port", &TSocketConnection::Port, &TSocketConnection::SetPort);
    c.Property("ServerName", &TSocketConnection::ServerName, &TSocketConnection::SetServerName);
    c.Property("ServerGUID", &TSocketConnection::ServerGUID, &TSocketConnection::SetServerGUID);
    c.Property("ObjectBroker", &TSocketConnection::ObjectBroker,
               &TSocketConnection::SetObjectBroker);
    c.Property("SupportCallbacks", &TSocketConnection::SupportCallbacks,
               &TSocketConnection::SetSupportCallbacks);
    c.Property("ConnectTimeout", &TSocketConnection::ConnectTimeout,
               &TSocketConnection::SetConnectTimeout);
    c.Property("CallTimeout", &TSocketConnection::CallTimeout, &TSocketConnection::SetCallTimeout);
});

} // namespace kv

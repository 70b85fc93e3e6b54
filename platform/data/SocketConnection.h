#pragma once
// The socket connection component: gives client datasets an application server
// that lives in another process, reached over TCP (SocketClient.h).
//
//     object MIDAS: TSocketConnection
//       Address = '10.0.0.5'
//       Port = 211
//       ServerName = 'Sales.Server'
//       SupportCallbacks = False
//     end
//
// Where to connect: Address (numeric) or Host (a name); setting one to a non-empty
// value clears the other. Which object: ServerName (a ProgID), or ServerGUID when
// no name is given. Changing any of these while connected closes the connection
// first; the new values are used at the next connect.
//
// Connected is true from a successful connect (or an in-process object handed in
// with SetAppServer) until Close, and turns false by itself when the socket
// breaks (a dropped connection, a call time-out, a malformed reply): AppServer
// then connects again. A refused connect raises ESocketError; the server's
// refusal to create the object raises EOleError; either way Connected stays false.
//
// A server that requires a shared secret gets Options().Secret in a Hello frame
// right after the connect (never published or streamed; see SocketClient.h).
//
// ObjectBroker is kept as a reference only: connections always go to Address/Host.
// SupportCallbacks is kept for descriptions; the connection never carries callbacks.
#include "platform/data/DBClient.h"
#include "platform/data/SocketClient.h"

namespace kv {

class TSocketConnection : public TCustomRemoteServer {
    KV_CLASS(TSocketConnection, TCustomRemoteServer)
public:
    explicit TSocketConnection(TComponent* AOwner);
    ~TSocketConnection() override;

    const AnsiString& Address() const { return client_.Address(); }
    void SetAddress(const AnsiString& value);
    const AnsiString& Host() const { return client_.Host(); }
    void SetHost(const AnsiString& value);
    int Port() const { return client_.Port(); }
    void SetPort(int value);
    const AnsiString& ServerName() const { return client_.ServerName(); }
    void SetServerName(const AnsiString& value);
    const AnsiString& ServerGUID() const { return client_.ServerGUID(); }
    void SetServerGUID(const AnsiString& value);

    TComponent* ObjectBroker() const { return objectBroker_; }
    void SetObjectBroker(TComponent* value);
    bool SupportCallbacks() const { return supportCallbacks_; }
    void SetSupportCallbacks(bool value) { supportCallbacks_ = value; }

    // Time-outs in milliseconds, used from the next connect: the connect itself,
    // and the wait for each call's reply (0: no limit).
    int ConnectTimeout() const { return client_.Options().ConnectTimeoutMs; }
    void SetConnectTimeout(int value) { client_.Options().ConnectTimeoutMs = value; }
    int CallTimeout() const { return client_.Options().CallTimeoutMs; }
    void SetCallTimeout(int value) { client_.Options().CallTimeoutMs = value; }
    // All transport options (time-outs and the frame limit), used from the next connect.
    TSocketOptions& Options() { return client_.Options(); }

protected:
    bool GetConnected() const override;
    Variant DoConnect() override;
    void DoDisconnect() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // Closes before a connection setting changes to `changed`.
    void CloseFor(bool changed);

    TSocketClient client_;
    bool overSocket_ = false; // connected through client_ (not a handed-in object)
    TComponent* objectBroker_ = nullptr;
    bool supportCallbacks_ = true;
};

} // namespace kv

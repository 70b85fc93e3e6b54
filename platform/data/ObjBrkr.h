#pragma once
// The simple object broker a data module may carry beside its connections. The
// socket connection keeps it as a reference only (SocketConnection.h): it lists
// no servers and chooses none.
#include "platform/classes/Classes.h"

namespace kv {

class TSimpleObjectBroker : public TComponent {
    KV_CLASS(TSimpleObjectBroker, TComponent)
public:
    explicit TSimpleObjectBroker(TComponent* AOwner) : TComponent(AOwner) {}
};

} // namespace kv

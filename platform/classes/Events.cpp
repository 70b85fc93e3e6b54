/*
 * Validates untyped method references before they become typed events, and raises the error for
 * calling an event that has no handler.
 */
#include "platform/classes/Events.h"

#include "platform/classes/Object.h"

namespace kv {

void TEventBase::CheckBinding(const TMethod& method, const std::type_info& sig) {
    // An empty reference passes unchecked, so clearing a handler never throws.
    if (!method.Code)
        return;
    if (method.Code.Signature() != sig)
        throw EInvalidOperation("Event handler of another signature");
    if (!method.Code.AcceptsObject(method.Data))
        throw EInvalidOperation("Event handler bound to an object of another class");
}

void TEventBase::RaiseUnassigned() {
    throw EInvalidOperation("No event handler assigned");
}

} // namespace kv

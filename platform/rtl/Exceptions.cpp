#include "platform/rtl/Exceptions.h"

#include "platform/rtl/Dispatch.h"

namespace kv {

// Anchors the vtable (and the typeinfo) in the shared library, so exceptions
// thrown in one module are caught by class in another.
Exception::~Exception() = default;

IDispatch::~IDispatch() = default;

void Abort() {
    throw EAbort();
}

} // namespace kv

#pragma once
// Late binding: an object reached by member name, with variant arguments.
// Variants hold dispatch references as shared pointers to this interface;
// platform/automation builds the member tables and CreateOleObject on top.
#include "platform/rtl/Types.h"

#include <memory>
#include <span>

namespace kv {

class Variant;

enum class DispatchKind { Method, PropertyGet, PropertyPut };

class IDispatch {
public:
    virtual ~IDispatch();
    // Invokes member `name` (matched without regard to case). `args` are in the
    // order the caller wrote them; a member that has out parameters writes its
    // results back into the corresponding elements, which the caller reads after
    // the call. For PropertyPut the last element is the value written.
    // A missing member raises EOleError naming it.
    virtual Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) = 0;
};

using DispatchPtr = std::shared_ptr<IDispatch>;

} // namespace kv

#pragma once
// A base for automation objects that publish a member table: each member is a
// name (matched without regard to case) with a handler. Peers and test fakes
// derive from it and register their members in the constructor.
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Variants.h"

#include <functional>
#include <map>

namespace kv {

using AutoArgs = std::span<Variant>;

class TAutoObject : public IDispatch {
public:
    using MethodHandler = std::function<Variant(AutoArgs args)>;
    using Getter = std::function<Variant()>;
    using Setter = std::function<void(const Variant& value)>;

    // Methods and property reads are interchangeable, as late binding allows:
    // a method can be read like a property and a property called like a method.
    // Writing a property without a setter, or a method, raises EOleError.
    Variant Invoke(const AnsiString& name, DispatchKind kind, AutoArgs args) override;

    // Whether the object publishes `name`.
    bool HasMember(const AnsiString& name) const;

protected:
    // `minArgs`..`maxArgs` arguments are accepted (maxArgs -1: any number);
    // another count raises EOleError before the handler runs.
    void Method(const AnsiString& name, MethodHandler handler, int minArgs = 0, int maxArgs = -1);
    void Property(const AnsiString& name, Getter get, Setter set = {});

    // The argument at `index`, or Empty when the caller passed fewer (optional parameters).
    static const Variant& Arg(AutoArgs args, std::size_t index);

private:
    struct Member {
        AnsiString name;
        MethodHandler method;
        Getter get;
        Setter set;
        int minArgs = 0;
        int maxArgs = -1;
    };
    struct NoCase {
        bool operator()(const AnsiString& a, const AnsiString& b) const;
    };

    const Member& Find(const AnsiString& name) const;
    Member& Add(const AnsiString& name);

    std::map<AnsiString, Member, NoCase> members_;
};

} // namespace kv

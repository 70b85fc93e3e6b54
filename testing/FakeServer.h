#pragma once
// A late-bound object for tests that answers any member from a table and logs
// every call with its arguments. Members nobody scripted answer unassigned;
// members set to fail raise EOleError as a server that cannot answer does.
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vorxtest {

using kv::AnsiString;
using kv::Variant;

class FakeServer : public kv::IDispatch {
public:
    struct Call {
        AnsiString member;
        kv::DispatchKind kind;
        std::vector<Variant> args;
    };
    // Answers a call; may write out arguments.
    using Handler = std::function<Variant(std::span<Variant> args)>;

    static std::shared_ptr<FakeServer> Create() { return std::make_shared<FakeServer>(); }

    FakeServer& Answer(const AnsiString& member, const Variant& value) {
        handlers_[kv::UpperCase(member)] = [value](std::span<Variant>) { return value; };
        return *this;
    }
    FakeServer& On(const AnsiString& member, Handler handler) {
        handlers_[kv::UpperCase(member)] = std::move(handler);
        return *this;
    }
    FakeServer& Fail(const AnsiString& member, const AnsiString& message) {
        handlers_[kv::UpperCase(member)] = [message](std::span<Variant>) -> Variant {
            throw kv::EOleError(message);
        };
        return *this;
    }

    Variant Invoke(const AnsiString& name, kv::DispatchKind kind,
                   std::span<Variant> args) override {
        calls_.push_back({name, kind, std::vector<Variant>(args.begin(), args.end())});
        auto it = handlers_.find(kv::UpperCase(name));
        return it == handlers_.end() ? Variant() : it->second(args);
    }

    const std::vector<Call>& Calls() const { return calls_; }
    // The last call of `member` (any case); fails the test's expectation with an
    // exception naming the member when there is none.
    const Call& Last(const AnsiString& member) const {
        for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
            if (kv::SameText(it->member, member))
                return *it;
        throw kv::Exception("no call of " + member);
    }

private:
    std::map<AnsiString, Handler> handlers_;
    std::vector<Call> calls_;
};

// The object as the product holds it.
inline Variant AsVariant(const std::shared_ptr<FakeServer>& server) {
    return Variant(std::static_pointer_cast<kv::IDispatch>(server));
}

} // namespace vorxtest

#pragma once
// Events as values: method references (TMethod = code + object) and typed events.
//
// A handler is a member function of a TObject descendant bound to an object:
//
//     btnOk->OnClick = {this, &TfrmX::btnOkClick};       // bind
//     if (Assigned(btnOk->OnClick)) ...                  // test
//     btnOk->OnClick == TNotifyEvent(this, &TfrmX::btnOkClick)  // same object + same method
//     TNotifyEvent saved = btnOk->OnClick;               // save (a plain copy)
//     btnOk->OnClick = nullptr;                          // clear
//     btnOk->OnClick = saved;                            // restore
//     CallEvent(btnOk->OnClick, btnOk);                  // dispatch when assigned
//
// Declare an event type in one line (TypInfo.h), so it can be published:
//     KV_EVENT(TKeyEvent, void(TObject* Sender, Word& Key, TShiftState Shift));
//
// A handler may end itself silently by raising EAbort (kv::Abort()). Events do
// not catch it: CallEvent and operator() let every exception, EAbort included,
// propagate to the caller. Whoever started the action decides: the
// application's message loop swallows EAbort without a message; every other
// layer lets it pass.
#include "platform/rtl/Exceptions.h"

#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace kv {

class TObject;

// The code half of a method reference: one member function of one class with
// its signature. Two codes are equal when they call the same function.
class TMethodCode {
public:
    TMethodCode() = default;
    template <class C, class R, class... A> TMethodCode(R (C::*method)(A...));

    explicit operator bool() const { return invoker_ != nullptr; }
    friend bool operator==(const TMethodCode& a, const TMethodCode& b);

    // The function type the member has, e.g. typeid(void(TObject*)); typeid(void) when empty.
    const std::type_info& Signature() const { return signature_ ? *signature_ : typeid(void); }
    template <class Sig> bool HasSignature() const {
        return signature_ != nullptr && *signature_ == typeid(Sig);
    }
    // Whether `object` is an instance of the class that declares the member.
    bool AcceptsObject(const TObject* object) const {
        return accepts_ != nullptr && object != nullptr && accepts_(object);
    }
    // Calls the member on `self`. The caller has checked the signature and the object.
    template <class R, class... A> R Invoke(TObject* self, A&&... args) const;

private:
    static constexpr std::size_t MemberSize = 2 * sizeof(void*);
    using ErasedInvoker = void (*)();
    ErasedInvoker invoker_ = nullptr;
    const std::type_info* signature_ = nullptr;
    bool (*accepts_)(const TObject*) = nullptr;
    alignas(void*) unsigned char member_[MemberSize] = {};
};

// A method reference: code and object, both null for "no handler".
struct TMethod {
    TMethodCode Code;
    TObject* Data = nullptr;

    friend bool operator==(const TMethod& a, const TMethod& b) {
        return a.Data == b.Data && a.Code == b.Code;
    }
};

inline bool Assigned(const TMethod& method) {
    return static_cast<bool>(method.Code);
}

// The common base of typed events (lets TypInfo handle every event type alike).
class TEventBase {
public:
    const TMethod& Method() const { return method_; }
    TObject* Data() const { return method_.Data; }
    explicit operator bool() const { return static_cast<bool>(method_.Code); }
    friend bool Assigned(const TEventBase& event) { return static_cast<bool>(event); }
    friend bool operator==(const TEventBase& a, const TEventBase& b) {
        return a.method_ == b.method_;
    }

protected:
    TEventBase() = default;
    explicit TEventBase(const TMethod& method) : method_(method) {}
    // EInvalidOperation unless `method` is empty or has signature `sig` and an object
    // of the method's class.
    static void CheckBinding(const TMethod& method, const std::type_info& sig);
    [[noreturn]] static void RaiseUnassigned();

    TMethod method_;
};

// A typed event: a method reference callable with the signature R(A...).
template <class Sig> class TEvent;

template <class R, class... A> class TEvent<R(A...)> : public TEventBase {
public:
    using Signature = R(A...);

    TEvent() = default;
    TEvent(std::nullptr_t) {}
    // Binds `method` (of class C or an ancestor) to `object`.
    template <class O, class C>
    requires std::is_base_of_v<C, O> && std::is_base_of_v<TObject, C> TEvent(O* object,
                                                                             R (C::*method)(A...))
        : TEventBase(object ? TMethod{TMethodCode(method), static_cast<C*>(object)} : TMethod{}) {}
    // From an untyped method reference (e.g. found by name); EInvalidOperation when the
    // signature differs or the object is not of the method's class.
    explicit TEvent(const TMethod& method) : TEventBase(method) {
        CheckBinding(method, typeid(Signature));
    }

    // Calls the handler; EInvalidOperation when none is assigned.
    R operator()(A... args) const {
        if (!method_.Code)
            RaiseUnassigned();
        return method_.Code.template Invoke<R, A...>(method_.Data, std::forward<A>(args)...);
    }
};

// Calls `event` when a handler is assigned; returns whether one ran. Exceptions of
// the handler, the silent EAbort included, reach the caller unchanged.
template <class E, class... Args> bool CallEvent(const E& event, Args&&... args) {
    if (!event)
        return false;
    event(std::forward<Args>(args)...);
    return true;
}

// ---- Templates ------------------------------------------------------------------

namespace detail {

template <class C, class R, class... A>
R InvokeMember(const unsigned char* member, TObject* self, A&&... args) {
    R (C::*method)(A...);
    std::memcpy(static_cast<void*>(&method), member, sizeof method);
    return (static_cast<C*>(self)->*method)(std::forward<A>(args)...);
}

template <class C> bool IsInstanceOf(const TObject* object) {
    return dynamic_cast<const C*>(object) != nullptr;
}

} // namespace detail

template <class C, class R, class... A> TMethodCode::TMethodCode(R (C::*method)(A...)) {
    static_assert(std::is_base_of_v<TObject, C>, "handlers are members of TObject descendants");
    static_assert(sizeof method <= MemberSize, "member pointer does not fit");
    if (method == nullptr)
        return;
    std::memcpy(member_, static_cast<const void*>(&method), sizeof method);
    invoker_ = reinterpret_cast<ErasedInvoker>(&detail::InvokeMember<C, R, A...>);
    signature_ = &typeid(R(A...));
    accepts_ = &detail::IsInstanceOf<C>;
}

inline bool operator==(const TMethodCode& a, const TMethodCode& b) {
    if (!a.invoker_ || !b.invoker_)
        return !a.invoker_ && !b.invoker_;
    return *a.signature_ == *b.signature_ &&
           std::memcmp(a.member_, b.member_, TMethodCode::MemberSize) == 0;
}

template <class R, class... A> R TMethodCode::Invoke(TObject* self, A&&... args) const {
    using Invoker = R (*)(const unsigned char*, TObject*, A&&...);
    return reinterpret_cast<Invoker>(invoker_)(member_, self, std::forward<A>(args)...);
}

} // namespace kv

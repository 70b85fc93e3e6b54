#pragma once
// BeginUpdate of a string list, collection or item list for the scope: EndUpdate on
// leaving, also when an exception leaves. An exception from EndUpdate itself (the
// change notice it sends) reaches the caller on a plain exit; while another exception
// is leaving, that first one goes on.
#include <exception>

namespace kv {

template <class T> class [[nodiscard]] TUpdating {
public:
    explicit TUpdating(T& Target) : target_(Target), exceptions_(std::uncaught_exceptions()) {
        target_.BeginUpdate();
    }
    ~TUpdating() noexcept(false) {
        if (std::uncaught_exceptions() == exceptions_) {
            target_.EndUpdate();
            return;
        }
        try {
            target_.EndUpdate();
        } catch (...) {
            // The exception already leaving is the one the caller hears of.
        }
    }
    TUpdating(const TUpdating&) = delete;
    TUpdating& operator=(const TUpdating&) = delete;

private:
    T& target_;
    int exceptions_;
};

} // namespace kv

#pragma once
// The exception classes of the runtime. Every error the platform raises is one
// of these, so callers catch by class and read Message.
#include "platform/rtl/Types.h"

#include <exception>

namespace kv {

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}
    ~Exception() override;

    const AnsiString& Message() const { return message_; }
    void SetMessage(AnsiString message) { message_ = std::move(message); }
    virtual const char* ClassName() const { return "Exception"; }
    // A copy of the same class, for rethrowing across layers that only keep a pointer.
    [[noreturn]] virtual void Raise() const { throw *this; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};

#define KV_EXCEPTION_CLASS(Name, Base)                                                             \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const override { return #Name; }                                   \
        [[noreturn]] void Raise() const override { throw *this; }                                  \
    }

// The silent exception: ends an operation without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
    const char* ClassName() const override { return "EAbort"; }
    [[noreturn]] void Raise() const override { throw *this; }
};

KV_EXCEPTION_CLASS(EConvertError, Exception);
KV_EXCEPTION_CLASS(EVariantError, Exception);
KV_EXCEPTION_CLASS(EOleError, Exception);
KV_EXCEPTION_CLASS(EListError, Exception);
KV_EXCEPTION_CLASS(EStringListError, EListError);
KV_EXCEPTION_CLASS(EStreamError, Exception);
KV_EXCEPTION_CLASS(EReadError, EStreamError);
KV_EXCEPTION_CLASS(EInvalidOperation, Exception);
KV_EXCEPTION_CLASS(EInvalidPointer, Exception);
KV_EXCEPTION_CLASS(EPropertyError, Exception);
KV_EXCEPTION_CLASS(EComponentError, Exception);
KV_EXCEPTION_CLASS(EClassNotFound, Exception);
KV_EXCEPTION_CLASS(EDatabaseError, Exception);
KV_EXCEPTION_CLASS(ESocketError, Exception);

// An operating-system failure with its error code.
class EOSError : public Exception {
public:
    EOSError(AnsiString message, int code) : Exception(std::move(message)), ErrorCode(code) {}
    const char* ClassName() const override { return "EOSError"; }
    [[noreturn]] void Raise() const override { throw *this; }
    int ErrorCode;
};

// A failed input or output, with the system's error number (errno) when there was one.
class EInOutError : public Exception {
public:
    explicit EInOutError(AnsiString message, int code = 0)
        : Exception(std::move(message)), ErrorCode(code) {}
    const char* ClassName() const override { return "EInOutError"; }
    [[noreturn]] void Raise() const override { throw *this; }
    int ErrorCode;
};

// Raises the silent exception.
[[noreturn]] void Abort();

} // namespace kv

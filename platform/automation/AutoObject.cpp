/*
 * Builds a name-to-handler table and dispatches late-bound calls through it. Derived objects fill
 * the table with Method and Property, which both go through Add. Invoke finds the member with
 * Find, checks the call kind and argument count, and then runs the setter, getter or method
 * handler. Names are matched through NoCase, so the table never holds two entries that differ only
 * in case.
 */
#include "platform/automation/AutoObject.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cctype>

namespace kv {

namespace {

// Every argument-count failure in Invoke raises this same message.
[[noreturn]] void RaiseArgCount(const AnsiString& name) {
    throw EOleError("Invalid number of parameters for '" + name + "'");
}

} // namespace

// Casting to unsigned char keeps std::tolower defined for bytes above 127. Because of this order,
// "Caption" and "CAPTION" are one key in members_.
bool TAutoObject::NoCase::operator()(const AnsiString& a, const AnsiString& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool TAutoObject::HasMember(const AnsiString& name) const {
    return members_.count(name) != 0;
}

const TAutoObject::Member& TAutoObject::Find(const AnsiString& name) const {
    auto it = members_.find(name);
    if (it == members_.end())
        throw EOleError("Method '" + name + "' not supported by automation object");
    return it->second;
}

TAutoObject::Member& TAutoObject::Add(const AnsiString& name) {
    // operator[] creates the entry or returns the existing one. The reset makes re-registering a
    // name replace it whole, so a Property registered over a Method loses the old handler and
    // argument limits.
    Member& m = members_[name];
    m = Member{};
    m.name = name;
    return m;
}

void TAutoObject::Method(const AnsiString& name, MethodHandler handler, int minArgs, int maxArgs) {
    Member& m = Add(name);
    m.method = std::move(handler);
    m.minArgs = minArgs;
    m.maxArgs = maxArgs;
}

void TAutoObject::Property(const AnsiString& name, Getter get, Setter set) {
    Member& m = Add(name);
    m.get = std::move(get);
    m.set = std::move(set);
}

const Variant& TAutoObject::Arg(AutoArgs args, std::size_t index) {
    // A static Empty lets callers keep the returned reference after the call.
    static const Variant empty;
    return index < args.size() ? VarDeref(args[index]) : empty;
}

Variant TAutoObject::Invoke(const AnsiString& name, DispatchKind kind, AutoArgs args) {
    const Member& m = Find(name);
    const int count = static_cast<int>(args.size());
    if (kind == DispatchKind::PropertyPut) {
        if (!m.set)
            throw EOleError("Property '" + m.name + "' is read-only");
        if (count < 1)
            RaiseArgCount(m.name);
        // Only the last argument is the value; any earlier ones are ignored.
        m.set(VarDeref(args[args.size() - 1]));
        return Variant();
    }
    // A getter is tried before a method, so a property called as a method with no arguments is
    // read.
    if (m.get) {
        if (count != 0)
            RaiseArgCount(m.name);
        return m.get();
    }
    if (!m.method)
        throw EOleError("Property '" + m.name + "' is write-only");
    // For example, with minArgs 1 and maxArgs 2, a call with 0 or 3 arguments raises; maxArgs -1
    // removes the upper bound.
    if (count < m.minArgs || (m.maxArgs >= 0 && count > m.maxArgs))
        RaiseArgCount(m.name);
    return m.method(args);
}

} // namespace kv

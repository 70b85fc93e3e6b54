/*
 * Keeps named handlers in a map whose case-blind ordering makes lookup, replacement and the order
 * of Names ignore case. Run finds a call's handler and passes it the whole call.
 * DefaultServerFunctions fills a fresh table from the three registration routines.
 */
#include "peers/host/ServerFunctions.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace kvpeer {

const kv::Variant& ServerCall::Param(std::size_t index) const {
    static const kv::Variant empty;
    // A function-local static gives the caller a reference that outlives the call even when the
    // index is past the end, e.g. index 3 with two params.
    return index < params.size() ? params[index] : empty;
}

bool ServerFunctions::NoCase::operator()(const kv::AnsiString& a, const kv::AnsiString& b) const {
    return kv::CompareText(a, b) < 0;
}

void ServerFunctions::Register(const kv::AnsiString& name, ServerFunction function) {
    // On a name already present in another case, operator[] keeps the first spelling as the key
    // and swaps only the handler.
    functions_[name] = std::move(function);
}

bool ServerFunctions::Has(const kv::AnsiString& name) const {
    return functions_.count(name) != 0;
}

kv::Variant ServerFunctions::Run(const ServerCall& call) const {
    auto it = functions_.find(call.name);
    if (it == functions_.end())
        throw kv::EOleError("The host has no server function '" + call.name + "'");
    return it->second(call);
}

std::vector<kv::AnsiString> ServerFunctions::Names() const {
    std::vector<kv::AnsiString> names;
    names.reserve(functions_.size());
    for (const auto& entry : functions_)
        names.push_back(entry.first);
    return names;
}

ServerFunctions DefaultServerFunctions() {
    ServerFunctions functions;
    RegisterSimpleSql(functions);
    RegisterUserDefine(functions);
    RegisterPurchaseFunctions(functions);
    return functions;
}

} // namespace kvpeer

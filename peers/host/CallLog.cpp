/*
 * Estimates how many bytes a logged call holds, which Record uses to keep its byte cap. A Variant
 * counts its own size, plus its text (two bytes per character for wide strings), plus every
 * element of an array of one or two dimensions. Each call overload adds its struct size, its
 * string fields and its Variant members.
 */
#include "peers/host/CallLog.h"

#include "peers/host/HostManager.h"
#include "peers/host/ProgramRunner.h"
#include "peers/host/WindowScript.h"

#include <vector>

namespace kvpeer {

std::size_t LoggedBytes(const kv::Variant& value) {
    // Walked without recursion: an argument may nest arrays deeply.
    std::size_t bytes = 0;
    // An explicit stack of pending values replaces recursion, so a deep nesting costs heap space
    // rather than call stack.
    std::vector<const kv::Variant*> pending{&value};
    while (!pending.empty()) {
        const kv::Variant& v = *pending.back();
        pending.pop_back();
        bytes += sizeof(kv::Variant);
        const kv::TVarType type = kv::VarType(v);
        if (type == kv::varString)
            bytes += kv::VarToStr(v).size();
        else if (type == kv::varOleStr)
            bytes += 2 * kv::VarToWideStr(v).size();
        // Non-array values end here; arrays also queue their elements.
        if (!kv::VarIsArray(v))
            continue;
        const int dims = kv::VarArrayDimCount(v);
        const int low = kv::VarArrayLowBound(v, 1), high = kv::VarArrayHighBound(v, 1);
        // For a one-dimensional array the second range is 0..0, so the inner loop runs once per
        // element; a 2×3 array queues six elements.
        const int low2 = dims == 2 ? kv::VarArrayLowBound(v, 2) : 0;
        const int high2 = dims == 2 ? kv::VarArrayHighBound(v, 2) : 0;
        for (int i = low; i <= high; ++i)
            for (int j = low2; j <= high2; ++j)
                pending.push_back(dims == 2 ? &kv::VarArrayGet(v, i, j) : &kv::VarArrayGet(v, i));
    }
    return bytes;
}

std::size_t LoggedBytes(const ExecWorkCall& call) {
    return sizeof call + call.user.size() + call.company.size() + call.program.size() +
           LoggedBytes(call.window) + LoggedBytes(call.parameter) + LoggedBytes(call.extra);
}

std::size_t LoggedBytes(const HelpCall& call) {
    return sizeof call + call.program.size() + call.key.size();
}

std::size_t LoggedBytes(const WindowRequest& request) {
    std::size_t bytes = sizeof request + request.table.size() + request.number.size() +
                        request.text.size() + LoggedBytes(request.candidates);
    for (const kv::Variant& arg : request.args)
        bytes += LoggedBytes(arg);
    return bytes;
}

} // namespace kvpeer

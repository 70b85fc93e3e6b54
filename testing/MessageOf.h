#pragma once
// What a call raised, as text a test can compare.
#include "platform/rtl/Types.h"

#include <functional>

namespace kvtest {

// How much of a raised exception MessageOf gives.
enum class TRaisedText {
    ClassAndMessage, // "EOleError: Invalid class string"
    MessageOnly,     // "Invalid class string"
};

// Runs `Call` and gives the text of the kv::Exception it raises, or "(no error)"
// when it returns normally. Other exceptions pass through.
kv::AnsiString MessageOf(const std::function<void()>& Call,
                         TRaisedText Text = TRaisedText::ClassAndMessage);

} // namespace kvtest

/*
 * Runs a call and turns a kv::Exception it raises into text a test can compare, with or without
 * the class name.
 */
#include "testing/MessageOf.h"

#include "platform/rtl/Exceptions.h"

namespace kvtest {

kv::AnsiString MessageOf(const std::function<void()>& Call, TRaisedText Text) {
    try {
        Call();
    } catch (const kv::Exception& e) {
        if (Text == TRaisedText::MessageOnly)
            return e.Message();
        return kv::AnsiString(e.ClassName()) + ": " + e.Message();
    }
    return "(no error)";
}

} // namespace kvtest

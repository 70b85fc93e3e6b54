// A server module for the automation tests: serves "KvTest.Echo".
#include "platform/automation/AutoObject.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/SysUtils.h"

namespace {

class Echo : public kv::TAutoObject {
public:
    Echo() {
        Method(
            "Echo", [](kv::AutoArgs args) { return Arg(args, 0); }, 1, 1);
    }
};

} // namespace

extern "C" void KvCreateObject(const char* progId, kv::DispatchPtr* result) {
    if (kv::SameText(progId, "KvTest.Echo"))
        *result = std::make_shared<Echo>();
}

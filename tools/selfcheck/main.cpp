// Platform self-check: exercises the runtime end to end and prints what it saw.
#include "platform/rtl/Exceptions.h"

#include <cstdio>

int main() {
    int failures = 0;
    try {
        kv::Abort();
    } catch (const kv::EAbort&) {
    } catch (...) {
        ++failures;
    }
    std::printf("platform self-check: %s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}

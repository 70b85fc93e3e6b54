// The set-up hook of the libFuzzer executables (libFuzzer brings main).
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::Init();
    return 0;
}

/*
 * Creates a controller of DLLControllerClass for the host, which takes ownership; raises when no
 * class is set.
 */
#include "framework/DLLFunc.h"

using namespace kv;

extern "C" vorx::TDLLBaseController* GetController() {
    using namespace vorx;
    if (!DLLControllerClass)
        throw Exception("KRV DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    return DLLControllerClass.Create().release();
}

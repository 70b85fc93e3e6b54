// The in-process server module of the host's automation object. CreateOleObject
// loads it through the registry: the default value of the key
// "NimbarWorkCenter.Manager\InprocServer32" under HKEY_CLASSES_ROOT names this file.
#include "peers/host/HostManager.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/SysUtils.h"

extern "C" __attribute__((visibility("default"))) void KvCreateObject(const char* progId,
                                                                      kv::DispatchPtr* result) {
    if (progId && result && kv::SameText(progId, kvpeer::HostProgId))
        *result = kvpeer::CreateHostManager();
}

#pragma once
// Creating automation objects by ProgID and calling them late-bound.
//
// CreateOleObject looks for a factory registered in this process first (tests,
// and modules that register their classes when loaded); otherwise it reads the
// registry value HKEY_CLASSES_ROOT\<ProgID>\InprocServer32 (default value), which
// names a module file by absolute path. The module is loaded once and stays
// loaded; its exported factory
//     extern "C" void KvCreateObject(const char* progId, kv::DispatchPtr* result);
// creates the object (leaving *result empty when it does not serve that ProgID).
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Variants.h"

#include <functional>
#include <initializer_list>

namespace kv {

using ComFactory = std::function<DispatchPtr()>;
using KvCreateObjectProc = void(const char* progId, DispatchPtr* result);
inline constexpr const char* KvCreateObjectName = "KvCreateObject";

// Registers (or replaces) an in-process factory for `progId`, matched without regard to case.
void RegisterComFactory(const AnsiString& progId, ComFactory factory);
void UnregisterComFactory(const AnsiString& progId);

// Registers a factory for as long as the object lives.
class [[nodiscard]] ComFactoryRegistration {
public:
    ComFactoryRegistration(AnsiString progId, ComFactory factory);
    ~ComFactoryRegistration();
    ComFactoryRegistration(const ComFactoryRegistration&) = delete;
    ComFactoryRegistration& operator=(const ComFactoryRegistration&) = delete;

private:
    AnsiString progId_;
};

// The new object; EOleError "Invalid class string" when nothing serves `progId`,
// and a message naming the module when it cannot be loaded or has no factory.
DispatchPtr CreateComObject(const AnsiString& progId);
Variant CreateOleObject(const AnsiString& progId);

// Late-bound calls on a variant holding a dispatch reference. Anything else
// raises EOleError. Arguments that are out parameters are passed in a span and
// read back after the call.
Variant OleCall(const Variant& object, const AnsiString& member,
                std::initializer_list<Variant> args = {});
Variant OleCallArgs(const Variant& object, const AnsiString& member, std::span<Variant> args);
Variant OleGet(const Variant& object, const AnsiString& property);
void OleSet(const Variant& object, const AnsiString& property, const Variant& value);

} // namespace kv

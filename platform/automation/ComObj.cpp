/*
 * Creates automation objects by ProgID and forwards late-bound calls to them. Factories registered
 * in this process are tried first. Otherwise the ProgID's module path is read from the registry,
 * the module is loaded once into a process-wide table, and its exported factory is called. One
 * mutex guards both the factory table and the module table. OleCall, OleGet and OleSet unwrap the
 * variant's dispatch reference and call Invoke with the matching DispatchKind.
 */
#include "platform/automation/ComObj.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Library.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

#include <map>
#include <mutex>
#include <vector>

namespace kv {

namespace {

// Factories and loaded server modules of this process. Modules stay loaded for
// the life of the process, as in-process servers do.
struct ComRegistry {
    // Guards both maps. The factory returned by FindFactory and the proc returned by ModuleFactory
    // are called after the guard has been released.
    std::mutex lock;
    std::map<AnsiString, ComFactory> factories; // key: upper-case ProgID
    std::map<AnsiString, TLibrary> modules;     // key: module path
};

ComRegistry& Registry() {
    static ComRegistry registry;
    return registry;
}

ComFactory FindFactory(const AnsiString& progId) {
    ComRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    auto it = r.factories.find(UpperCase(progId));
    // Returns a copy, so a later UnregisterComFactory does not affect a factory that is already
    // running.
    return it == r.factories.end() ? ComFactory() : it->second;
}

// The module registered for the ProgID, or "" when there is none.
AnsiString RegisteredModule(const AnsiString& progId) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    // An empty ProgID never reaches the registry.
    if (progId.empty() || !reg.OpenKeyReadOnly("\\" + progId + "\\InprocServer32"))
        return "";
    // An InprocServer32 key without a default value counts as no server.
    return reg.ValueExists("") ? reg.ReadString("") : AnsiString();
}

KvCreateObjectProc* ModuleFactory(const AnsiString& progId, const AnsiString& path) {
    ComRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    auto it = r.modules.find(path);
    // A load failure is not stored, so the next call for that path tries to load it again.
    if (it == r.modules.end()) {
        try {
            it = r.modules.emplace(path, TLibrary(path)).first;
        } catch (const Exception& e) {
            throw EOleError("Cannot load the server of '" + progId + "': " + e.Message());
        }
    }
    // The symbol is looked up on every creation, including for modules that are already loaded.
    auto* proc = it->second.Proc<KvCreateObjectProc>(KvCreateObjectName);
    if (!proc)
        throw EOleError("The server module of '" + progId + "' has no object factory");
    return proc;
}

DispatchPtr DispatchOf(const Variant& object) {
    DispatchPtr disp = VarIsDispatch(object) ? VarToDispatch(object) : nullptr;
    if (!disp)
        throw EOleError("Variant does not reference an automation object");
    return disp;
}

} // namespace

void RegisterComFactory(const AnsiString& progId, ComFactory factory) {
    ComRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    r.factories[UpperCase(progId)] = std::move(factory);
}

void UnregisterComFactory(const AnsiString& progId) {
    ComRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    r.factories.erase(UpperCase(progId));
}

ComFactoryRegistration::ComFactoryRegistration(AnsiString progId, ComFactory factory)
    : progId_(std::move(progId)) {
    RegisterComFactory(progId_, std::move(factory));
}

ComFactoryRegistration::~ComFactoryRegistration() {
    UnregisterComFactory(progId_);
}

DispatchPtr CreateComObject(const AnsiString& progId) {
    // An in-process factory wins even when the registry also names a module for the ProgID.
    if (ComFactory factory = FindFactory(progId)) {
        if (DispatchPtr object = factory())
            return object;
        throw EOleError("The factory of '" + progId + "' created no object");
    }
    const AnsiString path = RegisteredModule(progId);
    if (path.empty())
        throw EOleError("Invalid class string '" + progId + "'");
    DispatchPtr object;
    ModuleFactory(progId, path)(progId.c_str(), &object);
    if (!object)
        throw EOleError("The server module of '" + progId + "' does not serve it");
    return object;
}

Variant CreateOleObject(const AnsiString& progId) {
    return Variant(CreateComObject(progId));
}

Variant OleCallArgs(const Variant& object, const AnsiString& member, std::span<Variant> args) {
    return DispatchOf(object)->Invoke(member, DispatchKind::Method, args);
}

Variant OleCall(const Variant& object, const AnsiString& member,
                std::initializer_list<Variant> args) {
    // The elements of an initializer_list are const and a span needs mutable storage, so the
    // arguments are copied into a vector.
    std::vector<Variant> list(args);
    return OleCallArgs(object, member, list);
}

Variant OleGet(const Variant& object, const AnsiString& property) {
    return DispatchOf(object)->Invoke(property, DispatchKind::PropertyGet, {});
}

void OleSet(const Variant& object, const AnsiString& property, const Variant& value) {
    // The copy gives PropertyPut a mutable one-element span.
    Variant arg = value;
    DispatchOf(object)->Invoke(property, DispatchKind::PropertyPut, std::span<Variant>(&arg, 1));
}

} // namespace kv

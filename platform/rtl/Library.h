#pragma once
// Loading modules (shared objects) at run time and finding their exported
// functions. Modules are loaded by absolute path only: a bare or relative name is
// refused and never searched for. A module stays loaded while any handle holds it.
#include "platform/rtl/Types.h"

namespace kv {

using HMODULE = void*;

// A loaded module, freed when the object goes.
class TLibrary {
public:
    TLibrary() = default;
    // Loads the module; EOSError when the path is not absolute or loading fails.
    explicit TLibrary(const AnsiString& path);
    ~TLibrary();
    TLibrary(TLibrary&& other) noexcept;
    TLibrary& operator=(TLibrary&& other) noexcept;
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    HMODULE Handle() const { return handle_; }
    const AnsiString& FileName() const { return fileName_; }
    // The address of an exported symbol; nullptr when the module has none.
    void* GetProcAddress(const AnsiString& name) const;
    // The exported function of a given type, e.g. Proc<int()>("Answer").
    template <class Fn> Fn* Proc(const AnsiString& name) const {
        return reinterpret_cast<Fn*>(GetProcAddress(name));
    }
    // Gives up this handle on the module.
    void Free();

private:
    HMODULE handle_ = nullptr;
    AnsiString fileName_;
};

// The handle-based form. Failures return nullptr / false and leave their text
// for LastLibraryError (kept per thread).
HMODULE LoadLibrary(const AnsiString& path);
bool FreeLibrary(HMODULE module);
void* GetProcAddress(HMODULE module, const AnsiString& name);
AnsiString LastLibraryError();

} // namespace kv

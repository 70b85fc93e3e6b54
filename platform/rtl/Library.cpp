/*
 * Loads modules with dlopen, finds symbols with dlsym and frees them with dlclose, behind handle
 * functions and an owning TLibrary class. Failures leave their text in a per-thread string. Load
 * is the path both forms share: it refuses any path not starting with '/' and also returns a code
 * that TLibrary's constructor passes to EOSError. TLibrary is move-only and gives up its handle in
 * Free, which the destructor and move assignment call.
 */
#include "platform/rtl/Library.h"

#include "platform/rtl/Exceptions.h"

#include <dlfcn.h>
#include <utility>

namespace kv {

namespace {

// Codes of the failures, as the loader's callers know them.
constexpr int ErrorModNotFound = 126;
constexpr int ErrorInvalidParameter = 87;

// Per thread, so one thread's failure never overwrites the text another reads; only a successful
// load clears it.
thread_local AnsiString lastError;

struct LoadResult {
    HMODULE handle = nullptr;
    int code = 0;
};

LoadResult Load(const AnsiString& path) {
    if (path.empty() || path.front() != '/') {
        lastError = "Module path is not absolute: '" + path + "'";
        return {nullptr, ErrorInvalidParameter};
    }
    ::dlerror();
    // The dlerror call just before clears any stale message, so the one read after a failure
    // belongs to this call. RTLD_NOW makes unresolved symbols fail here rather than at first use.
    HMODULE handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        lastError = "Cannot load module '" + path + "': " + (why ? why : "unknown error");
        return {nullptr, ErrorModNotFound};
    }
    lastError.clear();
    return {handle, 0};
}

} // namespace

HMODULE LoadLibrary(const AnsiString& path) {
    return Load(path).handle;
}

bool FreeLibrary(HMODULE module) {
    if (!module) {
        lastError = "No module to free";
        return false;
    }
    if (::dlclose(module) != 0) {
        const char* why = ::dlerror();
        lastError = why ? why : "Cannot free module";
        return false;
    }
    return true;
}

void* GetProcAddress(HMODULE module, const AnsiString& name) {
    if (!module) {
        lastError = "No module to search for '" + name + "'";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(module, name.c_str());
    if (!address) {
        const char* why = ::dlerror();
        // dlsym can give null with no error set, which is why there is a fallback text.
        lastError = why ? why : "Symbol '" + name + "' has no address";
    }
    return address;
}

AnsiString LastLibraryError() {
    return lastError;
}

TLibrary::TLibrary(const AnsiString& path) {
    const LoadResult loaded = Load(path);
    // The object takes the handle and path only after a successful load.
    if (!loaded.handle)
        throw EOSError(lastError, loaded.code);
    handle_ = loaded.handle;
    fileName_ = path;
}

TLibrary::~TLibrary() {
    Free();
}

TLibrary::TLibrary(TLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), fileName_(std::move(other.fileName_)) {}

TLibrary& TLibrary::operator=(TLibrary&& other) noexcept {
    if (this != &other) {
        // The current module is freed before the other's handle is taken; the self check keeps a
        // self-move from freeing it.
        Free();
        handle_ = std::exchange(other.handle_, nullptr);
        fileName_ = std::move(other.fileName_);
    }
    return *this;
}

void* TLibrary::GetProcAddress(const AnsiString& name) const {
    return kv::GetProcAddress(handle_, name);
}

void TLibrary::Free() {
    // The handle is set to null before it is freed, so a second Free or the destructor does
    // nothing; the result of FreeLibrary is ignored.
    if (handle_)
        FreeLibrary(std::exchange(handle_, nullptr));
    fileName_.clear();
}

} // namespace kv

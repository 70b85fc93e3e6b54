#include "platform/qt/QtRuntimeFolder.h"

#include "platform/rtl/Environment.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace kv::qt {

namespace {

constexpr const char* RuntimeVariable = "XDG_RUNTIME_DIR";

} // namespace

TRuntimeFolderScope::TRuntimeFolderScope() {
    if (!GetEnvironmentVariable(RuntimeVariable).empty())
        return;
    // mkdtemp makes the folder with mode 0700.
    std::string pattern = TempFolder() + "kvqt-runtime-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return; // Qt falls back to a folder of its own and says so
    folder_ = pattern;
    ::setenv(RuntimeVariable, pattern.c_str(), 1);
}

TRuntimeFolderScope::~TRuntimeFolderScope() {
    if (folder_.empty())
        return;
    ::unsetenv(RuntimeVariable);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

} // namespace kv::qt

#pragma once
// Qt keeps sockets and locks in the session's runtime folder (XDG_RUNTIME_DIR)
// and complains on stderr when there is none. Without one, the widgetset gives
// Qt a private folder of its own for as long as the session lasts.
#include <filesystem>

namespace kv::qt {

class TRuntimeFolderScope {
public:
    // When XDG_RUNTIME_DIR is unset or empty: creates a fresh folder that only
    // this user may enter (mode 0700) in the temporary folder and sets
    // XDG_RUNTIME_DIR to it. Otherwise does nothing.
    TRuntimeFolderScope();
    // Removes the folder it made, with what Qt left in it, and unsets the variable.
    ~TRuntimeFolderScope();
    TRuntimeFolderScope(const TRuntimeFolderScope&) = delete;
    TRuntimeFolderScope& operator=(const TRuntimeFolderScope&) = delete;

    // The folder made; empty when the session had one.
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace kv::qt

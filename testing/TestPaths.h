#pragma once
// Where the build put its binaries and where a test may write scratch files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kvtest {

// Folder of the built modules (set by ctest through KV_TEST_BIN).
inline std::filesystem::path BinDir() {
    const char* dir = std::getenv("KV_TEST_BIN");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "bin";
}

// A fresh scratch folder, removed when the object goes out of scope.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "kvtest") {
        auto base = std::filesystem::temp_directory_path();
        std::string templ = (base / (tag + "-XXXXXX")).string();
        if (char* made = ::mkdtemp(templ.data()))
            path_ = made;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace kvtest

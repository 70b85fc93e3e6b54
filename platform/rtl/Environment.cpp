/*
 * Answers questions about the running process and its user from POSIX calls, environment variables
 * and /proc. Account details come from getpwuid_r through EffectiveAccount, which caches the entry
 * of the last effective user id under a mutex; UserName and HomeFolder read it. ConfigFolder and
 * StateFolder build on HomeFolder, and the folder functions pass their results through
 * WithTrailingSlash.
 */
#include "platform/rtl/Environment.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv {

namespace {

// What the account database says of a user.
struct Account {
    AnsiString name; // '' when the user has no entry
    AnsiString home;
};

Account LookUpAccount(uid_t uid) {
    // sysconf may report no limit (-1), in which case 16384 bytes are used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer is too small, so it is doubled and the call retried. No entry or any
    // other error leaves found null.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found)
        return {};
    // Null fields become empty strings.
    return {found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

// The effective user's account, looked up once for each effective user id the
// process runs as (each lookup reads the account database's files).
Account EffectiveAccount() {
    static std::mutex mutex;
    static std::optional<std::pair<uid_t, Account>> last;
    const uid_t uid = ::geteuid();
    {
        std::lock_guard lock(mutex);
        if (last && last->first == uid)
            return last->second;
    }
    // The lookup runs outside the lock so that slow reads do not block other callers. Two threads
    // may both look up; the later store wins, and both results belong to the same uid.
    Account account = LookUpAccount(uid);
    std::lock_guard lock(mutex);
    last.emplace(uid, account);
    return account;
}

AnsiString WithTrailingSlash(AnsiString path) {
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    return path;
}

} // namespace

AnsiString UserName() {
    return EffectiveAccount().name;
}

AnsiString ComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less keeps the last byte zero, so the name stays terminated even when
    // truncated.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

AnsiString ExecutablePath() {
    std::error_code ec;
    // /proc/self/exe links to the running executable; any error gives ''.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? AnsiString() : path.string();
}

AnsiString ModulePath(const void* addressInModule) {
    Dl_info info{};
    link_map* map = nullptr;
    // With RTLD_DL_LINKMAP, dladdr1 also yields the module's link_map; 0 means no loaded module
    // holds the address.
    if (::dladdr1(addressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
        return {};
    // The main program's entry carries no name.
    if (map->l_name == nullptr || map->l_name[0] == '\0')
        return ExecutablePath();
    std::error_code ec;
    auto path = std::filesystem::absolute(map->l_name, ec);
    // A relative name is resolved against the current working directory; when that fails, the name
    // is returned as it stands.
    return ec ? AnsiString(map->l_name) : path.lexically_normal().string();
}

AnsiString TempFolder() {
    AnsiString dir = GetEnvironmentVariable("TMPDIR");
    return WithTrailingSlash(dir.empty() ? AnsiString("/tmp") : std::move(dir));
}

AnsiString GetEnvironmentVariable(const AnsiString& name) {
    const char* value = std::getenv(name.c_str());
    return value ? AnsiString(value) : AnsiString();
}

AnsiString HomeFolder() {
    AnsiString home = GetEnvironmentVariable("HOME");
    // An empty or relative $HOME is ignored in favour of the account's home.
    if (!home.empty() && home.front() == '/')
        return home;
    return EffectiveAccount().home;
}

AnsiString ConfigFolder() {
    AnsiString dir = GetEnvironmentVariable("XDG_CONFIG_HOME");
    if (!dir.empty() && dir.front() == '/')
        return WithTrailingSlash(std::move(dir));
    return WithTrailingSlash(HomeFolder()) + ".config/";
}

int ProcessId() {
    return static_cast<int>(::getpid());
}

std::uint64_t GetTickCount() {
    using namespace std::chrono;
    // steady_clock never goes backwards, unlike the wall clock.
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

AnsiString StateFolder() {
    AnsiString dir = GetEnvironmentVariable("XDG_STATE_HOME");
    if (!dir.empty() && dir.front() == '/')
        return WithTrailingSlash(std::move(dir));
    return WithTrailingSlash(HomeFolder()) + ".local/state/";
}

} // namespace kv

/*
 * Implements ShellExecute. It lower-cases the verb and accepts only "open" and "properties". It
 * then resolves the working folder and the target through TryMapPath and a case-insensitive file
 * lookup, and spawns the opener with a single argument. A ShellRecorder, when one is installed,
 * catches the call under a mutex before any of this happens: it records the call and returns its
 * set result. Recorders form a stack linked through previous_, and the innermost one is the active
 * one.
 */
#include "platform/rtl/Shell.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/Paths.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

// Passed to posix_spawnp, so the opener inherits this process's environment.
extern char** environ;

namespace kv {

namespace {

// Any result above 32 means success; RunOpener returns this value.
constexpr int Succeeded = 42;
constexpr int ErrorFileNotFound = 2;
constexpr int ErrorPathNotFound = 3;
constexpr int ErrorAccessDenied = 5;
constexpr int ErrorNoAssociation = 31;

// Guards activeRecorder and the calls_ of every recorder.
std::mutex recorderMutex;
ShellRecorder* activeRecorder = nullptr;

// Only ASCII letters change case, so verb matching does not depend on the locale.
AnsiString LowerAscii(AnsiString s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// "http://...", "mailto:..." and the like: a scheme of two or more characters
// (so that "C:\..." stays a path).
bool IsAddress(const AnsiString& file) {
    // A colon at index 0 or 1 is not a scheme: "C:\x" stays a path, while "ab:x" counts as an
    // address.
    const std::size_t colon = file.find(':');
    if (colon == AnsiString::npos || colon < 2)
        return false;
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(file[0]))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = file[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// An error of 0 means the request may go on to RunOpener.
struct Target {
    AnsiString argument;
    AnsiString folder;
    int error = 0;
};

// The folder to start the opener in: the given one, mapped, which must exist.
Target ResolveFolder(const AnsiString& directory) {
    // An empty directory leaves the folder empty, and the opener then starts in the current
    // folder.
    Target t;
    if (directory.empty())
        return t;
    AnsiString mapped;
    // A path that TryMapPath refuses is reported as access denied (5).
    if (!TryMapPath(directory, mapped)) {
        t.error = ErrorAccessDenied;
        return t;
    }
    // FindFileNoCase gives "" when nothing matches, which leads to "folder not found" (3).
    t.folder = FindFileNoCase(mapped);
    std::error_code ec;
    if (t.folder.empty() || !std::filesystem::is_directory(t.folder, ec))
        t.error = ErrorPathNotFound;
    return t;
}

// What the opener is given: an address as it stands; a file as its absolute path,
// or its folder for "properties".
Target ResolveTarget(const AnsiString& verb, const AnsiString& file, const AnsiString& directory) {
    // A bad folder stops the request before the file is looked at.
    Target t = ResolveFolder(directory);
    if (t.error)
        return t;
    if (IsAddress(file)) {
        t.argument = file;
        // Addresses have no folder to show, so "properties" on one has no association (31).
        t.error = verb == "properties" ? ErrorNoAssociation : 0;
        return t;
    }
    AnsiString mapped;
    // A relative file is mapped against the resolved working folder.
    if (file.empty() || !TryMapPath(file, mapped, t.folder)) {
        t.error = file.empty() ? ErrorFileNotFound : ErrorAccessDenied;
        return t;
    }
    const AnsiString found = FindFileNoCase(mapped);
    if (found.empty()) {
        t.error = ErrorFileNotFound;
        return t;
    }
    std::error_code ec;
    // Errors from absolute are ignored; lexically_normal removes "." and ".." parts.
    auto path = std::filesystem::absolute(found, ec).lexically_normal();
    // For "properties" the opener gets the folder that holds the file.
    if (verb == "properties")
        path = path.parent_path();
    t.argument = path.string();
    return t;
}

// A permission error maps to 5; any other spawn failure, such as a missing opener program, maps to
// 31.
int SpawnError(int error) {
    return error == EACCES || error == EPERM ? ErrorAccessDenied : ErrorNoAssociation;
}

// Starts the opener with its argument, without a command shell, and collects
// its exit in the background.
int RunOpener(const Target& target) {
    // An empty KRV_SHELL_OPEN counts as unset.
    AnsiString opener = GetEnvironmentVariable("KRV_SHELL_OPEN");
    if (opener.empty())
        opener = "xdg-open";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // addchdir_np makes the child start in the folder without changing this process's own folder.
    if (!target.folder.empty() &&
        ::posix_spawn_file_actions_addchdir_np(&actions, target.folder.c_str()) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return ErrorPathNotFound;
    }
    // argv needs non-const char pointers, so the argument is copied into a local string.
    AnsiString argument = target.argument;
    char* argv[] = {opener.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the opener.
    const int rc = ::posix_spawnp(&pid, opener.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return SpawnError(rc);
    // A detached thread reaps the child, so ShellExecute returns without waiting for the opener to
    // finish.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return Succeeded;
}

} // namespace

// parameters and show are only recorded; an actual run never uses them.
int ShellExecute(const AnsiString& operation, const AnsiString& file, const AnsiString& parameters,
                 const AnsiString& directory, int show) {
    {
        // The lock covers only the recorder check, so resolving the target and spawning the opener
        // run without it.
        std::lock_guard lock(recorderMutex);
        if (activeRecorder) {
            activeRecorder->calls_.push_back({operation, file, parameters, directory, show});
            return activeRecorder->result_;
        }
    }
    AnsiString verb = LowerAscii(operation);
    if (verb.empty())
        verb = "open";
    if (verb != "open" && verb != "properties")
        return ErrorNoAssociation;
    const Target target = ResolveTarget(verb, file, directory);
    if (target.error)
        return target.error;
    return RunOpener(target);
}

// Pushes this recorder: the previous one is saved, and this one becomes active.
ShellRecorder::ShellRecorder(int result) : result_(result) {
    std::lock_guard lock(recorderMutex);
    previous_ = std::exchange(activeRecorder, this);
}

// Restoring previous_ keeps the stack right when recorders end in reverse order of creation.
ShellRecorder::~ShellRecorder() {
    std::lock_guard lock(recorderMutex);
    activeRecorder = previous_;
}

// Returns a copy taken under the lock.
std::vector<ShellCall> ShellRecorder::Calls() const {
    std::lock_guard lock(recorderMutex);
    return calls_;
}

} // namespace kv

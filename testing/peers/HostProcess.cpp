/*
 * Runs a program as a child process and returns its exit code and captured output. RunProcess
 * builds the argument and environment arrays, forks, and sends the child's stdout and stderr to
 * files in the working folder. When asked, the child drops root's file capabilities before exec.
 * The parent then waits and reads both files back. DemoMachine runs the demo-config script once
 * against its scratch folder; Host points nimbar-workcenter at that folder's database, registry,
 * drive root and configuration, and Script writes a numbered script file there and runs it
 * headless through Host.
 */
#include "testing/peers/HostProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wctest {

namespace {

// Prefix match: "KRV_" drops every variable whose name starts with it, while the other entries
// include '=' so they match only that exact name.
bool Inherited(std::string_view entry) {
    for (const char* dropped : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "KRV_",
                                "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR="})
        if (entry.starts_with(dropped))
            return false;
    return true;
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes over stdout and stderr, changes to `dir`, drops root's overriding file
// rights when asked and runs the program; only system calls between fork and exec.
[[noreturn]] void ExecChild(char* const* argv, char* const* envp, const char* out, const char* err,
                            const char* dir, bool dropRights) {
    // O_CLOEXEC closes these descriptors at exec, but the dup2 copies on 1 and 2 do not carry the
    // flag, so only stdout and stderr reach the program.
    const int o = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int e = ::open(err, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Any setup failure, like a failed execve, exits with 127, which the caller sees as exitCode
    // 127.
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir) != 0)
        ::_exit(127);
    // Without them in the bounding set, the program runs without them.
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        if (dropRights && ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
            ::_exit(CannotDropRights);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

} // namespace

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::filesystem::path& dir,
                         FileRights rights) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        if (Inherited(*e))
            envs.emplace_back(*e);
    // Entries from `env` come after the inherited ones.
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The char* entries point into the strings' buffers, so argv and envs must stay unchanged
    // until the child has exec'd.
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (std::string& s : strings)
            p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(envs);

    const std::filesystem::path out = dir / "stdout.txt";
    const std::filesystem::path err = dir / "stderr.txt";
    // Only an effective uid of 0 has capabilities to drop; a non-root child already obeys file
    // modes.
    const bool dropRights = rights == FileRights::ByMode && ::geteuid() == 0;
    const pid_t pid = ::fork();
    // All arrays and paths were prepared before fork, so the child only makes system calls.
    if (pid == 0)
        ExecChild(argp.data(), envp.data(), out.c_str(), err.c_str(), dir.c_str(), dropRights);
    ProcessResult result;
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(errno);
        return result;
    }
    int status = 0;
    // Retries while a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A file the child never created reads as an empty string.
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    return result;
}

DemoMachine::DemoMachine(const char* CodePage) {
    const ProcessResult config =
        RunProcess(std::filesystem::path(KV_SOURCE_DIR) / "scripts" / "demo-config",
                   {kvtest::BinDir().string(), Dir().string(), CodePage}, {}, Dir());
    EXPECT_EQ(config.exitCode, 0) << config.err;
}

ProcessResult DemoMachine::Host(std::vector<std::string> args, const std::vector<std::string>& env,
                                FileRights rights) {
    // Put in front, so the caller's own arguments come after them.
    args.insert(args.begin(), {"--demo-database", (Dir() / "demo.db").string()});
    std::vector<std::string> all{"KRV_REGISTRY=" + (Dir() / "registry.ini").string(),
                                 "KRV_DRIVE_ROOT=" + (Dir() / "drives").string(),
                                 "XDG_CONFIG_HOME=" + Dir().string()};
    all.insert(all.end(), env.begin(), env.end());
    return RunProcess(kvtest::BinDir() / "nimbar-workcenter", args, all, Dir(), rights);
}

ProcessResult DemoMachine::Script(std::string_view script, const std::filesystem::path& library,
                                  const std::vector<std::string>& env) {
    // The counter gives each call a new file: the third call writes t3.kvs.
    scriptName_ = "t" + std::to_string(++scripts_) + ".kvs";
    std::ofstream(Dir() / scriptName_, std::ios::binary) << script;
    std::vector<std::string> args{"--headless", "--script", scriptName_};
    if (!library.empty())
        args.insert(args.end(), {"--library", library.string()});
    return Host(args, env);
}

std::filesystem::path TestLibrary() {
    return kvtest::BinDir() / "WorkCenterTestLib.so";
}

} // namespace wctest

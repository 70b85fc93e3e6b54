/*
 * Starts a program as a child process for the workbench tests and collects its exit code and
 * output. RunProcess builds the child's environment from this process's variables, minus the
 * display and configuration ones, and adds the caller's entries. It sends stdout and stderr to
 * files in the working folder and waits for the child to end. DemoMachine runs the demo-config
 * script once into its folder. Host and Script then start nimbar-workcenter against that folder's
 * demo database, registry file, drive root and configuration home, and Script first writes each
 * script to a new numbered file there.
 */
#include "peers/workcenter/tests/HostProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace wctest {

namespace {

// Drops the display variables so a child does not inherit this process's screen. Also drops the
// KRV_ and XDG_CONFIG_HOME entries, so only what the caller passes in reaches the child.
bool Inherited(std::string_view entry) {
    for (const char* dropped :
         {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "KRV_", "XDG_CONFIG_HOME="})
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

} // namespace

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::filesystem::path& dir) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        if (Inherited(*e))
            envs.emplace_back(*e);
    // The caller's entries come after the inherited ones.
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The char pointers point into argv and envs, which must stay alive and unresized until the
    // spawn. Each list ends with nullptr, as posix_spawn requires.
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Fixed names truncated on each open, so a run overwrites the previous run's output in the
    // same folder.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child starts in dir, so relative paths such as a script name resolve there.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    // argp[0] is used as the path; posix_spawn does not search PATH.
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProcessResult result;
    // rc is the error number, and the result keeps its default fields.
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << rc;
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    return result;
}

DemoMachine::DemoMachine() {
    const ProcessResult config =
        RunProcess(std::filesystem::path(KV_SOURCE_DIR) / "scripts" / "demo-config",
                   {kvtest::BinDir().string(), Dir().string()}, {}, Dir());
    EXPECT_EQ(config.exitCode, 0) << config.err;
}

ProcessResult DemoMachine::Host(std::vector<std::string> args,
                                const std::vector<std::string>& env) {
    args.insert(args.begin(), {"--demo-database", (Dir() / "demo.db").string()});
    std::vector<std::string> all{"KRV_REGISTRY=" + (Dir() / "registry.ini").string(),
                                 "KRV_DRIVE_ROOT=" + (Dir() / "drives").string(),
                                 "XDG_CONFIG_HOME=" + Dir().string()};
    all.insert(all.end(), env.begin(), env.end());
    return RunProcess(kvtest::BinDir() / "nimbar-workcenter", args, all, Dir());
}

ProcessResult DemoMachine::Script(std::string_view script, const std::filesystem::path& library,
                                  const std::vector<std::string>& env) {
    // scripts_ numbers the files so one machine's scripts never overwrite each other. The name is
    // relative and resolves in Dir(), where the child runs.
    scriptName_ = "t" + std::to_string(++scripts_) + ".kvs";
    std::ofstream(Dir() / scriptName_, std::ios::binary) << script;
    std::vector<std::string> args{"--headless", "--script", scriptName_};
    // An empty path leaves the library to the host's own choice.
    if (!library.empty())
        args.insert(args.end(), {"--library", library.string()});
    return Host(args, env);
}

std::filesystem::path TestLibrary() {
    return kvtest::BinDir() / "WorkCenterTestLib.so";
}

} // namespace wctest

/*
 * Spawns programs as child processes, sends their stdout and stderr to /dev/null, waits for them
 * to end, and reports the exit code or the seconds taken. HeadlessHost runs the demo-config script
 * into its scratch folder. It then builds the host's command line and an environment that points
 * at that folder, and runs the host once untimed.
 */
#include "bench/HeadlessHost.h"

#include "platform/rtl/Environment.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace kvbench {

namespace fs = std::filesystem;

fs::path BinFolder() {
    return fs::path(kv::ExecutablePath()).parent_path();
}

// argv and env are taken by value, so their strings stay alive and writable while posix_spawn
// reads the pointer arrays.
int RunQuietly(std::vector<std::string> argv, std::vector<std::string> env) {
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (std::string& s : strings)
            p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so argv[0] must be a path. The child gets exactly env as
    // its environment.
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, the same as a failed spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double TimedRun(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const auto start = std::chrono::steady_clock::now();
    const int code = RunQuietly(argv, env);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The time includes spawning and waiting. A nonzero exit gives -1.
    return code == 0 ? took.count() : -1;
}

HeadlessHost::HeadlessHost() {
    const fs::path script = fs::path(KV_SOURCE_DIR) / "scripts" / "demo-config";
    // The script gets the bin folder and the scratch folder. If it fails, configured_ is false,
    // and the && below then skips the host's first run.
    configured_ = RunQuietly({script.string(), BinFolder().string(), dir_.path().string()},
                             BaseEnvironment()) == 0;
    argv_ = {(BinFolder() / "nimbar-workcenter").string(),
             "--headless",
             "--demo-database",
             Database().string(),
             "--user",
             "DS",
             "--company",
             "DEMO"};
    env_ = BaseEnvironment();
    env_.push_back("KRV_REGISTRY=" + (dir_ / "registry.ini").string());
    env_.push_back("KRV_DRIVE_ROOT=" + (dir_ / "drives").string());
    env_.push_back("XDG_CONFIG_HOME=" + dir_.path().string());
    // The first run creates the demo database; the timed ones find it there.
    configured_ = configured_ && RunQuietly(argv_, env_) == 0;
}

std::vector<std::string> HeadlessHost::BaseEnvironment() {
    std::vector<std::string> env;
    // Only these four variables are passed, and only when they are set; nothing else from the
    // caller's environment reaches a child.
    for (const char* name : {"PATH", "HOME", "LANG", "TMPDIR"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    return env;
}

} // namespace kvbench

// kv-socket-server: serves the suite's server classes to socket-connection
// clients, each connection with its own objects.
//
//   kv-socket-server --db FILE [--port N] [--address A] [--serve PROGID]...
//                    [--max-connections N] [--idle-timeout SECONDS] [--step-budget N]
//                    [--hello-timeout SECONDS]
//
// FILE is the company database (created with the demo data when missing; WAL
// journal, so many connections read while one writes). The port defaults to 211,
// the address to 127.0.0.1 (loopback). An address beyond loopback (0.0.0.0
// serves every interface) needs the shared secret that clients send at connect,
// read from the file KRV_SOCKET_SECRET_FILE names (its first line; the file must
// belong to the server's user and be readable by nobody else: mode 0600 or
// 0400), or taken from the environment variable KRV_SOCKET_SECRET (set, it is
// required on loopback too). The file is to be preferred: a process's starting
// environment stays readable by its user in /proc after it is removed. --serve names the ProgIDs
// served (default the application server and the lookup-data server). --max-connections caps the
// connections served at once (default 200), --idle-timeout closes connections idle that long
// (default 3600, 0 never), --hello-timeout closes new connections that send no first frame (the
// Hello with the secret) within that long (default 5, 0: the idle timeout; connections that have
// not greeted yet do not count against --max-connections but against a cap of their own, 64 in all
// and 16 from one address), --step-budget bounds the reading steps of one client call (default
// 500000000, 0 none). Other peer modules that the server loads by ProgID find the database through
// KRV_DATABASE, which the server sets to FILE. Runs until SIGINT or SIGTERM.
#include "peers/appserver/AppliedRecord.h"
#include "peers/appserver/PeerSession.h"
#include "peers/appserver/SocketHost.h"
#include "platform/rtl/Exceptions.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* SecretEnv = "KRV_SOCKET_SECRET";
constexpr const char* SecretFileEnv = "KRV_SOCKET_SECRET_FILE";
// The longest secret file read.
constexpr std::size_t MaxSecretFile = 4096;

struct Arguments {
    std::filesystem::path database;
    int port = 211;
    std::string address = "127.0.0.1";
    std::vector<kv::AnsiString> served;
    std::size_t maxConnections = kv::TSocketServerOptions{}.MaxConnections;
    long long idleSeconds = kv::TSocketServerOptions{}.IdleTimeoutMs / 1000;
    long long helloSeconds = kv::TSocketServerOptions{}.HelloTimeoutMs / 1000;
    std::int64_t stepBudget = kvpeer::TReadLimits{}.StepBudget;
};

void Usage() {
    std::cerr << "usage: kv-socket-server --db FILE [--port N] [--address A] [--serve PROGID]...\n"
                 "                        [--max-connections N] [--idle-timeout SECONDS]"
                 " [--step-budget N]\n"
                 "                        [--hello-timeout SECONDS]\n";
}

// A whole number in [low, high], or nothing.
std::optional<long long> Number(const std::string& text, long long low, long long high) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || value < low || value > high)
        return std::nullopt;
    return value;
}

// Takes one flag's value; false for an unknown flag or a bad value.
bool Take(Arguments& args, std::string_view flag, const std::string& value) {
    if (flag == "--db") {
        args.database = value;
    } else if (flag == "--address") {
        args.address = value;
    } else if (flag == "--serve") {
        args.served.emplace_back(value);
    } else if (flag == "--port") {
        const auto port = Number(value, 0, 65535);
        args.port = port ? static_cast<int>(*port) : -1;
        return port.has_value();
    } else if (flag == "--max-connections") {
        const auto n = Number(value, 1, 100000);
        args.maxConnections = n ? static_cast<std::size_t>(*n) : 0;
        return n.has_value();
    } else if (flag == "--idle-timeout") {
        const auto n = Number(value, 0, 7 * 24 * 3600);
        args.idleSeconds = n.value_or(0);
        return n.has_value();
    } else if (flag == "--hello-timeout") {
        const auto n = Number(value, 0, 3600);
        args.helloSeconds = n.value_or(0);
        return n.has_value();
    } else if (flag == "--step-budget") {
        const auto n = Number(value, 0, std::numeric_limits<std::int64_t>::max());
        args.stepBudget = n.value_or(0);
        return n.has_value();
    } else {
        return false;
    }
    return true;
}

std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc || !Take(args, flag, argv[++i]))
            return std::nullopt;
    }
    if (args.database.empty())
        return std::nullopt;
    return args;
}

// The first line of the secret file; raises when the file cannot be read, is no
// regular file, belongs to another user, can be read or written by group or
// others, or holds no secret.
kv::AnsiString ReadSecretFile(const char* path) {
    const std::string where = std::string(SecretFileEnv) + " (" + path + ")";
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        throw std::runtime_error(where + ": " + std::strerror(errno));
    struct stat info {};
    std::string text(MaxSecretFile + 1, '\0');
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) == 0)
        got = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        throw std::runtime_error(where + ": must be a file of this user that only it can read "
                                         "(mode 0600)");
    if (got < 0 || static_cast<std::size_t>(got) > MaxSecretFile)
        throw std::runtime_error(where + ": cannot be read, or longer than " +
                                 std::to_string(MaxSecretFile) + " bytes");
    text.resize(static_cast<std::size_t>(got));
    const std::size_t end = text.find_first_of("\r\n");
    text.resize(end == std::string::npos ? text.size() : end);
    if (text.empty())
        throw std::runtime_error(where + ": holds no secret");
    return text;
}

// The shared secret from its file or the environment, which no longer holds it
// afterwards. Both set is refused: which one is meant cannot be told.
kv::AnsiString TakeSecret() {
    const char* value = std::getenv(SecretEnv);
    kv::AnsiString secret = value ? value : "";
    ::unsetenv(SecretEnv);
    const char* file = std::getenv(SecretFileEnv);
    if (!file || !*file)
        return secret;
    if (!secret.empty())
        throw std::runtime_error(std::string("set ") + SecretFileEnv + " or " + SecretEnv +
                                 ", not both");
    return ReadSecretFile(file);
}

kv::TSocketServerOptions Options(const Arguments& args, const std::filesystem::path& database) {
    kvpeer::TPeerHosting hosting = kvpeer::DefaultPeerHosting();
    if (!args.served.empty())
        hosting.Served = args.served;
    hosting.Limits.StepBudget = args.stepBudget;
    kv::TSocketServerOptions options =
        kvpeer::PeerSocketOptions(database, args.port, args.address, std::move(hosting));
    options.MaxConnections = args.maxConnections;
    options.IdleTimeoutMs = static_cast<int>(args.idleSeconds * 1000);
    options.HelloTimeoutMs = static_cast<int>(args.helloSeconds * 1000);
    options.Secret = TakeSecret();
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> args = Parse(argc, argv);
    if (!args) {
        Usage();
        return 2;
    }
    // Signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        const std::filesystem::path database = std::filesystem::absolute(args->database);
        ::setenv(kvpeer::PeerDatabaseEnv, database.c_str(), 1);
        // Records of applies past the retry window go when the server starts, and
        // as it records more.
        kvpeer::PruneAppliedRecords(kvpeer::Database::OpenOrCreateDemo(database),
                                    kvpeer::UnixNow());

        kv::TSocketServer server(Options(*args, database));
        server.Start();
        std::cout << "kv-socket-server listening on " << args->address << ":" << server.Port()
                  << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kv-socket-server: " << e.what() << "\n";
        return 1;
    }
}

// kv-socket-server: serves the suite's server classes to socket-connection
// clients, each connection with its own objects.
//
//   kv-socket-server --db FILE [--port N] [--address A]
//
// FILE is the company database (created with the demo data when missing; WAL
// journal, so many connections read while one writes). The port defaults to 211,
// the address to 127.0.0.1 (loopback); --address 0.0.0.0 serves every interface.
// Other peer modules that the server loads by ProgID find the database through
// KV_PEER_DB, which the server sets to FILE. Runs until SIGINT or SIGTERM.
#include "peers/appserver/PeerSession.h"
#include "peers/appserver/SocketHost.h"
#include "platform/rtl/Exceptions.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Arguments {
    std::filesystem::path database;
    int port = 211;
    std::string address = "127.0.0.1";
};

void Usage() {
    std::cerr << "usage: kv-socket-server --db FILE [--port N] [--address A]\n";
}

std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string value = argv[++i];
        if (flag == "--db") {
            args.database = value;
        } else if (flag == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (*end || port < 0 || port > 65535)
                return std::nullopt;
            args.port = static_cast<int>(port);
        } else if (flag == "--address") {
            args.address = value;
        } else {
            return std::nullopt;
        }
    }
    if (args.database.empty())
        return std::nullopt;
    return args;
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
        kvpeer::Database::OpenOrCreateDemo(database);

        kv::TSocketServer server(kvpeer::PeerSocketOptions(database, args->port, args->address));
        server.Start();
        std::cout << "kv-socket-server listening on " << args->address << ":" << server.Port()
                  << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
        return 0;
    } catch (const kv::Exception& e) {
        std::cerr << "kv-socket-server: " << e.Message() << "\n";
        return 1;
    }
}

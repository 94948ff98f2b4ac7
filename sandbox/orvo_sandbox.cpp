// orvo-sandbox: a TDS server over the sandbox's SQL engine, on 127.0.0.1.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "sandbox/server/log.h"
#include "sandbox/server/options.h"
#include "sandbox/server/server.h"

namespace srv = orvo::sandbox::server;

// SIGTERM and SIGINT are blocked in every thread and taken by sigwait here,
// so no handler runs in the middle of a session's work; SIGPIPE is ignored
// (sockets write with MSG_NOSIGNAL, stdout may be a closed pipe).
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = srv::parseOptions(args);
    if (const auto* error = std::get_if<srv::UsageError>(&parsed)) {
        std::fprintf(stderr, "orvo-sandbox: %s\n%s", error->reason.c_str(), srv::usage("orvo-sandbox").c_str());
        return 2;
    }
    auto& options = std::get<srv::Options>(parsed);
    if (options.passwordOnCommandLine)
        std::fprintf(stderr,
                     "orvo-sandbox: warning: --login shows its password to every local user in "
                     "the process list; use --login-file or --login-env\n");

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        srv::Server server(std::move(options));
        std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
        if (const auto browserPort = server.browserPort())
            std::printf("browser on 127.0.0.1:%u\n", static_cast<unsigned>(*browserPort));
        std::fflush(stdout);
        server.start();

        int received = 0;
        sigwait(&stopSignals, &received);
        srv::log("stopping on signal %d", received);
        server.stop();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvo-sandbox: %s\n", e.what());
        return 1;
    }
}

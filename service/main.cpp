// velmora-service: the back end. Prints "listening ADDR:PORT" and then
// "ca-file PATH" on standard output, and serves until SIGINT or SIGTERM. It writes no core
// dumps.
#include "common/core_dumps.h"
#include "service/config.h"
#include "service/server.h"

#include <csignal>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
    common::switchCoreDumpsOff();
    common::Result<service::Config> parsed = service::parseOptions(argc, argv);
    if (!parsed) {
        std::cerr << "velmora-service: " << parsed.error() << "\n" << service::usageText();
        return 2;
    }
    if (parsed->help) {
        std::cout << service::helpText();
        return 0;
    }
    if (parsed->version) {
        std::cout << service::versionText();
        return 0;
    }
    service::Config config = *parsed;
    if (config.seedPath.empty()) config.seedPath = service::defaultSeedPath();

    // Signals are taken by one waiting thread, which stops the server in an orderly way.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    service::Server server(config);
    if (auto error = server.start()) {
        std::cerr << "velmora-service: " << *error << "\n";
        return 1;
    }
    std::cout << "listening " << server.backend().address() << "\n"
              << "ca-file " << server.caFile() << std::endl;
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        server.stop();
    });
    server.run();
    // The server may also end on its own; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}

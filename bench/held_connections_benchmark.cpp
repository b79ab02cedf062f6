// Requests to the local service while many connections are held open by clients that send
// nothing (plain TCP) or stop halfway through their TLS handshake (the hello, then nothing),
// beside the same requests with none held, in one run on loopback. Each request is a new
// client: a fresh connection, a handshake and GET info.json, as the app's first call.
//   held_connections_benchmark [HELD] [REQUESTS]   (default 1000 of each kind, 200 requests)
// Goal: every request answered, and with the connections held each within 100 ms. Ends 1
// when a goal is missed.
#include "service/server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* ACCESS = "0123456789abcdef0123456789abcdef01234567";
const char* SECRET = "fedcba9876543210fedcba9876543210fedcba98";
constexpr double GOAL_MS = 100;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

struct Held {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    std::vector<int> idle;
    std::vector<int> halfOpenFds;
    std::vector<SSL*> halfOpen;

    void open(int port, int count) {
        for (int i = 0; i < count; ++i) {
            if (int fd = connectTo(port); fd >= 0) idle.push_back(fd);
            int fd = connectTo(port);
            if (fd < 0) continue;
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            SSL_set_connect_state(ssl);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            (void)SSL_do_handshake(ssl); // the hello goes out; the answer is never read
            halfOpenFds.push_back(fd);
            halfOpen.push_back(ssl);
        }
    }
    // Waits until the service has answered every hello (bounded); gives the time it took.
    double awaitHelloAnswers(Clock::time_point since) {
        for (int fd : halfOpenFds) {
            pollfd p{fd, POLLIN, 0};
            auto left = 10000 - static_cast<int>(msSince(since));
            if (left <= 0 || ::poll(&p, 1, left) <= 0) return -1;
        }
        return msSince(since);
    }
    // Idle connections the service has closed meanwhile (it would have sent its FIN).
    int closedIdle() const {
        int closed = 0;
        for (int fd : idle) {
            pollfd p{fd, POLLIN, 0};
            closed += ::poll(&p, 1, 0) > 0 ? 1 : 0;
        }
        return closed;
    }
    ~Held() {
        for (SSL* ssl : halfOpen)
            SSL_free(ssl);
        for (int fd : idle)
            ::close(fd);
        for (int fd : halfOpenFds)
            ::close(fd);
        SSL_CTX_free(ctx);
    }
};

struct Phase {
    int answered = 0;
    std::vector<double> ms;
    double median() {
        if (ms.empty()) return 0;
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

Phase requests(int port, const std::string& caFile, int count) {
    Phase phase;
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        httplib::SSLClient cli("127.0.0.1", port);
        cli.set_ca_cert_path(caFile.c_str());
        cli.enable_server_certificate_verification(true);
        cli.set_basic_auth(ACCESS, SECRET);
        cli.set_connection_timeout(5);
        cli.set_read_timeout(5);
        cli.set_tcp_nodelay(true);
        auto res = cli.Get("/info.json");
        double ms = msSince(start);
        if (res && res->status == 200) {
            ++phase.answered;
            phase.ms.push_back(ms);
        }
    }
    return phase;
}

} // namespace

int main(int argc, char** argv) {
    const int held = argc > 1 ? std::max(0, std::atoi(argv[1])) : 1000;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    auto dir = std::filesystem::temp_directory_path() /
               ("velmora-held-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    service::Config config;
    config.accessKey = ACCESS;
    config.secretKey = SECRET;
    config.fastHash = true;
    config.stateDir = dir.string();
    config.seedPath = std::string(VELMORA_SOURCE_DIR) + "/service/seed.json";
    // Longer than the run, so that every held connection stays held while it is measured.
    config.idleLimitS = 120;
    config.requestLimitMs = 120000;
    service::Server server(config);
    if (auto error = server.start()) {
        std::fprintf(stderr, "service: %s\n", error->c_str());
        return 2;
    }
    std::thread serving([&] { server.run(); });
    const int port = server.port();

    (void)requests(port, server.caFile(), 5); // certificates loaded, pages warm
    Phase baseline = requests(port, server.caFile(), count);
    Held connections;
    auto opening = Clock::now();
    connections.open(port, held);
    double openMs = msSince(opening);
    double helloMs = connections.awaitHelloAnswers(opening);
    Phase loaded = requests(port, server.caFile(), count);
    int closed = connections.closedIdle();

    std::printf("%d requests, each a new connection and GET /info.json, on loopback\n", count);
    std::printf("  %-44s %9s %11s %9s\n", "", "answered", "median ms", "max ms");
    std::printf("  %-44s %5d/%-3d %11.2f %9.2f\n", "baseline: none held", baseline.answered, count,
                baseline.median(), baseline.max());
    std::string label = std::to_string(connections.idle.size()) + " idle + " +
                        std::to_string(connections.halfOpen.size()) + " half-open TLS held";
    std::printf("  %-44s %5d/%-3d %11.2f %9.2f\n", label.c_str(), loaded.answered, count,
                loaded.median(), loaded.max());
    std::printf("opened in %.0f ms; every hello answered %s; idle ones closed by the service: "
                "%d\n",
                openMs,
                helloMs < 0 ? "not within 10 s"
                            : ("after " + std::to_string(int(helloMs)) + " ms").c_str(),
                closed);

    bool ok = baseline.answered == count && loaded.answered == count && loaded.max() <= GOAL_MS &&
              helloMs >= 0 && closed == 0 && static_cast<int>(connections.idle.size()) == held &&
              static_cast<int>(connections.halfOpen.size()) == held;
    std::printf("goal: all answered, each within %.0f ms while held: %s\n", GOAL_MS,
                ok ? "ok" : "MISSED");

    server.stop();
    serving.join();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}

// Requests per second and latency of the local service over HTTPS on loopback:
//   BM_EchoBaseline   a TLS server on the same certificate that only echoes the query,
//   BM_SubmitScore    POST leaderboards/ID/scores.json on that board (one transaction each),
//   BM_Scores100k     GET leaderboards/ID/scores.json on a board of 100,000 scores from
//                     100,000 users (the ranking reads the top of the best_scores index).
// Compare each against the baseline of the same run; the goal for the scores is a median
// under 20 ms.
#include "service/server.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <httplib.h>
#include <thread>

namespace {

const char* ACCESS = "0123456789abcdef0123456789abcdef01234567";
const char* SECRET = "fedcba9876543210fedcba9876543210fedcba98";
const std::string BOARD = "6b6d68000000000000000001";

// Everything the benchmarks share: the service, the echo server and their threads, in a directory
// of this process. The constructor's order matters: the service starts first, since the echo
// server reads the certificate files from a directory that was empty until then.
struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<service::Server> server;
    std::unique_ptr<httplib::SSLServer> echo;
    std::thread serverThread, echoThread;
    int echoPort = 0;
    std::string token;

    Fixture() {
        dir = std::filesystem::temp_directory_path() /
              ("velmora-service-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        service::Config config;
        config.accessKey = ACCESS;
        config.secretKey = SECRET;
        config.testPassword = "bench";
        config.fastHash = true;
        config.dbPath = (dir / "bench.db").string();
        config.seedPath = std::string(VELMORA_SOURCE_DIR) + "/service/seed.json";
        server = std::make_unique<service::Server>(config);
        if (auto error = server->start()) {
            fprintf(stderr, "service: %s\n", error->c_str());
            std::abort();
        }
        serverThread = std::thread([this] { server->run(); });

        echo = std::make_unique<httplib::SSLServer>((dir / "server.pem").c_str(),
                                                    (dir / "server-key.pem").c_str());
        echo->new_task_queue = [] { return new httplib::ThreadPool(16); };
        echo->set_tcp_nodelay(true);
        echo->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.target, "application/json");
        });
        // Binding here, before the thread starts, makes the port known to the benchmarks without
        // waiting for the accept loop.
        echoPort = echo->bind_to_any_port("127.0.0.1");
        echoThread = std::thread([this] { echo->listen_after_bind(); });

        auto cli = client(server->port());
        auto login = cli->Post("/user_sessions/user_login.json",
                               "login=simulator%40velmora%2Etest&password=bench",
                               "application/x-www-form-urlencoded");
        // Without an answer the text is "{}", so the token stays empty instead of a null result
        // being read.
        auto body = nlohmann::json::parse(login ? login->body : "{}", nullptr, false);
        token = body.value("auth_token", "");
        fill();
    }

    // 100,000 users with one score each on the km/h board, written in one transaction.
    void fill() {
        const common::Status ok = server->backend().transact([](service::Db& db) {
            for (int i = 0; i < 100000; ++i) {
                std::string id = service::detail::newId();
                std::string when = "2026-12-01T00:00:00Z";
                // 7919 shares no factor with 100,000, so the remainders are all different and
                // every user gets a distinct value, in scattered order, from 50 to 299.9975. For i
                // = 13, 102,947 leaves 2,947 and the value is 57.3675. The largest product, about
                // 792 million, still fits an int.
                double value = 50 + (i * 7919 % 100000) / 400.0;
                db.run("INSERT INTO users (id, username, created_at, updated_at) VALUES "
                       "(?, ?, ?, ?)",
                       {id, "driver" + std::to_string(i), when, when});
                std::string score = service::detail::newId();
                db.run("INSERT INTO scores (id, leaderboard_id, user_id, value, created_at, seq) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       {score, BOARD, id, value, when, std::int64_t{i}});
                // With one score per user the best is that score, so this row must repeat its id,
                // value, time and seq.
                db.run("INSERT INTO best_scores (leaderboard_id, user_id, score_id, value, "
                       "created_at, seq) VALUES (?, ?, ?, ?, ?, ?)",
                       {BOARD, id, score, value, when, std::int64_t{i}});
            }
        });
        if (!ok) std::abort();
    }

    // A new client for each benchmark run, with its own connection. Both servers use the same
    // certificate, so one set of settings serves both ports and the measured difference comes from
    // the servers.
    std::unique_ptr<httplib::SSLClient> client(int port) const {
        auto cli = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        cli->set_ca_cert_path((dir / "ca.pem").c_str());
        cli->enable_server_certificate_verification(true);
        cli->set_basic_auth(ACCESS, SECRET);
        // The TLS handshake is paid on the first request; the later ones can reuse the connection.
        cli->set_keep_alive(true);
        cli->set_tcp_nodelay(true);
        cli->set_url_encode(false);
        return cli;
    }

    // Both servers must be told to stop before the joins, which would otherwise wait forever, and
    // the directory goes only after both threads have ended.
    ~Fixture() {
        echo->stop();
        server->stop();
        echoThread.join();
        serverThread.join();
        std::filesystem::remove_all(dir);
    }
};

Fixture& fixture() {
    // Built at the first call and shared by every benchmark after it. Each benchmark calls it
    // ahead of its timed loop, so filling the board is not measured.
    static Fixture f;
    return f;
}

void BM_EchoBaseline(benchmark::State& state) {
    auto cli = fixture().client(fixture().echoPort);
    std::string target = "/leaderboards/" + BOARD + "/scores.json?auth_token=" + fixture().token;
    for (auto _ : state) {
        auto res = cli->Get(target.c_str());
        if (!res || res->status != 200) state.SkipWithError("echo failed");
        benchmark::DoNotOptimize(res->body);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SubmitScore(benchmark::State& state) {
    auto cli = fixture().client(fixture().server->port());
    std::string path = "/leaderboards/" + BOARD + "/scores.json"; // the 100,000-score board
    // Steps of 0.000001 are the smallest that std::to_string's six decimals show: the first
    // request sends value=1000.000001, far above the filled scores.
    int i = 0;
    for (auto _ : state) {
        // Each a new best within the board's maximum, so the rate limit never applies.
        std::string body =
            "auth_token=" + fixture().token + "&value=" + std::to_string(1000 + ++i * 1e-6);
        auto res = cli->Post(path.c_str(), body, "application/x-www-form-urlencoded");
        if (!res || res->status != 200) state.SkipWithError("submission failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Scores100k(benchmark::State& state) {
    auto cli = fixture().client(fixture().server->port());
    std::string target = "/leaderboards/" + BOARD + "/scores.json?auth_token=" + fixture().token;
    for (auto _ : state) {
        auto res = cli->Get(target.c_str());
        // A short body with status 200 also fails, so an empty ranking cannot pass for a fast one.
        if (!res || res->status != 200 || res->body.size() < 1000)
            state.SkipWithError("scores failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// The work happens in the servers' threads, so wall time is used: the CPU time of the client's
// thread would leave out the wait. Five repetitions give the median to compare.
BENCHMARK(BM_EchoBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_SubmitScore)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_Scores100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

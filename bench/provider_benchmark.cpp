// The provider's cache updates of a sign-in whose friends list holds N friends: seven answers
// plus one profile per friend, each a read and a whole write of the cache file. Three series
// per iteration, in the same run:
//   series    the whole sign-in against the local service (in-process, real HTTPS),
//   replay    the same 7 + N updates handed to updateCache directly (the provider's own cost),
//   plain     7 + N plain reads and writes of a file of the final size (the baseline), one
//             after each replayed update.
// Counters: microseconds per update of each, the ratios to the baseline, and the file's size;
// the goal is replay/plain at most 1.5, and a cost per update that grows at most linearly
// with the file (compare us per KB across N).
#include "provider/cache_file.h"
#include "provider/halvane_game_provider.h"

#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/base/net/curl_http.h"
#include "platform/base/storage/credentials.h"
#include "platform/display/native_ui.h"
#include "platform/testing/fake_http_client.h"
#include "platform/testing/memory_stores.h"
#include "service/server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* ACCESS = "0123456789abcdef0123456789abcdef01234567";
const char* SECRET = "fedcba9876543210fedcba9876543210fedcba98";
const char* PASSWORD = "bench-password";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string email(int friends) {
    return "friends-" + std::to_string(friends) + "@velmora.test";
}

// The local service with one account per list length, each with that many friends.
struct Service {
    fs::path dir;
    std::unique_ptr<service::Server> server;
    std::thread thread;

    Service() {
        dir = fs::temp_directory_path() / ("velmora-provider-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        service::Config config;
        config.accessKey = ACCESS;
        config.secretKey = SECRET;
        config.fastHash = true;
        config.stateDir = dir.string();
        config.seedPath = std::string(VELMORA_SOURCE_DIR) + "/service/seed.json";
        server = std::make_unique<service::Server>(config);
        if (auto error = server->start()) {
            std::fprintf(stderr, "service: %s\n", error->c_str());
            std::abort();
        }
        thread = std::thread([this] { server->run(); });
        const std::string hash = server->backend().hashPassword(PASSWORD);
        for (int n : {250, 500, 1000}) {
            const common::Status ok = server->backend().transact([&](service::Db& db) {
                const std::string when = "2026-12-01T00:00:00Z";
                const std::string me = service::detail::newId();
                db.run("INSERT INTO users (id, email, username, password_hash, created_at, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?)",
                       {me, email(n), "Bench " + std::to_string(n), hash, when, when});
                for (int i = 0; i < n; ++i) {
                    const std::string id = service::detail::newId();
                    db.run("INSERT INTO users (id, username, first_name, last_name, points, "
                           "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                           {id, "Driver " + std::to_string(i), "Driver", std::to_string(i),
                            std::int64_t{i}, when, when});
                    db.run("INSERT INTO friends (id, user_id, friend_id, created_at) VALUES "
                           "(?, ?, ?, ?)",
                           {service::detail::newId(), me, id, when});
                }
            });
            if (!ok) std::abort();
        }
    }
    ~Service() {
        server->stop();
        thread.join();
        server.reset();
        fs::remove_all(dir);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }
};

Service& localService() {
    static Service s;
    return s;
}

// A fresh documents directory for each series.
struct Place {
    fs::path dir;
    platform::DataPlaces places;
    std::unique_ptr<platform::DiskFiles> files;
    explicit Place(const std::string& name) {
        dir = localService().dir / name;
        fs::remove_all(dir);
        places = platform::DataPlaces::resolve(dir.string(), dir.string());
        if (!places.create()) std::abort();
        files = std::make_unique<platform::DiskFiles>(places);
    }
    ~Place() { fs::remove_all(dir); }
};

struct Ui {
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, {320, 568, 2, {VELMORA_BINARY_DIR}}};
    platform::NativeUi ui{stage};
};

std::unique_ptr<provider::halvaneGameProvider> newProvider(platform::Runtime& rt,
                                                           const std::string& host) {
    auto p = std::make_unique<provider::halvaneGameProvider>(
        rt, provider::ProviderOptions{.serviceHost = host});
    if (p->init("halvane", {.accessKey = ACCESS, .secretKey = SECRET})) std::abort();
    return p;
}

void providerCacheUpdates(benchmark::State& state) {
    const int friends = int(state.range(0));
    const int updates = 7 + friends;
    Service& service = localService();
    // The provider says on the log that this build has no windows; not the benchmark's concern.
    platform::setLogSink([](std::string_view) {});
    double series = 0, replay = 0, plain = 0, bytes = 0;
    for (auto _ : state) {
        // 1. The sign-in against the local service.
        Ui ui;
        platform::CurlHttpClient http(ui.loop, {.caFile = service.server->caFile()});
        platform::MemoryCredentialStore credentials;
        Place signIn("series");
        platform::Runtime rt{ui.loop,      &ui.stage,         &ui.ui, &http, nullptr,
                             &credentials, signIn.files.get()};
        auto p = newProvider(rt, service.host());
        p->signIn._pass = PASSWORD;
        auto start = Clock::now();
        p->authenticateUser(email(friends), PASSWORD);
        if (!ui.loop.settle(300000)) state.SkipWithError("the sign-in did not finish");
        const double seriesSeconds = secondsSince(start);
        const auto text = signIn.files->read(platform::FileDir::Documents, "cData");
        const auto file = text ? provider::decodeCacheFile(*text) : std::nullopt;
        if (!file || int(file->record._friendDetailsCache.size()) != friends ||
            file->record._friendDetailsCache.begin()->value("username", "").empty()) {
            state.SkipWithError("the friends' profiles did not all arrive");
            break;
        }
        const dashboard::CacheRecord& r = file->record;

        // 2. The same updates straight into updateCache.
        std::vector<std::pair<const char*, platform::Json>> answers = {
            {"user", r._userCache},
            {"leaderboards", r._leaderboardsCache},
            {"info", r._infoCache},
            {"friends", r._friendsCache},
            {"news", r._newsCache},
            {"leaderboards", r._leaderboardsCache},
            {"achievements", r._achievementsCache}};
        for (const auto& [id, profile] : r._friendDetailsCache.items())
            answers.emplace_back("friendDetails", profile);
        platform::FakeHttpClient quiet;
        Place replayed("replay");
        platform::Runtime rr{ui.loop,      &ui.stage,           &ui.ui, &quiet, nullptr,
                             &credentials, replayed.files.get()};
        auto q = newProvider(rr, service.host());
        // 3. The baseline: whole reads and writes of a file of the final size, one beside each
        //    update, so that both meet the disk in the same state.
        Place baseline("plain");
        if (!baseline.files->write(platform::FileDir::Documents, "cData", *text)) std::abort();
        double replaySeconds = 0, plainSeconds = 0;
        for (const auto& [kind, data] : answers) {
            start = Clock::now();
            q->updateCache(kind, data);
            const auto between = Clock::now();
            auto read = baseline.files->read(platform::FileDir::Documents, "cData");
            benchmark::DoNotOptimize(read);
            if (!baseline.files->write(platform::FileDir::Documents, "cData", *text)) std::abort();
            replaySeconds += std::chrono::duration<double>(between - start).count();
            plainSeconds += secondsSince(between);
        }

        state.SetIterationTime(replaySeconds);
        series += seriesSeconds;
        replay += replaySeconds;
        plain += plainSeconds;
        bytes = double(text->size());
    }
    platform::setLogSink({});
    const double n = double(state.iterations()) * updates;
    state.counters["series_us"] = series / n * 1e6;
    state.counters["replay_us"] = replay / n * 1e6;
    state.counters["plain_us"] = plain / n * 1e6;
    state.counters["replay/plain"] = replay / plain;
    state.counters["series/plain"] = series / plain;
    state.counters["file_kb"] = bytes / 1024;
    state.counters["replay_us_per_kb"] = replay / n * 1e6 / (bytes / 1024);
}
BENCHMARK(providerCacheUpdates)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

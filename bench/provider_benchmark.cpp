// One sign-in of the provider against a running local service, end to end: from the login
// request to the last answer stored and the cache file written, with the real HTTP client on a
// real-clock loop, as a window run has it. bench/signin-compare runs it beside
// signin_baseline (plain libcurl multi making the same requests) and reads the one JSON line
// it prints: {"ms", "friends", "cached", "failed", "rss_kb"}.
//
//   provider_benchmark signin HOST CA_FILE ACCESS SECRET EMAIL PASSWORD FRIENDS DIR
//   provider_benchmark start HOST CA_FILE ACCESS SECRET DIR   # the same set-up, no sign-in
#include "provider/halvane_game_provider.h"

#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/base/net/curl_http.h"
#include "platform/base/storage/credentials.h"
#include "platform/base/storage/files.h"
#include "platform/display/native_ui.h"
#include "platform/testing/memory_stores.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int usage() {
    std::fprintf(stderr, "usage: provider_benchmark signin HOST CA ACCESS SECRET EMAIL PASSWORD "
                         "FRIENDS DIR | start HOST CA ACCESS SECRET DIR\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    const bool signIn = mode == "signin";
    if ((signIn && argc != 10) || (!signIn && (mode != "start" || argc != 7))) return usage();
    const std::string host = argv[2], ca = argv[3], access = argv[4], secret = argv[5];
    const std::string dir = argv[signIn ? 9 : 6];
    // The provider says on the log that this build shows no windows; not the benchmark's concern.
    platform::setLogSink([](std::string_view) {});

    platform::EventLoop loop{platform::EventLoop::ClockMode::Real};
    platform::Stage stage{loop, {320, 568, 2, {VELMORA_BINARY_DIR}}};
    platform::NativeUi ui{stage};
    platform::CurlHttpClient http(loop, {.caFile = ca});
    platform::MemoryCredentialStore credentials;
    platform::DataPlaces places = platform::DataPlaces::resolve(dir, dir);
    if (!places.create()) {
        std::fprintf(stderr, "cannot make the data directories under %s\n", dir.c_str());
        return 1;
    }
    platform::DiskFiles files(places);
    platform::Runtime rt{loop, &stage, &ui, &http, nullptr, &credentials, &files};
    provider::halvaneGameProvider p(rt, {.serviceHost = host});
    if (auto error = p.init("halvane", {.accessKey = access, .secretKey = secret})) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    if (!signIn) {
        loop.runOnce(0);
        std::printf("{\"rss_kb\":%ld}\n", peakRssKb());
        return 0;
    }

    const std::string email = argv[6], password = argv[7];
    const long friends = std::strtol(argv[8], nullptr, 10);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + std::chrono::minutes(5);
    p.signIn._pass = password;
    p.authenticateUser(email, password);
    while (loop.workInFlight() > 0 && std::chrono::steady_clock::now() < limit)
        loop.runOnce(100);
    const bool written = p.caches.flush();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long rss = peakRssKb();

    // Every friend's profile in the file, read back as the next start would (after the peak
    // is taken: the sign-in does not read its own file).
    long cached = 0;
    const auto text = files.read(platform::FileDir::Documents, "cData");
    const auto file = text ? provider::decodeCacheFile(*text) : std::nullopt;
    if (file)
        for (const auto& [id, text] : file->record._friendDetailsCache.entries())
            if (const auto profile = platform::decodeJson(text);
                profile && profile->is_object() && profile->contains("username"))
                ++cached;
    const bool complete = p.cc.isLoggedIn && written && file &&
                          file->record._leaderboardsCache.is_array() &&
                          !file->record._infoCache.empty();
    std::printf("{\"ms\":%.1f,\"friends\":%ld,\"cached\":%ld,\"failed\":%ld,\"complete\":%s,"
                "\"rss_kb\":%ld}\n",
                ms, friends, cached, friends - cached, complete ? "true" : "false", rss);
    return complete ? 0 : 1;
}

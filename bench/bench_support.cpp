/*
 * Times pairs of baseline and measured work, reduces each series to its median, and builds a
 * signed-in provider with made-up cached data. interleave collects the two series that report
 * turns into counters; its callbacks return their own durations, which timed can supply.
 */
#include "bench_support.h"

#include "dashboard/cache.h"
#include "provider/built_in_windows.h"

#include <algorithm>
#include <chrono>

namespace bench {

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    // Only the middle element has to land in place, so a full sort is not needed. An even count
    // takes the upper middle: {4, 1, 3, 2} gives 3.
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double timed(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

Interleaved interleave(benchmark::State& state, const std::function<double()>& base,
                       const std::function<double()>& measured) {
    Interleaved out;
    for (auto _ : state) {
        // Alternating the two lets slow drift in the machine's speed fall on both series alike.
        out.base.push_back(base());
        out.measured.push_back(measured());
    }
    return out;
}

void report(benchmark::State& state, const std::string& name, const std::vector<double>& measured,
            const std::string& baseName, const std::vector<double>& base) {
    const double m = median(measured), b = median(base);
    state.counters[name + "_us"] = m;
    state.counters[baseName + "_us"] = b;
    // Medians of 30 over 20 give 1.5; a zero or empty baseline gives 0 instead of a division by
    // zero.
    state.counters["ratio"] = b > 0 ? m / b : 0;
}

std::unique_ptr<provider::halvaneGameProvider> signedInProvider(platform::Runtime& rt, int boards,
                                                                int friends) {
    auto p = std::make_unique<provider::halvaneGameProvider>(
        rt, provider::ProviderOptions{.serviceHost = "cloud.test",
                                      .windows = provider::builtInWindows()});
    (void)p->init("halvane",
                  {.accessKey = std::string(40, 'a'), .secretKey = std::string(40, 'b')});
    p->cc.isLoggedIn = true;
    dashboard::CacheRecord record;
    record._userCache = {{"username", "Simulator"}, {"points", 2500}};
    record._infoCache = {{"name", "Velmora"}};
    record._leaderboardsCache = platform::Json::array();
    for (int i = 1; i <= boards; ++i)
        record._leaderboardsCache.push_back(
            {{"_id", std::string("board").append(std::to_string(i))},
             {"name", std::string("Top speed ").append(std::to_string(i))}});
    record._friendsCache = dashboard::FriendList{};
    record._friendDetailsCache = dashboard::FriendProfiles{};
    for (int i = 1; i <= friends; ++i) {
        const std::string id = std::string("f").append(std::to_string(i));
        // List and details share the id, so friend 1 is "f1" in both and is named "Driver f1".
        record._friendsCache.push_back({{"friend_id", id}});
        record._friendDetailsCache.set(
            id, {{"_id", id}, {"username", std::string("Driver ").append(id)}});
    }
    (void)p->caches._saveCloudDataToFile(record);
    // Set in memory as well, whatever the save returned.
    p->caches._cache = record;
    return p;
}

} // namespace bench

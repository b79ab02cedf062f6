// Saving one preference key: the store's atomic save (temporary file, fsync, rename, fsync of
// the directory) beside a plain unsynced write of the same bytes, in the same run.
#include "platform/base/storage/preferences.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string benchDir() {
    // Removed again when the program ends.
    static const struct Holder {
        std::string dir = [] {
            char pattern[] = "/tmp/velmora-bench-XXXXXX";
            if (!::mkdtemp(pattern)) std::abort();
            return std::string(pattern);
        }();
        ~Holder() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } holder;
    return holder.dir;
}

const platform::PreferenceEntries& typicalStore() {
    static const platform::PreferenceEntries entries = {
        {"maxSpeedTodayPreference", 41.25},
        {"maxSpeedEverPreference", 52.5},
        {"dateOfTodayRecordPreference", std::string("2026-12-23")},
        {"defaultSegmentUserPreference", 1.0},
        {"facebookIDPreference", std::string("-")},
    };
    return entries;
}

void atomicSave(benchmark::State& state) {
    platform::FilePreferenceStore store(benchDir() + "/atomic.json");
    if (!store.save(typicalStore())) state.SkipWithError("cannot save");
    double speed = 0;
    for (auto _ : state) {
        speed += 0.25;
        if (!store.save({{"maxSpeedTodayPreference", speed}})) state.SkipWithError("cannot save");
    }
}

void plainUnsyncedWrite(benchmark::State& state) {
    std::map<std::string, platform::PreferenceValue, std::less<>> values(typicalStore().begin(),
                                                                         typicalStore().end());
    const std::string path = benchDir() + "/plain.json";
    double speed = 0;
    for (auto _ : state) {
        speed += 0.25;
        values["maxSpeedTodayPreference"] = speed;
        const std::string text = platform::formatPreferences(values);
        // Overwritten in place: truncating to zero first would make ext4 flush on close,
        // and the baseline is meant to wait for nothing.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
            state.SkipWithError("cannot write");
        }
        ::close(fd);
    }
}

BENCHMARK(plainUnsyncedWrite)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(atomicSave)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

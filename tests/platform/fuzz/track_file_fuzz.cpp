// Fuzz entry: any bytes as a track file that a cut left open. The repair must end or refuse it
// without a crash, leave no marker, leave a document that a second repair finds whole, and grow
// it by no more than the tail; then the replay's reader takes it, with finite speeds and times
// that go forward.
#include "platform/base/location/track.h"
#include "platform/base/location/track_repair.h"
#include "platform/base/location/track_store.h"
#include "platform/base/log.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string scratchFile() {
    char pattern[] = "/tmp/velmora-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    return std::string(pattern) + "/outing.gpx";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static const std::string path = scratchFile();
    static const bool quiet = [] {
        platform::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::ofstream(platform::openMarker(path)).flush();
    const auto mended = platform::completeTrackFile(path);
    if (mended) {
        if (std::filesystem::exists(platform::openMarker(path))) std::abort();
        const auto again = platform::completeTrackFile(path);
        if (!again || *again) std::abort();
        if (std::filesystem::file_size(path) > size + std::strlen(platform::GPX_TRACK_TAIL) + 1)
            std::abort();
    }
    std::filesystem::remove(platform::openMarker(path));
    auto track = platform::readTrackFile(path);
    platform::TrackStore store;
    const auto stored = platform::readTrackFile(path, store);
    if (bool(track) != bool(stored)) std::abort();
    if (track) {
        if (store.size() != track->size()) std::abort();
        for (std::size_t i = 0; i < track->size(); ++i) {
            const platform::TrackPoint& p = (*track)[i];
            if (!std::isfinite(p.speed) || p.speed < 0) std::abort();
            if (i && p.timeMs <= (*track)[i - 1].timeMs) std::abort();
            const platform::TrackStore::Point& q = store[i];
            if (q.timeMs != p.timeMs || q.speed != p.speed) std::abort();
        }
    }
    return 0;
}

// Fuzz entry: the GPX reader must take any bytes without crashing, and every point it gives
// has a finite, non-negative speed and a time after the point ahead of it.
#include "platform/location_track.h"
#include "platform/log.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static const bool quiet = [] {
        platform::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    const auto track =
        platform::parseGpx(std::string_view(reinterpret_cast<const char*>(data), size));
    for (std::size_t i = 0; i < track.size(); ++i) {
        if (!std::isfinite(track[i].speed) || track[i].speed < 0) std::abort();
        if (i && track[i].timeMs <= track[i - 1].timeMs) std::abort();
    }
    return 0;
}

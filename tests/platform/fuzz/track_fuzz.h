// What both track readers must hold for any bytes: no crash, and every point they give has a
// finite, non-negative speed and a time after the point ahead of it.
//
//   extern "C" int LLVMFuzzerTestOneInput(const unsigned char* d, std::size_t n) {
//       return fuzzTrackReader(platform::parseGpx, d, n);
//   }
#pragma once

#include "platform/base/location/track.h"
#include "platform/base/log.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

inline int fuzzTrackReader(platform::Track (*read)(std::string_view), const unsigned char* data,
                           std::size_t size) {
    // The readers log every line they skip; a fuzz run would drown in them.
    static const bool quiet = [] {
        platform::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    const auto track = read(std::string_view(reinterpret_cast<const char*>(data), size));
    for (std::size_t i = 0; i < track.size(); ++i) {
        if (!std::isfinite(track[i].speed) || track[i].speed < 0) std::abort();
        if (i && track[i].timeMs <= track[i - 1].timeMs) std::abort();
    }
    return 0;
}

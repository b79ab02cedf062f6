// Fuzz entry: the GPX reader takes any bytes (see track_fuzz.h for what it must hold).
#include "platform/base/location/gpx_reader.h"
#include "track_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    return fuzzTrackReader(platform::parseGpx, data, size);
}

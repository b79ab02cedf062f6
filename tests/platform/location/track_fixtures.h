// The lap fixtures of the location tests and NMEA sentences with their checksums.
//
//   const platform::Track track = platform::parseNmea(readFixture("lap.nmea"));
//   const std::string line = nmeaSentence("GPRMC,...");   // "$GPRMC,...*HH"
#pragma once

#include "support/scratch.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velmora_test {

inline const std::string TRACK_FIXTURES = VELMORA_SOURCE_DIR "/tests/platform/fixtures/";

// A fixture's whole text, or the empty text when it cannot be read.
inline std::string readFixture(const std::string& name) {
    return readText(TRACK_FIXTURES + name);
}

// "seconds speed" lines written beside the fixtures by make_lap.py.
inline std::vector<std::pair<int, double>> expectedLap(const std::string& name = "lap.expected") {
    std::vector<std::pair<int, double>> out;
    std::istringstream in(readFixture(name));
    int t;
    double v;
    while (in >> t >> v)
        out.emplace_back(t, v);
    return out;
}

inline std::string nmeaSentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

} // namespace velmora_test

// What real receivers send, one log per shape: talkers other than GP, the order of the
// sentences of a fix, empty fields, older RMC forms, times with and without fractions, update
// rates, binary frames on the lines, midnight and logs appended to one another. Each log holds
// a number of fixes at one speed and one rate, so a replay of it ends on known readouts.
//
//   for (const ReceiverShape& shape : receiverShapes())
//       EXPECT_EQ(platform::parseNmea(shape.text).size(), shape.fixes);
#pragma once

#include "track_fixtures.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora_test {

struct ReceiverShape {
    const char* name;
    std::string text;
    std::size_t fixes;
    std::int64_t intervalMs; // between fixes as replayed
    double speed;            // metres per second, every fix
    std::size_t logLines;    // the reader's debug lines for this log
    friend void PrintTo(const ReceiverShape& s, std::ostream* os) { *os << s.name; }
};

namespace detail {

inline constexpr double SHAPE_KNOTS = 19.44; // 10.0008 m/s, 36.00 km/h
inline constexpr double SHAPE_SPEED = SHAPE_KNOTS * 1852.0 / 3600.0;

// "hhmmss" with the given number of decimals of the second, for ms into the day.
inline std::string shapeClock(std::int64_t ms, int decimals) {
    ms %= 86400000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", int(ms / 3600000), int(ms / 60000 % 60),
                  int(ms / 1000 % 60));
    std::string out = buf;
    if (decimals > 0) {
        std::snprintf(buf, sizeof buf, ".%03d", int(ms % 1000));
        out += std::string(buf).substr(0, std::size_t(decimals) + 1);
    }
    return out;
}

inline std::string line(const std::string& body) {
    return nmeaSentence(body) + "\r\n";
}

inline std::string rmc(const std::string& talker, const std::string& time,
                       const std::string& date = "231226", const std::string& tail = ",,,A") {
    return line(talker + "RMC," + time + ",A,4713.1040,N,00848.2520,E,19.44,3.0," + date + tail);
}
inline std::string vtg(const std::string& talker = "GP") {
    return line(talker + "VTG,3.0,T,,M,19.44,N,36.00,K,A");
}
inline std::string gga(const std::string& talker, const std::string& time) {
    return line(talker + "GGA," + time + ",4713.1040,N,00848.2520,E,1,08,1.0,412.0,M,48.0,M,,");
}

// fixes cycles at intervalMs from startMs, each the text that cycle(ms) gives.
inline std::string cycles(std::int64_t startMs, std::size_t fixes, std::int64_t intervalMs,
                          const std::function<std::string(std::int64_t)>& cycle) {
    std::string out;
    for (std::size_t i = 0; i < fixes; ++i)
        out += cycle(startMs + std::int64_t(i) * intervalMs);
    return out;
}

} // namespace detail

inline std::vector<ReceiverShape> receiverShapes() {
    using namespace detail;
    const std::int64_t ten = 10 * 3600000;
    const double v = SHAPE_SPEED;
    auto rmcVtg = [](const std::string& talker) {
        return [talker](std::int64_t ms) { return rmc(talker, shapeClock(ms, 2)) + vtg(talker); };
    };
    // A u-blox-like frame of its binary protocol, '$' among its bytes, no line feed.
    const std::string binary("\xB5\x62\x01\x07\x24\x00\x10\x27\x00\x00\x24\xE8\x03\x7F", 14);
    std::vector<ReceiverShape> shapes = {
        {"talkerGN", cycles(ten, 12, 1000, rmcVtg("GN")), 12, 1000, v, 0},
        {"talkerGL", cycles(ten, 12, 1000, rmcVtg("GL")), 12, 1000, v, 0},
        {"talkerBD", cycles(ten, 12, 1000, rmcVtg("BD")), 12, 1000, v, 0},
        {"talkerGA", cycles(ten, 12, 1000, rmcVtg("GA")), 12, 1000, v, 0},
        {"vtgBeforeRmc",
         cycles(ten, 12, 1000,
                [](std::int64_t ms) { return vtg() + rmc("GP", shapeClock(ms, 2)); }),
         12, 1000, v, 1 /* the first VTG comes before any time */},
        {"ggaVtgRmc",
         cycles(ten, 12, 1000,
                [](std::int64_t ms) {
                    return line("GPGGA," + shapeClock(ms, 0) +
                                ",4713.1040,N,00848.2520,E,2,,,,,,,") +
                           line("GPVTG,3.0,T,,,19.44,N,,,D") +
                           rmc("GP", shapeClock(ms, 2), "231226", ",,A");
                }),
         12, 1000, v, 0},
        {"ggaWithEmptyFields",
         line("GPGGA,,,,,,0,00,99.99,,,,,,") + line("GPRMC,,V,,,,,,,,,,N") +
             line("GPVTG,,,,,,,,,N") +
             cycles(ten, 12, 1000,
                    [](std::int64_t ms) {
                        return line("GPGGA," + shapeClock(ms, 2) + ",,,,,0,00,99.99,,,,,,") +
                               rmc("GP", shapeClock(ms, 2)) + vtg();
                    }),
         12, 1000, v, 0},
        {"rmcWithoutMode",
         cycles(ten, 12, 1000,
                [](std::int64_t ms) { return rmc("GP", shapeClock(ms, 2), "231226", ",,"); }),
         12, 1000, v, 0},
        {"rmcWithoutVariation",
         cycles(ten, 12, 1000,
                [](std::int64_t ms) { return rmc("GP", shapeClock(ms, 2), "231226", ""); }),
         12, 1000, v, 0},
        {"timesWithoutFractions",
         cycles(ten, 12, 1000,
                [](std::int64_t ms) { return rmc("GP", shapeClock(ms, 0)) + vtg(); }),
         12, 1000, v, 0},
        {"timesWithThreeDecimals",
         cycles(ten, 12, 1000,
                [](std::int64_t ms) {
                    return gga("GN", shapeClock(ms, 3)) + rmc("GN", shapeClock(ms, 3)) + vtg("GN");
                }),
         12, 1000, v, 0},
        {"fiveHertz", cycles(ten, 30, 200, rmcVtg("GP")), 30, 200, v, 0},
        {"tenHertz",
         cycles(ten, 50, 100,
                [](std::int64_t ms) {
                    return gga("GN", shapeClock(ms, 2)) + rmc("GN", shapeClock(ms, 2)) + vtg("GN");
                }),
         50, 100, v, 0},
        {"binaryOnTheLines",
         cycles(ten, 12, 1000,
                [&binary](std::int64_t ms) {
                    const std::string r = rmc("GP", shapeClock(ms, 2));
                    return binary + r.substr(0, r.size() - 2) + binary + "\r\n" + binary + vtg();
                }),
         12, 1000, v, 0},
        {"midnightWithDates",
         cycles(86400000 - 6000, 12, 1000,
                [](std::int64_t ms) {
                    return gga("GP", shapeClock(ms, 2)) +
                           rmc("GP", shapeClock(ms, 2), ms < 86400000 ? "231226" : "241226") +
                           vtg();
                }),
         12, 1000, v, 0},
        {"midnightWithoutDates",
         cycles(86400000 - 6000, 12, 1000,
                [](std::int64_t ms) { return gga("GP", shapeClock(ms, 2)) + vtg(); }),
         12, 1000, v, 0},
        {"appendedSessions",
         cycles(ten + 51 * 60000, 6, 1000, rmcVtg("GP")) + cycles(ten, 6, 1000, rmcVtg("GP")), 12,
         1000, v, 1 /* the new segment */},
    };
    return shapes;
}

} // namespace velmora_test

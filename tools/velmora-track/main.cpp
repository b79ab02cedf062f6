// velmora-track: what a recorded outing holds. `summary FILE [--circuit C] [--json]` prints its
// laps and runs; exit 0, 1 for a track without a fix, 2 for the user's mistakes (a file that is not
// there or is no track, a bad circuit, a bad option).
#include "tools/velmora-track/outing.h"
#include "tools/velmora-track/summary.h"

#include "platform/base/log.h"
#include "platform/base/storage/files.h"
#include "timing/circuit_files.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const USAGE =
    "Usage: velmora-track summary FILE [--circuit C] [--json] [--data-dir DIR]\n"
    "\n"
    "Prints the laps and the performance runs (0-100 km/h, the quarter mile, braking from\n"
    "100 km/h...) of a recorded outing (an NMEA or GPX track, as --replay reads it).\n"
    "  --circuit C     the circuit file to time against; without it, the first circuit\n"
    "                  within 2 km of the first fix, from DATA/circuits and the installed ones\n"
    "  --json          one JSON object: laps (lap, time_s, sectors_s, complete, pit),\n"
    "                  best_lap_s, theoretical_best_s (seconds), runs (kind, time_s,\n"
    "                  distance_m, trap_kmh, rate_hz, slope_pct; null where it does not apply)\n"
    "  --data-dir DIR  the data folder whose circuits/ are searched (as the app's option)\n"
    "  --help, --version\n"
    "Exit status: 0, 1 when the track holds no fix, 2 for a missing or unreadable file, a file\n"
    "that is no track, a bad circuit or a bad option.\n";

int usage(const std::string& why) {
    std::cerr << "velmora-track: " << why << "\n\n" << USAGE;
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The readers' notes on skipped points go to standard error, away from the results.
    (void)platform::setLogSink([](std::string_view line) { std::cerr << line << "\n"; });
    if (args.empty()) return usage("a command is needed");
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << USAGE;
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "velmora-track " VELMORA_VERSION "\n";
        return 0;
    }
    if (args[0] != "summary") return usage("unknown command \"" + args[0] + "\"");
    std::optional<std::string> file, circuit, dataDir;
    bool json = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::optional<std::string>& into) {
            if (into) return false;
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--json") {
            json = true;
        } else if (a == "--circuit" || a == "--data-dir") {
            if (!value(a == "--circuit" ? circuit : dataDir))
                return usage(a + " takes one value, once");
        } else if (a.starts_with("-") && a != "-") {
            return usage("unknown option " + a);
        } else if (!file) {
            file = a;
        } else {
            return usage("one track file only");
        }
    }
    if (!file) return usage("a track file is needed");
    const platform::DataPlaces places = platform::DataPlaces::resolve(dataDir);
    auto read = velmora_track::readOuting(
        *file, circuit, timing::circuitDirectories(places.dataDir, places.resourceDir));
    if (auto* failure = std::get_if<velmora_track::OutingFailure>(&read)) {
        std::cerr << "velmora-track: " << failure->message << "\n";
        return failure->kind == velmora_track::OutingError::NoFix ? 1 : 2;
    }
    const auto& outing = std::get<velmora_track::Outing>(read);
    for (const std::string& p : outing.problems)
        std::cerr << "velmora-track: circuit file passed over: " << p << "\n";
    const velmora_track::Summary summary = velmora_track::summarize(outing);
    if (json)
        std::cout << velmora_track::summaryJson(summary).dump(1, '\t') << "\n";
    else
        std::cout << velmora_track::summaryText(summary);
    return 0;
}

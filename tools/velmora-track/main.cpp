// velmora-track: what a recorded outing holds. `summary` prints its figures and laps, `plot`
// draws it, `export` writes it as CSV or a clean GPX; exit 0, 1 for a track without a fix, 2
// for the user's mistakes (a file that is not there or is no track, a bad circuit, a bad
// option, a picture or export that cannot be written).
#include "tools/velmora-track/export.h"
#include "tools/velmora-track/outing.h"
#include "tools/velmora-track/plot.h"
#include "tools/velmora-track/summary.h"
#include "tools/velmora-track/timed_outing.h"

#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"
#include "platform/base/storage/files.h"
#include "timing/circuit_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Printed on standard output by --help and on standard error by usage(). The option names here are
// plain text: parse() goes by OPTIONS, so a new option has to be added in both places.
const char* const USAGE =
    "Usage: velmora-track summary FILE [--circuit C] [--json] [OPTIONS]\n"
    "  or:  velmora-track plot FILE --out PICTURE.png|PICTURE.svg [--size WxH] [OPTIONS]\n"
    "  or:  velmora-track export FILE --csv|--gpx [--out OUTPUT] [OPTIONS]\n"
    "\n"
    "What a recorded outing (an NMEA or GPX track, as --replay reads it) holds.\n"
    "  summary         its fixes, rate, duration, distance, top speed (as the records have\n"
    "                  it), raw maximum, best 2 s, 10 s and 500 m, the fixes the gates left\n"
    "                  out, its laps and its performance runs (0-100 km/h, the quarter mile,\n"
    "                  braking from 100 km/h...)\n"
    "  plot            one picture: the circuit from above coloured by speed, the speed over\n"
    "                  the distance of every lap, the time behind the best lap\n"
    "  export          a header row and one row per fix (--csv), or a clean GPX 1.1 of the\n"
    "                  fixes the gates kept (--gpx); to standard output unless --out\n"
    "  --circuit C     the circuit file to time against; without it, the first circuit\n"
    "                  within 2 km of the first fix, from DATA/circuits and the installed ones\n"
    "  --json          one JSON object: fixes, rate_hz, duration_s, distance_m, top_speed_kmh,\n"
    "                  raw_max_kmh, best_2s_kmh, best_10s_kmh, best_500m_kmh, excluded\n"
    "                  (accuracy, jump), laps (lap, time_s, sectors_s, complete, pit),\n"
    "                  best_lap_s, theoretical_best_s (seconds), runs (kind, time_s,\n"
    "                  distance_m, trap_kmh, rate_hz, slope_pct; null where it does not apply)\n"
    "  --size WxH      the picture's size in pixels (default 1280x800)\n"
    "  --max-speed-error M/S\n"
    "                  leave out the fixes whose receiver gives a speed error above this\n"
    "                  (default 1), from the windowed speeds and the picture's lines\n"
    "  --max-acceleration M/S2\n"
    "                  leave out a fix whose speed jumps from both neighbours faster than\n"
    "                  this (default 15)\n"
    "  --data-dir DIR  the data folder whose circuits/ are searched (as the app's option)\n"
    "  --help, --version\n"
    "Exit status: 0, 1 when the track holds no fix, 2 for a missing or unreadable file, a file\n"
    "that is no track, a bad circuit, a bad option or an output that cannot be written.\n";

// Gives back the exit status, so that main can end with `return usage(...)`.
int usage(const std::string& why) {
    std::cerr << "velmora-track: " << why << "\n\n" << USAGE;
    return 2;
}

// The readers' notes on skipped points go to standard error, away from the results; a file
// that is no track would give one for each of its lines, so the first few are shown.
constexpr std::size_t NOTES_SHOWN = 5;
// Counts every line the log sink gets, printed or not. It sits at namespace scope because
// notesLeft, run by atexit, takes no arguments and could not be handed the count.
std::size_t notes = 0;

// Runs at exit whichever return main takes. With 8 notes, the sink has printed 5 and this line
// reports 3 more.
void notesLeft() {
    if (notes > NOTES_SHOWN)
        std::cerr << "velmora-track: and " << notes - NOTES_SHOWN << " more notes of the reader\n";
}

// A command line once parse() has sorted it. Keys and flags keep their dashes ("--out"), and only
// those OPTIONS lists for this command get in.
struct Command {
    std::string name;
    std::optional<std::string> file;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
};

// The options each command takes: with a value, and flags.
const std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> OPTIONS{
    {"summary",
     {{"--circuit", "--data-dir", "--max-speed-error", "--max-acceleration"}, {"--json"}}},
    {"plot",
     {{"--circuit", "--data-dir", "--max-speed-error", "--max-acceleration", "--out", "--size"},
      {}}},
    {"export",
     {{"--circuit", "--data-dir", "--max-speed-error", "--max-acceleration", "--out"},
      {"--csv", "--gpx"}}},
};

// Sorts the arguments after the command into c and gives back the complaint, or nothing when all
// is well. c.name must already be a key of OPTIONS, since at() throws otherwise; main checks that
// first. Options may stand before or after the file.
std::optional<std::string> parse(const std::vector<std::string>& args, Command& c) {
    const auto& [valued, flags] = OPTIONS.at(c.name);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (valued.count(a)) {
            // The test for a following argument comes before ++i below, which keeps the index
            // inside args. That argument is taken as the value whatever it looks like, so a value
            // may begin with a dash.
            if (c.values.count(a) || i + 1 >= args.size()) return a + " takes one value, once";
            c.values[a] = args[++i];
        } else if (flags.count(a)) {
            // insert() reports false when the flag was already in the set.
            if (!c.flags.insert(a).second) return a + " is given twice";
        } else if (a.starts_with("-") && a != "-") {
            // A lone "-" is let through here and becomes the file name.
            return "unknown option " + a;
        } else if (!c.file) {
            c.file = a;
        } else {
            return "one track file only";
        }
    }
    // Can only be told after the loop, as the file may be the last argument.
    if (!c.file) return "a track file is needed";
    return std::nullopt;
}

// Overwrites only the bounds whose option was given; the others keep the defaults of GateBounds.
// The pairs hold pointers into bounds, so the loop writes straight to the caller's struct.
std::optional<std::string> gates(const Command& c, timing::GateBounds& bounds) {
    for (auto [option, bound] : {std::pair{"--max-speed-error", &bounds.maxSpeedError},
                                 std::pair{"--max-acceleration", &bounds.maxAcceleration}}) {
        const auto it = c.values.find(option);
        if (it == c.values.end()) continue;
        char* end = nullptr;
        // strtod sets errno on a range error but never clears it, so an old value would make a
        // good number look bad.
        errno = 0;
        const double v = std::strtod(it->second.c_str(), &end);
        // "15" passes; "15x" leaves end on the x. An empty value needs its own test because end
        // then already points at the closing zero, and isfinite turns away "inf" and "nan", which
        // strtod accepts.
        if (it->second.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0)
            return std::string(option) + " takes a number above 0, not \"" + it->second + "\"";
        *bound = v;
    }
    return std::nullopt;
}

// Leaves the default size alone without --size. Only the form is checked here; the allowed range
// is plotOuting's to judge.
std::optional<std::string> pictureSize(const Command& c, velmora_track::PlotOptions& options) {
    const auto size = c.values.find("--size");
    if (size == c.values.end()) return std::nullopt;
    int w = 0, h = 0;
    char tail = 0;
    // The extra %c catches anything after the height: "1280x800" fills 2 fields, "1280x800px"
    // fills 3 and "1280" only 1.
    if (std::sscanf(size->second.c_str(), "%dx%d%c", &w, &h, &tail) != 2)
        return "--size is WIDTHxHEIGHT in pixels, not \"" + size->second + "\"";
    options.width = w;
    options.height = h;
    return std::nullopt;
}

// As usage(), but without the help text, for trouble met after the command line was accepted.
int failed(const std::string& message) {
    std::cerr << "velmora-track: " << message << "\n";
    return 2;
}

// at() relies on main having refused a plot without --out.
int plot(const Command& c, const velmora_track::TimedOuting& timed) {
    velmora_track::PlotOptions options{.path = c.values.at("--out")};
    if (auto bad = pictureSize(c, options)) return usage(*bad);
    if (auto drawn = velmora_track::plotOuting(timed, options); !drawn)
        return failed(drawn.error());
    return 0;
}

// main lets exactly one of the two flags through, so without --csv it must be --gpx. The whole
// text is built before any output is touched.
int exportOuting(const Command& c, const velmora_track::TimedOuting& timed) {
    const std::string text =
        c.flags.count("--csv") ? velmora_track::outingCsv(timed) : velmora_track::outingGpx(timed);
    if (const auto out = c.values.find("--out"); out != c.values.end()) {
        // A value in err is the error message; an empty one means the file was written.
        if (auto err = platform::writeFileAtomically(out->second, text)) return failed(*err);
        return 0;
    }
    // fwrite may only have filled the buffer, so the flush is what brings out a full disk or a
    // closed pipe while the exit status can still say so.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return failed(std::string("cannot write the standard output: ") + std::strerror(errno));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    (void)platform::setLogSink([](std::string_view line) {
        if (++notes <= NOTES_SHOWN) std::cerr << line << "\n";
    });
    // Both the sink and this are set up before anything is read, so that no note goes uncounted.
    std::atexit(notesLeft);
    if (args.empty()) return usage("a command is needed");
    // Known only as the first argument: after a command, parse() turns --help away as an unknown
    // option.
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << USAGE;
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "velmora-track " VELMORA_VERSION "\n";
        return 0;
    }
    // This guards the OPTIONS.at() in parse().
    if (!OPTIONS.count(args[0])) return usage("unknown command \"" + args[0] + "\"");
    Command c;
    c.name = args[0];
    if (auto bad = parse(args, c)) return usage(*bad);
    timing::GateBounds bounds;
    if (auto bad = gates(c, bounds)) return usage(*bad);
    // What parse() cannot tell from one argument alone is checked here, before the track is read.
    if (c.name == "plot" && !c.values.count("--out"))
        return usage("plot needs --out PICTURE.png or PICTURE.svg");
    // The flags of export are just --csv and --gpx and each is stored once, so a size of 1 means
    // one of them and not both.
    if (c.name == "export" && c.flags.size() != 1)
        return usage("export needs one of --csv and --gpx");

    std::optional<std::string> circuit, dataDir;
    if (auto it = c.values.find("--circuit"); it != c.values.end()) circuit = it->second;
    if (auto it = c.values.find("--data-dir"); it != c.values.end()) dataDir = it->second;
    // The directories found from this matter only without --circuit: readOuting returns with the
    // named circuit before it would search.
    const platform::DataPlaces places = platform::DataPlaces::resolve(dataDir);
    auto read = velmora_track::readOuting(
        *c.file, circuit, timing::circuitDirectories(places.dataDir, places.resourceDir));
    if (auto* failure = std::get_if<velmora_track::OutingFailure>(&read)) {
        std::cerr << "velmora-track: " << failure->message << "\n";
        // The only place where 1 is returned; every other failure in this program's own code gives
        // 2.
        return failure->kind == velmora_track::OutingError::NoFix ? 1 : 2;
    }
    const auto& outing = std::get<velmora_track::Outing>(read);
    // These do not stop the run. They come from the search, so a named circuit leaves the list
    // empty.
    for (const std::string& p : outing.problems)
        std::cerr << "velmora-track: circuit file passed over: " << p << "\n";
    if (c.name == "summary") {
        // The summary is made from the outing itself and returns before the timing below, which
        // only plot and export need.
        const velmora_track::Summary summary = velmora_track::summarize(outing, bounds);
        if (c.flags.count("--json"))
            std::cout << velmora_track::summaryJson(summary).dump(1, '\t') << "\n";
        else
            std::cout << velmora_track::summaryText(summary);
        return 0;
    }
    // Plot and export work from the same timed fixes under the same bounds, so both leave out the
    // same ones.
    const velmora_track::TimedOuting timed =
        velmora_track::timeOuting(outing.path, outing.fixes, outing.circuit, bounds);
    return c.name == "plot" ? plot(c, timed) : exportOuting(c, timed);
}

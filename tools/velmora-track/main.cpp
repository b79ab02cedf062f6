// velmora-track: an outing's pictures and exports from a recorded track (GPX or NMEA).
#include "platform/base/location/track.h"
#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"
#include "timing/circuit.h"
#include "tools/velmora-track/export.h"
#include "tools/velmora-track/plot.h"
#include "tools/velmora-track/timed_outing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* USAGE =
    "Usage: velmora-track plot FILE --out PICTURE.png|PICTURE.svg [--circuit C] [--size WxH] "
    "[GATES]\n"
    "       velmora-track export FILE --csv|--gpx [--out OUTPUT] [--circuit C] [GATES]\n"
    "GATES: --max-speed-error M/S (default 1), --max-acceleration M/S2 (default 15)\n";

int usage(const std::string& message) {
    std::fprintf(stderr, "velmora-track: %s\n%s", message.c_str(), USAGE);
    return 2;
}

struct Arguments {
    std::string command, file;
    std::map<std::string, std::string> values; // options with a value
    std::vector<std::string> flags;            // options without one
};

bool takesValue(const std::string& option) {
    return option == "--out" || option == "--size" || option == "--circuit" ||
           option == "--max-speed-error" || option == "--max-acceleration";
}

std::optional<std::string> parse(int argc, char** argv, Arguments& args) {
    if (argc < 2) return "no command";
    args.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            if (!args.file.empty()) return "more than one track file: " + args.file + " and " + a;
            args.file = a;
        } else if (takesValue(a)) {
            if (i + 1 >= argc) return a + " needs a value";
            if (!args.values.emplace(a, argv[++i]).second) return a + " is given twice";
        } else {
            for (const auto& f : args.flags)
                if (f == a) return a + " is given twice";
            args.flags.push_back(a);
        }
    }
    if (args.file.empty()) return "no track file";
    return std::nullopt;
}

std::optional<double> positiveNumber(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

std::optional<std::string> gates(const Arguments& args, timing::GateBounds& bounds) {
    for (auto [option, bound] : {std::pair{"--max-speed-error", &bounds.maxSpeedError},
                                 std::pair{"--max-acceleration", &bounds.maxAcceleration}}) {
        const auto it = args.values.find(option);
        if (it == args.values.end()) continue;
        const auto v = positiveNumber(it->second);
        if (!v) return std::string(option) + " needs a number above 0, not " + it->second;
        *bound = *v;
    }
    return std::nullopt;
}

bool allowed(const Arguments& args, std::initializer_list<const char*> options) {
    const auto known = [&](const std::string& o) {
        for (const char* k : options)
            if (o == k) return true;
        return false;
    };
    for (const auto& [option, value] : args.values)
        if (!known(option)) return false;
    for (const auto& flag : args.flags)
        if (!known(flag)) return false;
    return true;
}

// A track file's fixes: a file that cannot be read or is no track is Invalid, a track
// without a fix NotFound.
common::Result<std::vector<timing::Fix>> readFixes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return common::fail(path + ": " + std::strerror(errno), common::ErrorKind::Invalid);
    struct stat st {};
    const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string head(64 * 1024, '\0');
    const ssize_t n = file ? ::read(fd, head.data(), head.size()) : -1;
    ::close(fd);
    if (!file || n < 0)
        return common::fail(path + ": not a track file", common::ErrorKind::Invalid);
    head.resize(static_cast<std::size_t>(n));
    const auto track = platform::loadTrack(path);
    if (!track) {
        const bool looksLikeOne =
            head.find("<gpx") != std::string::npos || head.find("$G") != std::string::npos;
        if (looksLikeOne)
            return common::fail(path + ": the track holds no fix", common::ErrorKind::NotFound);
        return common::fail(path + ": not an NMEA or GPX track", common::ErrorKind::Invalid);
    }
    std::vector<timing::Fix> fixes;
    fixes.reserve(track->size());
    for (const platform::TrackPoint& p : *track)
        fixes.push_back(timing::fromTrackPoint(p));
    return fixes;
}

common::Result<velmora_track::TimedOuting> load(const Arguments& args) {
    timing::GateBounds bounds;
    if (auto bad = gates(args, bounds)) return common::fail(*bad, common::ErrorKind::Invalid);
    auto fixes = readFixes(args.file);
    if (!fixes) return fixes.failure();
    std::optional<timing::Circuit> circuit;
    if (const auto c = args.values.find("--circuit"); c != args.values.end()) {
        std::string error;
        const auto text = platform::readWholeFile(c->second, &error);
        if (!text)
            return common::fail(c->second + ": " + (error.empty() ? "no such file" : error),
                                common::ErrorKind::Invalid);
        auto parsed = timing::parseCircuit(*text, c->second);
        if (!parsed) return common::fail(parsed.error(), common::ErrorKind::Invalid);
        circuit = std::move(*parsed);
    }
    return velmora_track::timeOuting(args.file, *fixes, circuit, bounds);
}

int fail(const common::Error& error) {
    std::fprintf(stderr, "velmora-track: %s\n", error.message.c_str());
    return error.kind == common::ErrorKind::NotFound ? 1 : 2;
}

int plot(const Arguments& args) {
    if (!allowed(args, {"--out", "--size", "--circuit", "--max-speed-error", "--max-acceleration"}))
        return usage("plot takes --out, --circuit, --size and the gates");
    const auto out = args.values.find("--out");
    if (out == args.values.end()) return usage("plot needs --out PICTURE.png or PICTURE.svg");
    velmora_track::PlotOptions options{.path = out->second};
    if (const auto size = args.values.find("--size"); size != args.values.end()) {
        int w = 0, h = 0;
        char tail = 0;
        if (std::sscanf(size->second.c_str(), "%dx%d%c", &w, &h, &tail) != 2)
            return usage("--size is WIDTHxHEIGHT in pixels, not " + size->second);
        options.width = w;
        options.height = h;
    }
    auto outing = load(args);
    if (!outing) return fail(outing.failure());
    if (auto drawn = velmora_track::plotOuting(*outing, options); !drawn)
        return fail(drawn.failure());
    return 0;
}

int exportOuting(const Arguments& args) {
    if (!allowed(args, {"--csv", "--gpx", "--out", "--circuit", "--max-speed-error",
                        "--max-acceleration"}))
        return usage("export takes --csv or --gpx, --out, --circuit and the gates");
    const bool csv = std::find(args.flags.begin(), args.flags.end(), "--csv") != args.flags.end();
    const bool gpx = std::find(args.flags.begin(), args.flags.end(), "--gpx") != args.flags.end();
    if (csv == gpx) return usage("export needs one of --csv and --gpx");
    auto outing = load(args);
    if (!outing) return fail(outing.failure());
    const std::string text =
        csv ? velmora_track::outingCsv(*outing) : velmora_track::outingGpx(*outing);
    if (const auto out = args.values.find("--out"); out != args.values.end()) {
        if (auto err = platform::writeFileAtomically(out->second, text))
            return fail(common::fail(*err, common::ErrorKind::Invalid));
        return 0;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return fail(
            common::fail(std::string("cannot write the standard output: ") + std::strerror(errno),
                         common::ErrorKind::Invalid));
    return 0;
}

// The readers' notes on skipped points go with the tool's own messages, not with its output;
// a file that is no track would give one for each of its lines, so the first few are shown.
constexpr std::size_t NOTES_SHOWN = 5;
std::size_t notes = 0;

void note(std::string_view line) {
    if (++notes <= NOTES_SHOWN)
        std::fprintf(stderr, "velmora-track: %.*s\n", static_cast<int>(line.size()), line.data());
}

void notesLeft() {
    if (notes > NOTES_SHOWN)
        std::fprintf(stderr, "velmora-track: and %zu more notes of the reader\n",
                     notes - NOTES_SHOWN);
}

} // namespace

int main(int argc, char** argv) {
    platform::setLogSink(note);
    std::atexit(notesLeft);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    Arguments args;
    if (auto bad = parse(argc, argv, args)) return usage(*bad);
    if (args.command == "plot") return plot(args);
    if (args.command == "export") return exportOuting(args);
    return usage("unknown command " + args.command);
}

// The shell's command line: `velmora [--headless] [--script FILE] [--data-dir DIR] ...`.
//
//   auto parsed = sim::parseOptions(argc, argv);
//   if (!parsed.error.empty()) { std::cerr << parsed.error; return 2; }
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct Options {
    bool headless = false;
    std::optional<std::string> script{};
    std::optional<std::string> dataDir{};
    std::optional<std::string> replay{};
    bool simulator = false;
    // The back-end clients' request and response lines on the log (`--debug-requests`): a
    // developer's switch, off so that a driver's log grows by a few lines a record.
    bool debugRequests = false;
    std::optional<std::string> model{};
    double width = 320, height = 568; // content size
    double scale = 1;                 // pixel scale
    std::optional<std::string> settings{};
    std::optional<std::string> service{};
    std::optional<std::string> graph{};
    std::optional<std::string> caFile{};
    // The gpsd to read in a window run without --replay (`--gpsd HOST[:PORT]`). Given
    // explicitly, it is the location source of any run, a scripted or headless one too.
    std::string gpsdHost = "localhost";
    std::string gpsdPort = "2947";
    bool gpsdGiven = false;
    // Extra resource directories, searched before the built-in ones.
    std::vector<std::string> resources{};
    // The track log: `--record FILE` records any source into FILE; `--no-record` turns off
    // the recording of live runs; `--keep-tracks N` caps the live runs' tracks.
    std::optional<std::string> record{};
    bool noRecord = false;
    std::size_t keepTracks = 100;
    // The circuit to time laps on (`--circuit FILE`); without it the circuit files are searched.
    std::optional<std::string> circuit{};
    // The scene to start ("demo", or one the build adds); empty: the default scene.
    std::string scene{};
};

struct ParsedOptions {
    Options options{};
    std::string error{}; // empty on success
    bool help = false;
    bool version = false;
};

ParsedOptions parseOptions(int argc, const char* const* argv);
// The usage lines; the whole --help (every option, the script commands, the files); the
// --version line.
std::string usage();
std::string helpText();
std::string versionText();

// `--gpsd` as gpsd's own clients take it: HOST, HOST:PORT, [IPv6] or [IPv6]:PORT; the port
// 2947 when none is given. Nothing when the text is not of that form.
std::optional<std::pair<std::string, std::string>> parseGpsdSource(const std::string& text);

// Strict number parsing for options and script commands: the whole text, finite.
std::optional<double> parseNumber(const std::string& text);
std::optional<long long> parseInteger(const std::string& text);

} // namespace sim

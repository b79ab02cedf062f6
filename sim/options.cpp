/*
 * Turns the command line into Options and builds the texts for usage, help and version.
 * parseOptions() walks the arguments once, stops at the first bad one with a message in error, and
 * checks conflicts between options only after the walk. Number parsing goes through small helpers
 * that accept a text only if all of it is the number, so trailing junk is an error and not
 * ignored. The help text joins fixed parts with lists generated from the script commands and the
 * developer keys.
 */
#include "sim/options.h"

#include "platform/base/log.h"
#include "sim/script_commands.h"
#include "sim/shell.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#ifndef VELMORA_VERSION
// A fallback for builds that do not define it. It must be a string literal, since versionText()
// joins it to its neighbours at compile time.
#define VELMORA_VERSION "unknown"
#endif
#ifndef VELMORA_INSTALL_DATADIR
// Also a string literal, as helpText() sets it between two raw strings; the same goes for
// VELMORA_DOCDIR.
#define VELMORA_INSTALL_DATADIR "/usr/local/share/velmora"
#endif
#ifndef VELMORA_DOCDIR
#define VELMORA_DOCDIR "/usr/local/share/doc/velmora"
#endif

namespace sim {

// Reads a finite decimal or gives nothing. The first character is tested because strtod() would
// skip leading white space, so " 2" is refused here, while a sign as in "+2" is let through.
std::optional<double> parseNumber(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // strtod() sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The end test refuses "1.5x", where reading stops at the x. isfinite() is needed as well,
    // because strtod() accepts the words "inf" and "nan" without an error.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The whole-number counterpart of parseNumber(), base 10 only: "010" is 10, and "0x10" is refused
// because reading stops at the x. A value too large for long long sets errno. A leading '+' is
// accepted, so callers that do not want one must test for it.
std::optional<long long> parseInteger(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

// Splits HOST[:PORT] into host and port, both as text. "localhost" gives port 2947, and
// "[::1]:3000" gives host "::1" and port "3000". An IPv6 address needs the brackets: a bare "::1"
// splits at its first colon, and ":1" is then no port number.
std::optional<std::pair<std::string, std::string>> parseGpsdSource(const std::string& text) {
    std::string host = text;
    std::string port = "2947";
    std::string rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        // After the bracket only the end or a port may follow, so "[::1]x" is refused.
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
    } else if (const auto colon = text.find(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        rest = text.substr(colon);
    }
    if (!rest.empty()) {
        // rest still begins with its colon, which is dropped here. For "host:" the port becomes
        // empty, which parseInteger() refuses.
        port = rest.substr(1);
        const auto number = parseInteger(port);
        // The !number test must stay first: it stops an empty port before front() is called on it.
        // The port is handed on as text, so a sign that parseInteger() accepts, as in "+80", has
        // to be refused here.
        if (!number || *number < 1 || *number > 65535 || port.front() == '+' || port.front() == '-')
            return std::nullopt;
    }
    // Catches ":2947" and "[]", which reach this point with no host.
    if (host.empty()) return std::nullopt;
    return std::pair{host, port};
}

// Printed after an option error and at the top of the help. The option names are written out by
// hand here, in helpText() and in parseOptions(), so a new option must go into all three.
std::string usage() {
    return "Usage: velmora [--headless] [--script FILE] [--data-dir DIR] [--replay FILE]\n"
           "               [--simulator] [--model NAME] [--size WxH] [--scale F]\n"
           "               [--settings FILE] [--service HOST[:PORT]] [--graph URL]\n"
           "               [--ca-file FILE] [--gpsd HOST[:PORT]] [--resources DIR]\n"
           "               [--scene NAME] [--record FILE] [--no-record] [--keep-tracks N]\n"
           "               [--circuit FILE] [--debug-requests]\n"
           "               [--help] [--version]\n";
}

namespace {

std::string developerKeyHelp() {
    std::string out;
    for (const DeveloperKey& key : developerKeys()) {
        std::string name = "F" + std::to_string(key.number);
        // Pads the key name to 23 characters, so after the two leading spaces the description
        // begins in the same column as in the handwritten key lines: "F1" gets 21 spaces, "F10"
        // gets 20.
        out += "  " + name + std::string(23 - name.size(), ' ') + key.what + " (provider " +
               key.show + ")\n";
    }
    return out;
}

} // namespace

std::string versionText() {
    return "velmora " VELMORA_VERSION "\n";
}

// The text is made of raw strings, kept as typed with their line breaks. A closing parenthesis
// directly followed by a double quote would end one early, so the wording must avoid that pair.
std::string helpText() {
    return usage() + R"(
Velmora is a GPS speedometer for race tracks: the current speed, today's top speed and the
all-time top speed, today's top speed submitted to two online leaderboards, and a world
records list, with the back end's game-network dashboard. It runs in a window, or without
one on a virtual clock (--headless), driven line by line by a script.

Options:
  --headless             run without a window, on a virtual clock that only the script
                         advances (the script's last line ends the run)
  --script FILE          run the script commands of FILE, one per line (below); the first
                         failing line stops the run with its line number and exit status 1
  --data-dir DIR         keep the preferences, the provider's cache file, the credential
                         store and the temporary files under DIR
  --replay FILE          take the locations from an NMEA or GPX track, replayed in its own
                         time
  --gpsd HOST[:PORT]     read the locations from this gpsd, even in a scripted or headless
                         run (whose script then gives no locations); without it a window
                         run without --replay or --script reads localhost:2947
  --simulator            report the environment "simulator" (signs in with the settings'
                         test account)
  --model NAME           the device model the platform reports (such as iPhone, iPad)
  --size WxH             the content size in units (default 320x568)
  --scale F              the pixel scale, 0.25 to 8 (default 1)
  --settings FILE        read the settings from FILE instead of the data folder's
                         velmora.settings
  --service HOST[:PORT]  the back end's host (the settings' HC_URL)
  --graph URL            the Graph host of the Facebook bridge (the settings' graphURL)
  --ca-file FILE         trust the certificate authority in FILE as well (the settings'
                         caFile), such as the local service's ca.pem
  --resources DIR        look for assets/ and cloud_assets/ in DIR first
  --scene NAME           start the scene NAME: app (the speedometer, default) or demo
  --record FILE          write the fixes of this run, whatever their source, to the GPX
                         track FILE (with a waypoint at each rise of a record)
  --no-record            write no track of a live (gpsd) run, which otherwise goes to
                         documents/tracks/ in the data folder
  --keep-tracks N        keep at most the newest N tracks, 1 to 100000, in
                         documents/tracks/ (default 100; the oldest are removed first)
  --circuit FILE         time the laps on the circuit of FILE (JSON: name, start_finish,
                         sectors, min_lap_s); without it, the first circuit whose line lies
                         within 2 km of the first fix, from circuits/ in the data folder,
                         then the installed ones
  --debug-requests       write the back-end clients' requests and answers to the log
                         (lines beginning "Halvane Cloud: "; secrets masked), for the
                         developer; without it a record costs the log a few lines
  --help                 show this help and exit
  --version              show the version and exit

Script commands:
)" + scriptCommandHelp() +
           R"(
Keys in a window:
)" + developerKeyHelp() +
           R"(  F8                     the laps screen (while a circuit is active)
  F9                     the runs screen (0-100 km/h, the quarter mile, braking...)
  Ctrl+V, Shift+Insert   paste into the text field with the keyboard
  Return, Escape         end the text field's editing (Return submits it)

Files:
  ~/.local/share/velmora/   the data folder ($XDG_DATA_HOME/velmora): preferences, the
                            documents folder with the provider's cache file, the
                            credential store
  ~/.cache/velmora/         the temporary folder ($XDG_CACHE_HOME/velmora)
  ~/.local/share/velmora/velmora.settings
                            the settings file: one JSON object whose keys (HC_Access_Key,
                            HC_Secret_Key, HC_URL, caFile, ...) replace the built-in
                            settings; an example is velmora.settings.example in
                            )" VELMORA_DOCDIR R"(
  )" VELMORA_INSTALL_DATADIR R"(
                            the artwork (assets/, cloud_assets/) and the circuits
                            (circuits/), found beside the program or in
                            ../share/velmora from it
  ~/.local/share/velmora/circuits/
                            the user's circuit files, searched first
  ~/.local/share/velmora/best-laps.json
                            the best lap ever on each circuit
  ~/.local/share/velmora/best-runs.json
                            the best performance run ever of each kind

Exit status: 0 after a run, 1 when the script fails or no window opens, 2 for a bad option
or settings that cannot be read.
)";
}

namespace {

// Options that name a file or a folder: an empty one would silently mean another place.
bool takesPath(const std::string& arg) {
    // A new option that takes a path must be added here too, or an empty value for it would pass.
    return arg == "--script" || arg == "--data-dir" || arg == "--replay" || arg == "--settings" ||
           arg == "--ca-file" || arg == "--resources" || arg == "--record" || arg == "--circuit";
}

} // namespace

// The caller must look at error before using the options, which are only partly filled after a
// failure. --help and --version just set a flag and the walk goes on, so "--help --bogus" returns
// both help and an error.
ParsedOptions parseOptions(int argc, const char* const* argv) {
    ParsedOptions out;
    Options& o = out.options;
    // Holds only options that take a value; repeating a plain switch such as --headless sets the
    // same flag again and is no error.
    std::set<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];

        // Takes the next argument as it stands, even one that begins with dashes: in "--script
        // --headless" the script is named "--headless". Moving i here keeps the loop from reading
        // the value as an option.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                out.error = arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--no-record") {
            o.noRecord = true;
        } else if (arg == "--simulator") {
            o.simulator = true;
        } else if (arg == "--debug-requests") {
            o.debugRequests = true;
        } else if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--version") {
            out.version = true;
        } else if (arg == "--script" || arg == "--data-dir" || arg == "--replay" ||
                   arg == "--model" || arg == "--settings" || arg == "--service" ||
                   arg == "--graph" || arg == "--ca-file" || arg == "--resources" ||
                   arg == "--scene" || arg == "--size" || arg == "--scale" || arg == "--gpsd" ||
                   arg == "--record" || arg == "--keep-tracks" || arg == "--circuit") {
            if (!value(v)) return out;
            // One value each, but the folders searched for resources: a second would win
            // without a word.
            if (arg != "--resources" && !seen.insert(arg).second) {
                out.error = arg + " is given twice";
                return out;
            }
            // Tested before any field is set, so an empty path does not reach the options.
            if (v.empty() && takesPath(arg)) {
                out.error = arg + " needs a path, not an empty one";
                return out;
            }
            if (arg == "--script") o.script = v;
            if (arg == "--data-dir") o.dataDir = v;
            if (arg == "--replay") o.replay = v;
            if (arg == "--model") o.model = v;
            if (arg == "--settings") o.settings = v;
            if (arg == "--service") o.service = v;
            if (arg == "--graph") o.graph = v;
            if (arg == "--ca-file") o.caFile = v;
            // The one option that may be repeated: each folder is appended, so the order of the
            // command line is kept.
            if (arg == "--resources") o.resources.push_back(v);
            if (arg == "--scene") o.scene = v;
            if (arg == "--record") o.record = v;
            if (arg == "--circuit") o.circuit = v;
            if (arg == "--keep-tracks") {
                auto n = parseInteger(v);
                // "-5" falls below 1, but "+5" would parse as 5, so the plus sign is refused
                // separately. front() is reached only when n holds a number, so v is not empty
                // there.
                if (!n || *n < 1 || *n > 100000 || v.front() == '+') {
                    out.error = "--keep-tracks wants a number from 1 to 100000, not \"" +
                                platform::logExcerpt(v, 200) + "\"";
                    return out;
                }
                // The range test above makes this cast exact.
                o.keepTracks = static_cast<std::size_t>(*n);
            }
            if (arg == "--gpsd") {
                auto source = parseGpsdSource(v);
                if (!source) {
                    out.error = "--gpsd wants HOST[:PORT], such as localhost:2947, not \"" +
                                platform::logExcerpt(v, 200) + "\"";
                    return out;
                }
                o.gpsdHost = source->first;
                o.gpsdPort = source->second;
                // Records that the user named a source, which the check against --replay at the
                // end needs.
                o.gpsdGiven = true;
            }
            if (arg == "--size") {
                // Splits at the first x: "320x568" gives 320 and 568. Without an x both halves
                // stay empty, and in "320x568x2" the second half "568x2" is no number, so both are
                // refused below.
                const auto x = v.find('x');
                auto w = x == std::string::npos ? std::nullopt : parseNumber(v.substr(0, x));
                auto h = x == std::string::npos ? std::nullopt : parseNumber(v.substr(x + 1));
                // Both limits are allowed, and fractions too, so "320.5x568" passes. Testing w and
                // h first guards the dereferences that follow.
                if (!w || !h || *w < 1 || *h < 1 || *w > 10000 || *h > 10000) {
                    out.error = "--size wants WxH, such as 320x568, not \"" +
                                platform::logExcerpt(v, 200) + "\"";
                    return out;
                }
                o.width = *w;
                o.height = *h;
            }
            if (arg == "--scale") {
                auto s = parseNumber(v);
                // The limits 0.25 and 8 themselves are accepted.
                if (!s || *s < 0.25 || *s > 8) {
                    out.error = "--scale wants a number from 0.25 to 8, not \"" +
                                platform::logExcerpt(v, 200) + "\"";
                    return out;
                }
                o.scale = *s;
            }
        } else {
            // Plain words end up here too, since no argument is taken without an option name:
            // "track.gpx" alone is reported as unknown.
            out.error = "unknown option \"" + platform::logExcerpt(arg, 200) + "\"";
            return out;
        }
    }
    // Checked after the loop, so the order in which the two options were given does not matter.
    if (o.gpsdGiven && o.replay)
        out.error = "--gpsd and --replay are two location sources: give one";
    // If both conflicts are present, this message replaces the one above, as error holds a single
    // text.
    if (o.record && o.noRecord) out.error = "--record and --no-record contradict each other";
    return out;
}

} // namespace sim

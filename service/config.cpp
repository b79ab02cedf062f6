/*
 * Turns argv and an optional JSON settings file into one Config, and supplies the usage, help and
 * version texts and the default seed path. parseOptions() reads the whole command line first, then
 * lays the settings file over the result, then puts back the keys and test account given on the
 * line, and only then checks what must be present. Number and address helpers in detail do the
 * strict reading, and a bad option or file comes back as a failed Result with its message.
 */
#include "service/config.h"

#include "common/json_depth.h"
#include "service/db.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#ifndef VELMORA_VERSION
// Has to be a string literal, not a bare word: versionText() joins it to its neighbours at compile
// time. The same holds for VELMORA_INSTALL_DATADIR, which helpText() splices in.
#define VELMORA_VERSION "unknown"
#endif
#ifndef VELMORA_INSTALL_DATADIR
#define VELMORA_INSTALL_DATADIR "/usr/local/share/velmora"
#endif

namespace service {

namespace detail {

nlohmann::json parseJson(std::string_view text) {
    // Depth is measured on the raw text, so input nested too deeply is turned away before any
    // value is built from it. The caller sees the same discarded value as for malformed text and
    // needs one check for both.
    if (common::nestsDeeperThan(text, JSON_MAX_DEPTH))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    // The last argument turns exceptions off: a syntax error yields a discarded value, which
    // callers must test for before using the result.
    return nlohmann::json::parse(text, nullptr, false);
}

// Accepts text only if all of it is one decimal number within low and high, both included. On
// failure out keeps its old value, so a default in Config survives a bad option.
bool readInt(std::string_view text, int& out, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so the end has to be compared
    // too: "80x" reads 80 but stops at x and is refused. Empty text, a leading space or plus sign,
    // and a number too big for int all set ec.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

// ADDR:PORT with a dotted IPv4 address and a port from 0 to 65535.
bool readListen(std::string_view text, std::string& address, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    // Copied into a string because inet_pton needs a terminated text, which a view into the middle
    // of the argument is not.
    const std::string host(text.substr(0, colon));
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) != 1) return false;
    // The port is the last thing that can fail, so address and port are either both set or both
    // left as they were.
    if (!readInt(text.substr(colon + 1), port, 0, 65535)) return false;
    address = host;
    return true;
}

// Settings file keys share the app's names so one file can serve both.
common::Status applySettingsFile(const std::string& path, Config& config) {
    // Opening a stream is not bound to set errno, so it is cleared first; otherwise a value left
    // by some earlier call could be reported as the reason. If it is still 0 after a failure, the
    // message goes out without a system reason.
    errno = 0;
    std::ifstream in(path);
    if (!in) {
        if (errno == 0) return common::fail("cannot read settings file " + path);
        return common::failErrno("cannot read settings file " + path);
    }
    std::stringstream text;
    // An empty file puts nothing into text, which then fails to parse and ends in the Invalid
    // failure below.
    text << in.rdbuf();
    auto json = parseJson(text.str());
    if (json.is_discarded() || !json.is_object())
        return common::fail("settings file is not a JSON object", common::ErrorKind::Invalid);
    // A key that is absent or not a string leaves the field as it was, and other keys in the file
    // are ignored. An empty string does overwrite; for the two service keys parseOptions() catches
    // that later.
    auto take = [&](const char* key, std::string& into) {
        auto found = json.find(key);
        if (found != json.end() && found->is_string()) into = found->get<std::string>();
    };
    take("HC_Access_Key", config.accessKey);
    take("HC_Secret_Key", config.secretKey);
    take("simulatorTestEmail", config.testEmail);
    take("simulatorTestPassword", config.testPassword);
    return {};
}

} // namespace detail

std::string usageText() {
    return "Usage: velmora-service --access-key KEY --secret-key KEY\n"
           "  [--db FILE|:memory:|postgresql://...]\n"
           "  [--port N | --listen ADDR:PORT] [--reuse-port] [--cert FILE --key FILE]\n"
           "  [--scores-per-minute N] [--db-connections N] [--settings FILE]\n"
           "  [--state-dir DIR] [--seed FILE]\n"
           "  [--test-email E] [--test-password P] [--auto-approve] [--write-settings FILE]\n"
           "  [--fast-hash] [--device-interval S] [--device-expires S] [--log-requests]\n"
           "  [--help] [--version]\n";
}

// Looks beside the program first, then in the share folder next to the program's own. For
// /opt/velmora/bin/velmora-service that is /opt/velmora/bin/seed.json, then
// /opt/velmora/share/velmora/seed.json.
std::string defaultSeedPath() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read the search starts from the current directory, and the second
    // candidate becomes share/velmora/seed.json relative to it.
    const fs::path dir = ec ? fs::path(".") : exe.parent_path();
    // A build tree keeps it beside the program; an installed tree in share/velmora.
    for (const fs::path& candidate :
         {dir / "seed.json", dir.parent_path() / "share" / "velmora" / "seed.json"})
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    // The last resort is returned without looking whether it exists, so the caller must be ready
    // for a file that is not there.
    return std::string(VELMORA_INSTALL_DATADIR) + "/seed.json";
}

std::string versionText() {
    return "velmora-service " VELMORA_VERSION "\n";
}

std::string helpText() {
    // The raw literal is closed and reopened around VELMORA_INSTALL_DATADIR so that the
    // compiled-in folder appears in the text. Nothing ties this list or usageText() to
    // parseOptions(): a new option has to be added in all three places.
    return usageText() + R"(
The back end of Velmora: the game service's REST interface and the Graph host of the
Facebook bridge, over HTTPS (on 127.0.0.1 unless --listen says otherwise), stored in SQLite.
It prints "listening ADDR:PORT" and then "ca-file PATH" on standard output and serves until
SIGINT or SIGTERM. Without both keys it refuses to start.

Options:
  --access-key KEY       the access key every request must carry (Basic authorisation)
  --secret-key KEY       the secret key every request must carry
  --settings FILE        a JSON object with HC_Access_Key, HC_Secret_Key,
                         simulatorTestEmail and simulatorTestPassword (the app's settings
                         file serves); options on the command line win. Prefer it to the
                         key options: a command line shows in the process list
  --db FILE              the SQLite database, or :memory: (the default); a kept database
                         keeps its users and scores, the seed fills only an empty one
  --db postgresql://...  a PostgreSQL database instead (a libpq connection URI), which
                         several processes may share; --state-dir is required then
  --db-connections N     PostgreSQL connections of this process, each one request's
                         transaction at a time (default 16, up to 100); SQLite takes one
  --port N               the port on 127.0.0.1 (default 0: the system picks one)
  --listen ADDR:PORT     the IPv4 address and port to listen on instead (0.0.0.0 for every
                         address; port 0: the system picks one); not with --port
  --reuse-port           let other velmora-service processes (on the same database) listen
                         on the same address and port: the system spreads the connections
  --scores-per-minute N  scores a user may submit to a board in a minute that raise no best
                         of theirs (default 120); a rise is never refused
  --cert FILE            a certificate (with its chain) to serve instead of the one the
                         service makes, and its private key in --key FILE; both or neither
  --key FILE             the private key of --cert
  --state-dir DIR        where the certificate authority (ca.pem, for the app's --ca-file)
                         and the server certificate are made and kept (default: beside the
                         database; for :memory:, a private temporary folder removed at exit)
  --seed FILE            the game, its boards, achievements, news and players (default:
                         seed.json beside the program, else )" VELMORA_INSTALL_DATADIR R"()
  --test-email E         the e-mail of the simulator test account (default: the seed's)
  --test-password P      its password (without one it cannot log in with a password)
  --auto-approve         approve Facebook device logins at once, as the seed's Facebook user
  --write-settings FILE  after binding, write the app's settings file for this service
                         (keys, address, ca-file, boards, test account), owner-only
  --fast-hash            low password-hashing limits, for tests only
  --device-interval S    the polling interval of device logins (default 5 seconds)
  --device-expires S     the lifetime of a device login (default 300 seconds)
  --log-requests         write a line for each answered request on standard error: its
                         method, path (never its query or body), status and time taken
  --help                 show this help and exit
  --version              show the version and exit

As a system service (the unit velmora-service.service) it runs as a user of its own, keeps
its database and keys in /var/lib/velmora-service, reads its keys from
/etc/velmora/service.settings and further options (VELMORA_SERVICE_LISTEN,
VELMORA_SERVICE_OPTIONS) from /etc/default/velmora-service.

Exit status: 0 after SIGINT or SIGTERM, 1 when it cannot start, 2 for a bad option.
)";
}

common::Result<Config> parseOptions(int argc, char** argv) {
    Config config;
    // Keys and test account from the line wait here, because the settings file is applied after
    // the loop and would overwrite them if they went straight into config.
    Config fromCommandLine;
    std::string settingsPath;
    // The order is access key, secret key, e-mail, password. A flag rather than an empty check
    // lets an empty value on the line count: --test-password "" clears a password from the
    // settings file.
    bool given[4] = {false, false, false, false}; // keys, test e-mail and password on the line
    bool portGiven = false, listenGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the next word and moves i past it, so the loop does not read it as an option. The
        // word is taken as it stands, leading dashes included; false means the line ended first.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        std::string number;
        // Returns a fresh Config at once, so missing keys or bad options further along do not get
        // in the way of help. A bad option before it is still reported first.
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            Config request;
            request.help = arg != "--version";
            request.version = arg == "--version";
            return request;
        }
        // Chained assignments run right to left, so a flag such as portGiven and ok receive the
        // same result. The && keeps a number from being read when its word is missing. An option
        // given twice keeps its last value.
        if (arg == "--db")
            ok = value(config.dbPath);
        else if (arg == "--port")
            ok = portGiven = value(number) && detail::readInt(number, config.port, 0, 65535);
        else if (arg == "--listen")
            ok = listenGiven =
                value(number) && detail::readListen(number, config.listenAddress, config.port);
        else if (arg == "--reuse-port")
            config.reusePort = true;
        else if (arg == "--scores-per-minute")
            ok = value(number) && detail::readInt(number, config.scoresPerMinute, 1, 1000000);
        else if (arg == "--db-connections")
            ok = value(number) && detail::readInt(number, config.dbConnections, 1, 100);
        else if (arg == "--cert")
            ok = value(config.certFile);
        else if (arg == "--key")
            ok = value(config.keyFile);
        else if (arg == "--access-key")
            ok = given[0] = value(fromCommandLine.accessKey);
        else if (arg == "--secret-key")
            ok = given[1] = value(fromCommandLine.secretKey);
        else if (arg == "--test-email")
            ok = given[2] = value(fromCommandLine.testEmail);
        else if (arg == "--test-password")
            ok = given[3] = value(fromCommandLine.testPassword);
        else if (arg == "--settings")
            ok = value(settingsPath);
        else if (arg == "--state-dir")
            ok = value(config.stateDir);
        else if (arg == "--seed")
            ok = value(config.seedPath);
        else if (arg == "--write-settings")
            ok = value(config.writeSettings);
        else if (arg == "--auto-approve")
            config.autoApprove = true;
        else if (arg == "--log-requests")
            config.logRequests = true;
        else if (arg == "--fast-hash")
            config.fastHash = true;
        else if (arg == "--device-interval")
            ok = value(number) && detail::readInt(number, config.deviceIntervalS, 0, 3600);
        else if (arg == "--device-expires")
            ok = value(number) && detail::readInt(number, config.deviceExpiresS, 1, 86400);
        else
            return common::fail("unknown option " + std::string(arg), common::ErrorKind::Invalid);
        // arg was taken before value() moved i, so the message names the option and not its value.
        if (!ok)
            return common::fail("missing or bad value for " + std::string(arg),
                                common::ErrorKind::Invalid);
    }
    // Both options write config.port, so with both given the later one would quietly decide the
    // port.
    if (portGiven && listenGiven)
        return common::fail("--port and --listen: give one of them", common::ErrorKind::Invalid);
    // The two sides differ exactly when one path is set and the other is empty; none or both pass.
    if (config.certFile.empty() != config.keyFile.empty())
        return common::fail("--cert and --key go together", common::ErrorKind::Invalid);
    // Done after the loop, so it makes no difference where --settings stands among the options.
    if (!settingsPath.empty()) {
        if (common::Status applied = detail::applySettingsFile(settingsPath, config); !applied)
            return applied.failure();
    }
    // With --access-key A on the line and B in the file, B was stored above and A replaces it
    // here.
    if (given[0]) config.accessKey = fromCommandLine.accessKey;
    if (given[1]) config.secretKey = fromCommandLine.secretKey;
    if (given[2]) config.testEmail = fromCommandLine.testEmail;
    if (given[3]) config.testPassword = fromCommandLine.testPassword;
    // Checked only now because either source may supply a key, one from the line and the other
    // from the file included.
    if (config.accessKey.empty() || config.secretKey.empty())
        return common::fail("the access key and the secret key are required",
                            common::ErrorKind::Invalid);
    // A database in a folder that is not there is a mistyped path: refused, rather than the
    // folder made (with the certificates and keys beside the database).
    // The keys of a service on a shared database are its own, kept where the operator says.
    if (isPostgresUri(config.dbPath) && config.stateDir.empty())
        return common::fail("--db postgresql://...: --state-dir is required",
                            common::ErrorKind::Invalid);
    // An in-memory database and an empty path have no folder to check, and a PostgreSQL URI is not
    // a path.
    if (config.dbPath != ":memory:" && !config.dbPath.empty() && !isPostgresUri(config.dbPath)) {
        const std::filesystem::path folder = std::filesystem::path(config.dbPath).parent_path();
        std::error_code ec;
        // For "data/app.db" the folder is "data". A bare "app.db" has an empty parent, meaning the
        // current directory, and passes. The ec form reports trouble as false instead of throwing.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
            return common::fail("--db " + config.dbPath + ": the folder " + folder.string() +
                                    " does not exist",
                                common::ErrorKind::NotFound);
    }
    return config;
}

} // namespace service

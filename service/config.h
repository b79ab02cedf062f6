// What the service is started with: the command line, an optional settings file and the seed
// path. parseOptions() reads argv; keys and passwords come only from here, never from source.
//   common::Result<service::Config> parsed = service::parseOptions(argc, argv);
//   if (!parsed) { std::cerr << parsed.error(); return 2; }
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct Config {
    std::string dbPath = ":memory:";
    std::string listenAddress = "127.0.0.1"; // an IPv4 address: loopback unless told
    int port = 0;
    bool reusePort = false; // several processes listen on one address, the kernel spreading
                            // the connections among them
    std::string certFile;   // a certificate (chain) and its key of the operator's, in place of
    std::string keyFile;    // the ones the service makes
    std::string accessKey;
    std::string secretKey;
    std::string testEmail;    // empty: the seed's
    std::string testPassword; // empty: the test account cannot log in with a password
    std::string stateDir;     // empty: beside the database
    std::string seedPath;     // empty: seed.json beside the executable, else the installed one
    std::string writeSettings;
    bool autoApprove = false;
    bool fastHash = false;    // low password-hashing limits, for tests only
    bool logRequests = false; // one line per answered request on standard error
    int deviceIntervalS = 5;
    int deviceExpiresS = 300;
    // Scores a user may submit to a board in a minute that raise no best of theirs.
    int scoresPerMinute = 120;
    // PostgreSQL connections of a process: the requests whose transactions run at once.
    int dbConnections = 16;
    // Connections: workers answering whole requests at once (waiting clients hold none), how
    // long a connection may wait silent, and how long a request may take to arrive.
    int workers = 64;
    int idleLimitS = 5;
    int requestLimitMs = 10000;
    bool help = false;    // --help: print the help and start nothing
    bool version = false; // --version: print the version and start nothing
};

// The configuration, or what is wrong with the command line or the settings file.
common::Result<Config> parseOptions(int argc, char** argv);
// The usage lines; the whole --help (every option); the --version line.
[[nodiscard]] std::string usageText();
[[nodiscard]] std::string helpText();
[[nodiscard]] std::string versionText();
// seed.json beside the executable (a build tree), else in ../share/velmora from it (an
// installed tree), else in the install prefix's.
[[nodiscard]] std::string defaultSeedPath();

namespace detail {

// Arrays and objects inside each other, the top level counting as one.
inline constexpr int JSON_MAX_DEPTH = 256;

// The JSON of a file the service reads (settings, seed); discarded when it is not JSON or
// nests deeper than JSON_MAX_DEPTH, so nothing read is too deep to encode again.
[[nodiscard]] nlohmann::json parseJson(std::string_view text);

} // namespace detail

} // namespace service

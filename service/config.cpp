#include "service/config.h"

#include "common/json_depth.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

namespace service {

namespace detail {

nlohmann::json parseJson(std::string_view text) {
    if (common::nestsDeeperThan(text, JSON_MAX_DEPTH))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

bool readInt(std::string_view text, int& out, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Settings file keys share the app's names so one file can serve both.
common::Status applySettingsFile(const std::string& path, Config& config) {
    errno = 0;
    std::ifstream in(path);
    if (!in) {
        if (errno == 0) return common::fail("cannot read settings file " + path);
        return common::failErrno("cannot read settings file " + path);
    }
    std::stringstream text;
    text << in.rdbuf();
    auto json = parseJson(text.str());
    if (json.is_discarded() || !json.is_object())
        return common::fail("settings file is not a JSON object", common::ErrorKind::Invalid);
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
    return "usage: velmora-service --access-key KEY --secret-key KEY [--db FILE|:memory:]\n"
           "  [--port N] [--settings FILE] [--state-dir DIR] [--seed FILE]\n"
           "  [--test-email E] [--test-password P] [--auto-approve] [--write-settings FILE]\n"
           "  [--fast-hash] [--device-interval S] [--device-expires S]\n";
}

common::Result<Config> parseOptions(int argc, char** argv) {
    Config config;
    Config fromCommandLine;
    std::string settingsPath;
    bool given[4] = {false, false, false, false}; // keys, test e-mail and password on the line
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        std::string number;
        if (arg == "--help" || arg == "-h") {
            Config help;
            help.help = true;
            return help;
        }
        if (arg == "--db")
            ok = value(config.dbPath);
        else if (arg == "--port")
            ok = value(number) && detail::readInt(number, config.port, 0, 65535);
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
        else if (arg == "--fast-hash")
            config.fastHash = true;
        else if (arg == "--device-interval")
            ok = value(number) && detail::readInt(number, config.deviceIntervalS, 0, 3600);
        else if (arg == "--device-expires")
            ok = value(number) && detail::readInt(number, config.deviceExpiresS, 1, 86400);
        else
            return common::fail("unknown option " + std::string(arg), common::ErrorKind::Invalid);
        if (!ok)
            return common::fail("missing or bad value for " + std::string(arg),
                                common::ErrorKind::Invalid);
    }
    if (!settingsPath.empty()) {
        if (common::Status applied = detail::applySettingsFile(settingsPath, config); !applied)
            return applied.failure();
    }
    if (given[0]) config.accessKey = fromCommandLine.accessKey;
    if (given[1]) config.secretKey = fromCommandLine.secretKey;
    if (given[2]) config.testEmail = fromCommandLine.testEmail;
    if (given[3]) config.testPassword = fromCommandLine.testPassword;
    if (config.accessKey.empty() || config.secretKey.empty())
        return common::fail("the access key and the secret key are required",
                            common::ErrorKind::Invalid);
    return config;
}

} // namespace service

#include "app/settings.h"

#include "platform/base/json.h"

#include <fstream>
#include <sstream>

namespace app {

const std::vector<std::string_view>& Settings::names() {
    static const std::vector<std::string_view> all = {
        "HC_Access_Key",      "HC_Secret_Key",         "HC_URL",           "fbAppId",
        "adsAppId",           "kmhLeaderboardId",      "mphLeaderboardId", "appPageLink",
        "simulatorTestEmail", "simulatorTestPassword", "graphURL",         "caFile"};
    return all;
}

std::string* Settings::field(std::string_view name) {
    if (name == "HC_Access_Key") return &HC_Access_Key;
    if (name == "HC_Secret_Key") return &HC_Secret_Key;
    if (name == "HC_URL") return &HC_URL;
    if (name == "fbAppId") return &fbAppId;
    if (name == "adsAppId") return &adsAppId;
    if (name == "kmhLeaderboardId") return &kmhLeaderboardId;
    if (name == "mphLeaderboardId") return &mphLeaderboardId;
    if (name == "appPageLink") return &appPageLink;
    if (name == "simulatorTestEmail") return &simulatorTestEmail;
    if (name == "simulatorTestPassword") return &simulatorTestPassword;
    if (name == "graphURL") return &graphURL;
    if (name == "caFile") return &caFile;
    return nullptr;
}

SettingsResult applySettingsText(Settings settings, std::string_view text) {
    SettingsResult result{std::move(settings), {}, {}};
    const auto json = platform::decodeJson(text);
    if (!json || !json->is_object()) {
        result.error = "the settings are not one JSON object";
        return result;
    }
    Settings next = result.settings;
    for (const auto& [name, value] : json->items()) {
        std::string* slot = next.field(name);
        if (!slot) {
            result.ignored.push_back(name);
            continue;
        }
        if (!value.is_string()) {
            result.error = "the setting " + name + " is not a text";
            return result;
        }
        *slot = value.get<std::string>();
    }
    result.settings = std::move(next);
    return result;
}

namespace detail {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

void applyOptions(Settings& s, const SettingsSources& src) {
    if (src.serviceHost) s.HC_URL = *src.serviceHost;
    if (src.graphURL) s.graphURL = *src.graphURL;
    if (src.caFile) s.caFile = *src.caFile;
}

} // namespace detail

SettingsResult loadSettings(const SettingsSources& sources) {
    SettingsResult result;
    std::string path;
    std::optional<std::string> text;
    if (sources.settingsFile) {
        path = *sources.settingsFile;
        text = detail::readFile(path);
        if (!text) result.error = "cannot read the settings file " + path;
    } else if (!sources.dataDir.empty()) {
        path = sources.dataDir + "/velmora.settings";
        text = detail::readFile(path);
    }
    if (text) {
        result = applySettingsText(Settings{}, *text);
        if (!result.error.empty()) {
            result.error += " (" + path + ")";
            result.settings = Settings{};
        }
    }
    detail::applyOptions(result.settings, sources);
    return result;
}

} // namespace app

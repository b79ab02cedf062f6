/*
 * Builds the settings a run uses in three layers: the defaults of a fresh Settings, then the JSON
 * text of a settings file, then the command-line options. loadSettings picks and reads the file,
 * applySettingsText lays its members over the defaults through Settings::field, and
 * detail::applyOptions runs last so that an option replaces what the file set.
 */
#include "app/settings.h"

#include "platform/base/json.h"
#include "platform/base/storage/atomic_file.h"
#include "platform/base/storage/named_file.h"

namespace app {

const std::vector<std::string_view>& Settings::names() {
    static const std::vector<std::string_view> all = {
        "HC_Access_Key",      "HC_Secret_Key",         "HC_URL",           "fbAppId",
        "adsAppId",           "kmhLeaderboardId",      "mphLeaderboardId", "appPageLink",
        "simulatorTestEmail", "simulatorTestPassword", "graphURL",         "caFile",
        "developerPortal"};
    return all;
}

// Matches the exact, case-sensitive name and returns a pointer into this object, so it must not
// outlive it. A new setting needs a line here as well as in names(), since a file's members are
// matched through this function alone.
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
    if (name == "developerPortal") return &developerPortal;
    return nullptr;
}

SettingsResult applySettingsText(Settings settings, std::string_view text) {
    SettingsResult result{std::move(settings), {}, {}};
    const auto json = platform::decodeJson(text);
    if (!json || !json->is_object()) {
        result.error = "the settings are not one JSON object";
        return result;
    }
    // Members go into a copy, so a refused value leaves none of them applied: {"caFile": "a.pem",
    // "HC_URL": 5} returns an error and the caFile that was passed in.
    Settings next = result.settings;
    for (const auto& [name, value] : json->items()) {
        std::string* slot = next.field(name);
        // Tested before the value's type, so an unknown name is only listed, even when its value
        // is a number.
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

// An option given as an empty text still replaces the file's value, because only its presence is
// tested.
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
    std::string why;
    // With neither a named file nor a data directory nothing is read, and the defaults stand
    // without an error.
    if (sources.settingsFile || !sources.dataDir.empty()) {
        path = sources.settingsFile ? *sources.settingsFile : sources.dataDir + "/velmora.settings";
        auto read = platform::readStoredFile(path, MAX_SETTINGS_FILE_BYTES);
        if (read) text = std::move(*read);
        // A file named on the command line must be there.
        else if (read.kind() != common::ErrorKind::NotFound || sources.settingsFile)
            why = read.error();
    }
    if (!why.empty()) {
        result.error = "cannot read the settings file " + platform::shownPath(path) + ": " + why;
        result.unusable = true;
    }
    if (text) {
        result = applySettingsText(Settings{}, *text);
        if (!result.error.empty()) {
            result.error += " (" + platform::shownPath(path) + ")";
            result.settings = Settings{};
            result.unusable = true;
        }
    }
    // Runs after a failed read or decode too, so the defaults returned beside an error still carry
    // the options.
    detail::applyOptions(result.settings, sources);
    return result;
}

} // namespace app

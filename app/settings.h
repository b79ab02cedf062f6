// The app's built-in settings: the service host, leaderboard ids, links and application ids
// have defaults that match the local service; keys and the simulator test password have none
// and come only from the settings file (`velmora.settings` in the data directory, or the file
// of `--settings`), one JSON object named by the settings. Command-line options win.
//
//   app::SettingsSources src{.dataDir = places.dataDir};
//   auto loaded = app::loadSettings(src);
//   if (!loaded.error.empty()) { /* report it */ }
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct Settings {
    std::string HC_Access_Key;
    std::string HC_Secret_Key;
    std::string HC_URL = "127.0.0.1:8443";
    std::string fbAppId = "417305926184730";
    std::string adsAppId = "530418276";
    std::string kmhLeaderboardId = "6b6d68000000000000000001";
    std::string mphLeaderboardId = "6d7068000000000000000002";
    std::string appPageLink = "https://velmora.example/app";
    std::string simulatorTestEmail = "simulator@velmora.test";
    std::string simulatorTestPassword;
    std::string graphURL = "https://127.0.0.1:8443/graph";
    std::string caFile;
    // Named by the provider's init when a key is missing.
    std::string developerPortal = "https://developers.halvane.test";

    // The names a settings file may hold, in a fixed order.
    static const std::vector<std::string_view>& names();
    // The field of a name; null for a name that is not a setting.
    std::string* field(std::string_view name);
};

struct SettingsResult {
    Settings settings;
    std::string error;                // empty on success; never holds a value, only names and paths
    std::vector<std::string> ignored; // names in the file that are not settings
    // The file named by `--settings` is missing, or a settings file is there but cannot be
    // read or is no settings object: a run must stop and say so rather than go on without the
    // keys it holds.
    bool unusable = false;
};

// Applies the JSON object text over settings. Non-text values are refused by name.
[[nodiscard]] SettingsResult applySettingsText(Settings settings, std::string_view text);

// Far above any real settings file (a dozen keys); a larger file is not ours to read.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 1 << 20;

struct SettingsSources {
    std::string dataDir;                     // holds velmora.settings (may be absent)
    std::optional<std::string> settingsFile; // `--settings`: must exist when given
    std::optional<std::string> serviceHost;  // `--service HOST[:PORT]`
    std::optional<std::string> graphURL;     // `--graph URL`
    std::optional<std::string> caFile;       // `--ca-file FILE`
};

// Defaults, then the file, then the options. On an error the defaults with the options are
// given beside it, so a caller that goes on still runs without keys.
[[nodiscard]] SettingsResult loadSettings(const SettingsSources& sources);

} // namespace app

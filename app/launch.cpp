/*
 * Logs what went wrong while loading the settings, then builds Main from them and starts it before
 * passing ownership to the caller.
 */
#include "app/launch.h"

#include "platform/base/log.h"

namespace app {

std::unique_ptr<Main> launch(platform::Runtime& runtime, SettingsResult loaded, Features features) {
    if (!loaded.error.empty()) platform::log("Settings: " + loaded.error);
    for (const std::string& name : loaded.ignored)
        platform::log("Settings: " + name + " is not a setting of the app");
    auto main = std::make_unique<Main>(runtime, std::move(loaded.settings), std::move(features));
    main->start();
    return main;
}

} // namespace app

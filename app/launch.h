// Starts the speedometer on a runtime the way the shell runs it: reports what was wrong with
// the loaded settings, then runs the entry module's start-up. The caller keeps the module
// alive for the run.
//
//   auto speedometer = app::launch(shell.runtime(), app::loadSettings(sources));
#pragma once

#include "app/main.h"
#include "app/settings.h"

#include <memory>

namespace app {

// A settings file that cannot be used is reported on the debug log (by path and setting name,
// never a value) and the app runs on the defaults with the options.
std::unique_ptr<Main> launch(platform::Runtime& runtime, SettingsResult loaded,
                             Features features = {});

} // namespace app

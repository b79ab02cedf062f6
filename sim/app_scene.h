// The app scene of the shell: the speedometer with its world records screen, Facebook sign-in
// and banner, on the real services (libcurl HTTPS, the preference file, the credential
// storage), with the settings of the data directory and the options. The client's debug log
// is on, since the shell is the developer's host.
//
//   sim::AppRunPtr run;
//   shell.addScene("app", [&](platform::Runtime&) { run = sim::startAppScene(shell); });
#pragma once

#include <memory>

namespace sim {

class Shell;
struct AppRun;

// Deletes a run (AppRun is complete only in the scene's source).
struct AppRunDeleter {
    void operator()(AppRun* run) const;
};
using AppRunPtr = std::unique_ptr<AppRun, AppRunDeleter>;

// Builds the services into the shell's runtime and starts the app. The run must go before
// the shell does.
AppRunPtr startAppScene(Shell& shell);

} // namespace sim

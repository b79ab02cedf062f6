// The host shell: builds the event loop (real clock in a window, virtual headless), the stage,
// the native UI and the services into one Runtime, starts a scene on it, and runs a script
// and/or the window. Scenes are registered by name; main() adds them.
//
//   sim::Shell shell(options);
//   shell.addScene("demo", sim::demoScene);
//   return shell.run();
#pragma once

#include "app/settings.h"
#include "common/result.h"
#include "platform/base/event_loop.h"
#include "platform/base/json.h"
#include "platform/display/native_ui.h"
#include "platform/display/runtime.h"
#include "platform/display/stage.h"
#include "sim/options.h"
#include "sim/platform_choice.h"
#include "timing/circuit.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Window;
}

namespace sim {

using Scene = std::function<void(platform::Runtime& runtime)>;
// The `provider` command: gets the name and arguments; the reason when it cannot show them.
using ProviderCommand =
    std::function<common::Status(const std::string& name, const std::vector<std::string>& args)>;

class Shell {
public:
    explicit Shell(Options options);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    const Options& options() const { return _options; }
    const platform::DataPlaces& dirs() const { return _dirs; }
    // The app's settings: defaults, the settings file, then the options; read once per run.
    const app::SettingsResult& settings() const { return _settings; }
    platform::EventLoop& loop() { return *_loop; }
    platform::Stage& stage() { return *_stage; }
    platform::NativeUi& ui() { return *_ui; }
    platform::Runtime& runtime() { return *_runtime; }
    PlatformChoice& platformChoice() { return _platform; }

    // Scenes by name; the first one added is the default unless setDefaultScene says otherwise.
    void addScene(const std::string& name, Scene scene);
    void setDefaultScene(const std::string& name) { _defaultScene = name; }
    ProviderCommand provider;
    // The `laps` command and F8: the laps screen; the reason when it cannot be shown.
    std::function<common::Status()> laps;
    // The `runs` command and F9: the runs screen; the reason when it cannot be shown.
    std::function<common::Status()> runs;
    // The circuit of `--circuit`, read when the run starts.
    const std::optional<timing::Circuit>& circuit() const { return _circuit; }

    // The whole run: window (unless headless), scene, script, then the window until closed.
    // Gives the exit status.
    int run();

    // What scripts and the window do.
    void touch(platform::TouchPhase phase, double x, double y, int id = 0);
    // False when the locations do not come from the script.
    [[nodiscard]] bool deliverLocation(double speed);
    [[nodiscard]] bool deliverLocationError(int code, const std::string& message);
    // Advances the clock (headless) or runs the window for ms of real time.
    void wait(std::int64_t ms);
    bool windowClosed() const;
    platform::Json dump();
    platform::Json preferences();
    platform::Window* window() { return _window.get(); }

    // Starts a scene by name; false when there is none of that name.
    [[nodiscard]] bool startScene(const std::string& name);

private:
    // The certificate authority, the circuit and the resource folders the user named can be
    // used; the circuit is kept as read.
    [[nodiscard]] common::Status checkNamedFiles();
    Options _options;
    platform::DataPlaces _dirs;
    app::SettingsResult _settings;
    common::Status _platformChosen;
    std::unique_ptr<platform::EventLoop> _loop;
    std::unique_ptr<platform::Stage> _stage;
    std::unique_ptr<platform::NativeUi> _ui;
    std::unique_ptr<platform::Runtime> _runtime;
    PlatformChoice _platform;
    std::unique_ptr<platform::Window> _window;
    std::map<std::string, Scene> _scenes;
    std::string _defaultScene;
    std::optional<timing::Circuit> _circuit;
};

// The keys of a window run that call the provider's show, as the `provider` command does:
// F1 to F5 its sections, F6 and F7 its two banners with sample values.
struct DeveloperKey {
    int number; // F1 is 1
    const char* show;
    std::vector<std::string> args;
    const char* what;
};
const std::vector<DeveloperKey>& developerKeys();

// Resource directories of a run, for the stage: the option's ones, then assets/ and the folder
// holding it as the data places find it (next to the executable or a parent of it, or in the
// install prefix).
std::vector<std::string> resourceDirs(const Options& options);
// The one folder of the data places' resources: the first `--resources`, else the one found.
std::string resourceRoot(const Options& options);

} // namespace sim

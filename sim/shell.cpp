/*
 * Builds everything one run needs and then drives it. The constructor makes the event loop first,
 * then the stage, the UI and the runtime that points at them, and it keeps any settings or
 * platform error for later. run() reports those errors, checks the named files, opens the window,
 * starts the scene, plays the script and finally turns the loop. It returns 2 for unusable options
 * or input files, 1 when the window cannot open or the script fails, and 0 otherwise.
 */
#include "sim/shell.h"

#include "platform/base/device_info.h"
#include "platform/base/log.h"
#include "platform/base/net/certificate_store.h"
#include "platform/base/storage/named_file.h"
#include "platform/window/window.h"
#include "sim/script.h"
#include "timing/circuit_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace sim {

namespace fs = std::filesystem;

namespace {

// The data places' own lookup (next to the executable or in the install prefix), so the stage
// and the files find the same resources; the same for the whole run, so looked for once.
const std::string& installedResources() {
    static const std::string dir = platform::DataPlaces::resolve(std::nullopt).resourceDir;
    return dir;
}

} // namespace

// Only the first `--resources` folder counts here. It is not checked for existence: the
// constructor already uses the result, while checkNamedFiles() looks at the folders when run()
// starts.
std::string resourceRoot(const Options& options) {
    if (!options.resources.empty()) return options.resources.front();
    return installedResources();
}

// Order is kept, the user's folders first. With `--resources /a` and installed resources in /r the
// result is /a, /r/assets, /r. A folder the user already named keeps its earlier place; the
// comparison is by text, so "/r/" and "/r" count as different.
std::vector<std::string> resourceDirs(const Options& options) {
    std::vector<std::string> dirs = options.resources;
    const std::string& root = installedResources();
    for (const std::string& dir : {root + "/assets", root})
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    return dirs;
}

// The numbers must stay clear of LAPS_KEY and RUNS_KEY, because the window's key handler deals
// with those two first and returns before it searches this table.
const std::vector<DeveloperKey>& developerKeys() {
    static const std::vector<DeveloperKey> keys{
        {1, "dashboard", {}, "the provider's dashboard"},
        {2, "leaderboards", {}, "its leaderboards"},
        {3, "achievements", {}, "its achievements"},
        {4, "friends", {}, "its friends"},
        {5, "news", {}, "its news"},
        {6,
         "unlock_achievement",
         {"First Lap", "10"},
         "the achievement banner (\"First Lap\", 10)"},
        {7, "post_highscore", {"244.02"}, "the high-score banner (244.02)"},
    };
    return keys;
}

namespace {

// The laps screen's key, beside the provider's F1 to F7, and the runs screen's.
constexpr int LAPS_KEY = 8;
constexpr int RUNS_KEY = 9;

// The first variable that is set and not empty wins, in the order POSIX gives them. With LC_ALL
// set to "" and LC_MESSAGES unset, LANG decides.
std::string uiLocale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

} // namespace

// Members are initialised in the order the class declares them, so _options is ready for _dirs,
// and _dirs for _settings. Read _options here, not the parameter, which has been moved from.
Shell::Shell(Options options)
    : _options(std::move(options)),
      _dirs(platform::DataPlaces::resolve(_options.dataDir, resourceRoot(_options))),
      _settings(app::loadSettings({.dataDir = _dirs.dataDir,
                                   .settingsFile = _options.settings,
                                   .serviceHost = _options.service,
                                   .graphURL = _options.graph,
                                   .caFile = _options.caFile})) {
    platform::DeviceInfo& d = platform::device();
    if (_options.model) d.model = *_options.model;
    d.environment = _options.simulator ? "simulator" : "device";
    d.uiLanguage = platform::languageFromLocale(uiLocale());

    _loop = std::make_unique<platform::EventLoop>(_options.headless
                                                      ? platform::EventLoop::ClockMode::Virtual
                                                      : platform::EventLoop::ClockMode::Real);
    // The virtual clock starts at the real date and time; `clock` pins it.
    // The installed artwork comes decoded in its pack; pictures from --resources folders are
    // decoded from their files.
    _stage = std::make_unique<platform::Stage>(
        *_loop,
        platform::StageConfig{_options.width, _options.height, _options.scale,
                              resourceDirs(_options), installedResources() + "/artwork.pixels"});
    _ui = std::make_unique<platform::NativeUi>(*_stage);
    _runtime = std::make_unique<platform::Runtime>(platform::Runtime{*_loop});
    _runtime->stage = _stage.get();
    _runtime->ui = _ui.get();
    // Comes last because it is handed the loop and the runtime with its stage and UI already set.
    // A constructor has no status to return, so the outcome waits in _platformChosen until run()
    // reports it.
    _platformChosen = choosePlatform(_options, _settings.settings, *_loop, _platform, *_runtime);
}

// The window goes first, since it was opened on the stage and the UI, and the UI goes before the
// stage it was built on. The loop needs no reset: it is declared before the stage, runtime and
// services, so it is destroyed after them.
Shell::~Shell() {
    _window.reset();
    // Scenes hold display objects through their own state; the stage goes last.
    _ui.reset();
    _stage.reset();
}

// The first scene becomes the default only if setDefaultScene() has not already named one. Adding
// a name again replaces its scene.
void Shell::addScene(const std::string& name, Scene scene) {
    if (_scenes.empty() && _defaultScene.empty()) _defaultScene = name;
    _scenes[name] = std::move(scene);
}

bool Shell::startScene(const std::string& name) {
    auto it = _scenes.find(name.empty() ? _defaultScene : name);
    if (it == _scenes.end()) return false;
    it->second(*_runtime);
    return true;
}

// The native UI has first refusal: a touch it handles never reaches the stage.
void Shell::touch(platform::TouchPhase phase, double x, double y, int id) {
    if (_ui->handleTouch(phase, x, y)) return;
    _stage->dispatchTouch(phase, x, y, id);
}

bool Shell::deliverLocation(double speed) {
    if (!_platform.scriptedLocation) return false;
    _platform.scriptedLocation->pushSpeed(speed);
    return true;
}

bool Shell::deliverLocationError(int code, const std::string& message) {
    if (!_platform.scriptedLocation) return false;
    _platform.scriptedLocation->pushError(code, message);
    return true;
}

bool Shell::windowClosed() const {
    return _window && _window->isClosed();
}

void Shell::wait(std::int64_t ms) {
    // On the virtual clock no real time passes.
    if (_loop->mode() == platform::EventLoop::ClockMode::Virtual) {
        _loop->advance(ms);
        return;
    }
    // The deadline is fixed once, so passes that return early do not lengthen the wait: after 200
    // ms of a 500 ms wait, the next pass gets 300.
    const std::int64_t until = platform::EventLoop::timeAfter(_loop->now(), ms);
    while (!_loop->quitting() && !windowClosed()) {
        const std::int64_t left = until - _loop->now();
        if (left <= 0) break;
        // runOnce takes an int, so a longer wait is cut into passes. 30 days is 2,592,000,000 ms:
        // at most 2,147,483,647 go into the first pass and the loop comes round for the rest.
        _loop->runOnce(static_cast<int>(std::min<std::int64_t>(left, INT32_MAX)));
    }
}

platform::Json Shell::dump() {
    return {{"display", _stage->dumpDisplay()},
            {"alerts", _ui->dumpAlerts()},
            {"textFields", _ui->dumpTextFields()}};
}

platform::Json Shell::preferences() {
    // Calling an empty std::function would throw, so an unset one gives an empty object.
    return _platform.dumpPreferences ? _platform.dumpPreferences() : platform::Json::object();
}

common::Status Shell::checkNamedFiles() {
    // Found wrong only at the first request, or never: a user would not know why.
    if (const std::string& ca = _settings.settings.caFile; !ca.empty())
        if (common::Status checked = platform::checkAuthorityFile(ca); !checked) return checked;
    if (_options.circuit) {
        auto circuit = timing::readCircuitFile(*_options.circuit);
        if (!circuit) return common::fail("--circuit " + circuit.error());
        _circuit = std::move(*circuit);
    }
    for (const std::string& dir : _options.resources) {
        struct stat st {};
        // Made before stat(), so that nothing here can change errno between the failing call and
        // failErrno.
        const std::string shown = platform::shownPath(dir);
        if (::stat(dir.c_str(), &st) != 0) return common::failErrno("--resources " + shown);
        if (!S_ISDIR(st.st_mode)) return common::fail("--resources " + shown + ": not a folder");
    }
    return {};
}

int Shell::run() {
    if (_settings.unusable) {
        std::cerr << "velmora: " << _settings.error << "\n";
        return 2;
    }
    if (!_platformChosen) {
        std::cerr << "velmora: " << _platformChosen.error() << "\n";
        return 2;
    }
    if (const common::Status named = checkNamedFiles(); !named) {
        std::cerr << "velmora: " << named.error() << "\n";
        return 2;
    }
    // Read before the window and the scene: a script that cannot be read is a bad option.
    std::optional<std::string> scriptText;
    // scriptText holds a value exactly when _options.script does; the dereference at runText
    // relies on that.
    if (_options.script) {
        auto text = ScriptRunner::readFile(*_options.script);
        if (!text) {
            std::cerr << "velmora: " << text.error() << "\n";
            return 2;
        }
        scriptText = std::move(*text);
    }
    if (!_options.headless) {
        common::Result<std::unique_ptr<platform::Window>> opened =
            platform::Window::open(*_stage, _ui.get(), "Velmora");
        if (!opened) {
            std::cerr << "velmora: no window (" << opened.error()
                      << "); use --headless without a display\n";
            return 1;
        }
        _window = std::move(*opened);
        _window->onTouch = [this](platform::TouchPhase phase, double x, double y, int id) {
            touch(phase, x, y, id);
        };
        _window->onClose = [this] { _loop->quit(); };
        // laps, runs and provider are looked up at each key press, so they may be set after the
        // window opens, for example by the scene started below.
        _window->onFunctionKey = [this](int number) {
            if (number == LAPS_KEY) {
                platform::log("F8: laps");
                if (common::Status shown = laps ? laps() : common::fail("no app is running");
                    !shown)
                    platform::log("laps: " + shown.error());
                return;
            }
            if (number == RUNS_KEY) {
                platform::log("F9: runs");
                if (common::Status shown = runs ? runs() : common::fail("no app is running");
                    !shown)
                    platform::log("runs: " + shown.error());
                return;
            }
            for (const DeveloperKey& key : developerKeys()) {
                if (key.number != number) continue;
                platform::log("F" + std::to_string(number) + ": provider " + key.show);
                if (!provider) {
                    platform::log("provider: no provider is loaded");
                } else if (common::Status shown = provider(key.show, key.args); !shown) {
                    platform::log("provider: " + shown.error());
                }
            }
        };
    }
    // Started after the window is open and before the script, whose commands act on the running
    // scene.
    if (!startScene(_options.scene)) {
        std::cerr << "velmora: no scene \""
                  << platform::logExcerpt(_options.scene.empty() ? _defaultScene : _options.scene,
                                          200)
                  << "\"\n";
        return 2;
    }
    bool quit = false;
    if (_options.script) {
        ScriptRunner runner(*this);
        const auto error = runner.runText(*scriptText);
        if (error) {
            std::cerr << platform::shownPath(*_options.script) << ":" << error->line << ": "
                      << platform::logExcerpt(error->message) << "\n";
            return 1;
        }
        quit = runner.quitRequested();
    }
    // A headless run ends here even if its script never asked to quit, or if it has no script. A
    // window run goes on unless the script asked to quit.
    if (_options.headless || quit) {
        // Work started by the last command still runs to completion of its posted tasks.
        _loop->runOnce(0);
        return 0;
    }
    // Each pass may sleep until there is work. Closing the window calls quit() through onClose,
    // and both conditions are tested again after every pass.
    while (!_loop->quitting() && !windowClosed())
        _loop->runOnce(platform::EventLoop::WAIT_FOREVER);
    return 0;
}

} // namespace sim

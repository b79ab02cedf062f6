// velmora: the host shell. Runs the default scene in a window, or headless on a virtual
// clock with --headless; --script FILE drives it line by line. It writes no core dumps.
#include "app/launch.h"
#include "common/core_dumps.h"
#include "platform/base/location/track_log.h"
#include "sim/demo_scene.h"
#include "sim/options.h"
#include "sim/shell.h"
#include "sim/social_bridges.h"
#include "timing/circuit_files.h"

#include <iostream>

int main(int argc, char** argv) {
    common::switchCoreDumpsOff();
    const sim::ParsedOptions parsed = sim::parseOptions(argc, argv);
    if (parsed.help) {
        std::cout << sim::helpText();
        return 0;
    }
    if (parsed.version) {
        std::cout << sim::versionText();
        return 0;
    }
    if (!parsed.error.empty()) {
        std::cerr << "velmora: " << parsed.error << "\n" << sim::usage();
        return 2;
    }
    sim::Shell shell(parsed.options);
    // The speedometer is the default scene; `--scene demo` shows the engine's demo screen.
    // Both go before the shell's stage and services; the app before the bridge it uses.
    std::unique_ptr<sim::SocialBridges> social;
    std::unique_ptr<app::Main> speedometer;
    shell.addScene("app", [&shell, &social, &speedometer](platform::Runtime& rt) {
        social = sim::buildSocialBridges(shell, shell.settings().settings);
        app::Features features = sim::socialFeatures(social.get());
        // Laps on the circuit named, else on the first found near the first fix.
        const platform::DataPlaces& places = shell.dirs();
        features.laps.circuit = shell.circuit();
        features.laps.circuitPath = shell.options().circuit.value_or("");
        features.laps.circuitDirs = timing::circuitDirectories(places.dataDir, places.resourceDir);
        features.laps.bestStorePath = places.dataDir + "/best-laps.json";
        features.runs.enabled = true;
        features.runs.bestStorePath = places.dataDir + "/best-runs.json";
        auto* games = static_cast<app::GameProviderFeature*>(features.provider.get());
        shell.provider = sim::providerCommand(games);
        speedometer = app::launch(rt, shell.settings(), std::move(features));
        // The clients' request lines are the developer's (--debug-requests): a driver's log
        // holds the app's own few lines a record.
        const bool debugRequests = shell.options().debugRequests;
        speedometer->cloud().debugEnabled = debugRequests;
        // Each rise of a record is marked in the track of the outing, at its place and time.
        if (auto* track = shell.platformChoice().platform
                              ? shell.platformChoice().platform->trackLog
                              : nullptr)
            speedometer->onRecordRise = [track](const app::RecordRise& rise) {
                std::string what =
                    rise.allTime ? "today's and the all-time record" : "today's record";
                // A rise the receiver does not vouch for is told as such, so it can be found.
                if (!rise.doubt.empty()) what += "; doubtful: " + rise.doubt;
                track->markRecord(rise.text, what);
            };
        if (auto* track = shell.platformChoice().platform
                              ? shell.platformChoice().platform->trackLog
                              : nullptr)
            speedometer->onLap = [track](const app::LapMark& lap) {
                track->markWaypoint(
                    {lap.timeMs, lap.latitude, lap.longitude, lap.name, "lap", "lap"});
            };
        if (auto* track = shell.platformChoice().platform
                              ? shell.platformChoice().platform->trackLog
                              : nullptr)
            speedometer->onRun = [track](const app::RunMark& run) {
                track->markWaypoint(
                    {run.timeMs, run.latitude, run.longitude, run.name, "performance run", "run"});
            };
        shell.runs = [&speedometer]() -> common::Status {
            if (!speedometer || !speedometer->showRunsScreen())
                return common::fail("runs are not timed");
            return {};
        };
        shell.laps = [&speedometer]() -> common::Status {
            if (!speedometer || !speedometer->showLapsScreen())
                return common::fail("no circuit is active");
            return {};
        };
        if (games->provider() && debugRequests) games->provider()->set("debugEnabled", true);
    });
    shell.addScene(
        "demo", [&shell](platform::Runtime& rt) { sim::demoScene(rt, shell.dirs().temporaryDir); });
    shell.setDefaultScene("app");
    return shell.run();
}

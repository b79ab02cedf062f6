// velmora: the host shell. Runs the default scene in a window, or headless on a virtual
// clock with --headless; --script FILE drives it line by line.
#include "app/launch.h"
#include "sim/demo_scene.h"
#include "sim/options.h"
#include "sim/shell.h"

#include <iostream>

int main(int argc, char** argv) {
    const sim::ParsedOptions parsed = sim::parseOptions(argc, argv);
    if (parsed.help) {
        std::cout << sim::usage();
        return 0;
    }
    if (!parsed.error.empty()) {
        std::cerr << "velmora: " << parsed.error << "\n" << sim::usage();
        return 2;
    }
    sim::Shell shell(parsed.options);
    // The speedometer is the default scene; `--scene demo` shows the engine's demo screen.
    std::unique_ptr<app::Main> speedometer; // goes before the shell's stage and services
    shell.addScene("app", [&shell, &speedometer](platform::Runtime& rt) {
        const sim::Options& o = shell.options();
        app::SettingsSources sources;
        sources.dataDir = shell.dirs().data;
        sources.settingsFile = o.settings;
        sources.serviceHost = o.service;
        sources.graphURL = o.graph;
        sources.caFile = o.caFile;
        speedometer = app::launch(rt, sources);
    });
    shell.addScene("demo",
                   [&shell](platform::Runtime& rt) { sim::demoScene(rt, shell.dirs().temporary); });
    shell.setDefaultScene("app");
    return shell.run();
}

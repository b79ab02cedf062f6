// velmora: the host shell. Runs the default scene in a window, or headless on a virtual
// clock with --headless; --script FILE drives it line by line.
#include "sim/app_scene.h"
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
    // Scenes: the first one added is the default.
    shell.addScene("demo",
                   [&shell](platform::Runtime& rt) { sim::demoScene(rt, shell.dirs().temporary); });
    // The app's services and state go before the shell's loop and stage.
    sim::AppRunPtr app;
    shell.addScene("app", [&shell, &app](platform::Runtime&) { app = sim::startAppScene(shell); });
    return shell.run();
}

// The demo scene: one screen that uses every kind of display object, a masked list, both
// kinds of button, a native alert and text field, animations, and the location events. Its
// pictures are drawn by code into the run's temporary directory, so it needs no asset files.
//
//   shell.addScene("demo", [&shell](platform::Runtime& rt) {
//       sim::demoScene(rt, shell.dirs().temporaryDir);
//   });
#pragma once

#include "platform/display/runtime.h"

#include <string>

namespace sim {

void demoScene(platform::Runtime& runtime, const std::string& pictureDir);

} // namespace sim

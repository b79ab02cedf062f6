// The font names the platform offers: the families that fontconfig finds installed, sorted
// and without repeats. The app writes them to the debug log at start for the developer.
//
//   for (const auto& name : platform::fontNames()) platform::log(name);
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> fontNames();

} // namespace platform

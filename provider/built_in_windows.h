// The windows that this build of the provider shows: one of each module that exists, for the
// registry that the provider calls (dashboard/window_interfaces.h). Each screen, dialog and banner adds
// itself here; a module that is not here yet is reported on the log when asked for.
//
//   provider::halvaneGameProvider p(rt, {.windows = provider::builtInWindows()});
#pragma once

#include "dashboard/window_interfaces.h"

namespace provider {

dashboard::Windows builtInWindows();

} // namespace provider

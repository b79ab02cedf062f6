#include "provider/windows.h"

namespace provider {

dashboard::Windows builtInWindows() {
    dashboard::Windows windows;
    return windows;
}

} // namespace provider

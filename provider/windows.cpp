#include "provider/windows.h"

#include "dashboard/cloud_dashboard.h"

namespace provider {

dashboard::Windows builtInWindows() {
    dashboard::Windows windows;
    windows.halvaneCloudDashboard = std::make_unique<dashboard::halvaneCloudDashboard>();
    return windows;
}

} // namespace provider

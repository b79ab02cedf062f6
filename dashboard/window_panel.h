// The rounded panel of the dashboard's windows (the home screen and the list screens): inset
// WINDOW_PADDING from the content area, with the theme's 2-unit border. Drawn twice by a
// window: filled at the back, and as the outline over its contents.
//
//   auto panel = dashboard::windowPanel(theme, group, w, h);
//   panel->setFillColor(dashboard::WINDOW_FILL);
#pragma once

#include "dashboard/theme.h"

#include "platform/display/display.h"

#include <memory>

namespace dashboard {

inline constexpr platform::Color WINDOW_FILL{30, 30, 30, 255};

std::shared_ptr<platform::Rect> windowPanel(const Theme& t, platform::Group& g, double w, double h);

} // namespace dashboard

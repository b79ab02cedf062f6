// The rounded panel of the dashboard's windows (the home screen and the list screens): inset
// WINDOW_PADDING from the content area, with the theme's 2-unit border. Drawn twice by a
// window: filled at the back, and as the outline over its contents. Single-line texts of the
// provider's windows are fitted to the room they have with fitText.
//
//   auto panel = dashboard::windowPanel(theme, group, w, h);
//   panel->setFillColor(dashboard::WINDOW_FILL);
//   dashboard::fitText(*title, left, dashboard::windowInnerRight(theme, w));
#pragma once

#include "dashboard/theme.h"

#include "platform/display/display.h"

#include <memory>

namespace dashboard {

inline constexpr platform::Color WINDOW_FILL{30, 30, 30, 255};

std::shared_ptr<platform::Rect> windowPanel(const Theme& t, platform::Group& g, double w, double h);

// What a shortened text keeps clear before the window's inner edge or the next element on
// its line.
inline constexpr double TEXT_GAP = 6;

// The inside of the window's right border, for content width w.
double windowInnerRight(const Theme& t, double w);

// Shortens a single-line text whose left edge stands at left so that it ends TEXT_GAP before
// right (both in its parent's units); it shows an ellipsis when it is longer.
void fitText(platform::Text& text, double left, double right);

} // namespace dashboard

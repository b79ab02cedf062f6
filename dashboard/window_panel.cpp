#include "dashboard/window_panel.h"

#include <algorithm>

namespace dashboard {

std::shared_ptr<platform::Rect> windowPanel(const Theme& t, platform::Group& g, double w,
                                            double h) {
    const double pad = t.WINDOW_PADDING;
    auto panel = g.newRoundedRect(pad, pad, w - 2 * pad, h - 2 * pad, t.CORNER_RADIUS);
    panel->setStrokeColor(t.BORDER_COLOR);
    panel->setStrokeWidth(2);
    return panel;
}

double windowInnerRight(const Theme& t, double w) {
    return w - t.CORNER_UNDERLAP;
}

void fitText(platform::Text& text, double left, double right) {
    // At least the room of the ellipsis itself: a text never vanishes without a mark.
    text.setMaxWidth(std::max(right - TEXT_GAP - left, 1.0));
}

} // namespace dashboard

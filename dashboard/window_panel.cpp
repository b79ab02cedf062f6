#include "dashboard/window_panel.h"

namespace dashboard {

std::shared_ptr<platform::Rect> windowPanel(const Theme& t, platform::Group& g, double w,
                                            double h) {
    const double pad = t.WINDOW_PADDING;
    auto panel = g.newRoundedRect(pad, pad, w - 2 * pad, h - 2 * pad, t.CORNER_RADIUS);
    panel->setStrokeColor(t.BORDER_COLOR);
    panel->setStrokeWidth(2);
    return panel;
}

} // namespace dashboard

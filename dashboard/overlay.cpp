/*
 * Switches the overlay's visibility and, on showing, restacks the stage root: the root child that
 * holds the overlay goes to the front, then the provider's windows go above it. Hiding leaves that
 * order as it is.
 */
#include "dashboard/overlay.h"

#include "platform/display/stage.h"

#include <algorithm>

namespace dashboard {

// The pointers lead to d's own members, so they hold only while d lives, and a slot may be null.
std::vector<std::shared_ptr<platform::Group>*> windowSlots(Delegate& d) {
    return {&d._dashboardDisplayGroup,    &d._achievementsDisplayGroup,
            &d._leaderboardsDisplayGroup, &d._leaderboardDetailsDisplayGroup,
            &d._friendsDisplayGroup,      &d._newsDisplayGroup,
            &d._loginDisplayGroup,        &d._unlockAchievementDisplayGroup,
            &d._highScoreDisplayGroup,    &d._friendsDeleteDisplayGroup};
}

void showOverlay(Delegate& d) {
    if (!d._bg) return;
    d._bg->setIsVisible(true);
    platform::Stage* stage = d.runtime().stage;
    if (!stage) return;
    platform::Group& root = stage->root();
    // The overlay's own group (the provider's `_displayGroup`) is what stands among the app's.
    platform::DisplayObject* top = d._bg.get();
    while (top->parent() && top->parent() != &root)
        top = top->parent();
    // An overlay that does not hang under this root is visible by now, but nothing is restacked.
    if (top->parent() != &root) return;
    top->toFront();
    const auto slots = windowSlots(d);
    const auto isWindow = [&](const std::shared_ptr<platform::DisplayObject>& child) {
        return std::any_of(slots.begin(), slots.end(),
                           [&](const auto* slot) { return slot->get() == child.get(); });
    };
    const auto children = root.children();
    // Moving the windows in their old order keeps it: app A, news, app B, login becomes A, B,
    // overlay, news, login.
    for (const auto& child : children)
        if (child.get() != top && isWindow(child)) child->toFront();
}

void hideOverlay(Delegate& d) {
    if (d._bg) d._bg->setIsVisible(false);
}

} // namespace dashboard

// The sideways slides between the dashboard's screens, over the theme's TRANSITION_TIME. The
// screen that comes in was just built at its resting place (x = 0); the one that goes out is
// removed when its own slide ends, and only that group: a screen built again in the same slot
// meanwhile stays on screen.
//
//   delegate.showNews();
//   dashboard::slideForward(delegate, delegate._newsDisplayGroup, dashboardGroup);
#pragma once

#include "dashboard/delegate.h"

#include <memory>

namespace dashboard {

// In from the right edge of the device screen; out to the left.
void slideForward(Delegate& d, const std::shared_ptr<platform::Group>& incoming,
                  const std::shared_ptr<platform::Group>& outgoing);
// In from the left; out to the right (going back).
void slideBack(Delegate& d, const std::shared_ptr<platform::Group>& incoming,
               const std::shared_ptr<platform::Group>& outgoing);

} // namespace dashboard

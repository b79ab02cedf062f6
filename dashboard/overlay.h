// How the provider's windows switch its overlay `_bg`. A window that shows the overlay brings
// it in front of the app's screens, with the provider's windows above it in the order they
// stood, so that it dims the app and takes every touch meant for it (the overlay is made at
// start-up, before the app's screens, so it would otherwise lie under them).
//
//   dashboard::showOverlay(delegate);   // in a window's show, after its group is made
//   dashboard::hideOverlay(delegate);
#pragma once

#include "dashboard/delegate.h"

#include <memory>
#include <vector>

namespace dashboard {

void showOverlay(Delegate& d);
void hideOverlay(Delegate& d);

// The provider's window slots, screens first, then dialogs, banners and the popup.
std::vector<std::shared_ptr<platform::Group>*> windowSlots(Delegate& d);

} // namespace dashboard

// The overlay that the provider's windows stand on (`_bg`, a translucent rectangle in
// `_displayGroup` that dims the app and takes every touch), the activity indicator that turns
// while a sign-in the provider started by itself is on its way, the rebuild of the window up
// when the device turns to one of `_orientations`, and the friend-delete popup. One part of
// the provider, which owns it and which it shows the windows through.
//
//   overlay.initInterface();     // init does this
//   overlay._startActivity();    // the session restore
//   overlay._stopActivity();
#pragma once

#include "platform/base/liveness.h"
#include "platform/display/animation.h"
#include "platform/display/display.h"
#include "platform/display/stage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace provider {

class halvaneGameProvider;

class ProviderOverlay {
public:
    explicit ProviderOverlay(halvaneGameProvider& provider) : _p(provider) {}
    ~ProviderOverlay();
    ProviderOverlay(const ProviderOverlay&) = delete;
    ProviderOverlay& operator=(const ProviderOverlay&) = delete;

    // Registers the orientation listener, makes a new activity indicator and, the first time,
    // the overlay (hidden).
    void initInterface(std::optional<std::string> mode = std::nullopt);
    void _startActivity();
    void _startActivityReverse();
    void _stopActivity();
    void _onOrientationChange(const platform::OrientationEvent& event);
    // Stops the reaction to orientation changes.
    void _destroy();

    // The overlay in front of the app's screens, the provider's windows above it in the order
    // they stood (it is made at start-up, before the app's screens, so it would otherwise lie
    // under them); and hidden again.
    void showOverlay();
    void hideOverlay();

    // Asks whether to remove the provider's `_friendToDelete`; its confirm asks the client.
    void showFriendDeletePopup();
    // Closes the friend-delete popup (its cancel, a tap beside it, or after its confirm).
    void closeFriendDeletePopup();

    std::vector<std::string> _orientations{"portrait", "portraitUpsideDown", "landscapeLeft",
                                           "landscapeRight"};
    std::string _displayMode = "portrait";
    std::shared_ptr<platform::Group> _displayGroup{};
    std::shared_ptr<platform::DisplayObject> _bg{};
    std::shared_ptr<platform::Image> _activityIndicator{};
    std::optional<platform::Transitions::Id> _activityTransition{};
    // The stage's orientation listeners that initInterface registered (one per call).
    std::vector<std::uint64_t> _orientationListeners{};

private:
    // The overlay over the whole content area of the current orientation.
    void _placeOverlay();
    // Shown, or hidden by a banner while a window of the provider is still drawn.
    bool _takesTouches() const;

    halvaneGameProvider& _p;
    platform::Liveness _liveness;
};

} // namespace provider

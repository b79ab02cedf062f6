/*
 * Puts a drawn banner on the stage in place of an ad and tells the listener, as an error event,
 * that no ad came. init must succeed before show does anything; show builds the banner group and a
 * frame listener that keeps it in front, and hide, also run by the destructor, takes both away.
 */
#include "platform/social/ads.h"

#include "platform/base/device_info.h"
#include "platform/base/event_loop.h"
#include "platform/display/stage.h"

namespace platform {

bool adsSupportedOn(const std::string& model) {
    return model == "iPad" || model == "iPhone" || model == "iPod";
}

PlaceholderAdService::PlaceholderAdService(Stage& stage) : _stage(stage) {}

PlaceholderAdService::~PlaceholderAdService() {
    hide();
}

void PlaceholderAdService::_report(std::string phase, bool isError, std::string response) {
    // Listeners run on the loop, after the call that caused the event.
    auto alive = _liveness.watch();
    _stage.loop().post(
        [this, alive, phase = std::move(phase), isError, response = std::move(response)] {
            if (!alive || !_listener) return;
            _listener(AdEvent{
                .provider = _network, .phase = phase, .isError = isError, .response = response});
        });
}

bool PlaceholderAdService::init(const std::string& network, const std::string& appId,
                                AdListener listener) {
    (void)appId;
    // Refused before any member changes, so a service that was never ready stays that way and show
    // does nothing.
    if (!adsSupportedOn(device().model)) return false;
    _network = network;
    _listener = std::move(listener);
    _ready = true;
    return true;
}

void PlaceholderAdService::show(const std::string& kind, double x, double y) {
    if (!_ready) return;
    // A second show replaces the first; otherwise the old banner and its frame listener would be
    // left behind.
    hide();
    _banner = _stage.root().newGroup();
    _banner->name = "adBanner";
    auto frame = _banner->newRect(0, 0, BANNER_WIDTH, BANNER_HEIGHT);
    frame->setFillColor({40, 40, 40, 255});
    frame->setStrokeColor({90, 90, 90, 255});
    frame->setStrokeWidth(1);
    auto label = _banner->newText("Advertisement", 0, 0, systemFont, 12);
    label->setTextColor({160, 160, 160, 255});
    label->setPosition(BANNER_WIDTH / 2, BANNER_HEIGHT / 2);
    _banner->setPosition(x, y);
    auto alive = _liveness.watch();
    _raise = _stage.loop().addFrameListener([this, alive](std::int64_t) {
        if (!alive || !_banner) return;
        const auto& top = _stage.root().children();
        // The back of the child list is the front of the display, so the order is touched only
        // when something has been drawn over the banner.
        if (!top.empty() && top.back() != _banner) _banner->toFront();
    });
    _report("show", true,
            _network + ": no ad network is reachable; a placeholder " + kind + " stands in");
}

void PlaceholderAdService::hide() {
    if (_raise) _stage.loop().removeFrameListener(_raise);
    _raise = 0;
    if (_banner) _banner->removeSelf();
    _banner.reset();
}

} // namespace platform

// The advertising layer: initialise with a network name, an application id and a listener,
// then show an ad of a kind at a position. Only the devices "iPad", "iPhone" and "iPod" take
// ads. No ad network is reachable from this platform, so PlaceholderAdService shows a plain
// placeholder banner where the ad would be and reports that no ad came, as an error event.
// Like a native ad view, the banner stays above everything the app draws later.
//
//   ads.init("iads", settings.adsAppId, [](const platform::AdEvent& e) { if (e.isError) ...; });
//   ads.show("banner", 0, 515);
#pragma once

#include "platform/base/liveness.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Stage;
class Group;

struct AdEvent {
    std::string provider{}; // the network name given to init
    std::string phase{};    // "init" or "show"
    bool isError = false;
    std::string response{};
};
using AdListener = std::function<void(const AdEvent&)>;

class AdService {
public:
    virtual ~AdService() = default;
    // False (and no listener) on a device that takes no ads.
    virtual bool init(const std::string& network, const std::string& appId,
                      AdListener listener) = 0;
    // kind: "banner"; x, y: the ad's top-left corner in content units.
    virtual void show(const std::string& kind, double x, double y) = 0;
    virtual void hide() = 0;
};

// True for the device models that take ads.
bool adsSupportedOn(const std::string& model);

class PlaceholderAdService final : public AdService {
public:
    static constexpr double BANNER_WIDTH = 320;
    static constexpr double BANNER_HEIGHT = 53;

    explicit PlaceholderAdService(Stage& stage);
    ~PlaceholderAdService() override;

    bool init(const std::string& network, const std::string& appId, AdListener listener) override;
    void show(const std::string& kind, double x, double y) override;
    void hide() override;
    // The banner on screen, if any.
    std::shared_ptr<Group> banner() const { return _banner; }

private:
    void _report(std::string phase, bool isError, std::string response);

    Stage& _stage;
    std::uint64_t _raise = 0; // the frame listener that keeps the banner on top
    bool _ready = false;
    std::string _network;
    AdListener _listener;
    std::shared_ptr<Group> _banner;
    Liveness _liveness;
};

} // namespace platform

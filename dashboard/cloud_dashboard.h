// The dashboard home screen `halvaneCloudDashboard`: the menu of the dashboard's features in a
// window over the provider's overlay, one row per entry of the theme's `enabledFeatures` with
// its icon and label, the logo, and the close button. Touching a feature shows its list screen
// through the delegate and slides it in from the right while the menu slides out; the close
// button hides the whole dashboard. Every show builds the screen anew in the current layout.
//
//   dashboard::halvaneCloudDashboard home;
//   home.show(provider);   // the provider's showDashboard() does this
#pragma once

#include "platform/base/liveness.h"

#include "dashboard/tag_controls.h"
#include "dashboard/window_interfaces.h"

#include <memory>

namespace dashboard {

class halvaneCloudDashboard final : public DelegateWindow {
public:
    // The tags whose labels open a list screen.
    static constexpr int ACHIEVEMENTS_TAG = 1000;
    static constexpr int FRIENDS_TAG = 1001;
    static constexpr int LEADERBOARDS_TAG = 1003;
    static constexpr int NEWS_TAG = 1006;

    halvaneCloudDashboard() = default;
    ~halvaneCloudDashboard() override;
    halvaneCloudDashboard(const halvaneCloudDashboard&) = delete;
    halvaneCloudDashboard& operator=(const halvaneCloudDashboard&) = delete;

    void show(Delegate& delegate) override;
    void hide() override;

    // The provider of the last show; hide works on it.
    Delegate* delegate = nullptr;

private:
    void build(Delegate& d, platform::Group& g);
    // The steps of build, from back to front.
    void window(Delegate& d, platform::Group& g);
    void featureRows(Delegate& d, platform::Group& g, bool portrait);
    void logo(Delegate& d, platform::Group& g, bool portrait);
    void outline(Delegate& d, platform::Group& g);
    void closeButton(Delegate& d, platform::Group& g);
    // The forward slide to the list screen of a feature tag.
    void open(int tag);
    // The menu is the window up (a banner passing over it leaves it so); one sliding out
    // takes no more actions.
    bool isShown() const;

    std::shared_ptr<TagControls> _controls{};
    platform::Liveness _liveness;
};

} // namespace dashboard

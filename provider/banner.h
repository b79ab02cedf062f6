// What the two notification banners share: a dark panel that slides in at the top of the
// screen, stays three seconds and fades out by itself, showing a title, the logo and a number
// with thousands separators. The banners take no touches and send nothing. Their timers are
// never cancelled: a banner of the same kind shown again within three seconds replaces the
// old one at once, and the earlier timer then hides the newer banner.
//
//   class halvaneSubmitHighscore final : public dashboard::HighscoreBanner, provider::Banner {...};
#pragma once

#include "platform/base/liveness.h"

#include "dashboard/delegate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace provider {

class Banner {
public:
    static constexpr std::int64_t DISPLAY_TIME = 3000;
    static constexpr std::int64_t FADE_TIME = 250;
    static constexpr double HEIGHT = 60;
    // How far the banner moves down into view.
    static constexpr double DROP = 80;

    // Slides the banner into view and starts the timer that hides it.
    void _moveDown();
    // Fades the banner out and removes it; when it is gone already, only the section and
    // `visible` are reset (and only while they are still this banner's): to the window the
    // banner passed over, if one is up, else to none.
    void hideBanner();

    // The number's left edge from the logo's, and the least room it keeps to the panel's
    // right edge.
    static constexpr double NUMBER_OFFSET = 40, NUMBER_MARGIN = 4;

    // What the number of a banner reads: the text with its separators, or the text as it
    // is when it does not read as a number.
    static std::string numberShown(const std::string& text);
    // How far a number text of more than three characters moves the logo further left: 5
    // units per character less 3.
    static double logoShift(const std::string& text);

protected:
    using Slot = dashboard::Slot;
    Banner(int section, Slot slot, const char* name)
        : _section(section), _slot(slot), _name(name) {}
    ~Banner();
    Banner(const Banner&) = delete;
    Banner& operator=(const Banner&) = delete;

    // show steps 1 to 8: shift moves the logo and the number further left, and further
    // still when the number would not end inside the panel.
    void present(dashboard::Delegate& d, const std::string& title, const std::string& number,
                 double shift);

private:
    int _section;
    Slot _slot;
    const char* _name;
    dashboard::Delegate* _delegate = nullptr;
    std::weak_ptr<platform::Group> _fading{};
    platform::Liveness _liveness;
};

} // namespace provider

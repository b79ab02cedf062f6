// The high-score banner `halvaneSubmitHighscore`: "New Highscore!!!" and the score, at the top
// of the screen for three seconds. A score text longer than three characters moves the logo
// and the number further left, 5 units per character less 3.
//
//   provider::halvaneSubmitHighscore banner;
//   banner.show("12500", provider);   // the provider's show("post_highscore")
#pragma once

#include "provider/banner.h"

#include "dashboard/window_interfaces.h"

namespace provider {

class halvaneSubmitHighscore final : public dashboard::HighscoreBanner, public Banner {
public:
    halvaneSubmitHighscore()
        : Banner(dashboard::S_POST_HIGHSCORE, &dashboard::DisplaySlots::_highScoreDisplayGroup,
                 "halvaneSubmitHighscore") {}
    void show(const std::string& score, dashboard::Delegate& delegate) override;
    void hide() override { hideBanner(); }
};

} // namespace provider

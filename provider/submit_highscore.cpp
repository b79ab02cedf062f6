/*
 * Passes a score text to the banner, both as number and logo shift.
 */
#include "provider/submit_highscore.h"

namespace provider {

void halvaneSubmitHighscore::show(const std::string& score, dashboard::Delegate& delegate) {
    present(delegate, "New Highscore!!!", numberShown(score), logoShift(score));
}

} // namespace provider

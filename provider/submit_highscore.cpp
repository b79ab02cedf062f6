#include "provider/submit_highscore.h"

namespace provider {

double halvaneSubmitHighscore::logoShift(std::size_t characters) {
    return characters > 3 ? 5.0 * double(characters) - 3 : 0;
}

void halvaneSubmitHighscore::show(const std::string& score, dashboard::Delegate& delegate) {
    std::size_t characters = 0;
    for (unsigned char c : score)
        if ((c & 0xC0) != 0x80) ++characters;
    present(delegate, "New Highscore!!!", numberShown(score), logoShift(characters));
}

} // namespace provider

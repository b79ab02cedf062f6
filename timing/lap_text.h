// Lap times and deltas as the lap band, the laps screen and the outing tool write them: a time
// as M:SS.mmm rounded to the nearest millisecond ("1:23.456"), a delta always signed with two
// decimals ("+0.42", "-0.42", "+0.00"), so neither reads like a speed.
//
//   band.setText(timing::lapTimeText(83.4562) + "  " + timing::deltaText(-0.418));
#pragma once

#include <string>

namespace timing {

// "-:--.---" for a time that is not finite.
std::string lapTimeText(double seconds);
// Empty for a delta that is not finite.
std::string deltaText(double seconds);

} // namespace timing

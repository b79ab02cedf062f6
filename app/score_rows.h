// The fixed-width rows of the world records list, built from a leaderboard's scores answer:
// a 4-character rank field, the name in 16 bytes, three spaces, the value right-aligned in
// 7 characters for values below ten thousand, and the unit suffix. Pure functions, so the
// records screen and its tests share one formatting.
//
//   auto rows = app::scoreRowsFromResponse(event.response, kmhSelected); // nothing: not JSON
//   if (rows) updateRecordsList(*rows);
#pragma once

#include "platform/base/json.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::size_t MAX_SCORE_ROWS = 99;
inline constexpr std::size_t NAME_BYTES = 15;
inline constexpr std::size_t NAME_FIELD = 16;
inline constexpr const char* PLACEHOLDER_ROW = "No Scores loaded yet";

// The first `limit` bytes of name, shortened further to end on a whole UTF-8 character.
std::string utf8Prefix(std::string_view name, std::size_t limit);

// One row: rank from 1, the name as given, the value in the leaderboard's unit. A value
// beyond maxValue (a speed that no location source gives) is shown as ">" and maxValue in the
// value's 7 characters, one below -maxValue as "<-" and maxValue, never digit by digit.
std::string formatScoreRow(std::size_t rank, std::string_view name, double value,
                           std::string_view unitSuffix,
                           double maxValue = std::numeric_limits<double>::infinity());

// The fastest speed a row shows as a number, in km/h or mph: what the location sources accept.
double maxRowSpeed(bool kmhSelected);

// The rows of a decoded answer: up to 99, one per entry with a numeric "value"; an entry
// without a "username" text shows an empty name, and a name loses its control and direction
// characters (platform::plainName). An answer that is not a list gives none.
std::vector<std::string> scoreRows(const platform::Json& answer, bool kmhSelected);

// As scoreRows, from the answer's text; nothing when the text does not decode.
std::optional<std::vector<std::string>> scoreRowsFromResponse(std::string_view text,
                                                              bool kmhSelected);

} // namespace app

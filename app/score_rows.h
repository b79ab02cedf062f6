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

// The largest value a row prints: its 10 characters still leave the row one line. A value
// beyond it is no speed at all; the row shows ">" (or "<-") and this bound, in the unit of
// the board that sent it.
inline constexpr double MAX_ROW_VALUE = 9999999.99;

// One row: rank from 1, the name as given, the value in the leaderboard's unit, in "%.2f"
// while it is within maxValue. An ASCII name takes its first 15 bytes and is padded to 16;
// any other name its first 15 columns (a wide East Asian character or an emoji takes two),
// cut on a whole character and padded to 16 columns, so that the values of every row end in
// one column.
std::string formatScoreRow(std::size_t rank, std::string_view name, double value,
                           std::string_view unitSuffix, double maxValue = MAX_ROW_VALUE);

// Where a row's fields begin and end, in bytes of its text: the 4-character rank field, the
// 16-column name field, and the rest (three spaces, the value and the unit). Nothing for a
// text that is no score row (the placeholder).
struct RowFields {
    std::string_view rank, name, rest;
};
std::optional<RowFields> rowFields(std::string_view row);

// The rows of a decoded answer: up to 99, one per entry with a numeric "value"; an entry
// without a "username" text shows an empty name, and a name loses its control and direction
// characters (platform::plainName). An answer that is not a list gives none. The bound of
// the values is the same in either unit: a row shows the board's value as it came.
std::vector<std::string> scoreRows(const platform::Json& answer, bool kmhSelected);

// As scoreRows, from the answer's text; nothing when the text does not decode.
std::optional<std::vector<std::string>> scoreRowsFromResponse(std::string_view text,
                                                              bool kmhSelected);

} // namespace app

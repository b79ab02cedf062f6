// Names and texts from the back end made fit for a row or a label: control characters and
// the characters that override or embed a writing direction are taken out, so a name can
// neither reverse the rest of its row, split it in two, nor hide a NUL in it; and the columns
// a text takes in a fixed-width row (a wide East Asian character or an emoji takes two).
//
//   row += platform::plainName(entry["username"].get<std::string>());
//   std::string cut = platform::columnPrefix(name, 15); // textColumns(cut) <= 15
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// text without C0 controls and DEL (a tab, a line break and the like become one space, the
// others go) and without U+202A to U+202E and U+2066 to U+2069. Everything else is kept.
std::string plainName(std::string_view text);

// The columns of a UTF-8 text in a fixed-width row: two for a wide or full-width East Asian
// character and for an emoji (a character followed by the emoji variation selector too),
// none for combining marks and other zero-width characters, one for everything else. A byte
// that is no UTF-8 counts one column.
std::size_t textColumns(std::string_view text);

// The longest start of text, ending on a whole character, that takes at most columns
// columns; zero-width characters after the last one kept stay with it.
std::string columnPrefix(std::string_view text, std::size_t columns);

// Only bytes below 0x80.
bool isAscii(std::string_view text);

} // namespace platform

// Names and texts from the back end made fit for a row or a label: control characters and
// the characters that override or embed a writing direction are taken out, so a name can
// neither reverse the rest of its row, split it in two, nor hide a NUL in it.
//
//   row += platform::plainName(entry["username"].get<std::string>());
#pragma once

#include <string>
#include <string_view>

namespace platform {

// text without C0 controls and DEL (a tab, a line break and the like become one space, the
// others go) and without U+202A to U+202E and U+2066 to U+2069. Everything else is kept.
std::string plainName(std::string_view text);

} // namespace platform

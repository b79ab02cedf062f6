// The debug dump: writes one value to the debug log, one line per table entry as
// "[key] => value" (texts in double quotes), a nested table as a block indented by the key's
// length plus 8 spaces and closed by "}", and an empty line at the end.
//
//   app::print_r(*platform::decodeJson(event.response));
#pragma once

#include "platform/base/json.h"

#include <string>
#include <vector>

namespace app {

// The lines print_r writes, the closing empty one included.
std::vector<std::string> print_rLines(const platform::Json& value);
void print_r(const platform::Json& value);

} // namespace app

// The nesting check that every JSON reader runs before it decodes: the encoders and the walkers
// of a decoded value recurse once per level, so too deep a text would overflow the stack after
// it decoded. Shared by the platform's reader and the local service's.
//
//   if (common::nestsDeeperThan(text, 256)) return std::nullopt; // not JSON
#pragma once

#include <string_view>

namespace common {

// Arrays and objects inside each other, counting brackets outside strings; the top level
// counts as one.
bool nestsDeeperThan(std::string_view text, int limit);

} // namespace common

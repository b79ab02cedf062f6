// The game's logo, drawn by code so that it is our own and the same on every start: a 128 x 128
// RGBA PNG of a speedometer dial. encodePng() writes any RGBA image (stored deflate blocks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace service {

[[nodiscard]] std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgba);
[[nodiscard]] std::string makeLogoPng();

} // namespace service

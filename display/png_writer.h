// Writes a page of the screen as an RGB PNG, for snapshots during development and
// for the pictures of failing tests.
#pragma once

#include <string>

#include "display.h"

namespace display {

bool writePng(const std::string& path, const Display& screen, int pageIndex = -1);
bool writePng(const std::string& path, const std::vector<std::uint8_t>& indices, int width,
              int height, const std::array<std::uint32_t, 16>& palette);

}  // namespace display

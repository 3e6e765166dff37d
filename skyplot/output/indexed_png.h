// The chart picture of a 16-colour BMP image as an 8-bit paletted PNG: the same
// pixels, width, height and colours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace skyplot {

// The PNG file of a BMP image as exportBmp makes it (4 bits per pixel,
// uncompressed, bottom row first, 16 palette entries). Empty when the BMP is not
// of that form or libpng fails.
std::optional<std::vector<std::uint8_t>> pngFromBmp(std::span<const std::uint8_t> bmp);

}  // namespace skyplot

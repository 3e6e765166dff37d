// The chart picture of a 16-colour BMP image as an 8-bit paletted PNG: the same
// pixels, width, height and colours.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace skyplot {

// The PNG file of a BMP image as exportBmp makes it (4 bits per pixel,
// uncompressed, bottom row first, 16 palette entries). Empty when the BMP is not
// of that form or libpng fails.
std::optional<std::vector<std::uint8_t>> pngFromBmp(std::span<const std::uint8_t> bmp);

// The PNG file of a picture given as one palette index per pixel (rows top
// first) and a 16-entry palette (red, green, blue); empty when libpng fails.
std::optional<std::vector<std::uint8_t>> pngFromIndices(
    const std::vector<std::uint8_t>& indices, std::uint32_t width, std::uint32_t height,
    const std::array<std::array<std::uint8_t, 3>, 16>& palette);

}  // namespace skyplot

// Copying the chart picture on the screen into a 16-colour BMP file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "skyplot/state.h"

namespace skyplot {

// The colour map from screen colour to BMP palette index (once, at start-up).
void makeBmpColourMap(SkyplotState& s);

// The BMP image of screen columns 0 to plotRight - 1 (at most 640), as the file
// holds it. Marks every black pixel it reads dark grey on the screen, so the
// export shows as a grey area growing upwards; the image keeps the colour read.
std::vector<std::uint8_t> captureBmp(SkyplotState& s);

// The same capture as one BMP palette index per pixel, rows top first, width
// columns each (the width of the captured picture); and the BMP's palette.
std::vector<std::uint8_t> capturePaletteIndices(SkyplotState& s, int& width);
const std::array<std::array<std::uint8_t, 3>, 16>& bmpPalette();

// Captures the screen and writes it to fileName: under a temporary name beside
// the file first, renamed over it once whole. Returns false when it could not
// be written, or when something other than a regular file has the name; a
// file that was there then stays as it was, and no partly written file is
// left. A name that is a symbolic link keeps the link.
bool exportBmp(SkyplotState& s, const std::string& fileName);

}  // namespace skyplot

// Copying the chart picture on the screen into a 16-colour BMP file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state.h"

namespace skyplot {

// The colour map from screen colour to BMP palette index (once, at start-up).
void makeBmpColourMap(SkyplotState& s);

// The BMP image of screen columns 0 to plotRight - 1 (at most 640), as the file
// holds it. Marks every black pixel it reads dark grey on the screen, so the
// export shows as a grey area growing upwards; the image keeps the colour read.
std::vector<std::uint8_t> captureBmp(SkyplotState& s);

// Captures the screen and writes it to fileName in one piece. Returns false
// when the file could not be created or written; no partly written file is left
// then (a file this call created is removed, one that was there is emptied).
bool exportBmp(SkyplotState& s, const std::string& fileName);

}  // namespace skyplot

// How the filled dot masks are made (see dot_masks.h): the five drawing steps
// of a filled dot run on a scratch screen, and the pixels they changed read
// back as row boxes. The build runs this once and compiles the result in.
#pragma once

#include <vector>

#include "display/display.h"

namespace skyplot {

struct BuiltDotMask {
    bool valid = false;                 // false: this radius is drawn with circles and fills
    std::vector<display::Box> cleared;  // set to colour 0
    std::vector<display::Box> painted;  // then set to colour 15
    int reach = 0;                      // no box reaches further from the centre
};

// The mask of the filled dot of radius r, drawn on a fresh headless screen.
BuiltDotMask buildDotMask(int r);

}  // namespace skyplot

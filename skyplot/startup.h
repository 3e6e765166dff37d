// skyplot's entry: font check, chart catalogue, picker and the outer loop.
#pragma once

#include "state.h"

namespace skyplot {

// Runs the program until ESC in the picker (or an early end); returns the exit status.
int runSkyplot(SkyplotState& s);

}  // namespace skyplot

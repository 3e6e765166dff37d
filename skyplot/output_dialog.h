// The Plot command: choosing BMP or print, and running the chosen output.
#pragma once

#include "state.h"

namespace skyplot {

// Fills the BMP colour map and the print mask tables (once, at start-up).
void makeOutputTables(SkyplotState& s);
void runOutputDialog(SkyplotState& s);
void runOutput(SkyplotState& s);

}  // namespace skyplot

// The chart screen: redraw, command panel and the keys acting on the view.
#pragma once

#include <cstdint>

#include "skyplot/state.h"

namespace skyplot {

// Runs the chart screen from a loaded chart until Tab or Esc, which leave it
// with exitLevel 1 (after the lettering save dialog when the lettering changed).
void runChartScreen(SkyplotState& s);

// The command panel down the right-hand side, in the current text colour.
void printPanel(SkyplotState& s);

// The magnitude-limit dialog: shows the range and moves magLimit with the
// arrow keys until Enter.
void runMagLimitDialog(SkyplotState& s);

// Acts on one key code of the panel. Returns false for a key that is ignored
// (refused or no command), which leaves everything unchanged.
bool actOnChartKey(SkyplotState& s, std::int16_t code);

}  // namespace skyplot

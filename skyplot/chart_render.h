// Drawing one complete picture of the chart screen.
#pragma once

#include "state.h"

namespace skyplot {

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// Recomputes radiusPerMag for the current magnitude limit.
void computeRadiusPerMag(SkyplotState& s);
ScreenPoint starToScreen(const SkyplotState& s, int index);
// The effective magnitude of a star (its mag, or magFaintest below 2).
int effectiveMag(const SkyplotState& s, int index);
int dotRadius(const SkyplotState& s, int index);
void makeCursorSprite(SkyplotState& s);
void drawChart(SkyplotState& s);

}  // namespace skyplot

// Drawing one complete picture of the chart screen: headings, frame and ticks,
// the star dots, the variable's marker, the labels of the display mode, the
// lettering list, the magnitude range and the orientation letter.
#pragma once

#include <string_view>

#include "chart/view_mapping.h"
#include "skyplot/state.h"

namespace skyplot {

using chart::insideDotWindow;
using chart::kDotBottom;
using chart::kDotLeft;
using chart::kDotRight;
using chart::kDotTop;
using chart::kViewCentreX;
using chart::kViewCentreY;
using chart::roundPixel;
using chart::ScreenPoint;

// Recomputes radiusPerMag = 8 / (magLimit - magBrightest). When the two are
// equal every drawn star lies at the limit, and radiusPerMag is 0: each such
// star gets the radius of the limit, 2 pixels.
void computeRadiusPerMag(SkyplotState& s);
// Maps the star at table position index to the screen with the current view
// and flip (half-turn about the view centre).
ScreenPoint starToScreen(const SkyplotState& s, int index);
// The effective magnitude of a star (its mag, or magFaintest below 2).
int effectiveMag(const SkyplotState& s, int index);
// The dot radius of a star: 2 at magLimit, 10 at magBrightest.
int dotRadius(const SkyplotState& s, int index);
// Makes the yellow X of the variable's marker, once per run of the program.
void makeCursorSprite(SkyplotState& s);
// True for a keystroke (pollKey's form) that cuts a redraw short: one that
// starts another redraw at once.
bool interruptsDrawing(const SkyplotState& s, std::string_view keystroke);
// Draws the whole picture; leaves pendingKey empty when the drawing completed,
// or holding the key that cut it short.
void drawChart(SkyplotState& s);

}  // namespace skyplot

// Drawing one complete picture of the chart screen: headings, frame and ticks,
// the star dots, the variable's marker, the labels of the display mode, the
// lettering list, the magnitude range and the orientation letter.
#pragma once

#include <string_view>

#include "display/numbers.h"
#include "state.h"

namespace skyplot {

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// The plot layout in screen pixels.
constexpr int kViewCentreX = 190;
constexpr int kViewCentreY = 256;
// Dots are drawn only strictly inside these bounds.
constexpr int kDotLeft = 10;
constexpr int kDotRight = 370;
constexpr int kDotTop = 50;
constexpr int kDotBottom = 460;

// round() of a single-precision value, to the nearest with halves to the even
// neighbour, exactly as num::roundToInt32 gives it (saturating, NaN to 0).
// Values that can be a pixel coordinate or a radius take a short exact path:
// the whole part is in range, and the difference from it compares exactly
// with 0.5. Inline: the drawing rounds several values per star.
inline int roundPixel(float v) {
    constexpr float kShortRange = 4194304.0f;  // 2^22
    if (!(v > -kShortRange && v < kShortRange)) {
        return num::roundToInt32(static_cast<double>(v));
    }
    const double value = static_cast<double>(v);
    int whole = static_cast<int>(value);
    if (static_cast<double>(whole) > value) {
        --whole;  // toward minus infinity
    }
    const double rest = value - static_cast<double>(whole);
    if (rest > 0.5 || (rest == 0.5 && (whole & 1) != 0)) {
        ++whole;
    }
    return whole;
}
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
// True for a screen point strictly inside the dot window.
bool insideDotWindow(ScreenPoint p);
// Makes the yellow X of the variable's marker, once per run of the program.
void makeCursorSprite(SkyplotState& s);
// True for a keystroke (pollKey's form) that cuts a redraw short: one that
// starts another redraw at once.
bool interruptsDrawing(const SkyplotState& s, std::string_view keystroke);
// Draws the whole picture; leaves pendingKey empty when the drawing completed,
// or holding the key that cut it short.
void drawChart(SkyplotState& s);

}  // namespace skyplot

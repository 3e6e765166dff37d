// The red secondary star filling its Roche lobe: the star's disc plus a cone
// with its apex at the inner Lagrangian point L1, drawn in perspective.
#pragma once

#include <array>

#include "display/display.h"
#include "model.h"

namespace accretor {

// Far: the secondary is on the far half of its orbit and is drawn first, so the
// disc and the white dwarf cover it; the far side of the cone base closes the
// lobe. Near: drawn last, over everything; the cone faces the viewer.
enum class SecondaryForm { Far, Near };

// A point in viewport coordinates, before the display rounds it to a pixel.
struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
};

// The lobe of one form as the frame draws it: the apex lines from L1 to the
// ends of the arc, the 16 segments of the arc over the cone base, and the
// fill's start point. The box holds every pixel of the outline.
struct LobeOutline {
    bool drawn = false;      // false: the near form with the apex hidden draws no lobe
    bool apexLines = false;  // false: the far form closes the whole base ellipse
    ScreenPoint l1;
    std::array<ScreenPoint, 17> arc{};
    ScreenPoint seed;
    display::Box box;
};

// Draws the secondary of the current frame into the drawn page: the star, then
// its lobe in state.lobeColour.
void drawSecondary(display::Display& screen, const AccretorState& state, SecondaryForm form);

// The star's disc alone, and the lobe alone (its outline and fill); drawLobe
// returns the outline it drew.
void drawStar(display::Display& screen, const AccretorState& state);
LobeOutline drawLobe(display::Display& screen, const AccretorState& state, SecondaryForm form);

}  // namespace accretor

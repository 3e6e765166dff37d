// The red secondary star filling its Roche lobe: the star's disc plus a cone
// with its apex at the inner Lagrangian point L1, drawn in perspective.
#pragma once

#include "display/display.h"
#include "model.h"

namespace accretor {

// Far: the secondary is on the far half of its orbit and is drawn first, so the
// disc and the white dwarf cover it; the far side of the cone base closes the
// lobe. Near: drawn last, over everything; the cone faces the viewer.
enum class SecondaryForm { Far, Near };

// Draws the secondary of the current frame into the drawn page, its lobe in
// state.lobeColour.
void drawSecondary(display::Display& screen, const AccretorState& state, SecondaryForm form);

}  // namespace accretor

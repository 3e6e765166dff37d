// The frame cycle of the demonstration and the drawing of everything around
// the white dwarf: disc rings, field lines, gas stream, white dwarf, hot spot
// and barycentre cross.
#pragma once

#include "display/display.h"
#include "model.h"

namespace accretor {

// The pause of one frame in milliseconds: kPauseUnitMs * 2^speedSetting.
constexpr double kPauseUnitMs = 1.0 / 40.0;
double framePauseMs(int speedSetting);

// One magnetic field line from the white dwarf along angle step d, reaching R
// pixels out in the orbital plane, bulging below it (s = +1) or above it (s = -1).
void drawFieldLine(display::Display& screen, AccretorState& state, int d, int R, int s, int colour);

// Steps of a frame after the pause: clears the viewport and draws the whole
// picture into the drawn page from the current geometry and state.lobeColour.
void drawFrame(display::Display& screen, AccretorState& state);

// Moves the orbit on by one 5-degree step and the white dwarf's spin by four.
void advancePhases(AccretorState& state);

// Everything a frame does before its pause: pages, geometry, outburst step.
void beginFrame(display::Display& screen, AccretorState& state);

// The frame cycle; returns after the frame on which E was pressed.
void runDemo(display::Display& screen, AccretorState& state);

}  // namespace accretor

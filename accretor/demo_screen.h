// The demonstration's shell: the screen set-up with its palette, text panel,
// key arrows, separator bar, viewport and two pages; the per-frame panel values
// and keystroke handling; and the program run from start-up to the end.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "model.h"

namespace accretor {

// Key code that ends the program.
constexpr std::int16_t kExitKey = 69;

// Sets up the screen on both pages for a started model; afterwards page 0 is
// drawn into and page 1 shown.
void startDemoScreen(display::Display& screen, AccretorState& state);

// Rewrites the five changing panel fields on the drawn page.
void updatePanel(display::Display& screen, const AccretorState& state);

// Reads at most one keystroke (holding on H until the next one), acts on it and
// applies the idle rule; returns the frame's key code (0 for none).
std::int16_t handleKey(display::Display& screen, AccretorState& state);

// The whole program: model and screen start-up, the frame cycle until E, and
// back to text mode.
void runAccretor(display::Display& screen, AccretorState& state);

}  // namespace accretor

// A started demonstration on a headless screen, for drawing single frames and
// running scripted key sequences.
#pragma once

#include <string>

#include "accretor/animation.h"
#include "accretor/demo_screen.h"
#include "accretor/model.h"
#include "display/display.h"
#include "display/headless.h"

struct DemoRig {
    display::HeadlessBackend backend;
    display::Display screen{backend};
    accretor::AccretorState state;

    DemoRig();

    // One frame as the cycle draws it (geometry, outburst step, picture), with
    // no pause, panel or keystroke, and the phases left where they are.
    void drawOneFrame();

    // A pixel of the drawn page in viewport coordinates (screen x - 140).
    int pixel(int x, int y) const;

    // Counts pixels of a colour inside the viewport of the drawn page.
    int countColour(int colour) const;

    // Writes the drawn page as a PNG into the temporary folder; returns its path.
    std::string snapshot(const std::string& name) const;
};

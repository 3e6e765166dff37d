// The light curve that the page draws beside accretor's screen: the exported
// functions light_curve.js calls read the state of the running demonstration.
#pragma once

#include "model.h"

namespace accretor {

// The state the exported functions read from now on.
void showLightCurveOf(const AccretorState& state);

}  // namespace accretor

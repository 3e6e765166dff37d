// The chart screen: redraw, command panel and the keys acting on the view.
#pragma once

#include "state.h"

namespace skyplot {

void runChartScreen(SkyplotState& s);

}  // namespace skyplot

// The chart's page in the browser: P then L or S makes the chart's SVG page,
// which the page shows with Print and Download buttons.
#pragma once

#include "skyplot/state.h"

namespace web {

// Sets up the program's print outputs for the page.
void setUpChartPages(skyplot::SkyplotState& s);

}  // namespace web

#include "chart_screen.h"

namespace skyplot {

void runChartScreen(SkyplotState& s) { s.exitLevel = 1; }

}  // namespace skyplot

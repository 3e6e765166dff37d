#include "chart_render.h"

namespace skyplot {

void computeRadiusPerMag(SkyplotState& s) { s.radiusPerMag = 0.0f; }
ScreenPoint starToScreen(const SkyplotState&, int) { return {}; }
int effectiveMag(const SkyplotState&, int) { return 0; }
int dotRadius(const SkyplotState&, int) { return 2; }
void makeCursorSprite(SkyplotState&) {}
void drawChart(SkyplotState& s) { s.pendingKey.clear(); }

}  // namespace skyplot

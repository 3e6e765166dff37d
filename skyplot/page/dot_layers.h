// The order in which a page's filled dots can be drawn in bulk: each dot
// paints a white disc one ring wider than itself and then its black disc, in
// table order, so only the order of dots that touch matters, and a dot that
// the later dots cover whole does not show at all.
#pragma once

#include <vector>

#include "skyplot/page/chart_page.h"

namespace skyplot {

// The dots of the page in layers: no two dots of a layer touch, every dot lies
// in a layer above those of the earlier dots it may touch, and the dots that
// later dots cover whole are left out. Drawing the layers in turn, each in any
// order, gives the picture of drawing every dot in table order. Touching and
// covering are judged on a fine grid, erring towards more layers and fewer
// dots left out.
std::vector<std::vector<const PageStar*>> dotLayers(const ChartPage& page);

}  // namespace skyplot

// The chart page as an SVG document: one element per star (its table position
// in data-star), the labels and headings as real text, so that a drawing
// program can edit the chart. Coordinates are millimetres.
#pragma once

#include <string>

#include "skyplot/page/chart_page.h"

namespace skyplot {

std::string svgFromPage(const ChartPage& page, const std::string& title);

}  // namespace skyplot

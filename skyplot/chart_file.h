// Chart files: the reader that fills the star table and the chart values.
#pragma once

#include <string>

#include "state.h"

namespace skyplot {

// Reads the chart file in two passes; returns starCount (0: nothing to show).
std::int16_t loadChart(SkyplotState& s, const std::string& fileName);

}  // namespace skyplot

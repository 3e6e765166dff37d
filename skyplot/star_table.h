// The star table of the loaded chart: storing, ordering by magnitude, and the
// home view that fits the whole chart into the plot area.
#pragma once

#include <string>

#include "state.h"

namespace skyplot {

// Makes the table and its lists with count entries (positions 1 to count) and
// sets the extents and magnitude range to their start values.
void createStarTable(SkyplotState& s, std::int16_t count);
// Stores star i (1-based) and updates the extents and magnitude range.
void storeStar(SkyplotState& s, int i, const StarRecord& star, const std::string& magText,
               const std::string& legend);
void orderStars(SkyplotState& s);
void computeHomeView(SkyplotState& s);

}  // namespace skyplot

// The star table of the loaded chart: storing, ordering by magnitude, and the
// home view that fits the whole chart into the plot area.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_model.h"

namespace chart {

// Makes the table and its lists with count entries (positions 1 to count) and
// sets the extents and magnitude range to their start values.
void createStarTable(ChartModel& s, std::int16_t count);
// Stores star i (1-based) and updates the extents and magnitude range.
void storeStar(ChartModel& s, int i, const StarRecord& star, std::string_view magText,
               std::string_view legend);
void orderStars(ChartModel& s);
// The order orderStars gives a table of these magnitudes (positions 1 to n;
// key[0] is unused): at[p] is the position before ordering of the star that
// orderStars puts at p.
std::vector<int> orderedPositions(const std::vector<std::int16_t>& key);
void computeHomeView(ChartModel& s);

}  // namespace chart

// The star table of the loaded chart: storing, ordering by magnitude, and the
// home view that fits the whole chart into the plot area.
#pragma once

#include <string>
#include <string_view>

#include "chart/chart_model.h"

namespace chart {

// Makes the table and its lists with count entries (positions 1 to count) and
// sets the extents and magnitude range to their start values.
void createStarTable(ChartModel& s, std::int16_t count);
// Stores star i (1-based) and updates the extents and magnitude range.
void storeStar(ChartModel& s, int i, const StarRecord& star, std::string_view magText,
               std::string_view legend);
void orderStars(ChartModel& s);
void computeHomeView(ChartModel& s);

}  // namespace chart

// The chart model: the values read from a chart file, its star table in
// magnitude order, and the view (scale and centre) that maps chart units to
// the picture. Nothing here knows of a screen; the programs that show or
// write a chart keep their own state around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart/photometry_table.h"

namespace chart {

// One star line of the chart.
struct StarRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int16_t mag = 0;
    std::int16_t code = 0;
};

struct ChartModel {
    // ---- chart values of the loaded chart ----
    std::int16_t starCount = 0;
    std::string epochLine;
    std::string frameLine;
    std::string frameNextLine;
    float chartScale = 0.02f;
    std::int16_t variableStar = 0;
    bool fileHasLettering = false;
    bool letteringAvailable = false;
    // The comparison stars' photometry lines after the lettering line, in
    // file order (photometry_table.h); the page prints them as its table.
    std::vector<PhotometryRow> photometry;

    // ---- star table: positions 1 to starCount; index 0 exists and is unused ----
    std::vector<StarRecord> stars;
    std::vector<std::string> starMagText;
    std::vector<std::string> starLegend;
    std::vector<std::string> starLetter;
    std::vector<std::int16_t> visibleStars;  // 1-based list; visibleCount entries in use
    std::int16_t visibleCount = 0;
    std::int32_t minX = 2000000;
    std::int32_t maxX = 0;
    std::int32_t minY = 2000000;
    std::int32_t maxY = 0;
    std::int16_t magBrightest = 32767;
    std::int16_t magFaintest = 0;
    std::int16_t magLimit = 0;

    // ---- the view: the home view fits the whole chart into the plot area ----
    float homeScale = 0.0f;
    std::int32_t homeCentreX = 0;
    std::int32_t homeCentreY = 0;
    float viewScale = 0.0f;
    std::int32_t viewCentreX = 0;
    std::int32_t viewCentreY = 0;
    std::int16_t letteringChange = 0;
};

}  // namespace chart

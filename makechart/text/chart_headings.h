// What a chart says about itself on skyplot's three heading rows: the target
// with its type and range and the centre (the epoch line), the field, the
// stars it holds and their source (the frame line), and the tick spacing
// before the scale (the line after the frame line).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "makechart/field/projection.h"

namespace makechart {

// The most characters a heading row holds on skyplot's screen.
constexpr std::size_t kHeadingColumns = 80;

struct ChartDescription {
    std::string name;   // the target's name or a position's title; may be empty
    std::string type;   // variability type, may be empty
    std::string range;  // "5.8-15.2V", may be empty
    SkyPoint centre;
    ChartEpoch epoch = ChartEpoch::j2000;
    double fieldArcmin = 0.0;
    int tickArcmin = 0;
    // The faintest magnitude among the field's stars written (the target left
    // aside); nothing when none has a magnitude.
    std::optional<double> faintestHeld;
    std::size_t starsWritten = 0;
    std::size_t starsLeftOut = 0;  // stars of the field and limit not written
    std::string source;            // "Stellarium catalogue", "table field.csv"
    // East and west reversed, as a star diagonal shows the sky.
    bool mirrored = false;
    // Row 2 ends with the chart ID's placeholder, replaced by the chart's ID
    // once its text is made.
    bool withChartId = false;
};

struct ChartHeadings {
    // The heading lines before the frame line; the last is the epoch line.
    std::vector<std::string> headings;
    std::string frameLine;
    std::string scaleLine;
};

ChartHeadings composeHeadings(const ChartDescription& description);

// Whether skyplot takes this heading line for its epoch line: the position of
// "1950" OR the position of "2000" (1-based, 0 when absent) is above 16.
bool passesEpochTest(const std::string& line);

}  // namespace makechart

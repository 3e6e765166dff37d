// The chart file: heading lines, frame and scale lines, one star line per star
// and the lettering line that marks the variable, ordered as skyplot orders its
// star table so that the variable's @n is the one skyplot reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/field/projection.h"
#include "makechart/sequence/comparison_sequence.h"

namespace makechart {

// skyplot's star table holds at most this many stars.
constexpr std::size_t kMostStars = 32767;

struct ChartStar {
    ChartPoint point;
    bool hasMagnitude = false;
    double magnitude = 0.0;
    StarSource source = StarSource::catalogue;
    std::string legend;
    bool isVariable = false;
    bool knownVariable = false;  // in a variable catalogue: never a comparison star
};

struct Chart {
    std::vector<std::string> headings;  // lines before the frame line
    double fieldArcmin = 30.0;
    int tickArcmin = 2;
    // The frame line and the line after it; when empty, the field's size (and
    // "mirrored") and the scale alone.
    std::string frameLine;
    std::string scaleLine;
    bool mirrored = false;         // east to the right; the frame line says "mirrored"
    std::vector<ChartStar> stars;  // at most one isVariable
    // Stars of the field left out before: while the source was read, and by
    // keepBrightest.
    std::size_t starsLeftOutBefore = 0;
    SequenceRequest sequence;  // the comparison stars to choose; none by default
};

struct ChartText {
    std::string text;              // CR LF line ends
    std::size_t starsWritten = 0;  // star lines
    std::size_t starsLeftOut = 0;  // the faintest, beyond kMostStars (those left out while
                                   // reading included)
    int variablePosition = 0;      // the @n written; 0 for none
    std::size_t comparisons = 0;   // comparison stars in the lettering line
};

// The magnitude field: tenths without a point; 0 when unknown; a star brighter
// than 0.2 is written as 2, since skyplot takes 1 or less as no magnitude.
std::int16_t magnitudeTenths(const ChartStar& star);

// Orders the stars brightest first and keeps the brightest kMostStars (the
// variable always); returns how many were left out.
std::size_t keepBrightest(std::vector<ChartStar>& stars);

// Keeps the brightest kMostStars (the variable always), orders them as skyplot
// will and writes the chart text.
ChartText makeChartText(Chart chart);

// Writes through a temporary file in the same folder and a rename, so a
// failure leaves nothing behind; an existing file is replaced only with force.
// Throws DataError on failure.
void writeChartFile(const std::filesystem::path& path, const std::string& text, bool force);

}  // namespace makechart

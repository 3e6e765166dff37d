// The chart file: heading lines, frame and scale lines, one star line per star,
// the lettering line that marks the variable and labels the comparison stars,
// ordered as skyplot orders its star table so that the variable's @n is the one
// skyplot reads, and the comparison stars' photometry lines. A frame line
// holding the chart ID's placeholder gets the chart's ID.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chart/photometry_table.h"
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
    // How much a variable catalogue says the star varies: a variable is never
    // a comparison star, a micro-variable is marked in the table.
    Variation variation = Variation::constant;
    // For the photometry table: the J2000 place at epoch 2000.0, B-V and the
    // catalogue of the magnitude.
    double raDeg = 0.0;
    double decDeg = 0.0;
    std::optional<double> colourBV;
    std::string photometrySource;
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
    // The comparison stars' table, as written after the star lines, brightest
    // first; and why there are none, when none were found.
    std::vector<chart::PhotometryRow> photometry;
    std::string noSequence;
    std::string chartId;  // the ID on the frame line; empty when it has none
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

// The chart file exists and was not to be replaced.
struct ChartExists : DataError {
    using DataError::DataError;
};

// Writes through a temporary file in the same folder and a rename, so a
// failure leaves nothing behind; an existing file is replaced only with force
// (else ChartExists). Throws DataError on failure.
void writeChartFile(const std::filesystem::path& path, const std::string& text, bool force);

}  // namespace makechart

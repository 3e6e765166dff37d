// From a command line's options to a chart file: the target, the source, the
// stars in the field, projected and written. Data flows one way: source, stars
// in the field, projected stars, chart text, file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "makechart/cli.h"
#include "makechart/text/chart_writer.h"

namespace makechart {

struct MadeChart {
    std::filesystem::path path;
    ChartText chart;
    double fieldArcmin = 0.0;
    double limit = 0.0;                  // the limit asked for, at most the faintest the source has
    std::optional<double> faintestHeld;  // the faintest field star written
    int tickArcmin = 0;
    bool mirrored = false;  // east to the right
    std::string source;     // the source's description
    // Lines of the catalogues read that do not fit their layout, one each.
    std::vector<std::string> warnings;
};

// Row 1's range for a named star no catalogue read gives a range.
constexpr std::string_view kRangeUnknown = "range unknown";

// The most characters of a chart's file name before ".CHT".
constexpr std::size_t kMostFileNameCharacters = 64;

// The file name for a chart: the name upper-cased, spaces as underscores, and
// only letters, digits, '+', '-' and '_' kept, at most kMostFileNameCharacters
// of them; "R And" gives "R_AND.CHT".
std::string chartFileName(const std::string& name);

// A chart with fewer comparison stars than this in its default field gets a
// wider field, up to kWidestFieldArcmin; the limit brightens by
// kLimitPerDoubling for each doubling of the side, and each side is tried at
// up to kLimitTries limits from there to the sequence's depth, at least
// kLimitStep apart.
constexpr std::size_t kFewestComparisons = 3;
constexpr double kWidestFieldArcmin = 1200.0;
constexpr double kLimitPerDoubling = 1.0;
constexpr double kLimitStep = 0.5;
constexpr std::size_t kLimitTries = 6;
// Of widened charts with as many comparison stars, the one whose star count is
// nearest this.
constexpr std::size_t kFinderStars = 60;

// Builds the chart text without writing it. A named star's default field
// widens when it holds too few comparison stars, and the warnings say so; a
// chart left without any has one warning line that says why.
MadeChart composeChart(const Options& options);
// Builds the chart and writes its file. Throws DataError.
MadeChart makeChart(const Options& options);
// Writes a chart composed (to made.path, which a caller may have changed),
// and its sequence table when asked for.
void writeMadeChart(const Options& options, const MadeChart& made);

}  // namespace makechart

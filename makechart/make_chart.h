// From a command line's options to a chart file: the target, the source, the
// stars in the field, projected and written. Data flows one way: source, stars
// in the field, projected stars, chart text, file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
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

// The most characters of a chart's file name before ".CHT".
constexpr std::size_t kMostFileNameCharacters = 64;

// The file name for a chart: the name upper-cased, spaces as underscores, and
// only letters, digits, '+', '-' and '_' kept, at most kMostFileNameCharacters
// of them; "R And" gives "R_AND.CHT".
std::string chartFileName(const std::string& name);

// Builds the chart text without writing it.
MadeChart composeChart(const Options& options);
// Builds the chart and writes its file. Throws DataError.
MadeChart makeChart(const Options& options);

}  // namespace makechart

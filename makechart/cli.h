// makechart's command line, parsed into a plain struct.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "projection.h"
#include "table_catalogue.h"

namespace makechart {

// A command line that cannot be followed: exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    bool help = false;
    bool version = false;
    std::string name;  // the variable's name, from the words after the options
    bool hasPosition = false;
    double raDeg = 0.0;
    double decDeg = 0.0;
    std::string title;  // heading and file name for a position
    std::filesystem::path table;
    TableColumns columns;
    std::filesystem::path starsDir = "/usr/share/stellarium/stars/default";
    std::filesystem::path userStarsDir;  // $HOME/.stellarium/stars/default unless given
    std::optional<double> limit;
    std::optional<double> fieldArcmin;
    ChartEpoch epoch = ChartEpoch::j2000;
    std::filesystem::path output;
    bool force = false;
    bool mirror = false;           // east-west reversed, as a star diagonal shows the field
    std::size_t comparisons = 12;  // the most comparison stars; 0 for none
    bool letterLabels = false;     // comparison stars lettered A, B, C... (else magnitudes)
};

// Throws UsageError for a line that cannot be followed.
Options parseCommandLine(int argc, char** argv);

extern const char* const kHelpText;

}  // namespace makechart

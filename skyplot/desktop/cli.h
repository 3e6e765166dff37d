// skyplot's command line: options parsed into a plain struct that main hands on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "skyplot/page/chart_page.h"

namespace skyplot {

// A batch export: the chart picture for the given settings, written to a file
// without a window. Each setting means what its key on the chart screen means.
struct ExportOptions {
    std::string chart;
    std::string output;
    // The display mode's key ('N', 'M', 'L', 'B' or 'C'); empty: as the chart
    // loads (legends, or comparisons for a chart with a lettering).
    std::optional<char> modeKey;
    bool flip = false;            // F once
    bool dotFillOff = false;      // D once
    std::optional<int> magLimit;  // in tenths, as the Q dialog sets it
    int zoomSteps = 0;            // Z presses, or X presses when negative
    int panRight = 0;             // Right presses, or Left when negative
    int panDown = 0;              // Down presses, or Up when negative
    bool force = false;           // replace an existing output file
    // The sheet of a PDF or SVG page or a print; empty: the system's paper.
    std::optional<PaperSize> paper;
};

struct CommandLine {
    enum class Action { Run, Help, Version, Export, Print };
    Action action = Action::Run;
    std::string folder;       // skyplot FOLDER: work there
    bool userFolder = false;  // --user-folder: work in the user's chart folder
    // --export, and --print (the chart in exportOptions.chart, no output file).
    ExportOptions exportOptions;
};

// A parsed command line, or the reason it is not one (bad usage: status 2).
struct ParsedCommandLine {
    CommandLine line;
    std::string error;
};

// Steps of zoom and pan are taken up to this many each way; far more than any
// view needs (the zoom keys stop after a few dozen), and a bound on the work.
constexpr int kMaxSteps = 100000;

ParsedCommandLine parseCommandLine(int argc, char* const argv[]);

// The text of --help.
std::string_view helpText();

}  // namespace skyplot

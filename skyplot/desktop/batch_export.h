// Batch export: a chart drawn on the headless backend for settings given as
// options, written as a BMP or PNG file, without a window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "skyplot/desktop/cli.h"
#include "skyplot/state.h"

namespace skyplot {

// The outcome of an export step: the file's bytes, or an error with the exit
// status it gives (1 bad data, 2 bad usage).
struct ExportResult {
    int status = 0;
    std::string error;
    std::vector<std::uint8_t> bytes;
};

// The texts a picture export's labels show (all of them unless --mode says).
chart::KeptTexts pictureTexts(const ExportOptions& options);

// Sets up the state on its (headless) screen as start-up and the chart load do,
// applies the options through the same operations as their keys, and draws the
// chart as the redraw before an output does (unless draw is false: the view
// and dot sizes are set all the same). No bytes in the result.
ExportResult drawChartForExport(SkyplotState& s, const ExportOptions& options, bool draw = true);

// drawChartForExport, then the BMP image that P then B would write.
ExportResult renderChartBmp(SkyplotState& s, const ExportOptions& options);

// drawChartForExport, then the chart's page as a PDF document (pdf) or as SVG
// text, on the options' paper or the system's.
ExportResult renderChartPage(SkyplotState& s, const ExportOptions& options, bool pdf);

// The whole export: checks the output name, renders, converts to PNG when the
// name ends in ".png", and writes the file in one step. Reports an error as one
// line "skyplot: ..." on err; returns the exit status.
int runBatchExport(const ExportOptions& options,
                   const std::vector<std::filesystem::path>& fontSearchDirs, std::ostream& err);

}  // namespace skyplot

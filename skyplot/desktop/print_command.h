// skyplot --print CHART [OPTION]...: the chart drawn as the export draws it and
// printed through the configured printer without a window.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "skyplot/desktop/cli.h"
#include "skyplot/desktop/config.h"
#include "skyplot/page/page_print.h"

namespace skyplot {

// The print settings for the configured printer: the queue LYRAN_PRINTER or
// the configuration names, the configured format, the paper.
PagePrintSettings printSettingsFor(const Config& config, const PaperSize& paper);

// Draws the chart for the options and prints it: a raw queue or the printer
// device gets the large print's ESC/P stream, a queue with a driver the PDF
// page. A failure is one line "skyplot: ..." on err; returns the exit status
// (0, 1 for bad data or a printer error, 2 for bad usage).
int runCommandLinePrint(const ExportOptions& options, const PagePrintSettings& settings,
                        const std::vector<std::filesystem::path>& fontSearchDirs,
                        std::ostream& err);

}  // namespace skyplot

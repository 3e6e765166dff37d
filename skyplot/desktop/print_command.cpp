#include "skyplot/desktop/print_command.h"

#include "base/printable_text.h"
#include "display/display.h"
#include "display/headless.h"
#include "skyplot/desktop/batch_export.h"

namespace skyplot {

PagePrintSettings printSettingsFor(const Config& config, const PaperSize& paper) {
    PagePrintSettings settings;
    settings.queue = chosenPrinterQueue(config);
    settings.format = config.printerFormat;
    settings.paper = paper;
    return settings;
}

int runCommandLinePrint(const ExportOptions& options, const PagePrintSettings& settings,
                        const std::vector<std::filesystem::path>& fontSearchDirs,
                        std::ostream& err) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    SkyplotState state(screen);
    state.fontSearchDirs = fontSearchDirs;
    ExportResult drawn;
    try {
        drawn = drawChartForExport(state, options);
    } catch (const display::ScriptEnded&) {
        err << "skyplot: " << lyran::printableText(options.chart) << ": the print waited for a key\n";
        return 1;
    }
    if (!drawn.error.empty()) {
        err << "skyplot: " << lyran::printableText(drawn.error) << "\n";
        return drawn.status;
    }
    if (printThrough(state, 0, settings) != 0) {
        err << "skyplot: printer error: "
            << (state.printerFailure.empty() ? "the printer failed"
                                            : lyran::printableText(state.printerFailure))
            << "\n";
        return 1;
    }
    return 0;
}

}  // namespace skyplot

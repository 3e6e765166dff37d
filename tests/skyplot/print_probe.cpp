// Prints a chart twice on the headless backend, as the chart screen's L or S
// would: once into a byte sink, whose bytes go to EXPECTED, and once through
// the channel the program chooses (LYRAN_PRINTER names a CUPS queue). Prints
// "result N" with printChart's result of the second print, and after a
// failure "cause: ..." with its cause. With page-large or page-small the
// second print goes as the window's L or S sends it to a queue that may take
// PDF pages (the format guessed from the queue). TIMEOUT_MS bounds each wait
// for the scheduler (default 30000).
//
//   skyplot_print_probe CHART large|small|page-large|page-small EXPECTED [TIMEOUT_MS]
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/desktop/batch_export.h"
#include "skyplot/desktop/config.h"
#include "skyplot/output/cups_channel.h"
#include "skyplot/page/page_print.h"
#include "skyplot/output/printer.h"
#include "skyplot/screens/startup.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: skyplot_print_probe CHART large|small|page-large|page-small "
                     "EXPECTED [TIMEOUT_MS]\n";
        return 2;
    }
    const std::string mode = argv[2];
    const int printMode = mode == "small" || mode == "page-small" ? 1 : 0;
    const bool page = mode.rfind("page-", 0) == 0;
    const std::chrono::milliseconds timeout(argc == 5 ? std::stol(argv[4]) : 30000);
    display::HeadlessBackend backend;
    display::Display screen(backend);
    skyplot::SkyplotState state(screen);
    state.fontSearchDirs = {std::filesystem::path(LYRAN_BINARY_DIR) / "skyplot"};
    skyplot::ExportOptions options;
    options.chart = argv[1];
    const skyplot::ExportResult drawn = skyplot::drawChartForExport(state, options);
    if (!drawn.error.empty()) {
        std::cerr << "skyplot_print_probe: " << drawn.error << "\n";
        return 1;
    }

    // Printing greys the lit pixels, which stay lit: the second print reads
    // the same picture.
    std::vector<std::uint8_t> expected;
    state.openPrinter = [&expected] {
        return std::make_unique<skyplot::MemoryPrinterChannel>(expected);
    };
    if (skyplot::printChart(state, printMode) != 0) {
        std::cerr << "skyplot_print_probe: the byte sink failed\n";
        return 1;
    }
    std::ofstream(argv[3], std::ios::binary)
        .write(reinterpret_cast<const char*>(expected.data()),
               static_cast<std::streamsize>(expected.size()));

    const std::string queue = skyplot::chosenPrinterQueue(skyplot::Config{});
    state.openPrinter = skyplot::printerOpenerFor(queue, {}, timeout);
    if (!state.openPrinter) {
        std::cerr << "skyplot_print_probe: LYRAN_PRINTER names no queue\n";
        return 1;
    }
    int result = 0;
    if (page) {
        skyplot::PagePrintSettings settings;
        settings.queue = queue;
        settings.paper = skyplot::a4Paper();
        settings.stallTimeout = timeout;
        result = skyplot::printThrough(state, printMode, settings);
    } else {
        result = skyplot::printChart(state, printMode);
    }
    std::cout << "result " << result << std::endl;
    if (result != 0) {
        std::cout << "cause: " << state.printerFailure << std::endl;
    }
    return 0;
}

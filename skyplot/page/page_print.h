// Printing on an ordinary printer: the chart's PDF page as one application/pdf
// job to a CUPS queue with a driver, the ESC/P stream of printChart to a raw
// queue or the printer device; the choice guessed from the queue or
// configured.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "skyplot/page/chart_page.h"
#include "skyplot/output/printer.h"
#include "skyplot/state.h"

namespace skyplot {

// What a print sends: guessed from the queue (ESC/P to a raw queue or the
// printer device, a PDF page to a queue with a driver), or as configured.
enum class PrinterFormat { Guess, Escp, Pdf };

struct PagePrintSettings {
    std::string queue;  // the CUPS queue; empty: the printer device
    PrinterFormat format = PrinterFormat::Guess;
    PaperSize paper;
    std::function<void()> idle;
    std::chrono::milliseconds stallTimeout{30000};
};

// Sends the chart page as one PDF document through the channel: print mode 0
// the whole page, 1 the same picture at half size on the upper half of the
// sheet. 0, or -1 with the cause in printerFailure.
int printPdfPage(SkyplotState& s, int printMode, PrinterChannel& channel, const PaperSize& paper);

// Prints the chart on the screen as the settings say; 0, or -1 with the cause
// in printerFailure. A queue the scheduler cannot tell about fails the print.
int printThrough(SkyplotState& s, int printMode, const PagePrintSettings& settings);

// For SkyplotState::printPage: printThrough with these settings.
std::function<int(SkyplotState&, int)> pagePrinterFor(PagePrintSettings settings);

}  // namespace skyplot

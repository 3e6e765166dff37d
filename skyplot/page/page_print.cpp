#include "skyplot/page/page_print.h"

#include <algorithm>
#include <span>

#include "skyplot/output/cups_channel.h"
#include "skyplot/page/page_document.h"

namespace skyplot {

namespace {

// The document goes in pieces, so a long transfer keeps the window alive and
// a stall is noticed within one piece.
constexpr std::size_t kPieceBytes = 64 * 1024;

}  // namespace

int printPdfPage(SkyplotState& s, int printMode, PrinterChannel& channel, const PaperSize& paper) {
    s.printerFailure.clear();
    PagePlacement placement;
    if (printMode == 1) {
        placement.scale = 0.5;
        placement.offsetX_mm = paper.width_mm / 4;
    }
    std::string error;
    const std::vector<std::uint8_t> pdf = chartPdf(s, paper, placement, error);
    if (pdf.empty()) {
        s.printerFailure = "the PDF page could not be made: " + error;
        return -1;
    }
    if (!channel.open()) {
        s.printerFailure = channel.failureCause();
        return -1;
    }
    bool ok = true;
    for (std::size_t at = 0; ok && at < pdf.size(); at += kPieceBytes) {
        const std::size_t length = std::min(kPieceBytes, pdf.size() - at);
        ok = channel.write(std::span<const std::uint8_t>(pdf.data() + at, length));
    }
    if (!ok) {
        s.printerFailure = channel.failureCause();
        channel.close();
        return -1;
    }
    if (!channel.finish()) {
        s.printerFailure = channel.failureCause();
        return -1;
    }
    return 0;
}

int printThrough(SkyplotState& s, int printMode, const PagePrintSettings& settings) {
    s.printerFailure.clear();
    PrinterFormat format = settings.format;
    CupsPrinterOptions options;
    options.queue = settings.queue;
    options.idle = settings.idle;
    options.stallTimeout = settings.stallTimeout;
    if (!settings.queue.empty() && format == PrinterFormat::Guess) {
        const CupsQueueInfo info = queryCupsQueue(options);
        if (!info.found) {
            s.printerFailure = info.cause;
            return -1;
        }
        format = info.raw ? PrinterFormat::Escp : PrinterFormat::Pdf;
    }
    if (format != PrinterFormat::Pdf) {
        s.openPrinter = printerOpenerFor(settings.queue, settings.idle, settings.stallTimeout);
        return printChart(s, printMode);
    }
    std::unique_ptr<PrinterChannel> channel;
    if (settings.queue.empty()) {
        DevicePrinterOptions device;
        device.idle = settings.idle;
        device.stallTimeout = settings.stallTimeout;
        channel = makeDevicePrinterChannel(std::move(device));
    } else {
        options.format = kPdfDocument;
        options.mediaWidth_mm = settings.paper.width_mm;
        options.mediaHeight_mm = settings.paper.height_mm;
        channel = makeCupsPrinterChannel(std::move(options));
    }
    return printPdfPage(s, printMode, *channel, settings.paper);
}

std::function<int(SkyplotState&, int)> pagePrinterFor(PagePrintSettings settings) {
    return
        [settings](SkyplotState& s, int printMode) { return printThrough(s, printMode, settings); };
}

}  // namespace skyplot

// The printer channel through a CUPS queue: one job to the queue the user
// named, its document sent as the program prints it (the ESC/P bytes as a raw
// document, or a PDF page); and the question whether a queue is raw. The one
// module of the program that uses libcups.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "skyplot/output/printer.h"

namespace skyplot {

constexpr const char* kRawDocument = "application/vnd.cups-raw";
constexpr const char* kPdfDocument = "application/pdf";

struct CupsPrinterOptions {
    std::string queue;  // the CUPS queue (destination) name; never a default one
    // The scheduler: "host:port" or a socket path; empty for the client's own
    // setting (CUPS_SERVER, client.conf, the local scheduler).
    std::string server;
    // The document's format: raw ESC/P bytes or a PDF page.
    std::string format = kRawDocument;
    // The sheet a page was made for, in millimetres: the job asks for it as
    // its media, so a queue whose default paper is another prints the page as
    // made. Nothing asked (the queue's default) while either is not above 0.
    double mediaWidth_mm = 0.0;
    double mediaHeight_mm = 0.0;
    // No wait for the scheduler lasts longer than this: a scheduler that takes
    // nothing or answers nothing for so long fails the print.
    std::chrono::milliseconds stallTimeout{30000};
    // Runs about every 100 ms while the channel waits for the scheduler.
    std::function<void()> idle;
};

// Opening makes the job (Create-Job) and starts its one document; every write
// goes to the scheduler at once; finishing ends the document, and the
// scheduler's answer to it is the print's outcome. A job whose writes failed
// is cancelled. A missing queue, a scheduler that is not running, that stops
// answering or taking bytes, that drops the connection, or that refuses the
// job all fail the channel, with the cause in failureCause().
std::unique_ptr<PrinterChannel> makeCupsPrinterChannel(CupsPrinterOptions options);

// What the scheduler says of a queue: whether it is there, and whether it is
// raw (no driver: the bytes go to the printer as they are).
struct CupsQueueInfo {
    bool found = false;
    bool raw = false;
    std::string cause;  // why the queue could not be asked about, when not found
};
CupsQueueInfo queryCupsQueue(const CupsPrinterOptions& options);

// The channel factory for SkyplotState::openPrinter: the CUPS queue when one is
// named, otherwise empty (the printer device).
std::function<std::unique_ptr<PrinterChannel>()> printerOpenerFor(
    const std::string& queue, std::function<void()> idle,
    std::chrono::milliseconds stallTimeout = std::chrono::milliseconds(30000));

}  // namespace skyplot

// The printer channel through a CUPS queue: the ESC/P bytes travel as one raw
// job to the queue the user named, sent as the program prints them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "skyplot/output/printer.h"

namespace skyplot {

struct CupsPrinterOptions {
    std::string queue;  // the CUPS queue (destination) name; never a default one
    // The scheduler: "host:port" or a socket path; empty for the client's own
    // setting (CUPS_SERVER, client.conf, the local scheduler).
    std::string server;
    // A scheduler that answers nothing for this long fails the print.
    std::chrono::milliseconds stallTimeout{30000};
    // Runs about every 100 ms while the channel waits for the scheduler.
    std::function<void()> idle;
};

// Opening makes the job (Create-Job) and starts its one document in the raw
// format; every write goes to the scheduler at once; finishing ends the
// document, and the scheduler's answer to it is the print's outcome. A job
// whose writes failed is cancelled. A missing queue, a scheduler that is not
// running or that refuses the job all fail the channel.
std::unique_ptr<PrinterChannel> makeCupsPrinterChannel(CupsPrinterOptions options);

// The channel factory for SkyplotState::openPrinter: the CUPS queue when one is
// named, otherwise empty (the printer device).
std::function<std::unique_ptr<PrinterChannel>()> printerOpenerFor(const std::string& queue,
                                                                  std::function<void()> idle);

}  // namespace skyplot

// Printing the chart picture on a 24-pin dot-matrix printer (Epson ESC/P), and
// the channel the bytes travel through.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "skyplot/state.h"

namespace skyplot {

// Where the printer bytes go: the printer device, a CUPS queue (cups_channel.h),
// or a byte sink in tests.
class PrinterChannel {
  public:
    virtual ~PrinterChannel() = default;
    // False when the channel cannot be opened; nothing can be sent then.
    virtual bool open() = 0;
    // Offers every byte of `bytes`, in order; false when any of them was not
    // accepted. A refused byte does not stop the offer of the ones after it.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    virtual void close() = 0;
    // Ends the print and closes the channel. False when the print as a whole
    // failed at its end (a spooler that refuses the finished job); a device
    // has nothing more to report.
    virtual bool finish() {
        close();
        return true;
    }
    // After a failure: what went wrong, in a few words for the user ("no
    // such queue ...", "the scheduler ... did not answer for 30 s"); empty
    // when the channel has nothing to say.
    virtual std::string failureCause() const { return {}; }
};

// A channel that keeps every byte it is offered, appended to `bytes`: the
// whole stream as a printer would get it, for comparisons and measurements.
class MemoryPrinterChannel : public PrinterChannel {
  public:
    explicit MemoryPrinterChannel(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool open() override { return true; }
    bool write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    void close() override {}

  private:
    std::vector<std::uint8_t>& bytes_;
};

// The printer device: the first of `candidates` that is a character device and
// opens for writing. It is opened write-only and never created. A write that
// makes no progress for `stallTimeout` fails, and after any failed write the
// channel refuses everything at once, so an offline printer cannot hang the
// program. `idle` runs about every 100 ms while a write waits (to keep the
// window alive).
struct DevicePrinterOptions {
    std::vector<std::filesystem::path> candidates = {"/dev/lp0", "/dev/usb/lp0"};
    std::chrono::milliseconds stallTimeout{30000};
    std::function<void()> idle;
};
std::unique_ptr<PrinterChannel> makeDevicePrinterChannel(DevicePrinterOptions options = {});

// The large- and small-print mask tables (once, at start-up).
void makePrintMasks(SkyplotState& s);

// Prints columns 0 to plotRight - 1 of the screen: print mode 0 large, 1 small.
// Returns 0 (printed, or stopped by a key) or -1 (the printer channel failed).
// Leaves -2 in errorFlag when a key stopped the print.
int printChart(SkyplotState& s, int printMode);

}  // namespace skyplot

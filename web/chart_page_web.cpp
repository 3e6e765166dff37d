#include "web/chart_page_web.h"

#include <memory>

#include "skyplot/output/printer.h"

namespace web {

namespace {

// A page has no printer: the channel never opens, and the program reports its
// printer error as it does for a printer that is not there.
class NoPrinterChannel : public skyplot::PrinterChannel {
  public:
    bool open() override { return false; }
    bool write(std::span<const std::uint8_t>) override { return false; }
    void close() override {}
};

}  // namespace

void setUpChartPages(skyplot::SkyplotState& s) {
    s.openPrinter = [] { return std::make_unique<NoPrinterChannel>(); };
}

}  // namespace web

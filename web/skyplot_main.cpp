// skyplot in a web page. The page mounts the browser's storage (IDBFS) at
// /charts before the program starts; the sample charts are preloaded into
// /samples and the label font into /lyran. The program works in /charts, so
// lettering saves and BMP files stay in the browser's storage.
#include <filesystem>
#include <memory>
#include <system_error>

#include "chart/chart_listing.h"
#include "display/display.h"
#include "display/web_backend.h"
#include "skyplot/output/printer.h"
#include "skyplot/screens/startup.h"

namespace {

const std::filesystem::path kChartFolder = "/charts";
const std::filesystem::path kSampleFolder = "/samples";
const std::filesystem::path kFontFolder = "/lyran";

// A page has no printer: the channel never opens, and the program reports its
// printer error as it does for a printer that is not there.
class NoPrinterChannel : public skyplot::PrinterChannel {
  public:
    bool open() override { return false; }
    bool write(std::span<const std::uint8_t>) override { return false; }
    void close() override {}
};

// Gives the chart folder every sample chart it does not hold: a chart the
// user changed (or added under a sample's name) is never replaced.
void addMissingSamples() {
    for (const std::string& name : chart::listChartFiles(kSampleFolder)) {
        std::error_code ec;
        const std::filesystem::path target = kChartFolder / name;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
            std::filesystem::copy_file(kSampleFolder / name, target, ec);
        }
    }
}

}  // namespace

int main() {
    std::error_code ec;
    std::filesystem::create_directories(kChartFolder, ec);
    addMissingSamples();
    std::filesystem::current_path(kChartFolder, ec);

    auto backend = display::makeWebBackend("screen");
    display::Display screen(*backend);
    skyplot::SkyplotState state(screen);
    state.fontSearchDirs = {kFontFolder};
    state.openPrinter = [] { return std::make_unique<NoPrinterChannel>(); };
    return skyplot::runSkyplot(state);
}

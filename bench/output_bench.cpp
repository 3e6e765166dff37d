// The chart output of a full 640-column picture: the BMP export (with and
// without the file) and both print sizes into a memory sink; and the small
// print of the widest picture a heading can make (plotRight 32767: 4097
// lines, all but 81 of them blank).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/output/bmp_export.h"
#include "skyplot/screens/output_dialog.h"
#include "skyplot/output/printer.h"

namespace {

// A chart-like page: scattered dots in several colours over black.
struct Page {
    display::HeadlessBackend backend;
    display::Display screen{backend};
    skyplot::SkyplotState state{screen};
    std::vector<std::uint8_t> picture;

    Page() {
        screen.setScreenMode(display::ScreenMode::Chart);
        skyplot::makeOutputTables(state);
        for (int i = 0; i < 400; ++i) {
            const int x = (i * 97) % 620 + 10;
            const int y = (i * 61) % 460 + 10;
            screen.drawCircle(x, y, 2 + i % 9, 15);
            screen.floodFill(x, y, 9 + i % 7, 15);
        }
        state.plotRight = 640;
        picture = screen.page(0);
    }
    void restore() { screen.pageForTest(0) = picture; }
};

void BM_captureBmp(benchmark::State& st) {
    Page page;
    for (auto _ : st) {
        st.PauseTiming();
        page.restore();
        st.ResumeTiming();
        benchmark::DoNotOptimize(skyplot::captureBmp(page.state));
    }
}
BENCHMARK(BM_captureBmp)->Unit(benchmark::kMillisecond);

void BM_exportBmp(benchmark::State& st) {
    Page page;
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("lyran-bench-" + std::to_string(::getpid()) + ".BMP"))
                                 .string();
    for (auto _ : st) {
        st.PauseTiming();
        page.restore();
        st.ResumeTiming();
        benchmark::DoNotOptimize(skyplot::exportBmp(page.state, name));
    }
    std::filesystem::remove(name);
}
BENCHMARK(BM_exportBmp)->Unit(benchmark::kMillisecond);

void BM_printChart(benchmark::State& st) {
    Page page;
    std::vector<std::uint8_t> bytes;
    page.state.openPrinter = [&bytes] {
        return std::make_unique<skyplot::MemoryPrinterChannel>(bytes);
    };
    const int mode = static_cast<int>(st.range(0));
    page.state.plotRight = static_cast<std::int16_t>(st.range(1));
    for (auto _ : st) {
        st.PauseTiming();
        page.restore();
        bytes.clear();
        st.ResumeTiming();
        benchmark::DoNotOptimize(skyplot::printChart(page.state, mode));
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_printChart)
    ->ArgNames({"mode", "plotRight"})
    ->Args({0, 640})
    ->Args({1, 640})
    ->Args({1, 32767})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The batch export's own steps on a crowded chart of 32767 stars, beside the
// whole export in the same run: the chart drawn as the export draws it, the
// BMP capture, the PNG made from it or from the page, and the whole export
// with its file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/desktop/batch_export.h"
#include "skyplot/output/bmp_export.h"
#include "skyplot/output/indexed_png.h"
#include "support/crowded_chart.h"

namespace {

// The crowded chart, removed when the program ends.
const std::string& crowdedChart() {
    static const bench::TempFile chart(
        bench::writeCrowdedChart(bench::tempName("lyran_export_bench", ".CHT"), ""));
    return chart.path;
}

std::vector<std::filesystem::path> fontDirs() {
    return {std::filesystem::path(LYRAN_BINARY_DIR) / "skyplot"};
}

skyplot::ExportOptions options(char mode) {
    skyplot::ExportOptions o;
    o.chart = crowdedChart();
    o.modeKey = mode;
    return o;
}

void BM_DrawForExport(benchmark::State& st) {
    const char mode = st.range(0) == 0 ? 'N' : 'L';
    for (auto _ : st) {
        display::HeadlessBackend backend;
        display::Display screen(backend);
        skyplot::SkyplotState s(screen);
        s.fontSearchDirs = fontDirs();
        // As the batch export sets it up: no key polls, only the labels' texts.
        s.drawingUninterrupted = true;
        s.keptTexts = skyplot::pictureTexts(options(mode));
        benchmark::DoNotOptimize(skyplot::drawChartForExport(s, options(mode)).status);
    }
}
BENCHMARK(BM_DrawForExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CaptureAndPng(benchmark::State& st) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    skyplot::SkyplotState s(screen);
    s.fontSearchDirs = fontDirs();
    skyplot::drawChartForExport(s, options('L'));
    const std::vector<std::uint8_t> page = screen.page(0);
    std::size_t bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                screen.setPixel(x, y, page[static_cast<std::size_t>(y) * 640 + x]);
            }
        }
        st.ResumeTiming();
        if (st.range(0) == 2) {
            // The batch export's PNG: straight from the page's indices.
            int width = 0;
            const std::vector<std::uint8_t> indices = skyplot::capturePaletteIndices(s, width);
            bytes = skyplot::pngFromIndices(indices, static_cast<std::uint32_t>(width), 480,
                                            skyplot::bmpPalette())
                        ->size();
        } else {
            const std::vector<std::uint8_t> bmp = skyplot::captureBmp(s);
            bytes = st.range(0) == 1 ? skyplot::pngFromBmp(bmp)->size() : bmp.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    st.counters["file_bytes"] = static_cast<double>(bytes);
}
// 0: the BMP capture; 1: its PNG made from the BMP bytes; 2: the PNG made
// from the page's palette indices, as the batch export makes it.
BENCHMARK(BM_CaptureAndPng)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WholeExport(benchmark::State& st) {
    const std::string out = bench::tempName("lyran_export_bench", ".png");
    skyplot::ExportOptions o = options(st.range(0) == 0 ? 'N' : 'L');
    o.output = out;
    o.force = true;
    for (auto _ : st) {
        std::ostringstream err;
        benchmark::DoNotOptimize(skyplot::runBatchExport(o, fontDirs(), err));
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_WholeExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

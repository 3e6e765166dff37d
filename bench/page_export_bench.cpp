// The export of the crowded 32767-star chart as a PDF or SVG page beside its
// PNG export, as whole exports with their files, for the display modes without
// labels (N) and with every legend (L); and the page's own steps: the layout
// with its label placement, and cairo's PDF.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/desktop/batch_export.h"
#include "skyplot/page/page_document.h"
#include "support/crowded_chart.h"

namespace {

const std::string& crowdedChart() {
    static const bench::TempFile chart(
        bench::writeCrowdedChart(bench::tempName("lyran_page_bench", ".CHT"), ""));
    return chart.path;
}

std::vector<std::filesystem::path> fontDirs() {
    return {std::filesystem::path(LYRAN_BINARY_DIR) / "skyplot"};
}

// Arguments: the format (0 PNG, 1 PDF, 2 SVG) and the mode (0 N, 1 L).
void BM_WholeExport(benchmark::State& st) {
    static const char* const kExtensions[] = {".png", ".pdf", ".svg"};
    const std::string out = bench::tempName("lyran_page_bench", kExtensions[st.range(0)]);
    skyplot::ExportOptions o;
    o.chart = crowdedChart();
    o.modeKey = st.range(1) == 0 ? 'N' : 'L';
    o.output = out;
    o.force = true;
    o.paper = skyplot::a4Paper();
    if (st.range(0) == 0) {
        o.paper.reset();
    }
    for (auto _ : st) {
        std::ostringstream err;
        benchmark::DoNotOptimize(skyplot::runBatchExport(o, fontDirs(), err));
    }
    std::error_code ec;
    st.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
    std::filesystem::remove(out, ec);
}
BENCHMARK(BM_WholeExport)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"format", "mode"})
    ->Unit(benchmark::kMillisecond);

// The steps after the drawing, on a chart drawn once: the layout alone, and
// the layout with the PDF.
void BM_PageSteps(benchmark::State& st) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    skyplot::SkyplotState s(screen);
    s.fontSearchDirs = fontDirs();
    skyplot::ExportOptions o;
    o.chart = crowdedChart();
    o.modeKey = 'L';
    skyplot::drawChartForExport(s, o);
    std::size_t labels = 0;
    for (auto _ : st) {
        if (st.range(0) == 0) {
            const skyplot::ChartPage page = skyplot::chartPageOf(s, skyplot::a4Paper());
            labels = page.labels.size();
            benchmark::DoNotOptimize(labels);
        } else {
            std::string error;
            benchmark::DoNotOptimize(skyplot::chartPdf(s, skyplot::a4Paper(), {}, error).size());
        }
    }
    if (st.range(0) == 0) {
        st.counters["labels_placed"] = static_cast<double>(labels);
    }
}
BENCHMARK(BM_PageSteps)->Arg(0)->Arg(1)->ArgName("pdf")->Unit(benchmark::kMillisecond);

}  // namespace

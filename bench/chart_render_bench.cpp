// One full chart drawing on the headless screen: the largest chart a file can
// hold (32767 stars) and a typical one (300 stars), dots filled, with no labels
// (display mode 0) and with magnitudes and legends (mode 3) in the same run, so
// the cost of the labels shows as a ratio. The goal is the largest chart within
// one 60 Hz frame, and its labels at most half as dear again as its dots.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/screens/chart_render.h"
#include "chart/star_table.h"
#include "support/bench_chart.h"

namespace {

void drawWholeChart(benchmark::State& state) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Chart);
    screen.setTextRows(30);
    skyplot::SkyplotState s(screen);
    bench::makeChart(s, static_cast<int>(state.range(0)));
    s.displayMode = static_cast<std::int16_t>(state.range(1));
    skyplot::makeCursorSprite(s);
    skyplot::computeRadiusPerMag(s);
    for (auto _ : state) {
        skyplot::drawChart(s);
        benchmark::DoNotOptimize(screen.page(0).data());
    }
    state.counters["stars"] = static_cast<double>(s.starCount);
}

// A chart whose ticks lie far closer than a pixel (a SCALE of 1e6 at the home
// view): the tick sum runs until it stops growing in single precision, which
// took 2^24 steps on every redraw.
void drawExtremeScale(benchmark::State& state) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Chart);
    screen.setTextRows(30);
    skyplot::SkyplotState s(screen);
    bench::makeChart(s, 300);
    s.displayMode = 0;
    s.chartScale = 1e6f;
    skyplot::makeCursorSprite(s);
    skyplot::computeRadiusPerMag(s);
    for (auto _ : state) {
        skyplot::drawChart(s);
        benchmark::DoNotOptimize(screen.page(0).data());
    }
}

BENCHMARK(drawExtremeScale)->Unit(benchmark::kMillisecond);

BENCHMARK(drawWholeChart)
    ->ArgNames({"stars", "mode"})
    ->Args({32767, 0})
    ->Args({32767, 3})
    ->Args({300, 0})
    ->Args({300, 3})
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->Unit(benchmark::kMillisecond);

}  // namespace

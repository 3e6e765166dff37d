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
#include "skyplot/screens/dot_masks.h"
#include "skyplot/screens/glyph_font.h"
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

// The two ways of stamping a label and of drawing a filled dot, over the
// crowded chart's share: 32767 legends of 4 to 8 characters ("BD+1" to
// "BD+32767") and as many dots of radii 2 to 10, at positions spread over the
// plot. 0: glyph by glyph (stampPreparedText) and by row boxes
// (drawFilledDotBySpans); 1: the stampers the chart drawing uses.
struct CrowdedPositions {
    std::vector<int> xs, ys, radii;
    std::vector<std::string> legends;
    CrowdedPositions() {
        std::uint32_t seed = 1;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
        };
        for (int i = 1; i <= 32767; ++i) {
            xs.push_back(20 + next(340));
            ys.push_back(60 + next(390));
            radii.push_back(2 + next(9));
            legends.push_back("BD+" + std::to_string(i));
        }
    }
};

void stampLabels(benchmark::State& state) {
    display::HeadlessBackend backend;
    display::Display screen(backend, display::ScreenMode::Chart);
    skyplot::SkyplotState s(screen);
    bench::makeChart(s, 1);
    skyplot::prepareGlyphs(s);
    const CrowdedPositions at;
    const skyplot::TextStamper stamper(s);
    for (auto _ : state) {
        for (std::size_t i = 0; i < at.legends.size(); ++i) {
            const int x = at.xs[i] + at.radii[i] + 3;
            const int y = at.ys[i] - 3;
            benchmark::DoNotOptimize(state.range(0) == 0
                                         ? skyplot::stampPreparedText(s, at.legends[i], x, y)
                                         : stamper.stamp(at.legends[i], x, y));
        }
    }
}
BENCHMARK(stampLabels)->ArgName("stamper")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void drawFilledDots(benchmark::State& state) {
    display::HeadlessBackend backend;
    display::Display screen(backend, display::ScreenMode::Chart);
    const CrowdedPositions at;
    const skyplot::DotStamper dots(screen);
    for (auto _ : state) {
        for (std::size_t i = 0; i < at.xs.size(); ++i) {
            benchmark::DoNotOptimize(
                state.range(0) == 0
                    ? skyplot::drawFilledDotBySpans(screen, at.xs[i], at.ys[i], at.radii[i])
                    : dots.draw(at.xs[i], at.ys[i], at.radii[i]));
        }
    }
}
BENCHMARK(drawFilledDots)->ArgName("stamper")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

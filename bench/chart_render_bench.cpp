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
#include "skyplot/chart_render.h"
#include "skyplot/star_table.h"

namespace {

// A field of stars in the home view: positions and magnitudes from a fixed
// generator, one star in five with a legend, glyphs of a simple test font.
void makeChart(skyplot::SkyplotState& s, int count) {
    std::uint32_t seed = 2024;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    skyplot::createStarTable(s, static_cast<std::int16_t>(count));
    for (int i = 1; i <= count; ++i) {
        skyplot::StarRecord r;
        r.x = 10000 + next(40000);
        r.y = 10000 + next(45000);
        r.mag = static_cast<std::int16_t>(80 + next(80));
        const std::string legend = i % 5 == 0 ? "GSC " + std::to_string(i) : "";
        skyplot::storeStar(s, i, r, std::to_string(r.mag), legend);
    }
    skyplot::orderStars(s);
    skyplot::computeHomeView(s);
    for (std::size_t at = 0; at < skyplot::kGlyphTableBytes; at += skyplot::kGlyphBlockBytes) {
        s.glyphTable[at] = 6;
        s.glyphTable[at + 2] = 7;
        for (std::size_t row = 0; row < 7; ++row) {
            s.glyphTable[at + 4 + row * 4] = static_cast<std::uint8_t>(0x84 | (at >> 2));
            s.glyphTable[at + 7 + row * 4] = 0x80;
        }
    }
    s.epochLine = "BENCH FIELD";
    s.frameLine = "frame 10' x 10'";
    s.frameNextLine = "SCALE 0.02";
    s.dotFill = true;
}

void drawWholeChart(benchmark::State& state) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Chart);
    screen.setTextRows(30);
    skyplot::SkyplotState s(screen);
    makeChart(s, static_cast<int>(state.range(0)));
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
    makeChart(s, 300);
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

// The drawing of one accretor frame without its pause, headless, for each kind
// of system in quiescence and in an outburst.
#include <benchmark/benchmark.h>

#include <utility>

#include "accretor/animation.h"
#include "accretor/demo_screen.h"
#include "accretor/model.h"
#include "display/display.h"
#include "display/headless.h"

namespace {

void drawFrames(benchmark::State& run) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    accretor::AccretorState state;
    accretor::startModel(state);
    accretor::startDemoScreen(screen, state);
    state.systemType = static_cast<std::int16_t>(run.range(0));
    // 1: on an outburst's plateau; 2: outbursts one after another, rise and decline.
    const bool outburst = run.range(1) == 1;
    const bool cycle = run.range(1) == 2;
    state.showBaryLines = run.range(2) != 0;
    for (auto _ : run) {
        // Keep the outburst on its plateau, or keep the disc quiescent.
        if (outburst && (state.outburstCounter > -30 || state.outburstCounter == 0)) {
            accretor::forceOutsideIn(state);
        }
        if (cycle && state.outburstCounter == 0) {
            accretor::forceOutsideIn(state);
        }
        accretor::beginFrame(screen, state);
        accretor::drawFrame(screen, state);
        accretor::advancePhases(state);
        accretor::updatePanel(screen, state);
        std::swap(state.activePage, state.shownPage);
        benchmark::DoNotOptimize(screen.page(0).data());
    }
}

// Arguments: system type, outburst (1 its plateau, 2 whole outbursts in turn),
// barycentre and further field lines.
BENCHMARK(drawFrames)
    ->ArgNames({"type", "outburst", "bary"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 2, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 1})
    ->Args({3, 0, 0})
    ->Args({3, 1, 1})
    ->Args({3, 2, 0})
    ->Args({4, 0, 0})
    ->Args({4, 1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

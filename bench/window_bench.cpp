// The window's cost, measured in one process against the headless screen: a
// whole chart drawn in the real window and headless (the drawing polls the
// keyboard once per star), and accretor's frames per second in the window at
// several speed settings. Needs a display (under Xvfb, for instance); without
// one only the headless drawing runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "accretor/animation.h"
#include "accretor/demo_screen.h"
#include "accretor/model.h"
#include "display/display.h"
#include "display/headless.h"
#include "display/sdl_backend.h"
#include "skyplot/screens/chart_render.h"
#include "chart/star_table.h"
#include "support/bench_chart.h"

namespace {

std::unique_ptr<display::Backend> window;

// The shared benchmark chart, with magnitudes and legends shown.
void makeChart(skyplot::SkyplotState& s, int count) {
    bench::makeChart(s, count);
    s.displayMode = 3;
}

struct ChartRig {
    explicit ChartRig(display::Backend& backend) : screen(backend), state(screen) {
        screen.setScreenMode(display::ScreenMode::Chart);
        screen.setTextRows(30);
        makeChart(state, 32767);
        skyplot::makeCursorSprite(state);
        skyplot::computeRadiusPerMag(state);
    }
    display::Display screen;
    skyplot::SkyplotState state;
};

double drawSeconds(ChartRig& rig) {
    const auto start = std::chrono::steady_clock::now();
    skyplot::drawChart(rig.state);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The chart headless and in the window, drawn in turns so that both see the
// same load; the counter is the window's time over the headless time.
void chartWindowOverHeadless(benchmark::State& run) {
    display::HeadlessBackend headless;
    ChartRig quiet(headless);
    ChartRig shown(*window);
    double headlessSeconds = 0.0;
    double windowSeconds = 0.0;
    for (auto _ : run) {
        headlessSeconds += drawSeconds(quiet);
        windowSeconds += drawSeconds(shown);
    }
    const double n = static_cast<double>(run.iterations());
    run.counters["headless_ms"] = 1000.0 * headlessSeconds / n;
    run.counters["window_ms"] = 1000.0 * windowSeconds / n;
    run.counters["window_over_headless"] = windowSeconds / headlessSeconds;
}

void chartHeadless(benchmark::State& run) {
    display::HeadlessBackend headless;
    ChartRig rig(headless);
    for (auto _ : run) {
        skyplot::drawChart(rig.state);
    }
}

// A window that counts the frames the animation shows (every forced present of
// the running cycle) and types E once the measuring time is over. The
// measuring starts with the first frame shown.
class FrameCounter : public display::Backend {
  public:
    FrameCounter(display::Backend& inner, double seconds) : inner_(inner), seconds_(seconds) {}
    // Frames count from here on: start-up presents are no frames.
    void start() { counting_ = true; }
    void present(const display::Frame& frame, bool force) override {
        if (force && counting_) {
            if (frames_ == 0) {
                first_ = std::chrono::steady_clock::now();
            }
            ++frames_;
            last_ = std::chrono::steady_clock::now();
        }
        inner_.present(frame, force);
    }
    bool pumpKeys(display::KeyQueue& keys) override {
        const bool running = inner_.pumpKeys(keys);
        if (frames_ > 1 && !stopped_ &&
            std::chrono::duration<double>(last_ - first_).count() >= seconds_) {
            keys.push_back('E');
            stopped_ = true;
        }
        return running;
    }
    void waitForInput(int timeout_ms) override { inner_.waitForInput(timeout_ms); }
    std::uint64_t presentIntervalUs() override { return inner_.presentIntervalUs(); }
    std::uint64_t pumpIntervalUs() override { return inner_.pumpIntervalUs(); }
    std::uint64_t frameIntervalUs() override { return inner_.frameIntervalUs(); }
    std::uint64_t ticksUs() override { return inner_.ticksUs(); }
    void sleepUs(std::int64_t us) override { inner_.sleepUs(us); }
    void beep() override { inner_.beep(); }

    // Frames per second between the first frame shown and the last.
    double rate() const {
        const double span = std::chrono::duration<double>(last_ - first_).count();
        return frames_ > 1 && span > 0 ? (frames_ - 1) / span : 0.0;
    }

  private:
    display::Backend& inner_;
    double seconds_;
    int frames_ = 0;
    bool stopped_ = false;
    bool counting_ = false;
    std::chrono::steady_clock::time_point first_{};
    std::chrono::steady_clock::time_point last_{};
};

void accretorFramesPerSecond(benchmark::State& run) {
    const int speed = static_cast<int>(run.range(0));
    for (auto _ : run) {
        // A slow setting shows a frame in a good part of a second: measure longer.
        FrameCounter counter(*window, speed >= 14 ? 6.0 : 3.0);
        display::Display screen(counter);
        accretor::AccretorState state;
        accretor::startModel(state);
        accretor::startDemoScreen(screen, state);
        state.speedSetting = static_cast<std::int16_t>(speed);
        counter.start();
        accretor::runDemo(screen, state);
        run.counters["frames_per_second"] = counter.rate();
        run.counters["pause_ms"] = accretor::framePauseMs(speed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("chartHeadless/32767", chartHeadless)
        ->Unit(benchmark::kMillisecond);
    try {
        window = display::makeSdlBackend("window_bench");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window benchmarks skipped: %s\n", error.what());
    }
    if (window) {
        benchmark::RegisterBenchmark("chartWindowOverHeadless/32767", chartWindowOverHeadless)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark("accretorFramesPerSecond", accretorFramesPerSecond)
            ->ArgName("speed")
            ->Arg(0)
            ->Arg(5)
            ->Arg(11)
            ->Arg(15)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    return 0;
}

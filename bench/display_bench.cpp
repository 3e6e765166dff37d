// Speed of the drawing operations the programs lean on: star dots, fills,
// ellipses, sprite stamping, and turning a page into window pixels.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "display/frame_pixels.h"
#include "display/headless.h"

namespace {

// A star dot as skyplot draws one: an outline, then a fill inside it.
void BM_FilledDotRadius10(benchmark::State& state) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Chart);
    int i = 0;
    for (auto _ : state) {
        const double x = 20 + (i * 37) % 600;
        const double y = 20 + (i * 53) % 440;
        const int colour = 1 + i % 15;
        screen.drawCircle(x, y, 10, colour);
        screen.floodFill(x, y, colour);
        ++i;
    }
    benchmark::DoNotOptimize(screen.page(0).data());
}
BENCHMARK(BM_FilledDotRadius10);

void BM_FullScreenFloodFill(benchmark::State& state) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Chart);
    int colour = 1;
    for (auto _ : state) {
        screen.floodFill(320, 240, colour);
        colour = colour % 15 + 1;
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_FullScreenFloodFill);

void BM_Ellipses1000(benchmark::State& state) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Demo);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            screen.drawCircle(320, 175, 10 + i % 150, i % 16, 0.2 + (i % 10) * 0.2);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Ellipses1000);

void BM_XorStamp1000Blocks8x8(benchmark::State& state) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Chart);
    for (int i = 0; i < 8; ++i) {
        screen.drawLine(i, 0, 7 - i, 7, 1 + i);
    }
    std::vector<std::uint8_t> block(display::imageBlockSize(8, 8));
    screen.getImage(0, 0, 7, 7, block);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            screen.putImage((i * 29) % 632, (i * 17) % 472, block, display::PutAction::Xor);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_XorStamp1000Blocks8x8);

// The index-to-ARGB conversion the window backend does on every present.
void BM_FrameToArgb(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>((i * 7) % 16);
    }
    const auto& palette = display::defaultPalette();
    display::Frame frame;
    frame.pixels = pixels.data();
    frame.width = width;
    frame.height = height;
    frame.palette = &palette;
    std::vector<std::uint32_t> out(pixels.size());
    for (auto _ : state) {
        display::frameToArgb(frame, out.data(), static_cast<std::size_t>(width));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_FrameToArgb)->Args({640, 480})->Args({640, 350});

}  // namespace

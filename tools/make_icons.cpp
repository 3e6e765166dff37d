// Draws the desktop icons of both programs with the programs' own display
// services and writes them as 64 x 64 PNG files.
//
// usage: make_icons SKYPLOT.png ACCRETOR.png
#include <iostream>
#include <vector>

#include "display/display.h"
#include "display/headless.h"
#include "display/png_writer.h"

namespace {

constexpr int kSize = 64;

// Copies the top-left 64 x 64 pixels of the drawn page.
std::vector<std::uint8_t> crop(const display::Display& screen) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kSize * kSize));
    const auto& page = screen.page(screen.drawnPage());
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            out[static_cast<std::size_t>(y * kSize + x)] =
                page[static_cast<std::size_t>(y * screen.width() + x)];
        }
    }
    return out;
}

// A star chart: a frame, white dots of several sizes, the variable marked by a yellow X.
void drawSkyplotIcon(display::Display& screen) {
    screen.setScreenMode(display::ScreenMode::Chart);
    screen.drawLine(0, 0, 63, 63, 1, display::LineKind::FilledBox);
    screen.drawLine(2, 2, 61, 61, 15, display::LineKind::Box);
    struct Dot {
        int x, y, r;
    };
    const Dot dots[] = {{18, 20, 6}, {44, 16, 3}, {40, 42, 5}, {16, 46, 2}, {28, 32, 3},
                        {52, 30, 2}, {30, 52, 3}, {54, 52, 1}, {10, 32, 1}};
    for (const Dot& d : dots) {
        screen.drawCircle(d.x, d.y, d.r + 1, 0);
        screen.floodFill(d.x, d.y, 0, 0);
        screen.drawCircle(d.x, d.y, d.r, 15);
        screen.floodFill(d.x, d.y, 15, 15);
    }
    screen.drawLine(20, 24, 36, 40, 14);
    screen.drawLine(20, 40, 36, 24, 14);
    screen.drawLine(21, 24, 37, 40, 14);
    screen.drawLine(21, 40, 37, 24, 14);
}

// A close binary: red secondary with its lobe pointing at a blue disc around a white dwarf.
void drawAccretorIcon(display::Display& screen) {
    screen.setScreenMode(display::ScreenMode::Chart);
    screen.drawLine(0, 0, 63, 63, 0, display::LineKind::FilledBox);
    screen.drawCircle(14, 32, 12, 4);
    screen.floodFill(14, 32, 4, 4);
    // The lobe's point towards the inner Lagrangian point.
    screen.drawLine(18, 21, 33, 32, 4);
    screen.drawLine(18, 43, 33, 32, 4);
    screen.floodFill(29, 32, 4, 4);
    screen.drawCircle(46, 33, 16, 9, 0.45);
    screen.floodFill(46, 33, 1, 9);
    screen.drawCircle(46, 33, 16, 9, 0.45);
    screen.drawCircle(46, 33, 9, 11, 0.45);
    screen.floodFill(46, 33, 11, 11);
    // The gas stream and the hot spot.
    screen.drawLine(33, 32, 38, 29, 12);
    screen.drawLine(34, 32, 39, 29, 12);
    screen.drawCircle(39, 29, 1, 14);
    screen.drawCircle(46, 33, 2, 15);
    screen.floodFill(46, 33, 15, 15);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_icons SKYPLOT.png ACCRETOR.png\n";
        return 2;
    }
    display::HeadlessBackend backend;
    display::Display screen(backend);
    drawSkyplotIcon(screen);
    if (!display::writePng(argv[1], crop(screen), kSize, kSize, screen.palette())) {
        std::cerr << "make_icons: cannot write " << argv[1] << "\n";
        return 1;
    }
    drawAccretorIcon(screen);
    if (!display::writePng(argv[2], crop(screen), kSize, kSize, screen.palette())) {
        std::cerr << "make_icons: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

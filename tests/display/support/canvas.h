// Pixel checks for drawing tests: a small rectangle of the screen as text rows,
// '.' for colour 0 and a hexadecimal digit for every other colour.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless.h"

namespace canvas {

std::vector<std::string> pixelRows(const display::Display& screen, int x, int y, int width,
                                   int height, int page = -1);

// Pixels other than colour 0 outside the rectangle.
int pixelsOutside(const display::Display& screen, int x, int y, int width, int height,
                  int page = -1);

// Compares the rectangle at (x, y) with the expected rows and checks that nothing
// else on the page is drawn. On a mismatch it names the first wrong pixel and
// writes the page as a PNG to the temporary folder.
::testing::AssertionResult drawnExactly(const display::Display& screen, int x, int y,
                                        const std::vector<std::string>& expected);

// A screen of the given mode on a headless backend, for tests that only draw.
struct Screen {
    explicit Screen(display::ScreenMode mode);
    display::HeadlessBackend backend;
    display::Display display{backend};
};

}  // namespace canvas

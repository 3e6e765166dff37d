// Shared helpers for skyplot scenario tests: a headless chart-mode screen with a
// fresh state, a simple test font, star tables made from a list of stars, and
// picture comparison that saves the pictures of a failing check.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/state.h"

namespace skyplot::testing {

// One star line: position, magnitude as a number and as text, legend, code.
struct TestStar {
    TestStar(std::int32_t x_, std::int32_t y_, std::int16_t mag_, std::string magText_ = "",
             std::string legend_ = "", std::int16_t code_ = 0)
        : x(x_),
          y(y_),
          mag(mag_),
          magText(std::move(magText_)),
          legend(std::move(legend_)),
          code(code_) {}

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int16_t mag = 0;
    std::string magText;  // empty: the mag written in decimal
    std::string legend;
    std::int16_t code = 0;
};

// Fills glyphTable with simple distinct glyphs: the glyph for code n is 6 pixels
// wide and 7 rows high, in colour 9 + n % 7, with a pattern made from n; the
// space (32) is blank. Real tests of label placement need no real font.
void fillTestGlyphs(SkyplotState& s);

// Makes the star table from stars in file order through the star table's own
// storing; with order it also orders the stars and computes the home view, as a
// chart load does.
void buildStarTable(SkyplotState& s, const std::vector<TestStar>& stars, bool order = true);

// A headless screen in chart mode (30 text rows) with a fresh state, the test
// font and one chart file name "TEST.CHT" selected.
struct ChartRig {
    display::HeadlessBackend backend;
    display::Display screen{backend};
    SkyplotState state{screen};

    ChartRig();

    const std::vector<std::uint8_t>& picture() const { return screen.page(0); }
    int pixel(int x, int y) const { return screen.getPixel(x, y); }
    // Writes the screen as a PNG into the temporary folder; returns its path.
    std::string snapshot(const std::string& name) const;
};

// The folder where pictures of tests go (made on first use).
std::string pictureFolder();

// Compares two 640-wide pictures pixel by pixel. On a difference, writes both as
// PNGs (name-actual.png, name-expected.png) and names the first differing pixel
// and the count of differences.
::testing::AssertionResult samePicture(const std::vector<std::uint8_t>& actual,
                                       const std::vector<std::uint8_t>& expected,
                                       const std::string& name, int width = 640);

// Counts the pixels of a colour inside a rectangle (corners included).
int countColour(const display::Display& screen, int colour, int x1, int y1, int x2, int y2);

}  // namespace skyplot::testing

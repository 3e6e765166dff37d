/*
 * Builds the synthetic screen, font and star table that chart tests run on, and checks the
 * resulting pixels. Constructing a ChartRig prepares the screen and font but stores no stars, so a
 * test calls buildStarTable before it drives code that needs them. Snapshots and the picture pairs
 * of a failed comparison go as PNGs into one shared temporary folder, where a reused name means
 * the same path.
 */
#include "chart_fixture.h"

#include <filesystem>
#include <sstream>

#include "display/png_writer.h"
#include "chart/star_table.h"

namespace skyplot::testing {

void fillTestGlyphs(SkyplotState& s) {
    s.glyphTable.fill(0);
    for (int code = 33; code <= 127; ++code) {
        std::uint8_t* block = s.glyphTable.data() + (code - 32) * kGlyphBlockBytes;
        block[0] = 6;  // width, little-endian
        block[2] = 7;  // height
        // Colours run from 9 to 15, so plane 3 is set for every glyph. Code 65 gives 9 + 2 = 11,
        // binary 1011: planes 0, 1 and 3 get the row bits and plane 2 stays 0.
        const int colour = 9 + code % 7;
        for (int row = 0; row < 7; ++row) {
            // A frame-like left edge keeps every glyph visible; the rest varies with
            // the code so that different texts give different pictures.
            const std::uint8_t bits =
                static_cast<std::uint8_t>(0x80 | (((code * (row + 3)) >> 1) & 0x7C));
            // The mask 0x80 | 0x7C keeps bits within the leftmost six pixels, matching the width
            // of 6. Code 65, row 0: 195 >> 1 = 0x61, masked to 0x60, gives 0xE0.
            for (int plane = 0; plane < 4; ++plane) {
                block[4 + row * 4 + plane] = (colour >> plane) & 1 ? bits : 0;
            }
        }
    }
}

void buildStarTable(SkyplotState& s, const std::vector<TestStar>& stars, bool order) {
    createStarTable(s, static_cast<std::int16_t>(stars.size()));
    for (std::size_t i = 0; i < stars.size(); ++i) {
        const TestStar& t = stars[i];
        StarRecord r;
        r.x = t.x;
        r.y = t.y;
        r.mag = t.mag;
        r.code = t.code;
        // Table positions start at 1, so the first star in the list is stored at position 1.
        storeStar(s, static_cast<int>(i + 1), r,
                  t.magText.empty() ? std::to_string(t.mag) : t.magText, t.legend);
    }
    if (order) {
        orderStars(s);
        computeHomeView(s);
    }
}

ChartRig::ChartRig() {
    screen.setScreenMode(display::ScreenMode::Chart);
    screen.setTextRows(30);
    fillTestGlyphs(state);
    state.chartFiles = {"TEST.CHT"};
    state.selectedChart = 1;
}

std::string pictureFolder() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "lyran-test-pictures";
    // Passing an error_code keeps a failed creation from throwing; the path is returned either
    // way.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder.string();
}

std::string ChartRig::snapshot(const std::string& name) const {
    const std::string path = pictureFolder() + "/" + name + ".png";
    display::writePng(path, screen, 0);
    return path;
}

::testing::AssertionResult samePicture(const std::vector<std::uint8_t>& actual,
                                       const std::vector<std::uint8_t>& expected,
                                       const std::string& name, int width) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << name << ": pictures differ in size (" << actual.size() << " and "
               << expected.size() << " pixels)";
    }
    std::size_t first = actual.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            if (count == 0) {
                first = i;
            }
            ++count;
        }
    }
    if (count == 0) {
        return ::testing::AssertionSuccess();
    }
    const int height = static_cast<int>(actual.size()) / width;
    const std::string base = pictureFolder() + "/" + name;
    display::writePng(base + "-actual.png", actual, width, height, display::defaultPalette());
    display::writePng(base + "-expected.png", expected, width, height, display::defaultPalette());
    std::ostringstream out;
    // With width 640, index 1930 is reported as (10, 3). The int casts print pixel values as
    // numbers, since a uint8_t would stream as a character.
    out << name << ": " << count << " pixels differ; first at (" << first % width << ", "
        << first / width << "): " << int(actual[first]) << " instead of " << int(expected[first])
        << "; pictures in " << base << "-actual.png and -expected.png";
    return ::testing::AssertionFailure() << out.str();
}

// Both corners count, so x - 8 to x + 8 spans 17 columns; reversed corners give 0.
int countColour(const display::Display& screen, int colour, int x1, int y1, int x2, int y2) {
    int count = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (screen.getPixel(x, y) == colour) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace skyplot::testing

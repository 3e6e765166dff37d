#include "canvas.h"

#include <algorithm>
#include <filesystem>

#include "display/headless.h"
#include "display/png_writer.h"

namespace canvas {

namespace {

char pixelChar(int colour) {
    return colour == 0 ? '.' : "0123456789ABCDEF"[colour & 15];
}

}  // namespace

std::vector<std::string> pixelRows(const display::Display& screen, int x, int y, int width,
                                   int height, int page) {
    const auto& pixels = screen.page(page < 0 ? screen.drawnPage() : page);
    std::vector<std::string> rows;
    for (int row = y; row < y + height; ++row) {
        std::string text;
        for (int col = x; col < x + width; ++col) {
            text.push_back(pixelChar(pixels[static_cast<std::size_t>(row * screen.width() + col)]));
        }
        rows.push_back(text);
    }
    return rows;
}

int pixelsOutside(const display::Display& screen, int x, int y, int width, int height, int page) {
    const auto& pixels = screen.page(page < 0 ? screen.drawnPage() : page);
    int count = 0;
    for (int row = 0; row < screen.height(); ++row) {
        for (int col = 0; col < screen.width(); ++col) {
            const bool inside = col >= x && col < x + width && row >= y && row < y + height;
            if (!inside && pixels[static_cast<std::size_t>(row * screen.width() + col)] != 0) {
                ++count;
            }
        }
    }
    return count;
}

::testing::AssertionResult drawnExactly(const display::Display& screen, int x, int y,
                                        const std::vector<std::string>& expected) {
    const int height = static_cast<int>(expected.size());
    const int width = expected.empty() ? 0 : static_cast<int>(expected[0].size());
    const auto actual = pixelRows(screen, x, y, width, height);
    const int outside = pixelsOutside(screen, x, y, width, height);
    if (actual == expected && outside == 0) {
        return ::testing::AssertionSuccess();
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised test names contain slashes.
    std::string file =
        std::string("display-") + info->test_suite_name() + "-" + info->name() + ".png";
    std::replace(file.begin(), file.end(), '/', '_');
    const std::string name = (std::filesystem::temp_directory_path() / file).string();
    display::writePng(name, screen);
    auto failure = ::testing::AssertionFailure();
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            if (actual[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] !=
                expected[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]) {
                failure << "first wrong pixel (" << x + col << ", " << y + row << ")\n";
                row = height;
                break;
            }
        }
    }
    failure << "drawn pixels outside the rectangle: " << outside << "\nactual:\n";
    for (const auto& row : actual) {
        failure << "  " << row << "\n";
    }
    failure << "expected:\n";
    for (const auto& row : expected) {
        failure << "  " << row << "\n";
    }
    return failure << "picture: " << name;
}

Screen::Screen(display::ScreenMode mode) {
    display.setScreenMode(mode);
}

}  // namespace canvas

// A headless chart-mode screen with a fresh skyplot state and its output
// tables, working in a temporary folder of its own (BMP files are written to
// the current directory).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/screens/output_dialog.h"
#include "skyplot/state.h"

namespace skyplot::testing {

class OutputFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        screen.setScreenMode(display::ScreenMode::Chart);
        screen.setTextRows(30);
        makeOutputTables(state);
        previousDir = std::filesystem::current_path();
        std::random_device seed;
        folder = std::filesystem::temp_directory_path() /
                 ("lyran-output-" + std::to_string(seed()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }

    void TearDown() override {
        std::filesystem::current_path(previousDir);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Covers the screen with a pattern without symmetry that uses every colour
    // and leaves about a third of the pixels black.
    void paintPattern() {
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const int c = (x * 13 + y * 7 + (x / 5) * (y / 3)) % 23;
                screen.setPixel(x, y, c > 15 ? 0 : c);
            }
        }
    }

    std::vector<std::uint8_t> pageCopy() const { return screen.page(0); }

    display::HeadlessBackend backend;
    display::Display screen{backend};
    SkyplotState state{screen};
    std::filesystem::path folder;
    std::filesystem::path previousDir;
};

}  // namespace skyplot::testing

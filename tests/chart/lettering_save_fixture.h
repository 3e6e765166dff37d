// The lettering-save tests' fixture: a chart model working in a scratch folder
// of its own, and small charts the tests share.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chart/chart_file.h"
#include "chart/chart_model.h"
#include "chart/lettering_save.h"
#include "support/file_bytes.h"
#include "support/restored_copy.h"
#include "support/scratch_folder.h"

namespace chart {
namespace lettering_save_fixture {

namespace fs = std::filesystem;

using skyplot::testing::readBytes;
using skyplot::testing::writeBytes;

// A chart model, working in a temporary folder of its
// own (the chart file is named relative to the current directory).
class LetteringSaveTest : public ::testing::Test {
  protected:
    // Letters for the stars 1, 2, ... of a table of that many stars.
    void setLetters(const std::vector<std::string>& letters, std::int16_t variable) {
        state.starCount = static_cast<std::int16_t>(letters.size());
        state.starLetter.assign(1, "");
        state.starLetter.insert(state.starLetter.end(), letters.begin(), letters.end());
        state.variableStar = variable;
    }

    // The names in the folder, sorted, so a left-over temporary file shows.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ChartModel state;
    skyplot::testing::ScratchFolder scratch{"lyran-letters"};
    const fs::path& folder = scratch.path();
};

// A chart of two stars (8.5 at 10, 20 and 9.5 at 30, 40) and nothing after them.
inline const std::string kTwoStars = "head\r\nframe\r\nSCALE 0.5\r\n10 20 85 1\r\n30 40 95 1\r\n";

// The stars a chart loads with, as "x y mag" in table order.
inline std::vector<std::string> loadedStars(ChartModel& s, const std::string& name) {
    std::vector<std::string> stars;
    loadChartFile(s, name);
    for (int i = 1; i <= s.starCount; ++i) {
        const StarRecord& r = s.stars[static_cast<std::size_t>(i)];
        stars.push_back(std::to_string(r.x) + " " + std::to_string(r.y) + " " +
                        std::to_string(r.mag));
    }
    return stars;
}

}  // namespace lettering_save_fixture
}  // namespace chart

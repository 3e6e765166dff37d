// The chart-loading fixture: a fresh state over a headless text console, and
// a scratch folder for the chart files of one test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/screens/chart_load.h"

namespace chart_load_fixture {

namespace fs = std::filesystem;

class ChartFile : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              (std::string("lyran_chart_") + info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        screen.setScreenMode(display::ScreenMode::Text);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& content, const std::string& name = "TEST.CHT") {
        const fs::path path = dir / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return path.string();
    }
    // Writes the lines with DOS line ends and loads them on a cleared console.
    std::int16_t load(const std::vector<std::string>& lines) {
        std::string content;
        for (const std::string& line : lines) {
            content += line + "\r\n";
        }
        return loadFile(write(content));
    }
    std::int16_t loadFile(const std::string& path) {
        screen.setScreenMode(display::ScreenMode::Text);
        return skyplot::loadChart(s, path);
    }
    // The console rows up to the last one written, without trailing spaces.
    std::vector<std::string> console() const {
        std::vector<std::string> rows;
        for (int r = 1; r <= screen.textRows(); ++r) {
            std::string text = screen.rowText(r);
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
        while (!rows.empty() && rows.back().empty()) {
            rows.pop_back();
        }
        return rows;
    }
    const skyplot::StarRecord& star(int i) const { return s.stars.at(static_cast<std::size_t>(i)); }

    fs::path dir;
    display::HeadlessBackend backend;
    display::Display screen{backend};
    skyplot::SkyplotState s{screen};
};

}  // namespace chart_load_fixture

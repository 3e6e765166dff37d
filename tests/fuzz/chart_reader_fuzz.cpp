// Fuzz target for the chart file reader: every input is written to a chart
// file and loaded on a fresh state over a cleared headless console; the loaded table
// is then checked for the properties every later stage relies on.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "skyplot/screens/chart_load.h"
#include "display/display.h"
#include "display/headless.h"

namespace {

// The chart file every input is written to, removed when the fuzzer ends.
struct ChartFile {
    ChartFile()
        : path((std::filesystem::temp_directory_path() /
                ("lyran_fuzz_" + std::to_string(::getpid()) + ".CHT"))
                   .string()) {}
    ~ChartFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ChartFile(const ChartFile&) = delete;
    ChartFile& operator=(const ChartFile&) = delete;
    std::string path;
};

const std::string& chartPath() {
    static const ChartFile file;
    return file.path;
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(chartPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // One headless display for the whole run (making its pages for every input
    // would take most of the time); the mode switch clears it as the picker does.
    static display::HeadlessBackend backend;
    static display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Text);
    skyplot::SkyplotState s(screen);

    const std::int16_t n = skyplot::loadChart(s, chartPath());
    check(n == s.starCount && n >= 0);
    check(std::isfinite(s.chartScale) && s.chartScale >= 0.00001f);
    if (n == 0) {
        return 0;
    }
    const auto entries = static_cast<std::size_t>(n) + 1;
    check(s.stars.size() == entries && s.starMagText.size() == entries &&
          s.starLegend.size() == entries && s.starLetter.size() == entries);
    // Magnitudes above 0 ascend, then those of 0 or less descend.
    int i = 1;
    while (i < n && s.stars[i].mag > 0 && s.stars[i + 1].mag > 0) {
        check(s.stars[i].mag <= s.stars[i + 1].mag);
        ++i;
    }
    if (s.stars[i].mag > 0) {
        ++i;
    }
    for (; i < n; ++i) {
        check(s.stars[i].mag <= 0 && s.stars[i].mag >= s.stars[i + 1].mag);
    }
    check(std::isfinite(s.homeScale) && s.homeScale > 0.0f && s.viewScale == s.homeScale);
    check(s.magLimit == s.magFaintest);
    return 0;
}

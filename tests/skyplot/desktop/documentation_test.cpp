// The worked chart example of the README and the manual page reads as they say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/screens/chart_load.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path sourceDir() {
    const char* dir = std::getenv("LYRAN_SOURCE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(LYRAN_SOURCE_DIR);
}

// The lines between the given opening and closing markers.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    EXPECT_NE(start, std::string::npos) << open;
    const std::size_t from = start + open.size();
    const std::size_t end = text.find(close, from);
    EXPECT_NE(end, std::string::npos) << close;
    return text.substr(from, end - from);
}

TEST(Documentation, TheWorkedChartExampleReadsAsDescribed) {
    const std::string readme = between(readFile(sourceDir() / "README.md"), "```\n", "```\n");
    const std::string manual =
        between(readFile(sourceDir() / "desktop" / "skyplot.1"), ".ft CW\n", ".ft\n");
    EXPECT_EQ(readme, manual);

    const fs::path file = fs::temp_directory_path() / "lyran-doc-example.CHT";
    std::ofstream(file, std::ios::binary) << readme;
    display::HeadlessBackend backend;
    display::Display screen(backend);
    skyplot::SkyplotState s(screen);
    ASSERT_EQ(skyplot::loadChart(s, file.string()), 4);
    fs::remove(file);

    EXPECT_EQ(s.epochLine, "SS CYG dwarf nova RA 21 42 43 Dec +43 35.2 (2000)");
    EXPECT_FLOAT_EQ(s.chartScale, 0.02f);
    const int mags[] = {0, 85, 93, 104, 120};
    const char* letters[] = {"", "A", "B", "C", ""};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(s.stars[static_cast<std::size_t>(i)].mag, mags[i]) << i;
        EXPECT_EQ(s.starLetter[static_cast<std::size_t>(i)], letters[i]) << i;
    }
    EXPECT_EQ(s.variableStar, 4);
    EXPECT_EQ(s.starLegend[4], "SS Cyg");
    EXPECT_EQ(s.displayMode, 4);
}

}  // namespace

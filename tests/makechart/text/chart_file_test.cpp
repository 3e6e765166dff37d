// Writing a chart file with --force: a chart the user may not write is
// refused as skyplot refuses to save into it (for root too), through a link
// as well, and a replaced chart keeps its mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/text/chart_writer.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

mode_t modeOf(const std::filesystem::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(ChartFile, ForceRefusesAReadOnlyChartAndKeepsTheModeOfAReplacedOne) {
    TempFolder folder("chart-mode");
    const mode_t mask = ::umask(022);
    struct Case {
        const char* what;
        mode_t mode;
        bool throughLink;
        bool replaced;
    };
    const Case cases[] = {
        {"read-only", 0444, false, false},
        {"readable by its owner and group only", 0440, false, false},
        {"read-only behind a symbolic link", 0400, true, false},
        {"private", 0600, false, true},
        {"group-writable", 0664, false, true},
        {"private behind a symbolic link", 0640, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto chart = folder.write("C" + std::to_string(++n) + ".CHT", "old\r\n");
        ASSERT_EQ(::chmod(chart.c_str(), c.mode), 0);
        std::filesystem::path name = chart;
        if (c.throughLink) {
            name = folder.path() / ("L" + std::to_string(n) + ".CHT");
            std::filesystem::create_symlink(chart.filename(), name);
        }
        std::string error;
        try {
            writeChartFile(name, "new\r\n", true);
        } catch (const DataError& e) {
            error = e.what();
        }
        if (c.replaced) {
            EXPECT_EQ(error, "") << c.what;
            EXPECT_EQ(contents(chart), "new\r\n") << c.what;
        } else {
            EXPECT_EQ(error, chart.string() + ": chart is read-only") << c.what;
            EXPECT_EQ(contents(chart), "old\r\n") << c.what;
        }
        EXPECT_EQ(modeOf(chart), c.mode) << c.what;
        EXPECT_TRUE(std::filesystem::is_symlink(name) == c.throughLink) << c.what;
    }
    // A new chart gets the usual permissions.
    writeChartFile(folder.path() / "NEW.CHT", "new\r\n", true);
    EXPECT_EQ(modeOf(folder.path() / "NEW.CHT"), 0644u);
    ::umask(mask);
}

}  // namespace
}  // namespace makechart

// A user's star file that repeats the package's stars (a copy of a zone file
// under another catalogue number): each repeated star is one star on the
// chart, as without the copy.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "makechart/make_chart.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;
using testing::TempFolder;

// The chart's star lines ("x y magnitude code [legend]"), sorted.
std::multiset<std::string> starLines(const std::string& text) {
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            lines.insert(line);
        }
    }
    return lines;
}

TEST(RepeatedStars, AUserFileRepeatingThePackageAddsNoStar) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("repeated");
    const auto user = folder.path() / "stars";
    std::filesystem::create_directories(user);
    // The package's level-3 stars (no numbers, no names) again as catalogue 4.
    std::filesystem::copy_file(installedStars() / "stars_3_1v0_4.cat", user / "stars_4_1v0_4.cat");
    auto chart = [&](const std::filesystem::path& userStars, const char* file) {
        Options o;
        o.hasPosition = true;
        o.raDeg = 325.678;
        o.decDeg = 43.586;
        o.fieldArcmin = 40.0;
        o.starsDir = installedStars();
        o.userStarsDir = userStars;
        o.searchVariableFolders = false;
        o.output = folder.path() / file;
        return makeChart(o);
    };
    const MadeChart alone = chart(folder.path() / "none", "ALONE.CHT");
    const MadeChart repeated = chart(user, "REPEATED.CHT");
    EXPECT_GT(alone.chart.starsWritten, 10u);
    EXPECT_EQ(repeated.chart.starsWritten, alone.chart.starsWritten);
    // The same star lines (stars of one magnitude may come in another order).
    EXPECT_EQ(starLines(repeated.chart.text), starLines(alone.chart.text));
}

}  // namespace
}  // namespace makechart

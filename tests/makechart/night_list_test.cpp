// A night's list: each line a name or a position with a title, a chart for
// each, one summary line each, and the rest still made when one fails.
#include "makechart/night_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;
using testing::TempFolder;

TEST(NightList, LinesAreNamesOrPositions) {
    const std::vector<ListTarget> t = parseTargetList(
        "# tonight\n"
        "R And\n"
        "\n"
        "00:24:01.9 +38:34:37 R And field\n"
        "  21 42 42.8 +43 35 10  SS Cyg by position\r\n"
        "6.00792 38.577\n"
        "61 Cyg A\n"
        "HD 8890\n");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].line, 2);
    EXPECT_EQ(t[0].name, "R And");
    EXPECT_FALSE(t[0].hasPosition);
    EXPECT_TRUE(t[1].hasPosition);
    EXPECT_NEAR(t[1].raDeg, 6.0079167, 1e-6);
    EXPECT_EQ(t[1].title, "R And field");
    EXPECT_TRUE(t[2].hasPosition);
    EXPECT_NEAR(t[2].decDeg, 43.5861111, 1e-6);
    EXPECT_EQ(t[2].title, "SS Cyg by position");
    EXPECT_TRUE(t[3].hasPosition);
    EXPECT_EQ(t[3].title, "");
    // "61 Cyg A" is no position: "Cyg" is no declination.
    EXPECT_EQ(t[4].name, "61 Cyg A");
    EXPECT_EQ(t[5].name, "HD 8890");
}

TEST(NightList, EveryTargetHasItsLineAndAFailureDoesNotStopTheRest) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("list");
    const auto list = folder.write("tonight.txt",
                                   "R And\n"
                                   "Q Zzz\n"
                                   "00:24:01.9 +38:34:37 R And field\n"
                                   "R And\n");
    Options o;
    o.starsDir = installedStars();
    o.searchVariableFolders = false;
    o.searchCatalogueFolders = false;
    o.fieldArcmin = 30.0;
    o.listFile = list;
    // Charts go to the current folder, as for a single chart.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::ostringstream out;
    std::ostringstream err;
    const int status = runTargetList(o, out, err);
    std::filesystem::current_path(before);
    EXPECT_EQ(status, 1);
    std::istringstream lines(out.str());
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 4u) << out.str();
    EXPECT_EQ(rows[0].rfind("line 1 (R And): R_AND.CHT: ", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind("line 2 (Q Zzz): not made: no star \"Q Zzz\"", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("line 3 (R And field): R_AND_FIELD.CHT: ", 0), 0u) << rows[2];
    // The same chart twice: the first is kept, the second gets a name of its own.
    EXPECT_EQ(rows[3].rfind("line 4 (R And): R_AND-2.CHT: ", 0), 0u) << rows[3];
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "R_AND.CHT"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "R_AND_FIELD.CHT"));
}

}  // namespace
}  // namespace makechart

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

// The options of a list run over the package's catalogue alone: no variable
// or deep catalogue of the developer's own changes what the tests see.
Options listOptions(const std::filesystem::path& list) {
    Options o;
    o.starsDir = installedStars();
    o.searchVariableFolders = false;
    o.searchCatalogueFolders = false;
    o.listFile = list;
    return o;
}

TEST(NightList, EveryTargetHasItsLineAndAFailureDoesNotStopTheRest) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("list");
    const auto list = folder.write("tonight.txt",
                                   "R And\n"
                                   "Q Zzz\n"
                                   "00:24:01.9 +38:34:37 R And field\n"
                                   "R And\n");
    Options o = listOptions(list);
    o.fieldArcmin = 30.0;
    // Charts go to the current folder, as for a single chart.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream none;
    const int status = runTargetList(o, none, out, err);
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
    // The target not made is named on standard error too; the skipped one is
    // no failure.
    EXPECT_EQ(err.str(), "makechart: line 2 (Q Zzz): " +
                             rows[1].substr(std::string("line 2 (Q Zzz): not made: ").size()) +
                             "\n");
}

TEST(NightList, LinesWithTheirOwnFieldAndLimit) {
    const std::vector<ListTarget> t = parseTargetList(
        "delta Cep --field 600 --limit 6.5\n"
        "00:24:01.9 +38:34:37 R And field --field=30\n"
        "R And --limit 20x\n"
        "R And --field 5000\n"
        "R And --mirror\n");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].name, "delta Cep");
    EXPECT_EQ(t[0].fieldArcmin, 600.0);
    EXPECT_EQ(t[0].limit, 6.5);
    EXPECT_TRUE(t[0].error.empty());
    EXPECT_TRUE(t[1].hasPosition);
    EXPECT_EQ(t[1].title, "R And field");
    EXPECT_EQ(t[1].fieldArcmin, 30.0);
    EXPECT_FALSE(t[1].limit);
    EXPECT_EQ(t[2].error, "--limit must be a magnitude up to 30: 20x");
    EXPECT_EQ(t[3].error, "--field must be 1 to 1200 arcminutes: 5000");
    EXPECT_EQ(t[4].error, "a list line takes --field and --limit, not --mirror");
}

TEST(NightList, ARunAgainSkipsTheChartsMadeAndSucceeds) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("list-again");
    const auto list = folder.write("tonight.txt",
                                   "R And --field 20\n"
                                   "00:24:01.9 +38:34:37 R And field --field 40 --limit 9\n");
    Options o = listOptions(list);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::ostringstream first;
    std::ostringstream again;
    std::ostringstream err;
    const int made = runTargetList(o, first, err);
    const int skipped = runTargetList(o, again, err);
    o.force = true;
    std::ostringstream forced;
    const int replaced = runTargetList(o, forced, err);
    std::filesystem::current_path(before);
    EXPECT_EQ(made, 0) << first.str();
    EXPECT_NE(first.str().find("line 1 (R And): R_AND.CHT: "), std::string::npos) << first.str();
    EXPECT_NE(first.str().find("field 20' x 20'"), std::string::npos) << first.str();
    EXPECT_NE(first.str().find("field 40' x 40'"), std::string::npos) << first.str();
    EXPECT_EQ(skipped, 0) << again.str();
    EXPECT_EQ(
        again.str(),
        "line 1 (R And): skipped: R_AND.CHT exists (use --force to replace it)\n"
        "line 2 (R And field): skipped: R_AND_FIELD.CHT exists (use --force to replace it)\n");
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(forced.str().find("skipped"), std::string::npos) << forced.str();
}

TEST(NightList, ASkippedChartSaysOnlyThatItWasSkipped) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("list-skip-quiet");
    // A chart whose making warns: no comparison star in so small a field.
    const auto list = folder.write("tonight.txt", "P Cyg --field 60 --limit 7\n");
    Options o = listOptions(list);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::ostringstream first;
    std::ostringstream firstErr;
    std::ostringstream again;
    std::ostringstream againErr;
    const int made = runTargetList(o, first, firstErr);
    const int skipped = runTargetList(o, again, againErr);
    std::filesystem::current_path(before);
    EXPECT_EQ(made, 0) << first.str();
    EXPECT_NE(firstErr.str().find("P Cyg: no comparison stars"), std::string::npos)
        << firstErr.str();
    EXPECT_EQ(skipped, 0);
    EXPECT_NE(again.str().find("skipped: P_CYG.CHT exists"), std::string::npos) << again.str();
    EXPECT_EQ(againErr.str(), "");
}

}  // namespace
}  // namespace makechart

// The re-lettering editor as the user drives it: marks, the lettering made on
// Enter, what Esc and the plot window take away, the editor's screen, and a
// lettering saved into a chart file and loaded back.
#include "skyplot/screens/reletter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "skyplot/screens/chart_load.h"
#include "skyplot/screens/chart_render.h"
#include "support/file_bytes.h"
#include "support/chart_fixture.h"
#include "support/scratch_folder.h"

namespace skyplot {
namespace {

namespace fs = std::filesystem;
using testing::TestStar;

// Five stars inside the home view, in file order; ordered by magnitude they
// stand at positions 1 to 5 as (1000,1000) 60, (1100,1300) 70, (1400,1400) 80,
// (1300,1100) 90 and (1200,1200) 100. With the home view the first lies at
// screen (30, 96) and the last at the view centre (190, 256).
const std::vector<TestStar> kFiveStars = {
    {1000, 1000, 60, "", "first"},  {1400, 1400, 80, "", "third"},  {1100, 1300, 70, "", "second"},
    {1300, 1100, 90, "", "fourth"}, {1200, 1200, 100, "", "fifth"},
};

class ReletterTest : public ::testing::Test {
  protected:
    void setLetters(const std::vector<std::string>& letters) {
        for (std::size_t i = 0; i < letters.size(); ++i) {
            s.starLetter.at(i + 1) = letters[i];
        }
    }

    std::vector<std::string> letters() const {
        return {s.starLetter.begin() + 1, s.starLetter.end()};
    }

    // Runs the editor as a chart-loop pass does, on the given keys.
    void runEditor(const std::string& keys) {
        rig.backend.type(keys);
        makeCursorSprite(s);
        computeRadiusPerMag(s);
        runReletterEditor(s);
    }

    // Runs the editor until it waits for a key after the script.
    void runEditorUntilItWaits(const std::string& keys) {
        EXPECT_THROW(runEditor(keys), display::ScriptEnded);
    }

    int circlePixel(int star) const {
        ScreenPoint p = starToScreen(s, star);
        return rig.pixel(p.x + dotRadius(s, star), p.y);
    }

    // Yellow pixels of the variable marker around a star.
    int markerPixels(int star) const {
        ScreenPoint p = starToScreen(s, star);
        return testing::countColour(rig.screen, 14, p.x - 8, p.y - 8, p.x + 8, p.y + 8);
    }

    testing::ChartRig rig;
    SkyplotState& s = rig.state;
    skyplot::testing::ScratchFolder scratch{"lyran-reletter"};
    const fs::path& folder = scratch.path();
};

TEST_F(ReletterTest, KeysMarkStarsAndEnterLettersThem) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::int16_t variableBefore;
        const char* keys;
        std::vector<std::string> after;
        std::int16_t variableAfter;
    };
    const Case cases[] = {
        {"marks in table order",
         {"", "", "", "", ""},
         0,
         "C{Down}L{Down}c{Down}{Down}l{Enter}",
         {"A", "*1", "B", "", "*2"},
         0},
        {"a filed lettering counts as marks",
         {"*3", "B", "", "*1", "X"},
         0,
         "{Enter}",
         {"*1", "A", "", "*2", "B"},
         0},
        {"N clears, Up wraps to the last",
         {"A", "A", "A", "A", "A"},
         0,
         "N{Up}n{Up}{Left}L{Enter}",
         {"", "A", "*1", "B", ""},
         0},
        {"Right wraps to the first",
         {"", "", "", "", ""},
         0,
         "{Right}{Right}{Right}{Right}{Right}C{Enter}",
         {"A", "", "", "", ""},
         0},
        {"other keys change nothing",
         {"", "C", "", "", ""},
         2,
         "xQ5 {F1}{Home}{Tab}{Enter}",
         {"", "A", "", "", ""},
         2},
        {"V sets the variable",
         {"", "", "", "", ""},
         0,
         "{Down}{Down}v{Enter}",
         {"", "", "", "", ""},
         3},
        {"V moves it", {"", "", "", "", ""}, 1, "{Down}V{Down}V{Enter}", {"", "", "", "", ""}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::buildStarTable(s, kFiveStars);
        setLetters(c.before);
        s.variableStar = c.variableBefore;
        s.displayMode = 9;
        runEditor(c.keys);
        EXPECT_TRUE(rig.backend.scriptEmpty());
        EXPECT_EQ(letters(), c.after);
        EXPECT_EQ(s.variableStar, c.variableAfter);
        EXPECT_EQ(s.displayMode, 4);
        EXPECT_TRUE(s.letteringAvailable);
        EXPECT_EQ(s.letteringChange, 1);
    }
}

// The brightest comparison star gets A, the 9th J (no I), the 23rd Z, the
// 24th AA, the 46th ZZ and the 47th AAA.
TEST_F(ReletterTest, ComparisonLettersRepeatPerRoundOfTheAlphabet) {
    std::vector<TestStar> stars;
    for (int i = 0; i < 50; ++i) {
        stars.emplace_back(1000 + 10 * i, 1000 + (i * 37) % 400, static_cast<std::int16_t>(20 + i));
    }
    testing::buildStarTable(s, stars);
    for (int i = 1; i <= 50; ++i) {
        s.starLetter[static_cast<std::size_t>(i)] = i == 2 ? "*7" : "C";
    }
    runEditor("{Enter}");
    const std::pair<int, const char*> expected[] = {
        {1, "A"},  {2, "*1"},  {3, "B"},   {9, "H"},    {10, "J"},
        {24, "Z"}, {25, "AA"}, {47, "ZZ"}, {48, "AAA"}, {50, "CCC"},
    };
    for (const auto& [position, letter] : expected) {
        EXPECT_EQ(s.starLetter[static_cast<std::size_t>(position)], letter) << "star " << position;
    }
}

TEST_F(ReletterTest, EscDiscardsTheLettering) {
    for (bool filed : {false, true}) {
        SCOPED_TRACE(filed ? "with a lettering in the file" : "without one");
        testing::buildStarTable(s, kFiveStars);
        setLetters({"A", "B", "", "*1", ""});
        s.variableStar = 2;
        s.fileHasLettering = filed;
        s.letteringAvailable = true;
        s.displayMode = 9;
        runEditor("C{Down}L{Esc}");
        EXPECT_EQ(letters(), std::vector<std::string>(5, ""));
        EXPECT_EQ(s.variableStar, 2);
        EXPECT_EQ(s.displayMode, 2);
        EXPECT_FALSE(s.letteringAvailable);
        EXPECT_EQ(s.letteringChange, filed ? 2 : 0);
    }
}

// With the view moved right the stars at positions 1, 2 and 5 leave the dot
// window; with the limit at 80 the star at position 4 (mag 90) stays in the
// window but is not offered, so Down comes back to position 3 itself.
TEST_F(ReletterTest, TheWindowAndTheLimitDecideWhatIsKept) {
    struct Case {
        const char* keys;
        std::int16_t variableBefore;
        std::vector<std::string> after;
        std::int16_t variableAfter;
    };
    const Case cases[] = {
        {"{Down}L{Enter}", 1, {"", "", "*1", "A", ""}, 0},
        {"{Down}L{Enter}", 4, {"", "", "*1", "A", ""}, 4},
        {"{Esc}", 5, {"", "", "", "", ""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        testing::buildStarTable(s, kFiveStars);
        s.viewCentreX = 1450;
        s.magLimit = 80;
        setLetters({"*5", "C", "C", "C", "C"});
        s.variableStar = c.variableBefore;
        runEditor(c.keys);
        EXPECT_EQ(s.visibleCount, 1);
        EXPECT_EQ(s.visibleStars[1], 3);
        EXPECT_EQ(letters(), c.after);
        EXPECT_EQ(s.variableStar, c.variableAfter);
    }
}

TEST_F(ReletterTest, AnEmptyViewIsRefusedWithABeep) {
    for (bool filed : {false, true}) {
        SCOPED_TRACE(filed ? "with a lettering in the file" : "without one");
        testing::buildStarTable(s, kFiveStars);
        s.viewCentreX = 100000;
        setLetters({"A", "", "", "", ""});
        s.variableStar = 1;
        s.fileHasLettering = filed;
        s.displayMode = 9;
        std::size_t beeps = rig.backend.beeps().size();
        runEditor("C{Enter}");
        EXPECT_EQ(rig.backend.scriptLeft(), 2u) << "no key is read";
        EXPECT_EQ(rig.backend.beeps().size(), beeps + 1);
        EXPECT_EQ(s.visibleCount, 0);
        EXPECT_EQ(letters(), std::vector<std::string>(5, ""));
        EXPECT_EQ(s.variableStar, 0);
        EXPECT_EQ(s.displayMode, 2);
        EXPECT_FALSE(s.letteringAvailable);
        EXPECT_EQ(s.letteringChange, filed ? 2 : 0);
        while (!rig.backend.scriptEmpty()) {
            rig.screen.pollKey();
        }
    }
}

// The editor's screen while it waits on the second star: the instructions, the
// frame, marked and unmarked circles, the highlight and the selection texts.
TEST_F(ReletterTest, TheScreenShowsMarksAndTheSelection) {
    std::vector<TestStar> stars = kFiveStars;
    stars[2].legend = "a legend much too long for the rest of its row";
    testing::buildStarTable(s, stars);
    setLetters({"A", "", "*2", "", ""});
    s.variableStar = 4;
    s.dotFill = true;
    runEditorUntilItWaits("{Down}");
    rig.snapshot("reletter-second-star");

    const std::string first =
        "re-lettering - scroll and select Comparison, Legend, None, or Var, C,L,N,V";
    const std::string second =
        "when finished press ENTER to retain the lettering or ESC to discard";
    EXPECT_EQ(rig.screen.rowText(1), first + std::string(80 - first.size(), ' '));
    EXPECT_EQ(rig.screen.rowText(2), second + std::string(80 - second.size(), ' '));
    EXPECT_EQ(rig.screen.cell(1, 1).colour, 11);
    EXPECT_EQ(rig.screen.cell(2, 1).colour, 11);
    EXPECT_EQ(rig.pixel(8, 48), 11);
    EXPECT_EQ(rig.pixel(372, 300), 11);
    EXPECT_EQ(rig.pixel(200, 462), 11);

    EXPECT_EQ(circlePixel(1), 11) << "marked";
    EXPECT_EQ(circlePixel(2), 15) << "selected";
    EXPECT_EQ(circlePixel(3), 11) << "marked";
    EXPECT_EQ(circlePixel(5), 2) << "unmarked";
    ScreenPoint centre = starToScreen(s, 5);
    EXPECT_EQ(rig.pixel(centre.x, centre.y), 0) << "circles are outlines whatever dotFill says";
    EXPECT_GT(markerPixels(4), 20);
    EXPECT_EQ(markerPixels(5), 0);

    const std::string mag = "mag= 70";
    EXPECT_EQ(rig.screen.rowText(8).substr(49), mag + std::string(31 - mag.size(), ' '));
    EXPECT_EQ(rig.screen.cell(8, 50).colour, 7);
    const std::string legend = "Legend= a legend much too long ";
    EXPECT_EQ(rig.screen.rowText(9).substr(49), legend.substr(0, 31));
    EXPECT_EQ(rig.screen.rowText(10), std::string(80, ' ')) << "a long legend is cut at column 80";
    EXPECT_EQ(rig.screen.rowText(11).substr(49, 19), "      None selected");
    EXPECT_EQ(rig.screen.cell(11, 50).colour, 10);
}

TEST_F(ReletterTest, SelectionTextsFollowTheMarkAndTheHighlightMoves) {
    testing::buildStarTable(s, kFiveStars);
    setLetters({"A", "*1", "", "", ""});
    runEditorUntilItWaits("{Down}{Down}N{Up}");
    EXPECT_EQ(rig.screen.rowText(11).substr(49, 19), "    Legend selected");
    EXPECT_EQ(circlePixel(2), 15);
    EXPECT_EQ(circlePixel(3), 2) << "back in its normal colour once the selection moved";

    testing::buildStarTable(s, kFiveStars);
    setLetters({"", "", "", "", ""});
    runEditorUntilItWaits("{Down}{Down}C");
    EXPECT_EQ(rig.screen.rowText(11).substr(49, 19), "Comparison selected");
    EXPECT_EQ(rig.screen.rowText(9).substr(49, 13), "Legend= third");
    EXPECT_EQ(circlePixel(3), 15) << "a new mark keeps the highlight";
}

TEST_F(ReletterTest, VariableMarkerMovesWithV) {
    testing::buildStarTable(s, kFiveStars);
    s.variableStar = 1;
    runEditorUntilItWaits("{Down}{Down}V");
    EXPECT_EQ(markerPixels(1), 0) << "the old marker is taken off";
    EXPECT_GT(markerPixels(3), 20);
    EXPECT_EQ(s.variableStar, 3);
}

using skyplot::testing::readBytes;

// A whole editing session on a chart file: load, edit, save, load again. The
// chart's magnitudes tie, so the letters only come back on the right stars
// when the saved fields follow the table order.
TEST_F(ReletterTest, SavedLetteringLoadsBackOnTheSameStars) {
    const std::string chart =
        "Chart of a test field 2000.0\r\n"
        " frame\r\n"
        "SCALE 0.5\r\n"
        "1000 1000 50 1 one\r\n"
        "1100 1400 0 2 two\r\n"
        "1200 1100 30 3 three\r\n"
        "1300 1300 50 4 four\r\n"
        "1400 1200 20 5 five\r\n"
        "1050 1250 30 6 six\r\n"
        "1350 1050 0 7 seven\r\n"
        "\r\n"
        "trailing note\r\n";
    std::ofstream("TEST.CHT", std::ios::binary) << chart;
    ASSERT_EQ(loadChart(s, "TEST.CHT"), 7);
    s.displayMode = 9;
    runEditor("C{Down}L{Down}{Down}C{Down}V{Down}{Down}L{Down}C{Enter}");
    const std::vector<std::string> lettered = letters();
    const std::int16_t variable = s.variableStar;
    const std::vector<StarRecord> order = s.stars;
    EXPECT_EQ(lettered, (std::vector<std::string>{"A", "*1", "", "B", "", "", "*2"}));
    EXPECT_EQ(variable, 5);

    rig.backend.type("y");
    runLetteringSave(s);
    EXPECT_EQ(readBytes("TEST.CHT"), chart + "reletter=A=*1==B===*2=@5\r\n");

    testing::ChartRig again;
    ASSERT_EQ(loadChart(again.state, "TEST.CHT"), 7);
    EXPECT_EQ(
        std::vector<std::string>(again.state.starLetter.begin() + 1, again.state.starLetter.end()),
        lettered);
    EXPECT_EQ(again.state.variableStar, variable);
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_EQ(again.state.stars[i].code, order[i].code) << "position " << i;
    }
    EXPECT_TRUE(again.state.fileHasLettering);
    EXPECT_EQ(again.state.displayMode, 4);
}

// Esc with a lettering in the file offers to delete it, and Y takes the line
// out, leaving every other line as it was.
TEST_F(ReletterTest, EscWithAFiledLetteringDeletesItOnYes) {
    const std::string stars = "frame\n\n1000 1000 60 1\n1400 1400 80 2\n1100 1300 70 3\n";
    std::ofstream("TEST.CHT", std::ios::binary) << stars + "reletter=A=B=C=@2\nafter\n";
    ASSERT_EQ(loadChart(s, "TEST.CHT"), 3);
    ASSERT_TRUE(s.fileHasLettering);
    s.displayMode = 9;
    runEditor("{Esc}");
    EXPECT_EQ(s.letteringChange, 2);
    rig.backend.type("Y");
    runLetteringSave(s);
    EXPECT_EQ(rig.screen.rowText(22).substr(59, 16), "delete the filed");
    EXPECT_EQ(readBytes("TEST.CHT"), stars + "after\n");
}

}  // namespace
}  // namespace skyplot

// The chart screen: panel, display modes, view keys, zoom limits, the
// magnitude-limit dialog, interrupted redraws, output and leaving.
#include "skyplot/screens/chart_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "skyplot/screens/chart_render.h"
#include "skyplot/screens/output_dialog.h"
#include "support/chart_fixture.h"
#include "support/scratch_folder.h"

namespace skyplot {
namespace {

using testing::ChartRig;
using testing::samePicture;
using testing::TestStar;

constexpr int kStars = 300;

// 300 stars spread over a field of 15000 x 17500 chart units around (50000,
// 60000), magnitudes 90 to 149, a few with legends; at scale 0.02 every dot
// lies at least 20 pixels inside the plot frame.
std::vector<TestStar> fieldStars() {
    std::vector<TestStar> stars;
    std::uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int i = 0; i < kStars; ++i) {
        const int x = 42500 + next(15001);
        const int y = 51250 + next(17501);
        const auto mag = static_cast<std::int16_t>(90 + next(60));
        stars.push_back({x, y, mag, "", i % 7 == 0 ? "S" + std::to_string(i) : ""});
    }
    return stars;
}

struct ScreenRig : ChartRig {
    ScreenRig() {
        testing::buildStarTable(state, fieldStars());
        state.epochLine = "TEST FIELD";
        state.frameLine = "frame 5' x 5'";
        state.frameNextLine = "SCALE 0.02";
        state.viewScale = 0.02f;
        state.homeScale = 0.02f;
        state.variableStar = 5;
        makeOutputTables(state);
    }

    // Runs the chart screen on a key script. Returns true when the screen
    // ended by itself, false when it waited for a key past the script.
    bool run(const std::string& script) {
        backend.type(script);
        try {
            runChartScreen(state);
            return true;
        } catch (const display::ScriptEnded&) {
            return false;
        }
    }

    // A script whose keys each come only once the drawing before them is done
    // (keys typed during a drawing are taken by its dot pass).
    static std::string atPanel(const std::string& keys) {
        std::string script;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::size_t end = keys[i] == '{' ? keys.find('}', i) : i;
            script += "{wait 1000}" + keys.substr(i, end - i + 1);
            i = end;
        }
        return script;
    }

    // The text at a row from a column on.
    std::string textAt(int row, int column, std::size_t length) const {
        return screen.rowText(row).substr(static_cast<std::size_t>(column - 1), length);
    }
};

// A temporary current folder for the output files.
struct InTempFolder {
    skyplot::testing::ScratchFolder scratch{"lyran-chart-screen"};
    const std::filesystem::path& folder = scratch.path();
};

// The host hears of each wait for a command key (where Esc leads to the
// lettering question), and of no other wait: not the limit dialog's keys.
TEST(ChartScreen, TellsTheHostOfEachWaitForACommand) {
    ScreenRig rig;
    int waits = 0;
    rig.state.onCommandWait = [&waits] { ++waits; };
    EXPECT_FALSE(rig.run(ScreenRig::atPanel("N") + ScreenRig::atPanel("Q{Up}{Up}{Enter}")));
    // At the start, after N, and after the limit dialog; none inside it.
    EXPECT_EQ(waits, 3);
}

TEST(ChartScreen, PanelListsTheCommandsInColour10) {
    ScreenRig rig;
    EXPECT_FALSE(rig.run(""));
    const char* rows[] = {"No text",    "Mags",        "Legends",    "Both M+L", "Re-letter",
                          "",           "Q mag limit", "Flip N/S",   "Dot fill", "Zoom X=out",
                          "Initialize", "Plot",        " or TAB/ESC"};
    for (int row = 17; row <= 29; ++row) {
        const std::string want = rows[row - 17];
        EXPECT_EQ(rig.textAt(row, 68, 13), want + std::string(13 - want.size(), ' ')) << row;
        if (!want.empty()) {
            EXPECT_EQ(rig.screen.cell(row, 68 + (want[0] == ' ' ? 1 : 0)).colour, 10) << row;
        }
    }
    // Printed without line end on row 29: the screen did not scroll.
    EXPECT_EQ(rig.textAt(1, 1, 10), "TEST FIELD");
    EXPECT_EQ(rig.textAt(30, 24, 1), "S");
}

TEST(ChartScreen, KeysSetTheDisplayState) {
    struct Case {
        std::string keys;
        bool lettering;
        int mode;
        int flip;
        bool dotFill;
    };
    const Case cases[] = {
        {"n", false, 0, 1, true},  {"M", false, 1, 1, true},  {"b", false, 3, 1, true},
        {"NL", false, 2, 1, true}, {"c", true, 4, 1, true},   {"C", false, 2, 1, true},
        {"f", false, 2, -1, true}, {"FF", false, 2, 1, true}, {"d", false, 2, 1, false},
        {"DD", false, 2, 1, true},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        rig.state.letteringAvailable = c.lettering;
        EXPECT_FALSE(rig.run(ScreenRig::atPanel(c.keys)));
        EXPECT_EQ(rig.state.displayMode, c.mode) << c.keys;
        EXPECT_EQ(rig.state.flipSign, c.flip) << c.keys;
        EXPECT_EQ(rig.state.dotFill, c.dotFill) << c.keys;
        EXPECT_EQ(rig.state.exitLevel, 0) << c.keys;
        // "Comparisons" only while there is a lettering to show.
        EXPECT_EQ(rig.textAt(22, 68, 11), c.lettering ? "Comparisons" : "           ") << c.keys;
    }
}

TEST(ChartScreen, ReletterKeyRunsTheEditorBeforeTheNextDrawing) {
    ScreenRig rig;
    EXPECT_FALSE(rig.run("R"));
    EXPECT_EQ(rig.textAt(1, 1, 12), "re-lettering");
}

// Ignored keys change nothing and do not redraw: the picture stays as it was
// and the keyboard is polled only while waiting.
TEST(ChartScreen, RefusedAndUnknownKeysDoNotRedraw) {
    struct Case {
        std::string key;
        float viewScale;
    };
    const Case cases[] = {
        {"C", 0.02f},      {"Z", 0.06f},          {"x", 0.003f},   {"y", 0.02f},       {"7", 0.02f},
        {"{Home}", 0.02f}, {"{CtrlLeft}", 0.02f}, {"{F8}", 0.02f}, {"{Enter}", 0.02f},
    };
    for (const Case& c : cases) {
        ScreenRig plain;
        plain.state.viewScale = c.viewScale;
        EXPECT_FALSE(plain.run(""));
        ScreenRig rig;
        rig.state.viewScale = c.viewScale;
        EXPECT_FALSE(rig.run(ScreenRig::atPanel(c.key)));
        EXPECT_LT(rig.backend.polls(), plain.backend.polls() + 10) << c.key;
        EXPECT_EQ(rig.state.viewScale, c.viewScale) << c.key;
        EXPECT_EQ(rig.state.displayMode, 2) << c.key;
        EXPECT_TRUE(samePicture(rig.picture(), plain.picture(), "ignored-key")) << c.key;
    }
}

TEST(ChartScreen, ZoomStepsAndLimits) {
    struct Case {
        float from;
        std::string keys;
        float to;
        int redraws;
    };
    const Case cases[] = {
        {0.05f, "Z", 0.05625f, 2},        {0.05f, "ZZ", 0.0632813f, 3},
        {0.05f, "ZZZ", 0.0632813f, 3},  // the third Z is refused
        {0.0034f, "X", 0.00302222f, 2},   {0.0034f, "XX", 0.00268642f, 3},
        {0.0034f, "XXX", 0.00268642f, 3},  // refused below 0.003
        {0.05f, "ZX", 0.05f, 3},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        rig.state.viewScale = c.from;
        EXPECT_FALSE(rig.run(ScreenRig::atPanel(c.keys)));
        EXPECT_NEAR(rig.state.viewScale, c.to, 5e-8) << c.keys;
        // Each redraw polls once per star.
        EXPECT_EQ(rig.backend.polls() / kStars, static_cast<std::uint64_t>(c.redraws)) << c.keys;
    }
}

TEST(ChartScreen, FlipTwiceRestoresEveryPixel) {
    ScreenRig once;
    EXPECT_FALSE(once.run(""));
    ScreenRig flipped;
    EXPECT_FALSE(flipped.run("F"));
    EXPECT_FALSE(samePicture(flipped.picture(), once.picture(), "flip-once"));
    ScreenRig twice;
    EXPECT_FALSE(twice.run("FF"));
    EXPECT_TRUE(samePicture(twice.picture(), once.picture(), "flip-twice"));
}

// At scale 0.02 a pan step of 500 chart units is 10 pixels, and each arrow
// moves the picture the same way in both orientations.
TEST(ChartScreen, ArrowsMoveThePictureTenPixels) {
    struct Case {
        std::string key;
        int dx, dy;  // how the picture moves on the screen
    };
    const Case cases[] = {
        {"{Right}", -10, 0}, {"{Left}", 10, 0}, {"{Down}", 0, -10}, {"{Up}", 0, 10}};
    for (const int flip : {1, -1}) {
        for (const Case& c : cases) {
            ScreenRig before;
            before.state.flipSign = static_cast<std::int16_t>(flip);
            before.state.displayMode = 0;
            EXPECT_FALSE(before.run(""));
            ScreenRig after;
            after.state.flipSign = static_cast<std::int16_t>(flip);
            after.state.displayMode = 0;
            EXPECT_FALSE(after.run(c.key));
            int differences = 0;
            for (int y = 70; y <= 440; ++y) {
                for (int x = 30; x <= 350; ++x) {
                    if (after.pixel(x, y) != before.pixel(x - c.dx, y - c.dy)) {
                        ++differences;
                    }
                }
            }
            EXPECT_EQ(differences, 0) << c.key << " flip " << flip;
            EXPECT_GT(testing::countColour(after.screen, 15, 30, 70, 350, 440), 1000);
        }
    }
}

TEST(ChartScreen, InitializeRestoresOnlyScaleAndCentre) {
    ScreenRig rig;
    rig.state.homeScale = 0.01f;
    rig.state.magLimit = 140;
    EXPECT_FALSE(rig.run("Z{Right}{Up}FDNI"));
    EXPECT_EQ(rig.state.viewScale, 0.01f);
    EXPECT_EQ(rig.state.viewCentreX, rig.state.homeCentreX);
    EXPECT_EQ(rig.state.viewCentreY, rig.state.homeCentreY);
    EXPECT_EQ(rig.state.flipSign, -1);
    EXPECT_FALSE(rig.state.dotFill);
    EXPECT_EQ(rig.state.displayMode, 0);
    EXPECT_EQ(rig.state.magLimit, 140);
}

TEST(ChartScreen, PanningSaturatesAtTheEndOfTheRange) {
    ScreenRig rig;
    rig.state.viewCentreX = 2147483400;
    rig.state.viewCentreY = -2147483400;
    EXPECT_FALSE(rig.run("{Right}{Up}"));
    EXPECT_EQ(rig.state.viewCentreX, 2147483647);
    EXPECT_EQ(rig.state.viewCentreY, -2147483647 - 1);
}

TEST(ChartScreen, KeyDuringRedrawStartsTheNextOneAtOnce) {
    ScreenRig rig;
    EXPECT_FALSE(rig.run("{wait 50}M"));
    EXPECT_EQ(rig.state.displayMode, 1);
    // 51 polls in the cut drawing, then one whole drawing.
    EXPECT_EQ(rig.backend.polls() / kStars, 1u);
    ScreenRig direct;
    direct.state.displayMode = 1;
    EXPECT_FALSE(direct.run(""));
    EXPECT_TRUE(samePicture(rig.picture(), direct.picture(), "interrupted-by-m"));
}

TEST(ChartScreen, PlotKeyDuringRedrawIsDropped) {
    ScreenRig rig;
    EXPECT_FALSE(rig.run("L{wait 50}P"));
    // The drawing completed and the panel is back; no output dialog ran.
    EXPECT_EQ(rig.textAt(30, 24, 1), "S");
    EXPECT_EQ(rig.textAt(28, 68, 4), "Plot");
    EXPECT_EQ(rig.textAt(20, 60, 4), "    ");
}

TEST(ChartScreen, OutputRunsOnAPictureWithoutPanelThenRedraws) {
    InTempFolder temp;
    ScreenRig rig;
    EXPECT_FALSE(rig.run(ScreenRig::atPanel("PB")));
    EXPECT_TRUE(std::filesystem::exists("TEST.BMP"));
    EXPECT_EQ(rig.state.outputRequest, 0);
    // Three drawings: with the panel, without it for the output, with it again.
    EXPECT_EQ(rig.backend.polls() / kStars, 3u);
    EXPECT_EQ(rig.textAt(28, 68, 4), "Plot");
}

TEST(ChartScreen, KeyDuringTheOutputRedrawCancelsTheOutput) {
    InTempFolder temp;
    ScreenRig rig;
    // y is no command: dropped, yet the pending output is gone.
    EXPECT_FALSE(rig.run(ScreenRig::atPanel("PB") + "{wait 50}y"));
    EXPECT_FALSE(std::filesystem::exists("TEST.BMP"));
    EXPECT_EQ(rig.state.outputRequest, 0);
    EXPECT_EQ(rig.textAt(28, 68, 4), "Plot");
}

TEST(ChartScreen, AbandonedOutputRedrawsWithThePanel) {
    ScreenRig rig;
    EXPECT_FALSE(rig.run(ScreenRig::atPanel("PA")));
    EXPECT_EQ(rig.backend.polls() / kStars, 2u);
    EXPECT_EQ(rig.textAt(28, 68, 4), "Plot");
}

TEST(ChartScreen, TabAndEscLeaveWithoutQuestionWhenNothingChanged) {
    for (const std::string keys : {"{Tab}", "{Esc}", "M{Esc}", "{wait 20}{Tab}"}) {
        ScreenRig rig;
        EXPECT_TRUE(rig.run(keys)) << keys;
        EXPECT_EQ(rig.state.exitLevel, 1) << keys;
        EXPECT_TRUE(rig.backend.beeps().empty()) << keys;
    }
}

TEST(ChartScreen, LeavingWithAChangedLetteringAsksFirst) {
    ScreenRig rig;
    rig.state.letteringChange = 1;
    EXPECT_TRUE(rig.run("{Esc}N"));
    EXPECT_EQ(rig.state.exitLevel, 1);
    EXPECT_EQ(rig.textAt(23, 60, 17), "lettering?... Y/N");
}

// The dialog's example and its refusals, key by key from the start limit.
TEST(MagLimitDialog, BoundsKeepTheLimitBetweenBrightestPlus50AndFaintest) {
    struct Case {
        std::int16_t brightest, faintest, start;
        std::string keys;
        std::int16_t limit;
    };
    const std::string twentyUps = [] {
        std::string keys;
        for (int i = 0; i < 20; ++i) {
            keys += "{Up}";
        }
        return keys;
    }();
    const Case cases[] = {
        {60, 130, 130, "{Up}", 129},
        {60, 130, 130, "{Up}{Left}", 119},
        {60, 130, 130, "{Up}{Left}{CtrlLeft}", 119},
        {60, 130, 130, "{Up}{Left}{CtrlLeft}" + twentyUps, 110},
        {60, 130, 110, "{Down}{Right}{CtrlRight}", 121},
        {60, 300, 100, "{CtrlRight}{CtrlRight}{Right}{Down}", 300},
        {60, 300, 300, "{CtrlLeft}{CtrlLeft}{Left}{Left}", 180},
        // Each step at the edge of its bound.
        {60, 130, 120, "{Left}", 110},
        {60, 130, 120, "{Right}", 130},
        {60, 300, 210, "{CtrlLeft}", 110},
        {60, 300, 200, "{CtrlRight}", 300},
        {60, 130, 111, "{Up}{Up}", 110},
        {60, 130, 129, "{Down}{Down}", 130},
        {60, 110, 110, "{Up}{Left}{CtrlLeft}", 110},  // a range of 50: no lowering
        {60, 130, 130, "{Esc}{Up}", 129},             // Esc does not leave
        {32767, 0, 0, "{Up}{Down}{Left}{Right}{CtrlLeft}{CtrlRight}", 0},
    };
    for (const Case& c : cases) {
        ChartRig rig;
        SkyplotState& s = rig.state;
        s.magBrightest = c.brightest;
        s.magFaintest = c.faintest;
        s.magLimit = c.start;
        rig.backend.type(c.keys + "{Enter}");
        runMagLimitDialog(s);
        EXPECT_EQ(s.magLimit, c.limit) << c.keys;
        EXPECT_TRUE(rig.backend.scriptEmpty()) << c.keys;
    }
}

TEST(MagLimitDialog, ShowsTheRangeAndTheLimit) {
    struct Case {
        std::int16_t brightest, faintest, limit;
        std::string row22, row23, row25;
    };
    const Case cases[] = {
        {60, 130, 130, "brightest 60 ", "faintest 130 ", "limit 129   "},
        {32767, 0, 0, "brightest 32767 ", "faintest 0 ", "limit 0   "},
    };
    for (const Case& c : cases) {
        ChartRig rig;
        SkyplotState& s = rig.state;
        s.magBrightest = c.brightest;
        s.magFaintest = c.faintest;
        s.magLimit = c.limit;
        rig.backend.type("{Up}");
        EXPECT_THROW(runMagLimitDialog(s), display::ScriptEnded);
        EXPECT_EQ(rig.screen.rowText(22).substr(59, c.row22.size()), c.row22);
        EXPECT_EQ(rig.screen.rowText(23).substr(59, c.row23.size()), c.row23);
        EXPECT_EQ(rig.screen.rowText(24).substr(59, 18), "scroll, then Enter");
        EXPECT_EQ(rig.screen.rowText(25).substr(59, c.row25.size()), c.row25);
        EXPECT_EQ(rig.screen.cell(22, 60).colour, 15);
    }
}

TEST(MagLimitDialog, NewLimitRedrawsTheChart) {
    ScreenRig rig;
    ASSERT_EQ(rig.state.magFaintest, 149);
    EXPECT_FALSE(rig.run("Q{Up}{Up}{Up}{Enter}"));
    EXPECT_EQ(rig.state.magLimit, 146);
    EXPECT_EQ(rig.textAt(30, 1, 16), "mags 90 to 146  ");
    EXPECT_EQ(rig.textAt(28, 68, 4), "Plot");
}

}  // namespace
}  // namespace skyplot

// The panel, the keys and the frame cycle's pacing and pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/demo_rig.h"

namespace {

std::string row(const DemoRig& rig, int r, int fromColumn, int length) {
    return rig.screen.rowText(r).substr(static_cast<std::size_t>(fromColumn - 1),
                                        static_cast<std::size_t>(length));
}

TEST(Panel, StartUpPrintsTitleHelpArrowsAndBar) {
    DemoRig rig;
    const struct {
        int row;
        const char* text;
    } rows[] = {
        {2, "*  Cataclysmic  *"},  {5, "* Demonstration *"},  {9, " keys...         "},
        {13, "DNe, Polar, 1, 2 "}, {15, "   mass ratio    "}, {16, "primary/secondary"},
        {17, "     to 1        "}, {19, "    degrees      "}, {21, "Fast+Slow 11     "},
        {22, "J+K = adj screen "}, {23, "aspect ratio 0   "}, {24, " ...E to exit    "},
    };
    for (int page = 0; page < 2; ++page) {
        for (const auto& r : rows) {
            EXPECT_EQ(rig.screen.rowText(r.row, page).substr(0, 17), r.text)
                << "page " << page << " row " << r.row;
        }
    }
    EXPECT_EQ(rig.screen.cell(2, 1).colour, 15);
    const auto& page1 = rig.screen.page(1);
    auto at = [&page1](int x, int y) { return page1[static_cast<std::size_t>(y * 640 + x)]; };
    // Arrow tips and the bar, copied to page 1.
    EXPECT_EQ(at(10, 199), 15);
    EXPECT_EQ(at(120, 203), 15);
    EXPECT_EQ(at(1, 246), 15);
    EXPECT_EQ(at(119, 246), 15);
    EXPECT_EQ(at(138, 0), 11);
    EXPECT_EQ(at(140, 349), 11);
    EXPECT_EQ(at(141, 100), 0);
    EXPECT_EQ(rig.screen.palette()[8], display::egaColour(44));
    EXPECT_EQ(rig.screen.palette()[7], display::defaultPalette()[7]);
    EXPECT_EQ(rig.state.activePage, 0);
    EXPECT_EQ(rig.state.shownPage, 1);
}

TEST(Panel, FieldsAtTheirLimits) {
    struct Case {
        int systemType, massRatioTenths, inclinationDeg, speedSetting, aspectSetting;
        const char* name;
        const char* massRatio;
        const char* inclination;
        const char* speed;
        const char* aspect;
    };
    const Case cases[] = {
        {0, 5, 85, 18, 30, "Dwarf Novae      ", " 0.5 to 1", " 85 degrees", "Fast+Slow 18 ",
         "aspect ratio -5  "},
        {4, 50, 0, 0, 40, "Synchronous Polar", " 5.0 to 1", " 0  degrees", "Fast+Slow 0  ",
         "aspect ratio  5  "},
        {1, 20, 45, 11, 35, "Intermediate 1   ", " 2.0 to 1", " 45 degrees", "Fast+Slow 11 ",
         "aspect ratio  0  "},
        {3, 25, 5, 9, 36, "Intermediate 2   ", " 2.5 to 1", " 5  degrees", "Fast+Slow 9  ",
         "aspect ratio  1  "},
    };
    DemoRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.state.systemType = static_cast<std::int16_t>(c.systemType);
        rig.state.massRatioTenths = static_cast<std::int16_t>(c.massRatioTenths);
        rig.state.inclinationDeg = static_cast<std::int16_t>(c.inclinationDeg);
        rig.state.speedSetting = static_cast<std::int16_t>(c.speedSetting);
        rig.state.aspectSetting = static_cast<std::int16_t>(c.aspectSetting);
        accretor::updatePanel(rig.screen, rig.state);
        EXPECT_EQ(row(rig, 7, 1, 17), c.name);
        EXPECT_EQ(row(rig, 17, 1, 9), c.massRatio);
        EXPECT_EQ(row(rig, 19, 1, 11), c.inclination);
        EXPECT_EQ(row(rig, 21, 1, 13), c.speed);
        EXPECT_EQ(row(rig, 23, 1, 17), c.aspect);
    }
}

// Types a script and handles one frame's keystroke.
std::int16_t press(DemoRig& rig, const char* script) {
    rig.backend.type(script);
    return accretor::handleKey(rig.screen, rig.state);
}

TEST(Keys, EveryKeyOfTheTableAndItsLimits) {
    DemoRig rig;
    auto& s = rig.state;
    const struct {
        const char* key;
        int systemType;
    } types[] = {{"P", 4}, {"1", 1}, {"2", 3}, {"d", 0}, {"3", 4}, {"0", 0}};
    for (const auto& t : types) {
        press(rig, t.key);
        EXPECT_EQ(s.systemType, t.systemType) << t.key;
    }

    press(rig, "{Up}");
    EXPECT_EQ(s.inclinationDeg, 50);
    EXPECT_FLOAT_EQ(s.cosIncl, std::cos(50.0f * accretor::kPi / 180.0f));
    s.inclinationDeg = 85;
    press(rig, "{Up}");
    EXPECT_EQ(s.inclinationDeg, 85);
    s.inclinationDeg = 0;
    press(rig, "{Down}");
    EXPECT_EQ(s.inclinationDeg, 0);

    press(rig, "{Right}");
    EXPECT_EQ(s.massRatioTenths, 21);
    EXPECT_EQ(s.primaryOrbit, 77);  // sizes follow at once
    s.massRatioTenths = 50;
    press(rig, "{Right}");
    EXPECT_EQ(s.massRatioTenths, 50);
    s.massRatioTenths = 5;
    press(rig, "{Left}");
    EXPECT_EQ(s.massRatioTenths, 5);

    press(rig, "f");
    EXPECT_EQ(s.speedSetting, 10);
    s.speedSetting = 0;
    press(rig, "F");
    EXPECT_EQ(s.speedSetting, 0);
    s.speedSetting = 18;
    press(rig, "S");
    EXPECT_EQ(s.speedSetting, 18);

    press(rig, "J");
    EXPECT_EQ(s.aspectSetting, 34);
    EXPECT_FLOAT_EQ(s.aspectRatio, 34.0f / 48.0f);
    s.aspectSetting = 30;
    press(rig, "j");
    EXPECT_EQ(s.aspectSetting, 30);
    s.aspectSetting = 40;
    press(rig, "K");
    EXPECT_EQ(s.aspectSetting, 40);

    press(rig, "b");
    EXPECT_TRUE(s.showBaryLines);
    press(rig, "B");
    EXPECT_FALSE(s.showBaryLines);

    press(rig, "O");
    EXPECT_EQ(s.outburstCounter, -187);
    press(rig, "q");
    EXPECT_EQ(s.outburstCounter, -20);
    s.outburstCounter = 0;
    press(rig, "i");
    EXPECT_EQ(s.outburstCounter, 187);

    EXPECT_EQ(press(rig, "e"), 69);
}

TEST(Keys, LettersAndArrowsAreToldApartBySign) {
    DemoRig rig;
    EXPECT_EQ(press(rig, "k"), 75);
    EXPECT_EQ(rig.state.aspectSetting, 36);
    EXPECT_EQ(rig.state.massRatioTenths, 20);
    EXPECT_EQ(press(rig, "{Left}"), -75);
    EXPECT_EQ(rig.state.massRatioTenths, 19);
    EXPECT_EQ(rig.state.aspectSetting, 36);
    // The Up arrow is no hold, and H is no inclination change.
    EXPECT_EQ(press(rig, "{Up}"), -72);
    EXPECT_EQ(rig.state.inclinationDeg, 50);
}

TEST(Keys, HoldTakesTheNextKeystroke) {
    DemoRig rig;
    // H then H: the second H ends the hold and does nothing else.
    EXPECT_EQ(press(rig, "H{wait 30}H"), 72);
    EXPECT_EQ(rig.state.inclinationDeg, 45);
    EXPECT_TRUE(rig.backend.scriptEmpty());
    // H then Left: the hold ends and the mass ratio drops.
    EXPECT_EQ(press(rig, "h{Left}"), -75);
    EXPECT_EQ(rig.state.massRatioTenths, 19);
    // E while holding ends the program.
    EXPECT_EQ(press(rig, "HE"), 69);
}

TEST(Keys, IdleFramesStartAnOutburstEvery408Frames) {
    DemoRig rig;
    for (int frame = 1; frame <= 407; ++frame) {
        EXPECT_EQ(accretor::handleKey(rig.screen, rig.state), 0);
    }
    EXPECT_EQ(rig.state.idleFrames, 407);
    EXPECT_EQ(rig.state.outburstCounter, 0);
    accretor::handleKey(rig.screen, rig.state);
    EXPECT_EQ(rig.state.outburstCounter, -187);
    EXPECT_EQ(rig.state.idleFrames, 0);

    // Any keystroke resets the count, even one that means nothing.
    rig.state.idleFrames = 400;
    press(rig, "x");
    EXPECT_EQ(rig.state.idleFrames, 0);
    rig.state.idleFrames = 400;
    press(rig, "{F8}");
    EXPECT_EQ(rig.state.idleFrames, 0);
}

TEST(Pacing, PauseDoublesWithEachSpeedStep) {
    EXPECT_DOUBLE_EQ(accretor::framePauseMs(0), accretor::kPauseUnitMs);
    EXPECT_DOUBLE_EQ(accretor::framePauseMs(11), 2048 * accretor::kPauseUnitMs);
    EXPECT_DOUBLE_EQ(accretor::framePauseMs(18), 2.0 * accretor::framePauseMs(17));
    // The start setting gives about 20 frames a second.
    EXPECT_GT(accretor::framePauseMs(11), 40.0);
    EXPECT_LT(accretor::framePauseMs(11), 66.0);
}

// A headless machine that checks every present against the page being drawn.
class WatchingBackend : public display::HeadlessBackend {
  public:
    const display::Display* screen = nullptr;
    bool inDemo = false;
    int presentsOfDrawnPage = 0;
    int presentsInDemo = 0;

    void present(const display::Frame& frame, bool force) override {
        if (inDemo && screen != nullptr) {
            ++presentsInDemo;
            if (frame.pixels == screen->page(screen->drawnPage()).data()) {
                ++presentsOfDrawnPage;
            }
        }
        HeadlessBackend::present(frame, force);
    }
};

TEST(FrameCycle, KeysTakenOnePerFrameAndOnlyFinishedPagesShown) {
    WatchingBackend backend;
    display::Display screen(backend);
    backend.screen = &screen;
    accretor::AccretorState state;
    accretor::startModel(state);
    accretor::startDemoScreen(screen, state);
    // Three keystrokes queue up: each frame takes one, so the pauses are those
    // of speed 11, 12 and 13 on the virtual clock.
    backend.type("SSE");
    backend.inDemo = true;
    accretor::runDemo(screen, state);
    EXPECT_EQ(state.speedSetting, 13);
    EXPECT_EQ(state.orbitPhase, 3);
    EXPECT_NEAR(
        static_cast<double>(backend.ticksUs()) / 1000.0,
        accretor::framePauseMs(11) + accretor::framePauseMs(12) + accretor::framePauseMs(13), 0.01);
    EXPECT_GT(backend.presentsInDemo, 3);
    EXPECT_EQ(backend.presentsOfDrawnPage, 0);
    // The panel of the second frame went to page 1, that of the third to page 0.
    EXPECT_EQ(screen.rowText(21, 1).substr(0, 13), "Fast+Slow 12 ");
    EXPECT_EQ(screen.rowText(21, 0).substr(0, 13), "Fast+Slow 13 ");
}

// The digests of the pages the frame cycle finishes, one per frame, drawn the
// way runDemo draws them with no keystroke.
std::vector<std::uint64_t> finishedPages(int speed, std::size_t frames) {
    DemoRig rig;
    rig.state.speedSetting = static_cast<std::int16_t>(speed);
    std::vector<std::uint64_t> digests;
    for (std::size_t i = 0; i < frames; ++i) {
        accretor::beginFrame(rig.screen, rig.state);
        accretor::drawFrame(rig.screen, rig.state);
        accretor::advancePhases(rig.state);
        accretor::updatePanel(rig.screen, rig.state);
        accretor::handleKey(rig.screen, rig.state);
        display::Frame page;
        page.pixels = rig.screen.page(rig.state.activePage).data();
        page.width = 640;
        page.height = 350;
        page.palette = &rig.screen.palette();
        digests.push_back(display::HeadlessBackend::digest(page));
        std::swap(rig.state.activePage, rig.state.shownPage);
    }
    return digests;
}

TEST(FrameCycle, EveryFinishedPageIsShownOnceInOrderAtTheWindowsPace) {
    // A window that shows a frame in 1/60 s and takes unforced presents at most
    // every 30 ms: the fast settings must wait for it rather than drop frames.
    constexpr std::uint64_t kFrameUs = 16667;
    for (int speed : {0, 5, 9, 10, 11}) {
        SCOPED_TRACE(speed);
        DemoRig rig;
        rig.state.speedSetting = static_cast<std::int16_t>(speed);
        rig.backend.setPacing(30000, kFrameUs);
        rig.backend.recordPictures();
        rig.backend.type("{wait 250}E");
        accretor::runDemo(rig.screen, rig.state);
        const int drawn = rig.state.orbitPhase;  // one step per frame, the last one ended by E
        ASSERT_GT(drawn, 10);
        ASSERT_LT(drawn, 72);
        const std::vector<std::uint64_t> expected =
            finishedPages(speed, static_cast<std::size_t>(drawn - 1));

        // The pictures as they changed on the screen, each with its first showing.
        std::vector<display::HeadlessBackend::ShownPicture> changes;
        for (const auto& picture : rig.backend.pictures()) {
            if (changes.empty() || changes.back().digest != picture.digest) {
                changes.push_back(picture);
            }
        }
        std::size_t first = 0;
        while (first < changes.size() && changes[first].digest != expected.front()) {
            ++first;
        }
        ASSERT_EQ(changes.size() - first, expected.size()) << "frames shown";
        const double periodUs = std::max(static_cast<double>(kFrameUs),
                                         std::round(accretor::framePauseMs(speed) * 1000.0));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& shown = changes[first + i];
            EXPECT_EQ(shown.digest, expected[i]) << "frame " << i + 1;
            EXPECT_TRUE(shown.forced) << "frame " << i + 1;
            if (i > 0) {
                EXPECT_EQ(static_cast<double>(shown.atUs - changes[first + i - 1].atUs), periodUs)
                    << "frame " << i + 1;
            }
        }
    }
}

TEST(FrameCycle, HoldStopsTheCycleAndLowerCaseEEndsInTextMode) {
    DemoRig rig;
    // The hold of frame 1 takes the x, so the e ends frame 2: two frames in all.
    rig.backend.type("{wait 3}h{wait 40}xe");
    accretor::runAccretor(rig.screen, rig.state);
    EXPECT_EQ(rig.state.orbitPhase, 2);
    EXPECT_EQ(rig.screen.screenMode(), display::ScreenMode::Text);
    EXPECT_TRUE(rig.backend.scriptEmpty());
}

}  // namespace

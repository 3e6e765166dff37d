// Keystrokes: the key-code helper, the headless key script and how the display
// hands keystrokes out; the bell log.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/canvas.h"

namespace {

using namespace std::string_literals;

TEST(KeyCode, CharactersGiveTheirCodeAndExtendedKeysMinusTheScanCode) {
    struct Case {
        std::string keystroke;
        bool upperCase;
        int code;
    };
    const Case cases[] = {
        {"", false, 0},        {"a", false, 97},      {"a", true, 65},
        {"Z", true, 90},       {"{", true, 123},      {"\xE9", true, 233},  // Latin-1, not negative
        {"\x1B", false, 27},   {"\0H"s, false, -72},  {"\0H"s, true, -72},
        {"\0s"s, false, -115}, {"\0t"s, false, -116}, {"\0\x84"s, false, -132},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display::keyCode(c.keystroke, c.upperCase), c.code)
            << testing::PrintToString(c.keystroke);
    }
    EXPECT_EQ(display::key::PgDn, -81);
    EXPECT_EQ(display::key::CtrlRight, -116);
}

class Keys : public ::testing::Test {
  protected:
    canvas::Screen s{display::ScreenMode::Text};
    display::HeadlessBackend& backend = s.backend;
    display::Display& screen = s.display;
};

TEST_F(Keys, TheScriptTypesCharactersAndNamedKeys) {
    backend.type(
        "aB{Tab}{Esc}{Enter}{Bksp}{{{Home}{Up}{PgUp}{Left}{Right}{End}{Down}{PgDn}"
        "{Ins}{Del}{CtrlLeft}{CtrlRight}{F1}{F8}{F10}");
    const int expected[] = {97,  66,  9,   27,  13,  8,   123,  -71,  -72, -73, -75,
                            -77, -79, -80, -81, -82, -83, -115, -116, -59, -66, -68};
    for (int code : expected) {
        EXPECT_EQ(display::keyCode(screen.awaitKey()), code);
    }
    EXPECT_TRUE(backend.scriptEmpty());
    EXPECT_THROW(screen.awaitKey(), display::ScriptEnded);
}

TEST_F(Keys, BadScriptsAreRefused) {
    for (const char* script : {"{Tab", "{Shift}", "{wait x}", "{}"}) {
        display::HeadlessBackend fresh;
        EXPECT_THROW(fresh.type(script), std::invalid_argument) << script;
    }
}

TEST_F(Keys, WaitHoldsTheNextKeyForThatManyEmptyPolls) {
    backend.type("{wait 3}M{wait 1}{Up}");
    EXPECT_EQ(screen.pollKey(), "");
    EXPECT_EQ(screen.pollKey(), "");
    EXPECT_EQ(screen.pollKey(), "");
    EXPECT_EQ(screen.pollKey(), "M");
    EXPECT_EQ(screen.pollKey(), "");
    EXPECT_EQ(screen.pollKey(), "\0H"s);
    EXPECT_EQ(screen.pollKey(), "");
    // A program that blocks gets a held key at once.
    backend.type("{wait 1000}q");
    EXPECT_EQ(screen.awaitKey(), "q");
}

TEST_F(Keys, WaitKeyHandsAnExtendedKeyOutAsZeroThenTheScanCode) {
    backend.type("{Left}x");
    EXPECT_EQ(screen.waitKey(), '\0');
    EXPECT_EQ(screen.waitKey(), static_cast<char>(75));
    EXPECT_EQ(screen.waitKey(), 'x');
    EXPECT_THROW(screen.waitKey(), display::ScriptEnded);
}

TEST_F(Keys, KeysTypedDuringASleepWaitInTheQueue) {
    backend.type("ab");
    screen.sleepMs(50);
    EXPECT_EQ(backend.ticksUs(), 50000u);
    EXPECT_EQ(screen.pollKey(), "a");
    EXPECT_EQ(screen.pollKey(), "b");
    // Fractions of a millisecond count; nothing and nonsense sleep not at all.
    screen.sleepMs(0.25);
    screen.sleepMs(-3);
    screen.sleepMs(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(backend.ticksUs(), 50250u);
}

// A host that delivers whole bursts of keystrokes in one pump, as a window
// does after a key has been held down.
class BurstBackend : public display::HeadlessBackend {
  public:
    std::vector<std::vector<std::uint8_t>> bursts;
    bool pumpKeys(display::KeyQueue& keys) override {
        if (!bursts.empty()) {
            keys.insert(keys.end(), bursts.front().begin(), bursts.front().end());
            bursts.erase(bursts.begin());
        }
        return true;
    }
};

TEST(KeyBuffer, HoldsFifteenKeystrokesAndDropsTheRestUntilThereIsRoom) {
    BurstBackend backend;
    display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Text);
    // Twenty Left arrows at once: an extended key counts as one keystroke.
    std::vector<std::uint8_t> held;
    for (int i = 0; i < 20; ++i) {
        held.insert(held.end(), {0, display::scan::Left});
    }
    backend.bursts = {held, {0, display::scan::Up, 'b'}};
    EXPECT_EQ(screen.pollKey(), "\0K"s);
    EXPECT_EQ(screen.keysQueued(), 28u) << "14 arrows left of the 15 kept";
    // One place is free: the next burst's extended key gets in whole, the b is lost.
    EXPECT_EQ(screen.pollKey(), "\0K"s);
    EXPECT_EQ(screen.keysQueued(), 28u) << "13 arrows and the Up";
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(screen.pollKey(), "\0K"s) << i;
    }
    EXPECT_EQ(screen.pollKey(), "\0H"s);
    EXPECT_EQ(screen.pollKey(), "");

    // A waiting reader that has taken the 0 of an extended key still gets its scan code.
    backend.bursts = {held};
    EXPECT_EQ(screen.waitKey(), '\0');
    backend.bursts = {{'x', 'y'}};
    EXPECT_EQ(screen.waitKey(), static_cast<char>(display::scan::Left));
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(screen.pollKey(), "\0K"s) << i;
    }
    EXPECT_EQ(screen.pollKey(), "");
}

// A host like the window: unforced presents at most every 30 ms, host events
// fetched at most every 10 ms; it counts clock reads, presents and pumps.
class ThrottledBackend : public display::HeadlessBackend {
  public:
    int clockReads = 0;
    int shown = 0;
    int pumps = 0;
    std::uint64_t presentIntervalUs() override { return 30000; }
    std::uint64_t pumpIntervalUs() override { return 10000; }
    std::uint64_t ticksUs() override {
        ++clockReads;
        return HeadlessBackend::ticksUs();
    }
    void present(const display::Frame& frame, bool force) override {
        ++shown;
        HeadlessBackend::present(frame, force);
    }
    bool pumpKeys(display::KeyQueue& keys) override {
        ++pumps;
        return HeadlessBackend::pumpKeys(keys);
    }
};

TEST(Polling, OneClockReadPerPollServesBothThrottles) {
    ThrottledBackend backend;
    display::Display screen(backend);
    screen.setScreenMode(display::ScreenMode::Chart);
    backend.type("{wait 5}x");  // arrives at the sixth look at the host
    const int shownBefore = backend.shown;
    // A drawing that polls every 0.1 ms for 100 ms, as a chart polls once per star.
    std::string key;
    int keyAt = -1;
    for (int i = 0; i < 1000; ++i) {
        backend.sleepUs(100);
        backend.clockReads = 0;
        const std::string k = screen.pollKey();
        EXPECT_LE(backend.clockReads, 1) << "poll " << i;
        if (!k.empty()) {
            key = k;
            keyAt = i;
        }
    }
    // The picture is shown every 30 ms after the mode's own present, host events
    // are fetched every 10 ms from the first poll on, and the key is taken by
    // the poll that fetched it.
    EXPECT_EQ(backend.shown - shownBefore, 3);
    EXPECT_EQ(backend.pumps, 10);
    EXPECT_EQ(key, "x");
    EXPECT_EQ(keyAt, 500);
}

// A host paced like the window at 60 frames a second, logging when it was
// shown a picture, when it was asked for events and how often the display slept.
class FramePacedBackend : public display::HeadlessBackend {
  public:
    FramePacedBackend() { setPacing(30000, 16667); }
    struct Shown {
        std::uint64_t atUs = 0;
        bool forced = false;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    std::vector<std::uint64_t> pumpTimes;
    int sleeps = 0;
    std::uint64_t pumpUs = 10000;
    std::uint64_t pumpIntervalUs() override { return pumpUs; }
    void present(const display::Frame& frame, bool force) override {
        shown.push_back({ticksUs(), force});
        HeadlessBackend::present(frame, force);
    }
    bool pumpKeys(display::KeyQueue& keys) override {
        pumpTimes.push_back(ticksUs());
        return HeadlessBackend::pumpKeys(keys);
    }
    void sleepUs(std::int64_t us) override {
        ++sleeps;
        HeadlessBackend::sleepUs(us);
    }
    // Time spent drawing: the clock moves without the display sleeping.
    void work(std::int64_t us) { HeadlessBackend::sleepUs(us); }
};

struct PacedRun {
    std::vector<FramePacedBackend::Shown> shown;
    std::vector<std::uint64_t> pumpTimes;
    std::vector<std::string> keys;  // what each frame's poll found
    int sleeps = 0;
};

// Frames as an animation runs them: the pause, the drawing, a poll for a key
// (unless poll is false), the frame shown; host events fetched at most every
// pumpUs.
PacedRun runFrames(double pauseMs, std::int64_t workUs, bool foldable, bool poll = true,
                   std::uint64_t pumpUs = 10000) {
    FramePacedBackend backend;
    backend.pumpUs = pumpUs;
    display::Display screen(backend, display::ScreenMode::Demo);
    backend.type("{wait 3}a{wait 5}b{wait 1}c");
    PacedRun run;
    for (int frame = 0; frame < 30; ++frame) {
        screen.setPages(frame % 2, 1 - frame % 2);
        if (foldable) {
            screen.pauseBeforeFrame(pauseMs);
        } else {
            screen.sleepMs(pauseMs);
        }
        screen.setPixel(frame, 10, frame % 15 + 1);
        backend.work(workUs);
        if (poll) {
            run.keys.push_back(screen.pollKey());
        }
        screen.setPages(1 - frame % 2, frame % 2);
        screen.presentFrame();
    }
    run.shown = backend.shown;
    run.pumpTimes = backend.pumpTimes;
    run.sleeps = backend.sleeps;
    return run;
}

TEST(FramePause, APauseFoldedIntoTheFrameWaitShowsAndFetchesAllAtTheSameTimes) {
    // Pauses of speeds 0, 5, 8, 9, 10 and 11; drawing far faster than the
    // window's frames, slower than a frame, and in between (at 12 ms the pause
    // of speed 8 and the drawing together take longer than a frame).
    for (const double pauseMs : {0.025, 0.8, 6.4, 12.8, 25.6, 51.2}) {
        for (const std::int64_t workUs : {70, 3000, 9000, 12000, 20000}) {
            for (const bool poll : {true, false}) {
                for (const std::uint64_t pumpUs : {10000, 50000}) {
                    SCOPED_TRACE(testing::Message() << pauseMs << " ms, drawing " << workUs << " us"
                                                    << (poll ? "" : ", no poll")
                                                    << ", events every " << pumpUs << " us");
                    const PacedRun slept = runFrames(pauseMs, workUs, false, poll, pumpUs);
                    const PacedRun folded = runFrames(pauseMs, workUs, true, poll, pumpUs);
                    EXPECT_TRUE(folded.shown == slept.shown);
                    EXPECT_EQ(folded.pumpTimes, slept.pumpTimes);
                    EXPECT_EQ(folded.keys, slept.keys);
                    EXPECT_LE(folded.sleeps, slept.sleeps);
                }
            }
        }
    }
    // A short pause and a short drawing: one sleep a frame instead of two
    // (the first frame's pause, with no frame shown before, is slept).
    EXPECT_EQ(runFrames(0.8, 70, true).sleeps, 1 + 29);
    EXPECT_EQ(runFrames(0.8, 70, false).sleeps, 30 + 29);
}

TEST(FramePause, APauseLeftForLaterIsSleptBeforeAnythingThatShowsOrTellsTheTime) {
    FramePacedBackend backend;
    display::Display screen(backend, display::ScreenMode::Demo);
    screen.presentFrame();
    backend.work(100);
    screen.presentFrame();  // the window's next frame is due 16.667 ms on
    const std::uint64_t start = backend.ticksUs();
    screen.pauseBeforeFrame(0.8);
    EXPECT_EQ(backend.ticksUs(), start);  // not slept yet
    screen.beep();
    screen.pauseBeforeFrame(0.8);
    EXPECT_EQ(screen.ticksMs(), (start + 1600) / 1000);
    screen.pauseBeforeFrame(0.8);
    screen.present(true);
    EXPECT_EQ(backend.beeps(), (std::vector<std::uint64_t>{start + 800}));
    EXPECT_EQ(backend.shown.back().atUs, start + 2400);
    screen.pauseBeforeFrame(0.8);
    screen.sleepMs(1);
    EXPECT_EQ(backend.ticksUs(), start + 4200);
}

TEST_F(Keys, TheBellIsLoggedWithTheClock) {
    screen.beep();
    screen.sleepMs(100);
    screen.beep();
    EXPECT_EQ(backend.beeps(), (std::vector<std::uint64_t>{0, 100000}));
}

}  // namespace

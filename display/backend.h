// The seam between the display services and the host: a window for users, a
// scripted headless machine for tests.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <stdexcept>

namespace display {

// DOS-style keyboard buffer: each keystroke is one character, or the character 0
// followed by the scan code of an extended key.
using KeyQueue = std::deque<std::uint8_t>;

// One page ready for presentation: colour indices and the 16-entry palette (0xRRGGBB).
struct Frame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    const std::array<std::uint32_t, 16>* palette = nullptr;
};

// Thrown when the user closes the window: the program ends at once, writing nothing.
struct QuitRequested : std::runtime_error {
    QuitRequested() : std::runtime_error("window closed") {}
};

class Backend {
  public:
    virtual ~Backend() = default;

    // Shows the frame. Force is set before blocking on a key and for every frame
    // of an animation; an unforced present may skip a frame identical to the one shown.
    virtual void present(const Frame& frame, bool force) = 0;

    // An animation's next frame, handed over as soon as it is finished, before
    // the wait for its turn: a backend may prepare it while its pixels are
    // still fresh in the processor's caches, and present() of the same frame
    // then only shows it. Nothing draws into the frame in between.
    virtual void prepare(const Frame& frame) { static_cast<void>(frame); }

    // Moves host keystrokes into the queue. Returns false when the user asked to quit.
    virtual bool pumpKeys(KeyQueue& keys) = 0;

    // Pacing, in microseconds of ticksUs; 0 means no limit. The display presents
    // unforced at most once per presentIntervalUs, lets a keyboard poll fetch host
    // events at most once per pumpIntervalUs, and shows an animation's frames at
    // most once per frameIntervalUs, the shortest time the window takes to show one.
    virtual std::uint64_t presentIntervalUs() { return 0; }
    virtual std::uint64_t pumpIntervalUs() { return 0; }
    virtual std::uint64_t frameIntervalUs() { return 0; }

    // Blocks until input may be there or the timeout passes. The headless backend
    // ends the program here (throws) when its key script is used up.
    virtual void waitForInput(int timeout_ms) = 0;

    // Monotonic time in microseconds; the headless clock moves only when the program sleeps.
    virtual std::uint64_t ticksUs() = 0;
    virtual void sleepUs(std::int64_t us) = 0;
    virtual void beep() = 0;
};

}  // namespace display

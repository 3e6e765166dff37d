// The seam between the display services and the host: a window for users, a
// scripted headless machine for tests.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

namespace display {

// DOS-style keyboard buffer: each keystroke is one character, or the character 0
// followed by the scan code of an extended key.
using KeyQueue = std::deque<std::uint8_t>;

// What of a page was drawn into since a backend last took note of the page:
// per row a bit for each 64 columns (the last bit standing for all columns
// beyond). A backend that keeps what it showed compares only the marked parts
// of a page it knows, and then clears the marks.
struct PageChanges {
    static constexpr int kTileShift = 6;
    std::uint64_t page = 0;  // the page's identity, never shared by two pages
    std::vector<std::uint32_t> rows;
    int top = INT_MAX;  // the first and last row marked
    int bottom = INT_MIN;

    bool empty() const { return top > bottom; }
    static std::uint32_t tiles(int left, int right) {
        const int lo = std::clamp(left >> kTileShift, 0, 31);
        const int hi = std::clamp(right >> kTileShift, lo, 31);
        return ((2u << hi) - 1u) & ~((1u << lo) - 1u);
    }
    // Marks the box of columns left..right and rows t..b (inclusive).
    void add(int left, int t, int right, int b) { addTiles(tiles(left, right), t, b); }
    void addTiles(std::uint32_t mask, int t, int b) {
        t = std::max(t, 0);
        b = std::min(b, static_cast<int>(rows.size()) - 1);
        if (t > b || mask == 0) {
            return;
        }
        for (int y = t; y <= b; ++y) {
            rows[static_cast<std::size_t>(y)] |= mask;
        }
        top = std::min(top, t);
        bottom = std::max(bottom, b);
    }
    void clear() {
        if (!empty()) {
            std::fill(rows.begin() + top, rows.begin() + bottom + 1, 0u);
        }
        top = INT_MAX;
        bottom = INT_MIN;
    }
    void reset(int height) {
        rows.assign(static_cast<std::size_t>(std::max(height, 0)), 0u);
        top = INT_MAX;
        bottom = INT_MIN;
    }
};

// One page ready for presentation: colour indices and the 16-entry palette
// (0xRRGGBB), and where known what was drawn into it since a backend last took note.
struct Frame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    const std::array<std::uint32_t, 16>* palette = nullptr;
    PageChanges* changes = nullptr;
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

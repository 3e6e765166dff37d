// The browser backend: each presented page is painted into a canvas of the
// page's own size, which the page's style stretches to 4:3 with nearest-pixel
// scaling; keys come from the document's keydown events through the shared key
// table; time is the browser's; every wait yields to the browser.
//
// The page reads a small status object, Module.lyran, that this file keeps up
// to date: keystrokes taken and handed on, whether the program waits for a
// key (and where, in waitsAt), and how many frames were painted.
// Module.lyranIdle, when the page sets it, runs each time the program starts
// waiting for a key.
#include "web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "frame_pixels.h"
#include "key_table.h"

namespace display {

namespace {

// Host events are fetched at most this often: a program polls once per star,
// and each fetch hands control to the browser.
constexpr std::uint64_t kPumpIntervalUs = 10000;
// A present that is not forced is skipped this soon after the previous one.
constexpr std::uint64_t kPresentIntervalUs = 30000;
// Keystrokes the page holds before the program takes them; more are dropped.
constexpr std::size_t kHostKeyLimit = 64;
// A frame waits at most this long for the browser to show the one before it
// (a hidden page shows none).
constexpr int kFrameWaitLimitMs = 100;

constexpr int kBeepFrequencyHz = 800;
constexpr double kBeepSeconds = 0.15;
constexpr double kBeepVolume = 0.15;

// Sets up the status object and the canvas, and counts the browser's frames:
// Module.lyran.shown turns true at the first animation frame after a paint.
EM_JS(void, webSetUp, (const char* canvasId), {
    Module.lyran = {
        keysIn : 0,
        keysOut : 0,
        waiting : false,
        waitsAt : "",
        paints : 0,
        bells : 0,
        browserFrames : 0,
        shown : true,
        canvas : document.getElementById(UTF8ToString(canvasId))
    };
    const tick = function() {
        Module.lyran.browserFrames++;
        Module.lyran.shown = true;
        requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
});

// Paints width x height RGBA pixels at address into the canvas, resizing it
// to the frame.
EM_JS(void, webPaint, (const std::uint8_t* rgba, int width, int height), {
    const status = Module.lyran;
    const canvas = status.canvas;
    if (!canvas) {
        return;
    }
    if (canvas.width != width || canvas.height != height) {
        canvas.width = width;
        canvas.height = height;
        status.context = null;
    }
    if (!status.context) {
        status.context = canvas.getContext("2d", {alpha : false});
    }
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    status.context.putImageData(new ImageData(pixels, width, height), 0, 0);
    status.paints++;
    status.shown = false;
});

// Waits until the browser has shown the last painted frame, or limitMs passes.
EM_ASYNC_JS(void, webAwaitShown, (int limitMs), {
    const status = Module.lyran;
    if (status.shown) {
        return;
    }
    await new Promise(function(resolve) {
        const start = performance.now();
        const check = function() {
            if (status.shown || performance.now() - start >= limitMs) {
                resolve();
            } else {
                requestAnimationFrame(check);
            }
        };
        requestAnimationFrame(check);
        setTimeout(resolve, limitMs);
    });
});

EM_JS(void, webCountKeys, (int keysIn, int keysOut), {
    Module.lyran.keysIn = keysIn;
    Module.lyran.keysOut = keysOut;
});

EM_JS(void, webSetWaiting, (int waiting), {
    const status = Module.lyran;
    const started = waiting && !status.waiting;
    status.waiting = !!waiting;
    if (!waiting) {
        status.waitsAt = "";
    }
    if (started && typeof Module.lyranIdle == "function") {
        Module.lyranIdle();
    }
});

// Whether a key belongs to the program: unless the focus is on one of the
// page's own controls (a button, a link, a dialog), which take their keys as
// usual. The page's on-screen keys are the program's.
EM_JS(int, webProgramHasKeys, (), {
    const status = Module.lyran;
    if (status.onScreenKey) {
        return 1;
    }
    const active = document.activeElement;
    return !active || active === document.body || active === status.canvas ? 1 : 0;
});

EM_JS(void, webMarkWait, (const char* place), {
    Module.lyran.waitsAt = UTF8ToString(place);
});

// A square-wave tone with 5 ms ramps, unless one is still sounding. The audio
// context starts on the first bell (after a keystroke, which lets it sound).
EM_JS(void, webBeep, (int frequency, double seconds, double volume), {
    try {
        const AudioContextType = window.AudioContext || window.webkitAudioContext;
        if (!AudioContextType) {
            return;
        }
        const status = Module.lyran;
        if (!status.audio) {
            status.audio = new AudioContextType();
        }
        const audio = status.audio;
        if (audio.state == "suspended") {
            audio.resume();
        }
        const now = audio.currentTime;
        if (status.bellEnds && status.bellEnds > now) {
            return;
        }
        const oscillator = audio.createOscillator();
        const gain = audio.createGain();
        oscillator.type = "square";
        oscillator.frequency.value = frequency;
        gain.gain.setValueAtTime(0, now);
        gain.gain.linearRampToValueAtTime(volume, now + 0.005);
        gain.gain.setValueAtTime(volume, now + seconds - 0.005);
        gain.gain.linearRampToValueAtTime(0, now + seconds);
        oscillator.connect(gain);
        gain.connect(audio.destination);
        oscillator.start(now);
        oscillator.stop(now + seconds);
        status.bellEnds = now + seconds;
        status.bells++;
    } catch (error) {
        // No sound: the bell stays silent.
    }
});

class WebBackend : public Backend {
  public:
    WebBackend(const std::string& canvasId, std::function<void()> beforeWait);
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    void present(const Frame& frame, bool force) override;
    bool pumpKeys(KeyQueue& keys) override;
    std::uint64_t presentIntervalUs() override { return kPresentIntervalUs; }
    std::uint64_t pumpIntervalUs() override { return kPumpIntervalUs; }
    void waitForInput(int timeout_ms) override;
    std::uint64_t ticksUs() override;
    void sleepUs(std::int64_t us) override;
    void beep() override { webBeep(kBeepFrequencyHz, kBeepSeconds, kBeepVolume); }

  private:
    static EM_BOOL onKeyDown(int eventType, const EmscriptenKeyboardEvent* event, void* self);
    static EM_BOOL onKeyUp(int eventType, const EmscriptenKeyboardEvent* event, void* self);
    bool takeKey(const EmscriptenKeyboardEvent& event);
    void yieldToBrowser(int ms);

    std::function<void()> beforeWait_;
    std::deque<std::uint8_t> hostKeys_;
    int keysIn_ = 0;
    int keysOut_ = 0;
    double startMs_ = emscripten_get_now();
    std::uint64_t lastYieldUs_ = 0;
    std::vector<std::uint8_t> shownPixels_;
    std::array<std::uint32_t, 16> shownPalette_{};
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    std::vector<std::uint32_t> rgba_;
};

WebBackend::WebBackend(const std::string& canvasId, std::function<void()> beforeWait)
    : beforeWait_(std::move(beforeWait)) {
    webSetUp(canvasId.c_str());
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE, onKeyDown);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE, onKeyUp);
}

WebBackend::~WebBackend() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, nullptr);
}

// A key that the table holds, or a key that types one console character
// without Ctrl, Alt or Meta. Returns whether the key was taken, so the
// browser does not also act on it (Tab moving the focus, F5 reloading).
bool WebBackend::takeKey(const EmscriptenKeyboardEvent& event) {
    // Shift+Tab types the same Tab as Tab alone; in the page it moves the
    // focus back from the program to the page's buttons.
    if (webProgramHasKeys() == 0 ||
        (event.shiftKey && std::string_view(event.code) == "Tab")) {
        return false;
    }
    const std::uint8_t typed = typedCharacter(event.key);
    const bool plain = !event.ctrlKey && !event.altKey && !event.metaKey;
    std::deque<std::uint8_t> stroke;
    if (const KeyMapping* mapping = findKeyByCode(event.code)) {
        if (mapping->keypadNavigation && typed != 0) {
            // Num Lock is on: the keypad key types its digit.
            if (!plain) {
                return false;
            }
            stroke.push_back(typed);
        } else {
            appendKeystroke(*mapping, event.ctrlKey != 0, stroke);
        }
    } else if (typed != 0 && plain) {
        stroke.push_back(typed);
    } else {
        return false;
    }
    if (hostKeys_.size() + stroke.size() <= kHostKeyLimit) {
        hostKeys_.insert(hostKeys_.end(), stroke.begin(), stroke.end());
    }
    ++keysIn_;
    webCountKeys(keysIn_, keysOut_);
    return true;
}

EM_BOOL WebBackend::onKeyDown(int, const EmscriptenKeyboardEvent* event, void* self) {
    return static_cast<WebBackend*>(self)->takeKey(*event) ? EM_TRUE : EM_FALSE;
}

EM_BOOL WebBackend::onKeyUp(int, const EmscriptenKeyboardEvent* event, void*) {
    // The release of a key the program took is the program's too.
    return findKeyByCode(event->code) != nullptr && webProgramHasKeys() != 0 ? EM_TRUE
                                                                              : EM_FALSE;
}

void WebBackend::present(const Frame& frame, bool force) {
    if (frame.pixels == nullptr || frame.palette == nullptr || frame.width <= 0 ||
        frame.height <= 0) {
        return;
    }
    const std::size_t count =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    const bool sameFrame = frame.width == frameWidth_ && frame.height == frameHeight_ &&
                           shownPixels_.size() == count && shownPalette_ == *frame.palette &&
                           std::memcmp(shownPixels_.data(), frame.pixels, count) == 0;
    // The canvas keeps what it shows: the same picture again needs no paint.
    if (sameFrame) {
        return;
    }
    if (force) {
        // Every frame of an animation is seen: the browser shows the one
        // before first.
        webAwaitShown(kFrameWaitLimitMs);
        lastYieldUs_ = ticksUs();
    }
    // The canvas takes bytes R, G, B, A in memory order.
    rgba_.resize(count);
    frameToArgb(frame, rgba_.data(), static_cast<std::size_t>(frame.width));
    for (std::uint32_t& pixel : rgba_) {
        const std::uint32_t r = (pixel >> 16) & 0xFFu;
        const std::uint32_t b = pixel & 0xFFu;
        pixel = (pixel & 0xFF00FF00u) | r | (b << 16);
    }
    webPaint(reinterpret_cast<const std::uint8_t*>(rgba_.data()), frame.width, frame.height);
    shownPixels_.assign(frame.pixels, frame.pixels + count);
    shownPalette_ = *frame.palette;
    frameWidth_ = frame.width;
    frameHeight_ = frame.height;
}

void WebBackend::yieldToBrowser(int ms) {
    emscripten_sleep(static_cast<unsigned int>(std::max(ms, 0)));
    lastYieldUs_ = ticksUs();
}

bool WebBackend::pumpKeys(KeyQueue& keys) {
    // Keystrokes reach the page only while the program has handed control
    // back: a program that polls without pausing gives it at every pump.
    if (ticksUs() - lastYieldUs_ >= kPumpIntervalUs) {
        yieldToBrowser(0);
    }
    if (!hostKeys_.empty()) {
        webSetWaiting(0);
        while (!hostKeys_.empty()) {
            const std::uint8_t first = hostKeys_.front();
            keys.push_back(first);
            hostKeys_.pop_front();
            if (first == 0 && !hostKeys_.empty()) {
                keys.push_back(hostKeys_.front());
                hostKeys_.pop_front();
            }
            ++keysOut_;
        }
        webCountKeys(keysIn_, keysOut_);
    }
    // A page is never closed from inside: leaving it ends everything at once.
    return true;
}

void WebBackend::waitForInput(int timeout_ms) {
    if (!hostKeys_.empty()) {
        return;
    }
    if (beforeWait_) {
        beforeWait_();
    }
    webSetWaiting(1);
    yieldToBrowser(timeout_ms);
}

std::uint64_t WebBackend::ticksUs() {
    const double elapsed = (emscripten_get_now() - startMs_) * 1000.0;
    return elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
}

void WebBackend::sleepUs(std::int64_t us) {
    if (us <= 0) {
        return;
    }
    // Whole milliseconds, rounded up: a sleep never ends early.
    const std::int64_t ms = std::min<std::int64_t>((us + 999) / 1000, 3600000);
    yieldToBrowser(static_cast<int>(ms));
}

}  // namespace

std::unique_ptr<Backend> makeWebBackend(const std::string& canvasId,
                                        std::function<void()> beforeWait) {
    return std::make_unique<WebBackend>(canvasId, std::move(beforeWait));
}

void markWebWait(const char* place) { webMarkWait(place); }

void finishWebProgram() {
    // A pause that ends through the browser's timer is followed by the
    // runtime's check whether the program is still running; a pause that
    // waited for a frame is not.
    emscripten_sleep(0);
}

}  // namespace display

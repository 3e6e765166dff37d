// The SDL2 window backend's parts, shared by its files (sdl_window.cpp: the
// window, its renderer and presenting; sdl_surface.cpp: painting the window's
// own surface; sdl_events.cpp: keys and window events; sdl_sound.cpp: the
// bell). Only these files include SDL; the rest of the program sees
// sdl_backend.h.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "backend.h"

namespace display::sdl {

// Every mode is shown on a 4:3 area, as on a monitor of that time: chart mode
// fills it 1:1 and the 640 x 350 and 640 x 400 pages are stretched to it.
constexpr int kLogicalWidth = 640;
constexpr int kLogicalHeight = 480;

// A present that is not forced is skipped this soon after the previous one.
constexpr std::uint64_t kPresentIntervalUs = 30000;
// Host events are fetched at most this often: a program polls once per star.
constexpr std::uint64_t kPumpIntervalUs = 10000;
// The refresh rate assumed when the display does not tell its own.
constexpr int kDefaultRefreshHz = 60;

// The host's libraries (X11, D-Bus, sound drivers) keep some allocations until
// the process ends and never free them. In sanitizer builds the leak checker
// ignores what is allocated while one of these lives, so it reports only leaks
// of this program's own code.
class HostLibraryCalls {
  public:
    HostLibraryCalls();
    ~HostLibraryCalls();
    HostLibraryCalls(const HostLibraryCalls&) = delete;
    HostLibraryCalls& operator=(const HostLibraryCalls&) = delete;
};

class SdlBackend : public Backend {
  public:
    explicit SdlBackend(const std::string& title);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void present(const Frame& frame, bool force) override;
    void prepare(const Frame& frame) override;
    bool pumpKeys(KeyQueue& keys) override;
    void waitForInput(int timeout_ms) override;
    std::uint64_t presentIntervalUs() override { return kPresentIntervalUs; }
    std::uint64_t pumpIntervalUs() override { return kPumpIntervalUs; }
    std::uint64_t frameIntervalUs() override { return frameIntervalUs_; }
    std::uint64_t ticksUs() override;
    void sleepUs(std::int64_t us) override;
    void beep() override;

  private:
    void release();
    void chooseRenderer(bool accelerate);
    void redraw();
    // Paints the kept frame whole (next null), or of next, a frame of the same
    // size and palette, what differs from the kept frame, which it then holds.
    // Without send, the box painted is kept to be sent with the next one.
    void paintSurface(const std::uint8_t* next, bool send = true);
    // Whether the window's surface is the one the frame was laid out for.
    bool surfaceLaidOut(const SDL_Surface* target) const;
    // A frame of the size and palette of the one kept.
    bool likeKeptFrame(const Frame& frame) const;
    void layoutSurface(const SDL_Surface* target, int width, int height);
    void measureRefresh();
    bool ensureTexture(int width, int height);
    void handleKeyDown(const SDL_KeyboardEvent& event, KeyQueue& keys);
    void handleText(const char* text, KeyQueue& keys);
    void openAudio();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    // Without a renderer the frame goes straight into the window's own surface,
    // scaled by nearest pixel to the 4:3 area laid out for that surface.
    const SDL_Surface* laidOutFor_ = nullptr;
    int laidOutWidth_ = 0;  // the surface's size and the frame's when laid out
    int laidOutHeight_ = 0;
    int laidOutFrameWidth_ = 0;
    int laidOutFrameHeight_ = 0;
    SDL_Rect area_{0, 0, 0, 0};
    std::vector<int> sourceColumn_;  // per area column, the frame column it shows
    std::vector<int> firstColumn_;   // per frame column (and one more), its first area column
    std::vector<int> firstRow_;      // per frame row (and one more), its first area row
    int frameWidth_ = 0;             // the size of the frame last shown
    int frameHeight_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::uint64_t frameIntervalUs_ = 1000000 / kDefaultRefreshHz;
    // The frame last shown, so an unchanged frame is not converted again.
    std::vector<std::uint8_t> shownPixels_;
    std::array<std::uint32_t, 16> shownPalette_{};
    // The frame prepared and not yet presented, and the surface's box painted
    // and not yet sent to the window (empty when w is 0).
    const std::uint8_t* prepared_ = nullptr;
    SDL_Rect unsent_{0, 0, 0, 0};
    bool quit_ = false;
    // Set by a key pressed with Left Alt: the text it would type is dropped.
    bool altHeld_ = false;
    std::string title_;
    bool audioTried_ = false;
    SDL_AudioDeviceID audio_ = 0;
    std::vector<std::int16_t> tone_;
};

}  // namespace display::sdl

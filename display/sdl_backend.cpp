// The window backend: one SDL2 window showing the shown page, host keys turned
// into PC keystrokes, real time, and the bell as a short tone.
#include "sdl_backend.h"

#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/numbers.h"
#include "frame_pixels.h"
#include "key_table.h"

#if defined(__SANITIZE_ADDRESS__)
#define LYRAN_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LYRAN_LEAK_CHECKER 1
#endif
#endif
#ifdef LYRAN_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace display {

namespace {

// Every mode is shown on a 4:3 area, as on a monitor of that time: chart mode
// fills it 1:1 and the 640 x 350 and 640 x 400 pages are stretched to it.
constexpr int kLogicalWidth = 640;
constexpr int kLogicalHeight = 480;

// A present that is not forced is skipped this soon after the previous one.
constexpr std::uint64_t kPresentIntervalUs = 30000;
// Host events are fetched at most this often: a program polls once per star.
constexpr std::uint64_t kPumpIntervalUs = 10000;
// How long waitForInput sleeps between two looks at the host's events.
constexpr long long kWaitNapMs = 10;
// The refresh rate assumed when the display does not tell its own.
constexpr int kDefaultRefreshHz = 60;
// How long the OpenGL question may take before it counts as no answer.
constexpr int kProbeTimeoutMs = 5000;

constexpr int kBeepFrequencyHz = 800;
constexpr double kBeepSeconds = 0.15;
constexpr double kBeepVolume = 0.15;  // of full scale

// The host's libraries (X11, D-Bus, sound drivers) keep some allocations until
// the process ends and never free them. In sanitizer builds the leak checker
// ignores what is allocated while one of these lives, so it reports only leaks
// of this program's own code.
class HostLibraryCalls {
  public:
    HostLibraryCalls() {
#ifdef LYRAN_LEAK_CHECKER
        __lsan_disable();
#endif
    }
    ~HostLibraryCalls() {
#ifdef LYRAN_LEAK_CHECKER
        __lsan_enable();
#endif
    }
    HostLibraryCalls(const HostLibraryCalls&) = delete;
    HostLibraryCalls& operator=(const HostLibraryCalls&) = delete;
};

// The name of the OpenGL renderer (GL_RENDERER), asked of a child process:
// loading a driver in this process just to ask would keep it here, and a
// software rasteriser brings dozens of threads and tens of megabytes along.
// Empty when there is no OpenGL or no answer in time.
std::string openGlRendererName() {
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (child == 0) {
        close(fds[0]);
        std::string name;
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            SDL_Window* window =
                SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (window != nullptr && SDL_GL_CreateContext(window) != nullptr) {
                using GetString = const unsigned char* (*)(unsigned int);
                constexpr unsigned int kGlRenderer = 0x1F01;
                const auto getString =
                    reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
                const unsigned char* text = getString != nullptr ? getString(kGlRenderer) : nullptr;
                if (text != nullptr) {
                    name = reinterpret_cast<const char*>(text);
                }
            }
        }
        const ssize_t written = write(fds[1], name.data(), std::min<std::size_t>(name.size(), 200));
        static_cast<void>(written);
        _exit(0);
    }
    close(fds[1]);
    std::string name;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeTimeoutMs);
    bool finished = false;
    while (!finished) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            break;
        }
        pollfd watch{fds[0], POLLIN, 0};
        if (poll(&watch, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char chunk[256];
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got <= 0) {
            finished = true;
        } else {
            name.append(chunk, static_cast<std::size_t>(got));
        }
    }
    close(fds[0]);
    if (!finished) {
        kill(child, SIGKILL);
        name.clear();
    }
    waitpid(child, nullptr, 0);
    return name;
}

// Rasterisers that draw OpenGL on the processor (Mesa's llvmpipe, softpipe and
// swrast, and the like): with one of these, a texture drawn through OpenGL
// costs far more than copying the pixels into the window.
bool isSoftwareRasteriser(const std::string& renderer) {
    std::string lower = renderer;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software", "swr"}) {
        if (lower.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class SdlBackend : public Backend {
  public:
    explicit SdlBackend(const std::string& title);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void present(const Frame& frame, bool force) override;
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
    void paintSurface(const std::uint8_t* previous);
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
    std::vector<std::uint8_t> previousPixels_;
    std::array<std::uint32_t, 16> shownPalette_{};
    bool quit_ = false;
    // Set by a key pressed with Left Alt: the text it would type is dropped.
    bool altHeld_ = false;
    std::string title_;
    bool audioTried_ = false;
    SDL_AudioDeviceID audio_ = 0;
    std::vector<std::int16_t> tone_;
};

SdlBackend::SdlBackend(const std::string& title) : title_(title) {
    const HostLibraryCalls hostCalls;
    // A renderer named through SDL's own SDL_RENDER_DRIVER is taken as asked.
    // Otherwise OpenGL is used only when a graphics processor draws it; where
    // only a software rasteriser is there, or no OpenGL answers, copying the
    // frame into the window surface costs a fraction of the processor time and
    // memory, with no threads. Asked before this process opens its own
    // connection to the display, which the asking child must not share.
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool accelerate = named != nullptr && *named != '\0';
    if (!accelerate) {
        const std::string renderer = openGlRendererName();
        accelerate = !renderer.empty() && !isSoftwareRasteriser(renderer);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("cannot start the video system: ") + SDL_GetError());
    }
    // Without a reachable display SDL falls back to drivers that show nothing
    // (offscreen, dummy): the program would then wait for keys in a window no
    // one can see. Those are taken only when the user asks for them.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    const bool invisible = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 ||
                                                 SDL_strcmp(driver, "dummy") == 0);
    if (invisible && (requested == nullptr || SDL_strstr(requested, driver) == nullptr)) {
        release();
        throw std::runtime_error("cannot open the window: no display (is DISPLAY set?)");
    }
    // The largest whole multiple of 640 x 480 that fits in 80 % of the desktop.
    int scale = 1;
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        int byWidth = usable.w * 4 / 5 / kLogicalWidth;
        int byHeight = usable.h * 4 / 5 / kLogicalHeight;
        scale = std::max(1, std::min(byWidth, byHeight));
    }
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kLogicalWidth * scale, kLogicalHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        std::string error = SDL_GetError();
        release();
        throw std::runtime_error("cannot open the window: " + error);
    }
    chooseRenderer(accelerate);
    if (renderer_ == nullptr && SDL_GetWindowSurface(window_) == nullptr) {
        std::string error = SDL_GetError();
        release();
        throw std::runtime_error("cannot draw in the window: " + error);
    }
    measureRefresh();
    SDL_StartTextInput();
    redraw();
}

void SdlBackend::chooseRenderer(bool accelerate) {
    // The window's own surface must never be made through OpenGL behind our
    // back (SDL would load the driver to decide): the light path below copies
    // pixels into it directly.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!accelerate) {
        return;
    }
    // No vsync: frames are paced by the display services, and a program must
    // never wait for the monitor while it polls the keyboard.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr) {
        SDL_RenderSetLogicalSize(renderer_, kLogicalWidth, kLogicalHeight);
    }
}

void SdlBackend::measureRefresh() {
    SDL_DisplayMode mode{};
    int hz = kDefaultRefreshHz;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
        hz = mode.refresh_rate;
    }
    frameIntervalUs_ = 1000000u / static_cast<std::uint64_t>(hz);
}

SdlBackend::~SdlBackend() {
    release();
}

void SdlBackend::release() {
    const HostLibraryCalls hostCalls;
    if (audio_ != 0) {
        SDL_CloseAudioDevice(audio_);
        audio_ = 0;
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    SDL_Quit();
}

void SdlBackend::redraw() {
    if (renderer_ == nullptr) {
        paintSurface(nullptr);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) {
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    }
    SDL_RenderPresent(renderer_);
}

void SdlBackend::layoutSurface(const SDL_Surface* target, int width, int height) {
    laidOutFor_ = target;
    laidOutWidth_ = target->w;
    laidOutHeight_ = target->h;
    laidOutFrameWidth_ = width;
    laidOutFrameHeight_ = height;
    // The largest 4:3 area that fits, centred, as the renderer's logical size
    // gives it.
    const long long w = target->w;
    const long long h = target->h;
    area_ = {0, 0, target->w, target->h};
    if (w * kLogicalHeight > h * kLogicalWidth) {
        area_.w = static_cast<int>(h * kLogicalWidth / kLogicalHeight);
        area_.x = (target->w - area_.w) / 2;
    } else {
        area_.h = static_cast<int>(w * kLogicalHeight / kLogicalWidth);
        area_.y = (target->h - area_.h) / 2;
    }
    // Each area pixel shows the frame pixel under its centre.
    const auto mapping = [](int areaSize, int frameSize, std::vector<int>* source,
                            std::vector<int>& first) {
        first.assign(static_cast<std::size_t>(frameSize) + 1, areaSize);
        if (source != nullptr) {
            source->assign(static_cast<std::size_t>(std::max(areaSize, 0)), 0);
        }
        for (int i = areaSize - 1; i >= 0; --i) {
            const auto from = static_cast<int>((2LL * i + 1) * frameSize / (2LL * areaSize));
            if (source != nullptr) {
                (*source)[static_cast<std::size_t>(i)] = from;
            }
            for (int f = from; f >= 0 && first[static_cast<std::size_t>(f)] > i; --f) {
                first[static_cast<std::size_t>(f)] = i;
            }
        }
    };
    mapping(area_.w, width, &sourceColumn_, firstColumn_);
    mapping(area_.h, height, nullptr, firstRow_);
}

// The first index where the rows differ (width when they are the same), and
// one past the last, compared eight bytes at a time.
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t width) {
    std::size_t i = 0;
    for (; i + 8 <= width; i += 8) {
        std::uint64_t wa = 0;
        std::uint64_t wb = 0;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        if (wa != wb) {
            break;
        }
    }
    while (i < width && a[i] == b[i]) {
        ++i;
    }
    return i;
}

std::size_t endOfDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t left,
                            std::size_t width) {
    std::size_t end = width;
    for (; end >= left + 8; end -= 8) {
        std::uint64_t wa = 0;
        std::uint64_t wb = 0;
        std::memcpy(&wa, a + end - 8, 8);
        std::memcpy(&wb, b + end - 8, 8);
        if (wa != wb) {
            break;
        }
    }
    while (end > left && a[end - 1] == b[end - 1]) {
        --end;
    }
    return end;
}

void SdlBackend::paintSurface(const std::uint8_t* previous) {
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (target == nullptr || target->format->BytesPerPixel != 4 || frameWidth_ <= 0 ||
        frameHeight_ <= 0 || shownPixels_.empty()) {
        if (target != nullptr) {
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window_);
        }
        return;
    }
    if (target != laidOutFor_ || target->w != laidOutWidth_ || target->h != laidOutHeight_ ||
        frameWidth_ != laidOutFrameWidth_ || frameHeight_ != laidOutFrameHeight_) {
        layoutSurface(target, frameWidth_, frameHeight_);
        previous = nullptr;
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    if (previous == nullptr) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    }
    std::array<Uint32, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t rgb = shownPalette_[i];
        colours[i] = SDL_MapRGB(target->format, static_cast<Uint8>(rgb >> 16),
                                static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
    }
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    const auto areaRow = [&](int row) {
        return reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(area_.y + row) *
                                                    target->pitch) +
               area_.x;
    };
    const auto width = static_cast<std::size_t>(frameWidth_);
    int top = area_.h;
    int bottom = 0;
    for (int y = 0; y < frameHeight_; ++y) {
        const int rowFrom = firstRow_[static_cast<std::size_t>(y)];
        const int rowTo = firstRow_[static_cast<std::size_t>(y) + 1];
        if (rowFrom >= rowTo) {
            continue;  // a row the scaling leaves out
        }
        const std::uint8_t* src = shownPixels_.data() + static_cast<std::size_t>(y) * width;
        // Only the span of the row that changed since the frame shown before.
        std::size_t left = 0;
        std::size_t right = width;
        if (previous != nullptr) {
            const std::uint8_t* old = previous + static_cast<std::size_t>(y) * width;
            left = firstDifference(src, old, width);
            if (left == width) {
                continue;
            }
            right = endOfDifference(src, old, left, width);
        }
        const int from = firstColumn_[left];
        const int to = firstColumn_[right];
        Uint32* out = areaRow(rowFrom);
        if (area_.w == frameWidth_) {
            for (int x = from; x < to; ++x) {
                out[x] = colours[src[x] & 15u];
            }
        } else {
            for (int x = from; x < to; ++x) {
                out[x] = colours[src[sourceColumn_[static_cast<std::size_t>(x)]] & 15u];
            }
        }
        for (int row = rowFrom + 1; row < rowTo; ++row) {
            std::memcpy(areaRow(row) + from, out + from,
                        static_cast<std::size_t>(to - from) * sizeof(Uint32));
        }
        top = std::min(top, rowFrom);
        bottom = std::max(bottom, rowTo);
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    if (previous == nullptr) {
        SDL_UpdateWindowSurface(window_);
    } else if (bottom > top) {
        const SDL_Rect changed{area_.x, area_.y + top, area_.w, bottom - top};
        SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }
}

bool SdlBackend::ensureTexture(int width, int height) {
    if (texture_ != nullptr && width == textureWidth_ && height == textureHeight_) {
        return true;
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (texture_ == nullptr) {
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    textureWidth_ = width;
    textureHeight_ = height;
    shownPixels_.clear();
    return true;
}

void SdlBackend::present(const Frame& frame, bool force) {
    const HostLibraryCalls hostCalls;
    if (frame.pixels == nullptr || frame.palette == nullptr || frame.width <= 0 ||
        frame.height <= 0) {
        return;
    }
    const std::size_t count =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    const bool sameFrame = frame.width == frameWidth_ && frame.height == frameHeight_ &&
                           shownPixels_.size() == count && shownPalette_ == *frame.palette;
    // A program waiting for a key presents the same page over and over; showing
    // it again would only cost time.
    if (!force && sameFrame && std::memcmp(shownPixels_.data(), frame.pixels, count) == 0) {
        return;
    }
    if (renderer_ != nullptr) {
        if (!ensureTexture(frame.width, frame.height)) {
            return;
        }
        void* target = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &target, &pitch) != 0) {
            return;
        }
        frameToArgb(frame, static_cast<std::uint32_t*>(target),
                    static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
        SDL_UnlockTexture(texture_);
        shownPixels_.assign(frame.pixels, frame.pixels + count);
        shownPalette_ = *frame.palette;
        frameWidth_ = frame.width;
        frameHeight_ = frame.height;
        redraw();
        return;
    }
    // The window surface keeps what it showed: of a frame like the last one
    // only the changed part is painted.
    previousPixels_.swap(shownPixels_);
    shownPixels_.assign(frame.pixels, frame.pixels + count);
    shownPalette_ = *frame.palette;
    frameWidth_ = frame.width;
    frameHeight_ = frame.height;
    paintSurface(sameFrame ? previousPixels_.data() : nullptr);
}

void SdlBackend::handleKeyDown(const SDL_KeyboardEvent& event, KeyQueue& keys) {
    const SDL_Keymod mod = static_cast<SDL_Keymod>(event.keysym.mod);
    altHeld_ = (mod & KMOD_LALT) != 0;
    const SDL_Keycode key = event.keysym.sym;
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0) {
        if (event.repeat == 0) {
            const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            redraw();
        }
        return;
    }
    const KeyMapping* mapping = findKeyBySdlName(SDL_GetKeyName(key));
    if (mapping == nullptr) {
        return;
    }
    if (mapping->keypadNavigation && (mod & KMOD_NUM) != 0) {
        return;  // typed as a digit by the text event
    }
    appendKeystroke(*mapping, (mod & KMOD_CTRL) != 0, keys);
}

void SdlBackend::handleText(const char* text, KeyQueue& keys) {
    if (altHeld_) {
        return;
    }
    const std::uint8_t character = consoleCharacter(firstCodePoint(text));
    if (character != 0) {
        keys.push_back(character);
    }
}

bool SdlBackend::pumpKeys(KeyQueue& keys) {
    const HostLibraryCalls hostCalls;
    if (quit_) {
        return false;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_KEYDOWN:
                handleKeyDown(event.key, keys);
                break;
            case SDL_KEYUP:
                if (event.key.keysym.sym == SDLK_LALT) {
                    altHeld_ = false;
                }
                break;
            case SDL_TEXTINPUT:
                handleText(event.text.text, keys);
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED:
                        redraw();
                        break;
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        measureRefresh();
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
    return !quit_;
}

void SdlBackend::waitForInput(int timeout_ms) {
    const HostLibraryCalls hostCalls;
    if (quit_) {
        return;
    }
    // Short naps rather than SDL_WaitEventTimeout: while that waits, every
    // arriving event makes SDL post a wake-up message to the window through a
    // second connection to the display, and one still on its way when the
    // program closes its window ends the program with an X error.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    while (true) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return;
        }
        SDL_Delay(static_cast<Uint32>(std::min<long long>(left, kWaitNapMs)));
    }
}

std::uint64_t SdlBackend::ticksUs() {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

void SdlBackend::sleepUs(std::int64_t us) {
    if (us > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
}

// ALSA reports a missing sound card on stderr, several lines for each device
// it tries. SDL loads the same library when its sound starts: a handler that
// says nothing, set first, keeps a machine without sound quiet.
void quietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaMessages() {
    void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr) {
        return;  // no ALSA: nothing will speak
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    const auto setHandler =
        reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) {
        setHandler(&quietAlsaHandler);
    }
}

void SdlBackend::openAudio() {
    audioTried_ = true;
    silenceAlsaMessages();
    // No sound device means a silent bell. Only when the user named a sound
    // system (SDL_AUDIODRIVER) and it cannot be had does one line say so.
    const char* named = SDL_getenv("SDL_AUDIODRIVER");
    const auto noSound = [&] {
        if (named != nullptr && *named != '\0') {
            std::fprintf(stderr, "%s: no sound through %s: %s\n", title_.c_str(), named,
                         SDL_GetError());
        }
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        noSound();
        return;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = nullptr;
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_ == 0) {
        noSound();
        return;
    }
    // A square wave with 5 ms ramps at both ends, so the tone starts and stops
    // without a click.
    const int rate = have.freq > 0 ? have.freq : want.freq;
    const int samples = num::roundToInt32(rate * kBeepSeconds);
    const int ramp = std::max(1, rate / 200);
    const double amplitude = 32767.0 * kBeepVolume;
    tone_.assign(static_cast<std::size_t>(samples), 0);
    for (int i = 0; i < samples; ++i) {
        const double phase = std::fmod(static_cast<double>(i) * kBeepFrequencyHz / rate, 1.0);
        const double envelope = std::min(
            {1.0, static_cast<double>(i) / ramp, static_cast<double>(samples - 1 - i) / ramp});
        const double value = (phase < 0.5 ? amplitude : -amplitude) * envelope;
        tone_[static_cast<std::size_t>(i)] = num::roundToInt16(value);
    }
    SDL_PauseAudioDevice(audio_, 0);
}

void SdlBackend::beep() {
    const HostLibraryCalls hostCalls;
    if (!audioTried_) {
        openAudio();
    }
    if (audio_ == 0 || tone_.empty()) {
        return;
    }
    const Uint32 toneBytes = static_cast<Uint32>(tone_.size() * sizeof(std::int16_t));
    // Bells rung in a burst do not pile up into a long drone.
    if (SDL_GetQueuedAudioSize(audio_) > toneBytes) {
        return;
    }
    SDL_QueueAudio(audio_, tone_.data(), toneBytes);
}

}  // namespace

std::unique_ptr<Backend> makeSdlBackend(const std::string& title) {
    return std::make_unique<SdlBackend>(title);
}

}  // namespace display

// The window backend: one SDL2 window showing the shown page, host keys turned
// into PC keystrokes (sdl_events.cpp), real time, and the bell as a short tone
// (sdl_sound.cpp). This file opens and closes the window, chooses how frames
// reach it and presents them; sdl_surface.cpp paints the window's own surface.
#include "sdl_backend.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "frame_pixels.h"
#include "sdl_window.h"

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

namespace sdl {

HostLibraryCalls::HostLibraryCalls() {
#ifdef LYRAN_LEAK_CHECKER
    __lsan_disable();
#endif
}

HostLibraryCalls::~HostLibraryCalls() {
#ifdef LYRAN_LEAK_CHECKER
    __lsan_enable();
#endif
}

namespace {

// How long the OpenGL question may take before it counts as no answer.
constexpr int kProbeTimeoutMs = 5000;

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

// Whether a Wayland display could be reached at all: its socket lies in
// XDG_RUNTIME_DIR unless WAYLAND_DISPLAY names it by a full path, or a socket
// is handed over in WAYLAND_SOCKET.
bool waylandReachable() {
    const char* socket = std::getenv("WAYLAND_SOCKET");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((socket != nullptr && *socket != '\0') || (display != nullptr && display[0] == '/')) {
        return true;
    }
    struct stat info {};
    return runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// Without a place for a Wayland socket (a login by ssh, a cron job) SDL's
// Wayland driver only prints two lines of its library's complaint, unprefixed,
// before the program's own message: unless the user chose the drivers, every
// other one is tried in SDL's order.
void passOverUnreachableWayland() {
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if ((chosen != nullptr && *chosen != '\0') || SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr ||
        waylandReachable()) {
        return;
    }
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (name == nullptr || SDL_strcmp(name, "wayland") == 0) {
            continue;
        }
        drivers += drivers.empty() ? "" : ",";
        drivers += name;
    }
    if (!drivers.empty()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
}

}  // namespace

SdlBackend::SdlBackend(const std::string& title) : title_(title) {
    const HostLibraryCalls hostCalls;
    passOverUnreachableWayland();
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

bool SdlBackend::likeKeptFrame(const Frame& frame) const {
    const std::size_t count =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    return frame.width == frameWidth_ && frame.height == frameHeight_ &&
           shownPixels_.size() == count && shownPalette_ == *frame.palette;
}

void SdlBackend::prepare(const Frame& frame) {
    const HostLibraryCalls hostCalls;
    prepared_ = nullptr;
    if (renderer_ != nullptr || frame.pixels == nullptr || frame.palette == nullptr ||
        frame.width <= 0 || frame.height <= 0 || !likeKeptFrame(frame)) {
        return;
    }
    // Painted into the surface now, sent to the window when presented: the
    // window goes on showing the frame before until then.
    if (surfaceLaidOut(SDL_GetWindowSurface(window_))) {
        paintSurface(frame.pixels, false);
        prepared_ = frame.pixels;
    }
}

void SdlBackend::present(const Frame& frame, bool force) {
    const HostLibraryCalls hostCalls;
    if (frame.pixels == nullptr || frame.palette == nullptr || frame.width <= 0 ||
        frame.height <= 0) {
        return;
    }
    const std::size_t count =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    const bool sameFrame = likeKeptFrame(frame);
    // The frame prepared is in the surface already: only the box painted is
    // sent, or the whole frame where the surface changed meanwhile (a resize).
    const bool wasPrepared = prepared_ != nullptr && prepared_ == frame.pixels && sameFrame;
    prepared_ = nullptr;
    if (wasPrepared && renderer_ == nullptr) {
        if (surfaceLaidOut(SDL_GetWindowSurface(window_))) {
            if (unsent_.w > 0) {
                SDL_UpdateWindowSurfaceRects(window_, &unsent_, 1);
                unsent_ = {0, 0, 0, 0};
            }
        } else {
            paintSurface(nullptr);
        }
        return;
    }
    // A program waiting for a key presents the same page over and over; showing
    // it again would only cost time (once what was painted has been sent).
    if (!force && sameFrame && unsent_.w == 0 &&
        std::memcmp(shownPixels_.data(), frame.pixels, count) == 0) {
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
    // only the changed part is painted (and copied into the frame kept).
    if (sameFrame) {
        paintSurface(frame.pixels);
        return;
    }
    shownPixels_.assign(frame.pixels, frame.pixels + count);
    shownPalette_ = *frame.palette;
    frameWidth_ = frame.width;
    frameHeight_ = frame.height;
    paintSurface(nullptr);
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

}  // namespace sdl

std::unique_ptr<Backend> makeSdlBackend(const std::string& title) {
    return std::make_unique<sdl::SdlBackend>(title);
}

}  // namespace display

// The window's own surface against the frames it was given: accretor's frames
// drawn headless are presented to the window backend (SDL's offscreen driver,
// no display needed), some prepared before they are presented and some not,
// with the window resized between a frame's preparing and its presenting, and
// after each present every pixel of the surface shows its frame pixel.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "accretor/animation.h"
#include "accretor/demo_screen.h"
#include "accretor/model.h"
#include "display/display.h"
#include "display/headless.h"
#include "display/sdl_backend.h"

namespace {

SDL_Window* windowTitled(const char* title) {
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (window != nullptr && std::string(SDL_GetWindowTitle(window)) == title) {
            return window;
        }
    }
    return nullptr;
}

// The first surface pixel that does not show the frame as the window lays it
// out (the largest centred 4:3 area, each pixel the frame pixel under its
// centre, black around it); empty when all do.
std::string firstWrongPixel(SDL_Window* window, const display::Frame& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        return "no 32-bit surface";
    }
    const long long w = surface->w;
    const long long h = surface->h;
    SDL_Rect area{0, 0, surface->w, surface->h};
    if (w * 480 > h * 640) {
        area.w = static_cast<int>(h * 640 / 480);
        area.x = (surface->w - area.w) / 2;
    } else {
        area.h = static_cast<int>(w * 480 / 640);
        area.y = (surface->h - area.h) / 2;
    }
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(
                              surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            std::uint32_t rgb = 0;
            const int ax = x - area.x;
            const int ay = y - area.y;
            if (ax >= 0 && ax < area.w && ay >= 0 && ay < area.h) {
                const auto fx = static_cast<int>((2LL * ax + 1) * frame.width / (2LL * area.w));
                const auto fy = static_cast<int>((2LL * ay + 1) * frame.height / (2LL * area.h));
                rgb = (*frame.palette)[frame.pixels[fy * frame.width + fx] & 15u];
            }
            const Uint32 expected = SDL_MapRGB(surface->format, static_cast<Uint8>(rgb >> 16),
                                               static_cast<Uint8>(rgb >> 8),
                                               static_cast<Uint8>(rgb));
            if (row[x] != expected) {
                return std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return {};
}

TEST(WindowSurface, ShowsEveryFrameWholePreparedOrNotAndAcrossAResize) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<display::Backend> window;
    try {
        window = display::makeSdlBackend("surface frames");
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no offscreen window: " << error.what();
    }
    SDL_Window* sdlWindow = windowTitled("surface frames");
    ASSERT_NE(sdlWindow, nullptr);
    if (SDL_GetRenderer(sdlWindow) != nullptr) {
        GTEST_SKIP() << "the window draws through a renderer, not its surface";
    }

    display::HeadlessBackend headless;
    display::Display screen(headless);
    accretor::AccretorState state;
    accretor::startModel(state);
    accretor::startDemoScreen(screen, state);
    for (int n = 0; n < 300; ++n) {
        // Through the kinds of system, an outburst and the field lines.
        if (n % 75 == 0) {
            state.systemType = static_cast<std::int16_t>((n / 75) * 4 % 5);
            state.showBaryLines = (n / 75) % 2 != 0;
        }
        if (n == 20) {
            accretor::forceOutsideIn(state);
        }
        accretor::beginFrame(screen, state);
        accretor::drawFrame(screen, state);
        accretor::advancePhases(state);
        accretor::updatePanel(screen, state);
        std::swap(state.activePage, state.shownPage);
        display::Frame frame;
        frame.pixels = screen.page(state.shownPage).data();
        frame.width = screen.width();
        frame.height = screen.height();
        frame.palette = &screen.palette();
        const bool prepared = n % 3 != 2;
        if (prepared) {
            window->prepare(frame);
        }
        if (n == 150 || n == 230) {
            SDL_SetWindowSize(sdlWindow, n == 150 ? 800 : 700, n == 150 ? 600 : 420);
        }
        window->present(frame, true);
        const std::string wrong = firstWrongPixel(sdlWindow, frame);
        ASSERT_EQ(wrong, "") << "frame " << n << (prepared ? ", prepared" : "");
    }
}

}  // namespace

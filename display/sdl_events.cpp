// The SDL2 window's events: keys turned through the shared key table into PC
// keystrokes, typed text into console characters, Alt+Enter between window
// and full screen, and the window's own events (shown again, resized, moved
// to another display, closed).
#include <algorithm>
#include <chrono>

#include "key_table.h"
#include "sdl_window.h"

namespace display::sdl {

namespace {

// How long waitForInput sleeps between two looks at the host's events.
constexpr long long kWaitNapMs = 10;

}  // namespace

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

}  // namespace display::sdl

// The window module's entry point (see window_module.h): the SDL2 backend.
#include "sdl_backend.h"
#include "window_module.h"

extern "C" __attribute__((visibility("default"))) display::Backend* lyranOpenWindow(
    const char* title) {
    return display::makeSdlBackend(title).release();
}

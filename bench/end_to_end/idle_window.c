/* The floor of an animation in a window: a 640 x 480 SDL2 window whose
 * surface is rewritten and presented 60 times a second, with the events
 * polled every frame, and nothing else. Ends after the given seconds. With
 * PART, only a box of PART per cent of the window's width and height is
 * rewritten and handed to the display (an animation that changes only part
 * of the picture); 100 rewrites and presents the whole surface, 0 rewrites
 * nothing and presents the whole unchanged surface.
 *
 *   idle_window SECONDS [PART]
 */
#include <SDL.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 10.0;
    const int part = argc > 2 ? atoi(argv[2]) : 100;
    /* The window's own surface, copied to the display as it is: no OpenGL
       behind it (on a machine without a GPU that is a software rasteriser). */
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("idle_window", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    if (window == NULL) {
        return 1;
    }
    const Uint64 start = SDL_GetTicks64();
    Uint64 next = start;
    unsigned frame = 0;
    while (SDL_GetTicks64() - start < (Uint64)(seconds * 1000.0)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                return 0;
            }
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == NULL) {
            return 1;
        }
        const int w = surface->w * part / 100;
        const int h = surface->h * part / 100;
        if (w > 0 && h > 0 && SDL_LockSurface(surface) == 0) {
            for (int y = 0; y < h; ++y) {
                memset((uint8_t*)surface->pixels + (size_t)y * (size_t)surface->pitch,
                       (int)((frame + (unsigned)y) & 0xFF), (size_t)w * 4);
            }
            SDL_UnlockSurface(surface);
        }
        if (part > 0 && part < 100) {
            const SDL_Rect box = {0, 0, w, h};
            SDL_UpdateWindowSurfaceRects(window, &box, 1);
        } else {
            SDL_UpdateWindowSurface(window);
        }
        ++frame;
        next += 1000 / 60;
        const Uint64 now = SDL_GetTicks64();
        if (next > now) {
            SDL_Delay((Uint32)(next - now));
        } else {
            next = now;
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

#include <exception>
#include <iostream>

#include "display/display.h"
#include "display/sdl_backend.h"
#include "startup.h"

int main() {
    try {
        auto backend = display::makeSdlBackend("skyplot");
        display::Display screen(*backend);
        skyplot::SkyplotState state(screen);
        return skyplot::runSkyplot(state);
    } catch (const display::QuitRequested&) {
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "skyplot: " << e.what() << "\n";
        return 1;
    }
}

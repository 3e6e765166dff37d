// accretor: an animated schematic of cataclysmic variable stars, in a window.
#include <cstdio>
#include <exception>
#include <string_view>

#include "demo_screen.h"
#include "display/display.h"
#include "display/window_module.h"

namespace {

constexpr const char* kUsage =
    "Usage: accretor\n"
    "An animated schematic of a cataclysmic variable star: a red secondary filling\n"
    "its Roche lobe, the gas stream and the white dwarf with its accretion disc or\n"
    "magnetic field lines. The program takes no arguments; it is run from the keyboard:\n"
    "  D, P, 1, 2     dwarf nova, synchronous polar, intermediate polars\n"
    "  Left, Right    mass ratio      Up, Down   inclination\n"
    "  O, I, Q        outburst outside-in, inside-out, quiesce\n"
    "  B              barycentre and further field lines\n"
    "  F, S           faster, slower  J, K       screen aspect\n"
    "  H              hold            E          exit\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view argument = argv[1];
        if (argc == 2 && (argument == "--help" || argument == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argc == 2 && argument == "--version") {
            std::puts("accretor 1.0.0");
            return 0;
        }
        if (argc == 2) {
            std::fprintf(stderr, "accretor: unknown argument '%s'; the program takes none\n",
                         argv[1]);
        } else {
            std::fprintf(stderr, "accretor: takes no arguments (got %d); try --help\n", argc - 1);
        }
        return 2;
    }
    try {
        auto backend = display::openWindowBackend("accretor");
        display::Display screen(*backend);
        accretor::AccretorState state;
        accretor::runAccretor(screen, state);
        return 0;
    } catch (const display::QuitRequested&) {
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "accretor: %s\n", error.what());
        return 1;
    }
}

#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "display/display.h"
#include "display/sdl_backend.h"
#include "startup.h"

namespace {

constexpr std::string_view kHelp =
    "usage: skyplot\n"
    "Variable-star chart plotter. Start it in a folder of chart files (*.CHT):\n"
    "pick a chart with the arrow keys, PgUp, PgDn, Home and End, show it with TAB,\n"
    "and end the program with ESC.\n";

// The folder of the running executable, where the build puts lyralph.bin.
std::filesystem::path programDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view arg = argv[1];
        if (argc == 2 && arg == "--help") {
            std::cout << kHelp;
            return 0;
        }
        if (argc == 2 && arg == "--version") {
            std::cout << "skyplot " << LYRAN_VERSION << "\n";
            return 0;
        }
        std::cerr << "skyplot: takes no arguments (try --help): " << arg << "\n";
        return 2;
    }
    try {
        auto backend = display::makeSdlBackend("skyplot");
        display::Display screen(*backend);
        skyplot::SkyplotState state(screen);
        state.fontSearchDirs = skyplot::installedFontDirs(programDir());
        return skyplot::runSkyplot(state);
    } catch (const display::QuitRequested&) {
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "skyplot: " << e.what() << "\n";
        return 1;
    }
}

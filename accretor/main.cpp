// accretor: an animated schematic of cataclysmic variable stars, in a window,
// its animation written to a GIF file, or its light curve to a table or a plot.
#include <exception>
#include <iostream>

#include "base/printable_text.h"
#include "cli.h"
#include "demo_screen.h"
#include "display/display.h"
#include "display/window_module.h"
#include "gif_export.h"
#include "light_curve_export.h"

int main(int argc, char** argv) {
    const accretor::ParsedCommandLine parsed = accretor::parseCommandLine(argc, argv);
    if (!parsed.error.empty()) {
        std::cerr << "accretor: " << lyran::printableText(parsed.error) << "\n";
        return 2;
    }
    try {
        switch (parsed.line.action) {
            case accretor::CommandLine::Action::Help:
                std::cout << accretor::helpText();
                return 0;
            case accretor::CommandLine::Action::Version:
                std::cout << "accretor 1.0.0\n";
                return 0;
            case accretor::CommandLine::Action::Export:
                return accretor::runGifExport(parsed.line.exportOptions, std::cerr);
            case accretor::CommandLine::Action::LightCurve:
                return accretor::runLightCurveExport(parsed.line.lightCurveOptions, std::cerr);
            case accretor::CommandLine::Action::Run:
                break;
        }
        auto backend = display::openWindowBackend("accretor");
        display::Display screen(*backend);
        accretor::AccretorState state;
        accretor::runAccretor(screen, state);
        return 0;
    } catch (const display::QuitRequested&) {
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "accretor: " << lyran::printableText(error.what()) << "\n";
        return 1;
    }
}

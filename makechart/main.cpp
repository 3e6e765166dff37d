#include <exception>
#include <iostream>

#include "catalogue_source.h"
#include "cli.h"
#include "make_chart.h"

int main(int argc, char** argv) {
    try {
        const makechart::Options options = makechart::parseCommandLine(argc, argv);
        if (options.help) {
            std::cout << makechart::kHelpText;
            return 0;
        }
        if (options.version) {
            std::cout << "makechart " << LYRAN_VERSION << "\n";
            return 0;
        }
        const makechart::MadeChart made = makechart::makeChart(options);
        std::cout << made.path.string() << ": " << made.chart.starsWritten << " stars to "
                  << made.limit << ", field " << made.fieldArcmin << "' x " << made.fieldArcmin
                  << "', ticks every " << made.tickArcmin << "'";
        if (made.chart.comparisons > 0) {
            std::cout << ", " << made.chart.comparisons << " comparison stars";
        }
        if (made.chart.starsLeftOut > 0) {
            std::cout << ", " << made.chart.starsLeftOut << " fainter stars left out";
        }
        std::cout << "\n";
        return 0;
    } catch (const makechart::UsageError& e) {
        std::cerr << "makechart: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "makechart: " << e.what() << "\n";
        return 1;
    }
}

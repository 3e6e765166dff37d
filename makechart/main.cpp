#include <exception>
#include <iostream>

#include "catalogue_source.h"
#include "cli.h"
#include "make_chart.h"
#include "night_list.h"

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
        if (!options.listFile.empty()) {
            return makechart::runTargetList(options, std::cout, std::cerr);
        }
        const makechart::MadeChart made = makechart::makeChart(options);
        for (const std::string& warning : made.warnings) {
            std::cerr << "makechart: " << warning << "\n";
        }
        std::cout << makechart::chartSummary(made) << "\n";
        return 0;
    } catch (const makechart::UsageError& e) {
        std::cerr << "makechart: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "makechart: " << e.what() << "\n";
        return 1;
    }
}

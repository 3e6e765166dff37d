#include <exception>
#include <iostream>
#include <string>

#include "base/printable_text.h"
#include "makechart/catalogues/catalogue_source.h"
#include "makechart/cli.h"
#include "makechart/make_chart.h"
#include "makechart/night_list.h"

int main(int argc, char** argv) {
    try {
        makechart::Options options = makechart::parseCommandLine(argc, argv);
        // Messages quote what was typed and the files' lines: their control
        // bytes reach the terminal escaped.
        options.warn = [](const std::string& line) {
            std::cerr << "makechart: " << lyran::printableText(line) << "\n";
        };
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
        std::cout << lyran::printableText(makechart::chartSummary(made)) << "\n";
        return 0;
    } catch (const makechart::UsageError& e) {
        std::cerr << "makechart: " << lyran::printableText(e.what()) << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "makechart: " << lyran::printableText(e.what()) << "\n";
        return 1;
    }
}

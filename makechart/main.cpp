#include <exception>
#include <iostream>
#include <string>

#include "base/option_text.h"
#include "makechart/catalogues/catalogue_source.h"
#include "makechart/cli.h"
#include "makechart/make_chart.h"
#include "makechart/night_list.h"

int main(int argc, char** argv) {
    try {
        makechart::Options options = makechart::parseCommandLine(argc, argv);
        options.warn = [](const std::string& line) { std::cerr << "makechart: " << line << "\n"; };
        if (options.help) {
            std::cout << makechart::kHelpText;
            return 0;
        }
        if (options.version) {
            std::cout << lyran::versionText("makechart", LYRAN_VERSION, false);
            return 0;
        }
        if (!options.listFile.empty()) {
            return makechart::runTargetList(options, std::cout, std::cerr);
        }
        const makechart::MadeChart made = makechart::makeChart(options);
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

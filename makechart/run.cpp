#include "makechart/run.h"

#include <exception>
#include <string>

#include "base/option_text.h"
#include "base/printable_text.h"
#include "makechart/catalogues/catalogue_source.h"
#include "makechart/cli.h"
#include "makechart/make_chart.h"
#include "makechart/night_list.h"

namespace makechart {

int runMakechart(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err) {
    try {
        Options options = parseCommandLine(argc, argv);
        // Messages quote what was typed and the files' lines: their control
        // bytes reach the terminal escaped.
        options.warn = [&err](const std::string& line) {
            err << "makechart: " << lyran::printableText(line) << "\n";
        };
        if (options.help) {
            out << kHelpText;
            return 0;
        }
        if (options.version) {
            out << lyran::versionText("makechart", LYRAN_VERSION, false);
            return 0;
        }
        if (!options.listFile.empty()) {
            return runTargetList(options, in, out, err);
        }
        if (options.output == "-") {
            const MadeChart made = composeChart(options);
            out << made.chart.text;
            out.flush();
            if (!out) {
                err << "makechart: the chart could not be written on standard output\n";
                return 1;
            }
            err << lyran::printableText(chartSummary(made)) << "\n";
            return 0;
        }
        const MadeChart made = makeChart(options);
        out << lyran::printableText(chartSummary(made)) << "\n";
        return 0;
    } catch (const UsageError& e) {
        err << "makechart: " << lyran::printableText(e.what()) << " (try --help)\n";
        return 2;
    } catch (const std::exception& e) {
        err << "makechart: " << lyran::printableText(e.what()) << "\n";
        return 1;
    }
}

}  // namespace makechart

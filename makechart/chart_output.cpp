// Where a chart made goes: its file's name from its title, and the chart
// and its comparison table written.
#include <filesystem>
#include <string>
#include <system_error>

#include "makechart/make_chart.h"
#include "makechart/sequence/sequence_table.h"
#include "makechart/text/chart_writer.h"

namespace makechart {

std::string chartFileName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                   c == '_') {
            out += c;
        } else if (c == ' ' && !out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    // A long title makes a file name no folder takes ("File name too long"):
    // the name keeps its first characters, the title stays whole in the chart.
    if (out.size() > kMostFileNameCharacters) {
        out.resize(kMostFileNameCharacters);
    }
    while (!out.empty() && out.back() == '_') {
        out.pop_back();
    }
    return (out.empty() ? std::string("CHART") : out) + ".CHT";
}

void writeMadeChart(const Options& o, const MadeChart& made) {
    // The table's file is refused before the chart is written, so a refusal
    // leaves neither.
    std::error_code ec;
    if (!o.sequenceOut.empty() && !o.force &&
        std::filesystem::exists(std::filesystem::symlink_status(o.sequenceOut, ec))) {
        throw DataError(o.sequenceOut.string() + ": exists (--force replaces it)");
    }
    writeChartFile(made.path, made.chart.text, o.force);
    if (!o.sequenceOut.empty()) {
        writeSequenceCsv(o.sequenceOut, sequenceCsv(made.chart.photometry, made.chart.chartId),
                         o.force);
    }
}

}  // namespace makechart

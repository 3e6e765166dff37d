// Chart files: the reader that fills the star table and the chart values.
#pragma once

#include <cstdint>
#include <string>

#include "chart/chart_lines.h"
#include "chart/chart_model.h"

namespace chart {

// What a load tells the program that shows it, in the order it happens. Every
// call does nothing unless the program makes it do something.
class LoadListener {
  public:
    virtual ~LoadListener() = default;
    // A line of the first pass for the console: the non-empty heading lines up
    // to and with the frame line, the line that ends the star list, and the
    // non-empty lines after it.
    virtual void echoLine(const ChartLine& line) { (void)line; }
    // The first pass has ended: every line to echo has been given.
    virtual void echoDone() {}
    // Between blocks of a long read, in both passes.
    virtual void blockRead() {}
    // The file has no frame line (after echoDone).
    virtual void noFrameLine() {}
    // The star table of two stars or more is about to be ordered.
    virtual void ordering() {}
};

// Reads the chart file in two passes; returns starCount (0: nothing to show).
// With stars, the table is ordered and the home view computed.
std::int16_t loadChartFile(ChartModel& s, const std::string& fileName, LoadListener& listener);
std::int16_t loadChartFile(ChartModel& s, const std::string& fileName);

}  // namespace chart

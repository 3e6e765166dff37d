// Loading a chart on the chart screen: the reader's lines echoed on the
// console, the beep of a file without a frame line, the sorting notice, and
// the display mode that follows the chart's lettering.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "chart/chart_lines.h"
#include "display/display.h"
#include "skyplot/state.h"

namespace skyplot {

// Lines echoed on the console with a line end. Lines that would scroll off
// the screen before it is next shown are never painted: only the last
// screens' worth waits, and flush paints it.
class EchoQueue {
  public:
    explicit EchoQueue(display::Display& screen) : screen_(screen) {}
    // Echoes the trimmed line.
    void add(const chart::ChartLine& line);
    void flush();

  private:
    int keepRows() const { return 2 * screen_.textRows() + 2; }
    static std::uint64_t lineEnds(std::size_t length, int startColumn);

    display::Display& screen_;
    std::deque<std::string> entries_;
    std::deque<std::uint64_t> entryLineEnds_;
    std::uint64_t lineEndsAfterFront_ = 0;
    bool dropped_ = false;
};

// Reads the chart file into the state, showing the load on the screen;
// returns starCount (0: nothing to show).
std::int16_t loadChart(SkyplotState& s, const std::string& fileName);

}  // namespace skyplot

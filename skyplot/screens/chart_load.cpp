#include "skyplot/screens/chart_load.h"

#include <algorithm>
#include <utility>

#include "chart/chart_file.h"

namespace skyplot {

using chart::ChartLine;

std::uint64_t EchoQueue::lineEnds(std::size_t length, int startColumn) {
    const std::size_t firstPiece =
        std::min(length, static_cast<std::size_t>(81 - std::clamp(startColumn, 1, 81)));
    const std::size_t wraps = length > firstPiece ? (length - firstPiece + 79) / 80 : 0;
    return wraps + 1;
}

void EchoQueue::add(const ChartLine& line) {
    const int column = entries_.empty() ? screen_.cursorColumn() : 1;
    const std::string_view start = trimmedStart(line);
    std::string text =
        line.cut ? chart::echoEquivalent(start, line.tail, line.trimmedLength, column, keepRows())
                 : chart::echoEquivalent(start, start, start.size(), column, keepRows());
    const std::uint64_t ends = lineEnds(text.size(), column);
    if (!entries_.empty()) {
        lineEndsAfterFront_ += ends;
    }
    entries_.push_back(std::move(text));
    entryLineEnds_.push_back(ends);
    // Once the lines after the first end keepRows rows, the first one scrolls
    // away whatever it holds; one line end stands in for it.
    while (entries_.size() >= 2 && lineEndsAfterFront_ >= static_cast<std::uint64_t>(keepRows())) {
        entries_.pop_front();
        entryLineEnds_.pop_front();
        lineEndsAfterFront_ -= entryLineEnds_.front();
        dropped_ = true;
    }
}

void EchoQueue::flush() {
    if (dropped_) {
        screen_.printText("", true);
    }
    for (const std::string& text : entries_) {
        screen_.printText(text, true);
    }
    entries_.clear();
    entryLineEnds_.clear();
    lineEndsAfterFront_ = 0;
    dropped_ = false;
}

namespace {

// The load as the chart screen shows it. Between blocks of a long read the
// echo waiting is painted at most every present interval, and the window is
// shown and pumped (closing it ends the load through the exception it throws).
class ScreenLoad : public chart::LoadListener {
  public:
    explicit ScreenLoad(display::Display& screen) : screen_(screen), echo_(screen) {}
    void echoLine(const ChartLine& line) override { echo_.add(line); }
    void echoDone() override {
        echo_.flush();
        echoing_ = false;
    }
    void blockRead() override {
        constexpr std::uint64_t kShowEveryMs = 30;
        const std::uint64_t now = screen_.ticksMs();
        if (echoing_ && now - shown_ >= kShowEveryMs) {
            echo_.flush();
            shown_ = now;
        }
        screen_.sleepMs(0);
    }
    void noFrameLine() override { screen_.beep(); }
    void ordering() override { screen_.printText("Sorting... "); }

  private:
    display::Display& screen_;
    EchoQueue echo_;
    bool echoing_ = true;
    std::uint64_t shown_ = 0;
};

}  // namespace

std::int16_t loadChart(SkyplotState& s, const std::string& fileName) {
    ScreenLoad load(s.screen);
    const std::int16_t count = chart::loadChartFile(s, fileName, load);
    if (count > 0) {
        if (s.fileHasLettering) {
            s.displayMode = 4;
        } else if (s.displayMode == 4) {
            s.displayMode = 2;
        }
    }
    return count;
}

}  // namespace skyplot

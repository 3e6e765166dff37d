// Finding where a lettering save changes a chart: the scanner reads the chart
// as the chart reader does, a piece at a time, and tells which bytes give way
// to what.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chart {

// The bytes from `from` to `to` of a chart give way to `insert`: every save is
// one such change.
struct Splice {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string insert;
};

// Whether a line, once trimmed, reads as a star line (three spaces or more).
bool isStarLine(std::string_view trimmed);

// Finds "reletter=" in a line fed to it a byte at a time, keeping no more
// than the length of the part matched so far.
class MarkerSearch {
  public:
    void add(char c);
    bool found() const { return found_; }
    void clear();

  private:
    static constexpr std::string_view kMarker = "reletter=";
    // For each start of the marker, the length of its longest proper start
    // that it also ends with.
    static constexpr std::array<std::size_t, kMarker.size()> kBorders = [] {
        std::array<std::size_t, kMarker.size()> borders{};
        for (std::size_t i = 1; i < kMarker.size(); ++i) {
            std::size_t k = borders[i - 1];
            while (k > 0 && kMarker[i] != kMarker[k]) {
                k = borders[k - 1];
            }
            borders[i] = kMarker[i] == kMarker[k] ? k + 1 : k;
        }
        return borders;
    }();

    std::size_t matched_ = 0;
    bool found_ = false;
};

// What the scan needs to know of one line's text, kept in a few bytes however
// long the line is: its spaces between words (a star line has at least three),
// its first six bytes after the leading spaces (the frame test) and whether it
// holds the lettering marker.
class LineFacts {
  public:
    void add(char c);
    void clear();

    bool isStar() const;
    bool isFrame() const;
    // Whether enough of the line is known for the frame test.
    bool frameTestDecided() const { return head_.size() >= kHeadBytes; }
    bool holdsMarker() const { return marker_.found(); }

  private:
    static constexpr std::size_t kHeadBytes = 6;

    bool seenNonSpace_ = false;
    std::size_t pendingSpaces_ = 0;  // trailing so far: they count once a word follows
    std::size_t innerSpaces_ = 0;
    std::string head_;
    MarkerSearch marker_;
};

// Reads a chart as the chart reader does, a piece at a time, and finds where a
// save changes it: the line that ends the star list, and the lettering line
// (the first line holding "reletter=" after the star lines; a heading, the
// frame lines or a star's legend may hold the same text and are never taken
// for it). Lines end at a line feed, a carriage return before it belonging to
// the line end; the text ends at the first end-of-file mark. Only a few bytes
// of each line are kept, so a chart of any size takes no more memory.
class ChartScanner {
  public:
    void feed(std::string_view bytes);

    // The change that writes `line` as the lettering (letteringChange 1) or
    // takes the lettering line out (2); nothing when there is nothing to take
    // out. Call once, after the last piece of the chart.
    std::optional<Splice> finish(const std::string& line, std::int16_t letteringChange);

  private:
    struct LineSpan {
        std::size_t start = 0;
        std::size_t textEnd = 0;
        std::size_t end = 0;
    };
    // Where the reading stands: the heading lines up to the frame line, the
    // line after it, the star lines, the lines after the stars, the line after
    // the lettering line, and the rest.
    enum class Phase { Heading, FrameNext, Stars, Trailing, AfterLettering, Done };

    // Steps of the reading.
    bool lineSettled() const;
    std::size_t skipSettledText(std::string_view rest);
    void take(char c);
    void takeLineFeed(std::size_t at);
    void takeTextByte(char c, std::size_t at);
    void openLine(std::size_t at);
    void endLine(std::size_t textEnd, std::size_t end);
    void classifyLine(const LineSpan& span);

    // Steps of the change.
    void closeLastLine();
    std::string lineEnd() const { return crLf_ ? "\r\n" : "\n"; }
    std::string asTrailingLine(const std::string& line) const;
    Splice changeOfLetteringLine(const std::string& line, std::int16_t letteringChange) const;
    Splice addedLettering(const std::string& line) const;

    std::size_t position_ = 0;  // bytes of text taken
    bool ended_ = false;
    char lastByte_ = '\0';
    bool seenLineFeed_ = false;
    bool crLf_ = true;  // CR LF unless the first line end is a bare line feed
    bool pendingCr_ = false;

    // The line being read.
    bool lineOpen_ = false;
    std::size_t lineStart_ = 0;
    LineFacts facts_;

    Phase phase_ = Phase::Heading;
    std::size_t starLines_ = 0;
    std::optional<LineSpan> lettering_;
    bool letteringEndsStars_ = false;
    bool nextLineIsStar_ = false;
};

}  // namespace chart

// The chart file as lines, read in large blocks with bounded memory, and the
// texts that stand for long lines on the console at the cost of what stays
// on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace chart {

// A line longer than this is cut: its first kLineHeadBytes are kept (a run of
// leading spaces that alone would fill them is kept as 16 spaces), and of the
// rest only what the reader's users need (ChartLine).
constexpr std::size_t kLineHeadBytes = std::size_t{1} << 20;
// The end of a cut line kept for its echo: more than the console shows.
constexpr std::size_t kLineTailBytes = 8192;

// One line, without its line end (a line feed, and one carriage return
// before it or at the end of the text).
struct ChartLine {
    // The whole line, or for a cut line its head. Valid until the next read.
    std::string_view text;
    bool cut = false;
    // For a cut line only: the last bytes before its trailing spaces, the
    // length of the trimmed line and the spaces inside it, and its leading and
    // trailing runs of spaces.
    std::string_view tail;
    std::uint64_t trimmedLength = 0;
    std::uint64_t innerSpaces = 0;
    std::uint64_t leadingSpaces = 0;
    std::uint64_t trailingSpaces = 0;
    // Spaces inside the trimmed line that follow a space.
    std::uint64_t innerSpacePairs = 0;
    // For a cut line only: the whole line with its runs of spaces reduced to
    // one, as its start (kReducedEndBytes or more) and its end, and its
    // length; the 1-based position in the trimmed line of the first "1950"
    // and "2000" (0 when absent).
    std::string_view reducedFirst;
    std::string_view reducedLast;
    std::uint64_t reducedLength = 0;
    std::uint64_t epochAt[2] = {};
};

// What is kept of each end of a cut line's reduced form: the rows a stored
// heading keeps (headingEquivalent), and one more character for the trim.
constexpr std::size_t kReducedEndBytes = 52 * 80 + 62 * 80 + 80 + 2;

// Reads a chart file line by line. The text ends at the end of the file or
// at its first byte 26 (the DOS end-of-file mark), whichever comes first.
// A file that cannot be opened reads as empty, and so does anything that is
// not a regular file (opening a pipe could wait for a writer for ever).
// poll is called after every kPollBytes read, so a long read keeps the
// window answering (and may end by the exception a closed window throws).
class ChartLines {
  public:
    static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
    static constexpr std::uint64_t kPollBytes = std::uint64_t{1} << 20;

    ChartLines(const std::string& fileName, std::function<void()> poll);
    ~ChartLines();
    ChartLines(const ChartLines&) = delete;
    ChartLines& operator=(const ChartLines&) = delete;

    // The next line; false at the end of the text.
    bool read(ChartLine& line);
    // The next line handed to sink in pieces as it is read, none of it kept;
    // false at the end of the text.
    bool readPieces(const std::function<void(std::string_view)>& sink);

  private:
    bool fill();
    void append(const char* data, std::size_t n);
    void appendRaw(const char* data, std::size_t n);
    void startCut();
    void feedPastHead(const char* data, std::size_t n);
    void finish(ChartLine& line);
    void feedWhole(const char* data, std::size_t n);
    void keepReduced(const char* data, std::size_t n);

    int fd_ = -1;
    std::function<void()> poll_;
    // Not zeroed first: every byte used has been read into it.
    std::unique_ptr<char[]> block_;
    std::size_t blockSize_ = 0;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool textEnded_ = false;
    std::uint64_t sincePoll_ = 0;

    // The line being put together across blocks.
    std::string line_;
    bool pendingReturn_ = false;
    bool cut_ = false;
    std::uint64_t length_ = 0;
    std::uint64_t droppedLeading_ = 0;
    std::uint64_t spaces_ = 0;
    std::uint64_t spacePairs_ = 0;
    char lastByte_ = 0;
    std::uint64_t trailingRun_ = 0;
    std::string tail_;
    // The whole cut line, fed byte by byte: its reduced ends and the first
    // positions of the epoch texts in its trimmed text.
    std::string reducedFirst_;
    std::string reducedLast_;
    std::uint64_t reducedLength_ = 0;
    bool reducedSpace_ = false;
    std::uint64_t trimmedAt_ = 0;  // characters from the first non-space on
    std::string epochCarry_;
    std::uint64_t epochAt_[2] = {};
};

// The trimmed line's start: the trimmed line itself for a whole line, the
// head without its leading spaces (and within the trimmed length) for a cut
// one.
std::string_view trimmedStart(const ChartLine& line);

// A trimmed line with at least three spaces has the shape of a star line.
bool hasStarLineShape(const ChartLine& line);

// Text that, printed with a line end from the given cursor column, leaves
// the same screen as the whole trimmed line of the given length: rows that
// would scroll away in the middle are left out (keepRows full rows stay after
// the first). first holds the line's start, last its end.
std::string echoEquivalent(std::string_view first, std::string_view last, std::uint64_t length,
                           int startColumn, int keepRows);

// A stored heading printed from column 1 of the chart screen: cut, as
// above, to a text that prints the same screen and is as long as the whole
// for every width that fits 16 bits.
std::string headingEquivalent(std::string_view text);

// The same from the start and the end of a longer text of the given length
// (first and last hold at least what is kept of each end).
std::string headingEquivalent(std::string_view first, std::string_view last, std::uint64_t length);

// The line with its runs of spaces reduced to one (trimmed first when asked),
// kept as headingEquivalent keeps it; exact for a cut line too.
std::string keptHeading(const ChartLine& line, bool trim);

}  // namespace chart

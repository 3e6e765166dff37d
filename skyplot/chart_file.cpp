#include "chart_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "chart_text.h"
#include "display/numbers.h"
#include "star_table.h"

namespace skyplot {

namespace {

constexpr std::int16_t kMaxStars = 32767;

// Reads a text file line by line. A line ends at a line feed; one carriage
// return before it (or at the end of a last line without a line end) is
// dropped, so DOS and Unix line ends read the same. A file that cannot be
// opened or read reads as an empty file, and so does anything that is not a
// regular file: opening a pipe would wait for a writer for ever.
class LineReader {
  public:
    explicit LineReader(const std::string& fileName) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(fileName, ec)) {
            in_.open(fileName, std::ios::binary);
        }
    }

    bool atEnd() { return !in_.good() || in_.peek() == std::char_traits<char>::eof(); }

    // Reads the next line into line; false at the end of the file.
    bool read(std::string& line) {
        if (atEnd() || !std::getline(in_, line)) {
            line.clear();
            return false;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return true;
    }

  private:
    std::ifstream in_;
};

// A frame line has "frame" at position 1 or 2 of its trimmed text.
bool isFrameLine(std::string_view trimmed) {
    const std::size_t f = positionOf(trimmed, "frame");
    return f == 1 || f == 2;
}

// The line names the chart's epoch when the positions of "1950" and "2000",
// combined by a bitwise OR of their 16-bit values, exceed 16.
bool passesEpochTest(std::string_view trimmed) {
    const std::int16_t p = num::clampToInt16(static_cast<long long>(positionOf(trimmed, "1950")));
    const std::int16_t q = num::clampToInt16(static_cast<long long>(positionOf(trimmed, "2000")));
    return static_cast<std::int16_t>(p | q) > 16;
}

struct StarLine {
    StarRecord record;
    std::string magText;
    std::string legend;
};

// Splits a trimmed line into the fields of a star line; false when it has
// fewer than three spaces (an empty line included).
bool parseStarLine(std::string_view line, StarLine* out) {
    const std::size_t s1 = line.find(' ');
    if (s1 == std::string_view::npos) {
        return false;
    }
    const std::size_t s2 = line.find(' ', s1 + 1);
    if (s2 == std::string_view::npos) {
        return false;
    }
    const std::size_t s3 = line.find(' ', s2 + 1);
    if (s3 == std::string_view::npos) {
        return false;
    }
    if (out == nullptr) {
        return true;
    }
    const std::size_t s4 = line.find(' ', s3 + 1);
    const std::string_view magText = line.substr(s2 + 1, s3 - s2 - 1);
    const std::string_view codeText =
        s4 == std::string_view::npos ? line.substr(s3 + 1) : line.substr(s3 + 1, s4 - s3 - 1);
    out->record.x = num::roundToInt32(numberFromText(line.substr(0, s1)));
    out->record.y = num::roundToInt32(numberFromText(line.substr(s1 + 1, s2 - s1 - 1)));
    out->record.mag = num::roundToInt16(numberFromText(magText));
    out->record.code = num::roundToInt16(numberFromText(codeText));
    out->magText.assign(magText);
    if (s4 == std::string_view::npos) {
        out->legend.clear();
    } else {
        out->legend.assign(line.substr(s4 + 1));
    }
    return true;
}

std::string upperCaseAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

unsigned charCode(std::string_view text, std::size_t position) {
    return static_cast<unsigned char>(text[position - 1]);
}

// The scale given on the line after the frame line: the word SCALE (any
// letter case), at least one blank, then a number; 0.02 otherwise. The step
// over the word also passes over anything joined to it ("SCALE=0.5" gives no
// scale), and a number that is only the line's last character is not read.
float scaleFromLine(std::string_view line) {
    constexpr float kDefaultScale = 0.02f;
    std::size_t p = positionOf(upperCaseAscii(line), "SCALE");
    const std::size_t n = line.size();
    if (p == 0) {
        return kDefaultScale;
    }
    do {
        ++p;
    } while (!(charCode(line, p) < 33 || p >= n));
    if (p >= n) {
        return kDefaultScale;
    }
    do {
        ++p;
    } while (!(charCode(line, p) > 32 || p >= n));
    if (p >= n) {
        return kDefaultScale;
    }
    // Taken to single precision first, kept finite (a scale beyond the float
    // range saturates), and only then compared with the smallest scale, so a
    // value that rounds to 0.00001 is kept.
    constexpr double kLargest = std::numeric_limits<float>::max();
    const double value = std::clamp(numberFromText(line.substr(p - 1)), -kLargest, kLargest);
    const float scale = static_cast<float>(value);
    return scale < 0.00001f ? kDefaultScale : scale;
}

// Fills starLetter from the lettering line: every "=" after the marker that is
// followed by another "=" opens a field running up to it. Fields beyond the
// last star have no entry and are ignored.
void readLettering(SkyplotState& s, const std::string& line, std::size_t markerAt) {
    std::size_t eq = markerAt + 8;  // the "=" that ends "reletter="
    int k = 0;
    while (k < s.starCount) {
        const std::size_t next = line.find('=', eq + 1);
        if (next == std::string::npos) {
            break;
        }
        ++k;
        s.starLetter[static_cast<std::size_t>(k)] = line.substr(eq + 1, next - eq - 1);
        eq = next;
    }
    const std::size_t at = line.find('@');
    if (at != std::string::npos) {
        s.variableStar = num::roundToInt16(numberFromText(std::string_view(line).substr(at + 1)));
    }
}

// The second pass: frame line, frame-next line, the star lines into the table
// and the lettering line. Returns the number of stars stored, which is below
// starCount only when the file changed since the first pass.
int readChartBody(SkyplotState& s, const std::string& fileName) {
    LineReader file(fileName);
    std::string line;
    bool frameFound = false;
    while (file.read(line)) {
        if (isFrameLine(trimSpaces(line))) {
            frameFound = true;
            break;
        }
    }
    if (!frameFound) {
        return 0;
    }
    s.frameLine = line;
    file.read(s.frameNextLine);

    int i = 0;
    StarLine star;
    while (i < s.starCount && file.read(line)) {
        if (parseStarLine(trimSpaces(line), &star)) {
            ++i;
            storeStar(s, i, star.record, star.magText, star.legend);
        }
    }

    s.variableStar = 0;
    s.fileHasLettering = false;
    s.letteringAvailable = false;
    while (file.read(line)) {
        const std::size_t markerAt = line.find("reletter=");
        if (markerAt != std::string::npos) {
            s.fileHasLettering = true;
            s.letteringAvailable = true;
            readLettering(s, line, markerAt);
            break;
        }
    }
    return i;
}

}  // namespace

std::int16_t loadChart(SkyplotState& s, const std::string& fileName) {
    display::Display& screen = s.screen;
    s.starCount = 0;
    s.chartScale = 0.02f;
    s.epochLine.clear();

    // First pass: heading lines, the scale and the count of star lines.
    {
        LineReader file(fileName);
        std::string line;
        bool frameFound = false;
        while (file.read(line)) {
            const std::string_view trimmed = trimSpaces(line);
            if (passesEpochTest(trimmed)) {
                s.epochLine.assign(trimmed);
            }
            frameFound = isFrameLine(trimmed);
            if (!trimmed.empty()) {
                screen.printText(trimmed, true);
            }
            if (frameFound) {
                break;
            }
        }
        if (!frameFound) {
            screen.beep();
            return 0;
        }
        std::string frameNext;
        if (!file.read(frameNext)) {
            return 0;
        }
        s.chartScale = scaleFromLine(frameNext);

        // A signed 16-bit count: star lines past the 32767th are trailing lines.
        std::int16_t count = 0;
        bool stoppedOnOther = false;
        while (count < kMaxStars && file.read(line)) {
            if (!parseStarLine(trimSpaces(line), nullptr)) {
                stoppedOnOther = true;
                break;
            }
            ++count;
        }
        s.starCount = count;
        if (stoppedOnOther) {
            screen.printText(trimSpaces(line), true);
        }
        while (file.read(line)) {
            const std::string_view trimmed = trimSpaces(line);
            if (!trimmed.empty()) {
                screen.printText(trimmed, true);
            }
        }
    }
    if (s.starCount == 0) {
        return 0;
    }

    createStarTable(s, s.starCount);
    const int stored = readChartBody(s, fileName);
    if (stored < s.starCount) {
        // The file changed between the passes: keep only the stars read.
        const auto n = static_cast<std::size_t>(stored) + 1;
        s.starCount = static_cast<std::int16_t>(stored);
        s.stars.resize(n);
        s.starMagText.resize(n);
        s.starLegend.resize(n);
        s.starLetter.resize(n);
        s.visibleStars.resize(n);
        if (stored == 0) {
            return 0;
        }
    }
    if (s.fileHasLettering) {
        s.displayMode = 4;
    } else if (s.displayMode == 4) {
        s.displayMode = 2;
    }

    s.epochLine = reduceSpaceRuns(s.epochLine);
    s.frameLine = reduceSpaceRuns(s.frameLine);
    s.frameNextLine = reduceSpaceRuns(s.frameNextLine);

    orderStars(s);
    computeHomeView(s);
    return s.starCount;
}

}  // namespace skyplot

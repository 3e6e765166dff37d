#include "chart/chart_file.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/numbers.h"
#include "chart/chart_lines.h"
#include "chart/chart_text.h"
#include "chart/lettering_stream.h"
#include "chart/photometry_table.h"
#include "chart/star_table.h"

namespace chart {

namespace {

constexpr std::int16_t kMaxStars = 32767;

// A frame line has "frame" at position 1 or 2 of its trimmed text.
bool isFrameLine(std::string_view trimmed) {
    const std::size_t f = positionOf(trimmed, "frame");
    return f == 1 || f == 2;
}

// The star texts kept: from wherever it starts, a label of this many glyphs
// (8 pixels each) reaches past the widest picture plotRight can hold (32767),
// so the rest of a longer one changes no output.
constexpr std::size_t kKeptStarTextBytes = 4096;

// The lettering line's fields are kept whole up to this much for the whole
// line; past it, each keeps as much as a star text.
constexpr std::size_t kKeptLetteringBytes = std::size_t{16} << 20;

// A star line's fields; the texts are views into the line, valid until the
// next read, and are copied only into the table.
struct StarLine {
    StarRecord record;
    std::string_view magText;
    std::string_view legend;
};

// Reads the fields of a star line from its trimmed text. Fields are separated
// by single spaces; the legend is everything after the fourth field. The head
// of a cut line may hold fewer than three spaces: the fields past it are empty.
void readStarFields(std::string_view line, StarLine& out) {
    // One pass: the ends of the first four fields, at single spaces.
    std::size_t ends[4] = {line.size(), line.size(), line.size(), line.size()};
    int found = 0;
    for (std::size_t i = 0; i < line.size() && found < 4; ++i) {
        if (line[i] == ' ') {
            ends[found++] = i;
        }
    }
    auto field = [&](int k) {
        const std::size_t start = k == 0 ? 0 : std::min(ends[k - 1] + 1, line.size());
        return k <= found ? line.substr(start, ends[k] - std::min(start, ends[k]))
                          : std::string_view();
    };
    const std::string_view xText = field(0);
    const std::string_view yText = field(1);
    const std::string_view magText = field(2);
    const std::string_view codeText = field(3);
    const std::string_view legend = found == 4 ? line.substr(ends[3] + 1) : std::string_view();
    out.record.x = roundedInt32FromText(xText);
    out.record.y = roundedInt32FromText(yText);
    out.record.mag = roundedInt16FromText(magText);
    out.record.code = roundedInt16FromText(codeText);
    out.magText = magText.substr(0, kKeptStarTextBytes);
    out.legend = legend.substr(0, kKeptStarTextBytes);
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

// The epoch test over a whole line: for a cut line, from the positions its
// reader found in the whole trimmed text (a 16-bit position saturates).
bool passesEpochTest(const ChartLine& line) {
    const std::string_view trimmed = trimmedStart(line);
    auto position = [&](std::string_view what, int k) -> std::int16_t {
        const std::uint64_t at = line.cut ? line.epochAt[k] : positionOf(trimmed, what);
        return static_cast<std::int16_t>(
            std::min<std::uint64_t>(at, std::numeric_limits<std::int16_t>::max()));
    };
    const std::int16_t p = position("1950", 0);
    const std::int16_t q = position("2000", 1);
    return static_cast<std::int16_t>(p | q) > 16;
}

// The second pass: frame line, frame-next line, the star lines into the table
// and the lettering line. Returns the number of stars stored, which is below
// starCount only when the file changed since the first pass.
int readChartBody(ChartModel& s, const std::string& fileName, LoadListener& listener) {
    ChartLines file(fileName, [&listener] { listener.blockRead(); });
    ChartLine line;
    bool frameFound = false;
    while (file.read(line)) {
        if (isFrameLine(trimmedStart(line))) {
            frameFound = true;
            break;
        }
    }
    if (!frameFound) {
        return 0;
    }
    // Kept with their runs of spaces reduced, as the chart screen shows them.
    s.frameLine = keptHeading(line, false);
    s.frameNextLine = file.read(line) ? keptHeading(line, false) : std::string();

    int i = 0;
    StarLine star;
    while (i < s.starCount && file.read(line)) {
        if (hasStarLineShape(line)) {
            readStarFields(trimmedStart(line), star);
            ++i;
            storeStar(s, i, star.record, star.magText, star.legend);
        }
    }

    // Each later line is read as a stream up to the first that holds the
    // marker, so fields and the "@" entry count however long the line is.
    s.variableStar = 0;
    s.fileHasLettering = false;
    s.letteringAvailable = false;
    while (true) {
        LetteringStream scan(static_cast<std::size_t>(s.starCount), kKeptLetteringBytes,
                             kKeptStarTextBytes);
        if (!file.readPieces([&scan](std::string_view piece) { scan.feed(piece); })) {
            break;
        }
        if (scan.found()) {
            s.fileHasLettering = true;
            s.letteringAvailable = true;
            for (std::size_t k = 0; k < scan.fields().size(); ++k) {
                s.starLetter[k + 1] = scan.fields()[k];
            }
            if (scan.hasVariable()) {
                s.variableStar = num::roundToInt16(scan.variableValue());
            }
            break;
        }
    }
    // The photometry lines makechart writes after the lettering line; a
    // chart holds at most one a star.
    ChartLine rest;
    while (s.fileHasLettering && file.read(rest)) {
        if (rest.cut || s.photometry.size() >= static_cast<std::size_t>(s.starCount)) {
            continue;
        }
        if (std::optional<PhotometryRow> row = parsePhotometryLine(trimmedStart(rest))) {
            s.photometry.push_back(std::move(*row));
        }
    }
    return i;
}

}  // namespace

std::int16_t loadChartFile(ChartModel& s, const std::string& fileName, LoadListener& listener) {
    s.starCount = 0;
    s.chartScale = 0.02f;
    s.epochLine.clear();
    s.photometry.clear();
    // A heading line too long to keep whole is kept in its final form at once.
    bool epochFinal = false;

    // First pass: heading lines, the scale and the count of star lines.
    {
        ChartLines file(fileName, [&listener] { listener.blockRead(); });
        ChartLine line;
        bool frameFound = false;
        while (file.read(line)) {
            const std::string_view trimmed = trimmedStart(line);
            if (passesEpochTest(line)) {
                epochFinal = line.cut || trimmed.size() > kLineTailBytes;
                s.epochLine = epochFinal ? keptHeading(line, true) : std::string(trimmed);
            }
            frameFound = isFrameLine(trimmed);
            if (!trimmed.empty()) {
                listener.echoLine(line);
            }
            if (frameFound) {
                break;
            }
        }
        if (!frameFound) {
            listener.echoDone();
            listener.noFrameLine();
            return 0;
        }
        if (!file.read(line)) {
            listener.echoDone();
            return 0;
        }
        s.chartScale = scaleFromLine(line.text);

        // A signed 16-bit count: star lines past the 32767th are trailing lines.
        std::int16_t count = 0;
        bool stoppedOnOther = false;
        while (count < kMaxStars && file.read(line)) {
            if (!hasStarLineShape(line)) {
                stoppedOnOther = true;
                break;
            }
            ++count;
        }
        s.starCount = count;
        if (stoppedOnOther) {
            listener.echoLine(line);
        }
        while (file.read(line)) {
            if (!trimmedStart(line).empty()) {
                listener.echoLine(line);
            }
        }
        listener.echoDone();
    }
    if (s.starCount == 0) {
        return 0;
    }
    createStarTable(s, s.starCount);
    const int stored = readChartBody(s, fileName, listener);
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
    if (!epochFinal) {
        s.epochLine = headingEquivalent(reduceSpaceRuns(s.epochLine));
    }

    if (s.starCount > 1) {
        listener.ordering();
    }
    orderStars(s);
    computeHomeView(s);
    return s.starCount;
}

std::int16_t loadChartFile(ChartModel& s, const std::string& fileName) {
    LoadListener quiet;
    return loadChartFile(s, fileName, quiet);
}

}  // namespace chart

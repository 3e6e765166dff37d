#include "makechart/text/chart_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/numbers.h"
#include "chart/file_replace.h"
#include "chart/photometry_table.h"
#include "chart/star_table.h"
#include "makechart/text/chart_id.h"

namespace makechart {

namespace {

// Text on one line: control characters as spaces, no padding at the ends.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += (static_cast<unsigned char>(c) < 32 || c == 127) ? ' ' : c;
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// A star line's legend after a space, on one line and without the padding
// that would shift its fields: control characters as spaces, none at its ends
// and one for a run of them inside (the legend is the rest of the line, so a
// run would be harmless, but one reads better). Nothing for an empty legend.
// Written at out, which has room for the legend and a space; returns the end.
char* writeLegend(char* out, const std::string& legend) {
    bool started = false;
    bool space = false;
    for (char c : legend) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            c = ' ';
        }
        if (c == ' ') {
            space = started;
            continue;
        }
        if (!started || space) {
            *out++ = ' ';
        }
        started = true;
        space = false;
        *out++ = c;
    }
    return out;
}

// The most characters a number of a star line takes ("-2147483648").
constexpr std::size_t kNumberChars = 11;

// A number in decimal at out, which has room for it; returns the end. The
// digits are worked out here, inline: a star line's numbers are short.
char* writeNumber(char* out, int v) {
    // The size in 32 bits without a sign, so the most negative has one too.
    std::uint32_t rest = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    if (v < 0) {
        *out++ = '-';
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

bool brighterFirst(const ChartStar& a, const ChartStar& b) {
    if (a.hasMagnitude != b.hasMagnitude) {
        return a.hasMagnitude;
    }
    return a.hasMagnitude && a.magnitude < b.magnitude;
}

std::string errnoText() {
    return std::strerror(errno);
}

}  // namespace

std::int16_t magnitudeTenths(const ChartStar& star) {
    if (!star.hasMagnitude) {
        return 0;
    }
    return std::max<std::int16_t>(2, num::roundToInt16(star.magnitude * 10.0));
}

std::size_t keepBrightest(std::vector<ChartStar>& stars) {
    // Stars already in order (kept once before) stay as they are; others are
    // ordered by their numbers, each then moved once.
    if (!std::is_sorted(stars.begin(), stars.end(), brighterFirst)) {
        std::vector<std::size_t> order(stars.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&stars](std::size_t a, std::size_t b) {
            return brighterFirst(stars[a], stars[b]);
        });
        std::vector<ChartStar> sorted;
        sorted.reserve(stars.size());
        for (const std::size_t k : order) {
            sorted.push_back(std::move(stars[k]));
        }
        stars = std::move(sorted);
    }
    if (stars.size() <= kMostStars) {
        return 0;
    }
    // The variable stays whatever its brightness: it takes the last place kept.
    const auto variable =
        std::find_if(stars.begin(), stars.end(), [](const ChartStar& s) { return s.isVariable; });
    if (variable != stars.end() && variable - stars.begin() >= static_cast<long>(kMostStars)) {
        std::iter_swap(stars.begin() + static_cast<long>(kMostStars) - 1, variable);
    }
    const std::size_t leftOut = stars.size() - kMostStars;
    stars.resize(kMostStars);
    return leftOut;
}

ChartText makeChartText(Chart chart) {
    ChartText result;
    std::vector<ChartStar>& stars = chart.stars;
    result.starsLeftOut = chart.starsLeftOutBefore + keepBrightest(stars);
    const auto count = static_cast<std::int16_t>(stars.size());
    const auto n = static_cast<std::size_t>(count);

    // skyplot's own ordering, worked out on the magnitudes alone: the lines
    // are written in the order skyplot gives these stars, so the file reads
    // brightest first. Reading the lines, skyplot orders them once more, and
    // that may move stars of equal magnitude: the second ordering, of the
    // written lines' magnitudes, gives the table skyplot holds, where the
    // variable's position is its @n.
    std::vector<std::int16_t> key(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        key[i + 1] = magnitudeTenths(stars[i]);
    }
    const std::vector<int> lineOrder = chart::orderedPositions(key);  // line p: stars[at - 1]
    std::vector<std::int16_t> lineKey(n + 1, 0);
    for (std::size_t p = 1; p <= n; ++p) {
        lineKey[p] = key[static_cast<std::size_t>(lineOrder[p])];
    }
    // The stars come here brightest first, so their lines' magnitudes are
    // mostly those of the stars in the same places: the second ordering is
    // then the first one.
    const std::vector<int> tableOrder =
        lineKey == key ? lineOrder : chart::orderedPositions(lineKey);  // position i: line at
    const auto written = [&](std::size_t line) -> const ChartStar& {  // line from 1
        return stars[static_cast<std::size_t>(lineOrder[line]) - 1];
    };
    const auto held = [&](std::size_t position) -> const ChartStar& {  // position from 1
        return written(static_cast<std::size_t>(tableOrder[position]));
    };
    std::vector<std::string> letters;  // by table position, 1 to count
    {
        std::vector<SequenceStar> sequenceStars(n);
        for (std::size_t i = 1; i <= n; ++i) {
            const ChartStar& s = held(i);
            if (s.isVariable) {
                result.variablePosition = static_cast<int>(i);
            }
            sequenceStars[i - 1] = {lineKey[static_cast<std::size_t>(tableOrder[i])],
                                    s.variation};
        }
        // The comparison stars, chosen on the table and home view skyplot will
        // make of these lines.
        if (count > 1 && chart.sequence.most > 0) {
            chart::ChartModel state;
            state.keptTexts = {false, false, false};
            chart::createStarTable(state, count);
            for (std::size_t i = 1; i <= n; ++i) {
                const ChartStar& s = held(i);
                const chart::StarRecord record{s.point.x, s.point.y, sequenceStars[i - 1].mag,
                                               static_cast<std::int16_t>(s.source)};
                chart::storeStar(state, static_cast<int>(i), record, {}, {});
            }
            chart::computeHomeView(state);
            ComparisonChoice choice =
                chooseComparisons(state, sequenceStars, result.variablePosition, chart.sequence);
            result.noSequence = noSequenceReason(choice);
            letters = std::move(choice.fields);
            for (std::size_t i = 1; i <= n; ++i) {
                const std::string& label = letters[i];
                if (label.empty()) {
                    continue;
                }
                const ChartStar& s = held(i);
                chart::PhotometryRow row;
                row.label = label;
                row.raDeg = s.raDeg;
                row.decDeg = s.decDeg;
                row.v = s.magnitude;
                row.bv = s.colourBV;
                row.source = s.photometrySource;
                row.microVariable = s.variation == Variation::microVariable;
                result.photometry.push_back(std::move(row));
            }
            std::stable_sort(result.photometry.begin(), result.photometry.end(),
                             [](const chart::PhotometryRow& a, const chart::PhotometryRow& b) {
                                 return a.v < b.v;
                             });
        } else if (count <= 1 && chart.sequence.most > 0) {
            result.noSequence = "no comparison stars: the chart holds no star but the variable";
        }
    }

    std::string& t = result.text;
    for (const std::string& h : chart.headings) {
        // One line each, and none that skyplot would take for the frame line
        // ("frame" at its first or second place).
        std::string line = oneLine(h);
        const std::size_t frame = line.find("frame");
        if (frame == 0 || frame == 1) {
            line.insert(0, "chart: ");
        }
        t += line;
        t += "\r\n";
    }
    char line[96] = {};
    if (chart.frameLine.empty()) {
        std::snprintf(line, sizeof line, "frame %g' x %g'%s", chart.fieldArcmin, chart.fieldArcmin,
                      chart.mirrored ? " mirrored" : "");
        chart.frameLine = line;
    }
    if (chart.scaleLine.empty()) {
        std::snprintf(line, sizeof line, "SCALE %g", scaleForTick(chart.tickArcmin));
        chart.scaleLine = line;
    }
    // The ID replaces a placeholder of its own length: the frame line stays here.
    const std::size_t frameAt = t.size();
    t += oneLine(chart.frameLine) + "\r\n";
    t += oneLine(chart.scaleLine) + "\r\n";
    // The star lines written at once into room made for the longest they
    // can be, then cut to what they took.
    std::size_t room = 0;
    for (const ChartStar& s : stars) {
        room += 4 * (kNumberChars + 1) + s.legend.size() + 2;
    }
    const std::size_t linesAt = t.size();
    t.resize(linesAt + room);
    char* out = t.data() + linesAt;
    for (std::size_t p = 1; p <= n; ++p) {
        const ChartStar& s = written(p);
        out = writeNumber(out, s.point.x);
        *out++ = ' ';
        out = writeNumber(out, s.point.y);
        *out++ = ' ';
        out = writeNumber(out, lineKey[p]);
        *out++ = ' ';
        out = writeNumber(out, static_cast<int>(s.source));
        out = writeLegend(out, s.legend);
        *out++ = '\r';
        *out++ = '\n';
    }
    t.resize(static_cast<std::size_t>(out - t.data()));
    // The lettering line and what follows: letters, photometry lines.
    t.reserve(t.size() + 2 * n + 64 + 64 * result.photometry.size());
    // Placed right after the star lines (it has no spaces, so it ends them).
    t += "reletter=";
    for (std::size_t i = 1; i <= n; ++i) {
        if (i < letters.size() && !letters[i].empty()) {
            t += letters[i];
            ++result.comparisons;
        }
        t += '=';
    }
    if (result.variablePosition > 0) {
        t += '@';
        t += std::to_string(result.variablePosition);
    }
    t += "\r\n";
    if (result.starsLeftOut > 0) {
        t += std::to_string(result.starsLeftOut) + " fainter stars left out (at most " +
             std::to_string(kMostStars) + " a chart)\r\n";
    }
    for (const chart::PhotometryRow& row : result.photometry) {
        t += chart::formatPhotometryLine(row) + "\r\n";
    }
    result.starsWritten = n;
    const std::size_t frameEnd = t.find('\n', frameAt);
    if (t.find(kChartIdPlaceholder, frameAt) < frameEnd) {
        t = withChartId(std::move(t));
        result.chartId = chart::findChartId(std::string_view(t).substr(frameAt, frameEnd - frameAt))
                             .value_or(std::string());
    }
    return result;
}

void writeChartFile(const std::filesystem::path& path, const std::string& text, bool force) {
    std::string name = path.string();
    std::error_code ec;
    if (!force && std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        throw ChartExists(name + " exists (use --force to replace it)");
    }
    if (std::filesystem::is_directory(path, ec)) {
        throw DataError(name + " is a folder");
    }
    // Replacing a symbolic link replaces the file it leads to, as skyplot's
    // saves do; the link stays.
    std::filesystem::path target = path;
    if (force) {
        target = chart::finalLinkTarget(path, ec);
        if (ec) {
            throw DataError(name + ": " + ec.message());
        }
        name = target.string();
    }
    // A chart the user may not write is not replaced, as skyplot refuses to
    // save into it (root too: the mode says so); a replaced chart keeps its
    // mode.
    struct stat old {};
    const bool replacing = force && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing && ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                      ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        throw DataError(name + ": chart is read-only");
    }
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::string tempName = target.filename().string();
    tempName.insert(0, 1, '.');
    tempName.append(".XXXXXX");
    std::string temp = (dir / tempName).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw DataError(name + ": cannot write in its folder (" + errnoText() + ")");
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    const std::string writeError = ok ? std::string() : errnoText();
    // mkstemp makes the file private; a new chart gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ::fchmod(fd, replacing ? (old.st_mode & 07777) : (0666 & ~mask)) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        throw DataError(name + ": cannot be written (" +
                        (writeError.empty() ? errnoText() : writeError) + ")");
    }
    if (force) {
        if (::rename(temp.c_str(), name.c_str()) != 0) {
            const std::string why = errnoText();
            ::unlink(temp.c_str());
            throw DataError(name + ": cannot be written (" + why + ")");
        }
        return;
    }
    // A hard link fails if the name appeared meanwhile: nothing is ever replaced.
    if (::link(temp.c_str(), name.c_str()) != 0) {
        const bool existed = errno == EEXIST;
        const std::string why = errnoText();
        ::unlink(temp.c_str());
        if (existed) {
            throw ChartExists(name + " exists (use --force to replace it)");
        }
        throw DataError(name + ": cannot be written (" + why + ")");
    }
    ::unlink(temp.c_str());
}

}  // namespace makechart

#include "makechart/text/chart_headings.h"

#include <algorithm>
#include <cstdio>

#include "chart/chart_text.h"
#include "makechart/field/angles.h"
#include "makechart/text/chart_id.h"

namespace makechart {

namespace {

std::string joined(const std::vector<std::string>& parts, const char* gap) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += gap;
        }
        out += p;
    }
    return out;
}

// Parts joined by two spaces, or by one when that is too long.
std::string fitted(const std::vector<std::string>& parts, std::size_t width = kHeadingColumns) {
    const std::string wide = joined(parts, "  ");
    return wide.size() <= width ? wide : joined(parts, " ");
}

std::size_t length(const std::vector<std::string>& parts) {
    return joined(parts, " ").size();
}

// Cuts part k so that the parts fit in the row, keeping at least keep
// characters of it; true when they fit.
bool shorten(std::vector<std::string>& parts, std::size_t k, std::size_t keep,
             std::size_t width = kHeadingColumns) {
    const std::size_t total = length(parts);
    if (total <= width) {
        return true;
    }
    const std::size_t over = total - width;
    std::string& p = parts[k];
    const std::size_t target = p.size() > over ? p.size() - over : 0;
    const std::size_t kept = std::max(target, std::min(keep, p.size()));
    // Cut at a space where that keeps most of it: whole words.
    const std::size_t space = kept < p.size() ? p.rfind(' ', kept) : std::string::npos;
    p.resize(space != std::string::npos && 2 * space >= kept ? space : kept);
    return length(parts) <= width;
}

// Drops whole words (and whole names of "+"-joined catalogues) from the end of
// part k until the parts fit in the row (at worst the whole part); true when
// they fit.
bool dropWords(std::vector<std::string>& parts, std::size_t k, std::size_t width) {
    std::string& p = parts[k];
    while (length(parts) > width && !p.empty()) {
        // Words, and the names of joined catalogues ("UCAC4+Stellarium").
        const std::size_t space = p.find_last_of(" +");
        p.resize(space == std::string::npos ? 0 : space);
        while (!p.empty() && (p.back() == ' ' || p.back() == ',' || p.back() == '+')) {
            p.pop_back();
        }
    }
    return length(parts) <= width;
}

std::string magnitudeText(double m) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%.1f", m);
    return text;
}

}  // namespace

bool passesEpochTest(const std::string& line) {
    const auto position = [&](const char* what) -> unsigned {
        const std::size_t at = line.find(what);
        return at == std::string::npos
                   ? 0u
                   : static_cast<unsigned>(std::min<std::size_t>(at + 1, 32767));
    };
    return (position("1950") | position("2000")) > 16;
}

ChartHeadings composeHeadings(const ChartDescription& d) {
    ChartHeadings h;
    const std::string centre = formatCentre(d.centre.raDeg, d.centre.decDeg) +
                               (d.epoch == ChartEpoch::j2000 ? " (2000)" : " (1950)");

    // Row 1: name, type, range, centre; the name is cut last, and a name that
    // had to be cut is kept whole on a heading line of its own before.
    std::vector<std::string> parts = {d.name, d.type, d.range, centre};
    const bool fits = shorten(parts, 1, 4) || shorten(parts, 0, 20) || shorten(parts, 2, 0) ||
                      shorten(parts, 1, 0) || shorten(parts, 0, 0);
    static_cast<void>(fits);  // the centre alone always fits
    if (parts[0] != d.name) {
        h.headings.push_back(d.name);
    }
    std::string row = fitted(parts);
    if (!passesEpochTest(row)) {
        // A name holding 1950 or 2000 early: the centre goes first.
        row = fitted({parts[3], parts[0], parts[1], parts[2]});
    }
    h.headings.push_back(row);

    // Row 2: the frame line, beginning with "frame". skyplot's exports and
    // prints are as wide as row 1 (and at least 380 pixels, 47 characters):
    // row 2 stays within that, so what it says is on paper too.
    const std::size_t width =
        std::clamp<std::size_t>(chart::reduceSpaceRuns(row).size(), 47, kHeadingColumns);
    char field[64] = {};
    std::snprintf(field, sizeof field, "frame %g' x %g'", d.fieldArcmin, d.fieldArcmin);
    const std::string count =
        std::to_string(d.starsWritten) + (d.starsWritten == 1 ? " star" : " stars");
    const std::string to = d.faintestHeld ? " to " + magnitudeText(*d.faintestHeld) : "";
    const std::string leftOut =
        d.starsLeftOut > 0 ? ", " + std::to_string(d.starsLeftOut) + " left out" : "";
    std::vector<std::string> frame = {field, d.mirrored ? "mirrored" : "", count + to + leftOut,
                                      d.source,
                                      d.withChartId ? std::string(kChartIdPlaceholder) : ""};
    // Too long: the source loses whole words from its end, never part of one
    // ("table field.csv" goes whole: a table's name is one thing); the field,
    // the stars and the ID stay whole, past the width if need be.
    if (d.source.rfind("table ", 0) == 0) {
        if (length(frame) > width) {
            frame[3].clear();
        }
    } else {
        dropWords(frame, 3, width);
    }
    h.frameLine = fitted(frame, width);

    // Row 3: the tick spacing, then the scale skyplot reads.
    char scale[64] = {};
    std::snprintf(scale, sizeof scale, "ticks %d'  SCALE %g", d.tickArcmin,
                  scaleForTick(d.tickArcmin));
    h.scaleLine = scale;
    return h;
}

}  // namespace makechart

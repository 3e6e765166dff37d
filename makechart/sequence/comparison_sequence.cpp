#include "makechart/sequence/comparison_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "base/numbers.h"
#include "chart/view_mapping.h"

namespace makechart {

namespace {

// Label geometry of skyplot's chart screen: glyphs 8 pixels wide and high, the
// label's top 3 pixels above the dot's centre and its start 3 pixels right of
// the dot; labels are drawn only when they start inside these bounds.
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 8;
constexpr int kLabelTopMin = 50;
constexpr int kLabelTopMax = 456;
constexpr int kFrameRight = 372;  // the plot frame's right side
// The variable's X is 17 pixels square about its star.
constexpr int kMarkerHalf = 8;
// A comparison star has no neighbour within 30" (in chart units, tenths of an
// arcsecond) brighter than itself plus 2 magnitudes.
constexpr long long kNeighbourUnits = 300;
constexpr int kNeighbourTenths = 20;
// Comparison stars are at least 0.2 magnitudes apart.
constexpr int kStepTenths = 2;

const char* const kAlphabet = "ABCDEFGHJKLMNPQRSTUWXYZ";

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;   // exclusive
    int bottom = 0;  // exclusive
};

bool overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The length of a number written in decimal, as std::to_string writes it.
std::size_t decimalLength(int v) {
    std::size_t length = v < 0 ? 2 : 1;
    for (long long rest = std::llabs(static_cast<long long>(v)); rest >= 10; rest /= 10) {
        ++length;
    }
    return length;
}

std::string letterFor(std::size_t k) {  // k from 0
    return std::string(k / 23 + 1, kAlphabet[k % 23]);
}

}  // namespace

void parseRange(const std::string& range, std::optional<double>& maximum,
                std::optional<double>& minimum) {
    maximum.reset();
    minimum.reset();
    const char* p = range.c_str();
    auto number = [&](std::optional<double>& out) {
        while (*p != '\0' && !(*p >= '0' && *p <= '9') && *p != '.' && *p != '-' && *p != '(') {
            ++p;
        }
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end != p && std::isfinite(v) && v > -30.0 && v < 40.0) {
            out = v;
            p = end;
        }
    };
    number(maximum);
    if (!maximum) {
        return;
    }
    while (*p == ' ') {
        ++p;
    }
    if (*p == '(') {
        ++p;
        std::optional<double> amplitude;
        number(amplitude);
        if (amplitude) {
            minimum = *maximum + std::fabs(*amplitude);
        }
        return;
    }
    if (*p == '-') {
        ++p;
        while (*p == ' ' || *p == '<' || *p == '>') {
            ++p;
        }
        number(minimum);
    }
}

namespace {

// A label's state in one view of skyplot's screen.
enum class LabelState {
    clear,     // drawn inside the frame, over no dot
    crossing,  // drawn over no dot, but across the frame's right side
    covered,   // drawn over another star's dot (or the variable's mark)
    hidden,    // not drawn: it would start outside the plot
};

struct View {
    std::vector<bool> drawn;  // by position
    // The star's position and its dot, for each star drawn.
    std::vector<std::pair<int, Box>> dots;
    // The dots by the cells of kCellPixels square they touch, from the
    // top left of the dots: a label's search runs over its own cells' dots.
    int originX = 0;
    int originY = 0;
    int columns = 0;
    int rows = 0;
    std::vector<int> cellStart;  // rows * columns + 1 entries into cellDots
    // Each cell's dots, copied in, so that a label's search reads them in
    // order rather than through an index.
    std::vector<std::pair<int, Box>> cellDots;
};

constexpr int kCellShift = 4;  // cells of 16 pixels

// The cells of a box in a view's grid, clamped to it; none when it is empty.
struct CellSpan {
    int x0 = 0;
    int x1 = -1;
    int y0 = 0;
    int y1 = -1;
};
CellSpan cellsOf(const View& v, const Box& b) {
    CellSpan c;
    if (v.columns == 0 || b.right <= b.left || b.bottom <= b.top) {
        return c;
    }
    c.x0 = std::max(0, (b.left - v.originX) >> kCellShift);
    c.x1 = std::min(v.columns - 1, (b.right - 1 - v.originX) >> kCellShift);
    c.y0 = std::max(0, (b.top - v.originY) >> kCellShift);
    c.y1 = std::min(v.rows - 1, (b.bottom - 1 - v.originY) >> kCellShift);
    return c;
}

void makeGrid(View& v) {
    if (v.dots.empty()) {
        return;
    }
    int right = v.dots.front().second.right;
    int bottom = v.dots.front().second.bottom;
    v.originX = v.dots.front().second.left;
    v.originY = v.dots.front().second.top;
    for (const auto& [position, box] : v.dots) {
        v.originX = std::min(v.originX, box.left);
        v.originY = std::min(v.originY, box.top);
        right = std::max(right, box.right);
        bottom = std::max(bottom, box.bottom);
    }
    v.columns = ((right - 1 - v.originX) >> kCellShift) + 1;
    v.rows = ((bottom - 1 - v.originY) >> kCellShift) + 1;
    v.cellStart.assign(static_cast<std::size_t>(v.columns) * static_cast<std::size_t>(v.rows) + 1,
                       0);
    // Each dot's cells, worked out once for the count and the filling.
    std::vector<CellSpan> spans;
    spans.reserve(v.dots.size());
    for (const auto& dot : v.dots) {
        spans.push_back(cellsOf(v, dot.second));
    }
    const auto forCells = [&v](const CellSpan& c, auto each) {
        for (int y = c.y0; y <= c.y1; ++y) {
            for (int x = c.x0; x <= c.x1; ++x) {
                each(static_cast<std::size_t>(y) * static_cast<std::size_t>(v.columns) +
                     static_cast<std::size_t>(x));
            }
        }
    };
    for (const CellSpan& c : spans) {
        forCells(c, [&v](std::size_t cell) { ++v.cellStart[cell + 1]; });
    }
    for (std::size_t k = 1; k < v.cellStart.size(); ++k) {
        v.cellStart[k] += v.cellStart[k - 1];
    }
    v.cellDots.resize(static_cast<std::size_t>(v.cellStart.back()));
    std::vector<int> fill(v.cellStart.begin(), v.cellStart.end() - 1);
    for (std::size_t d = 0; d < v.dots.size(); ++d) {
        forCells(spans[d], [&](std::size_t cell) {
            v.cellDots[static_cast<std::size_t>(fill[cell]++)] = v.dots[d];
        });
    }
}

struct Candidate {
    int position = 0;
    int tenths = 0;
    long long distance = 0;  // squared chart units from the variable
    Box label[2];            // in the home view and after F
    bool shown[2] = {false, false};
    int tier = 0;  // 0: clear in both views, 1: in one, 2: crossing the frame
};

// The home view (flip 1) and the view after F (flip -1), and each star's dot
// radius, which is the same in both.
struct Views {
    View view[2];
    std::vector<int> radius;  // by position
};

void makeViews(const chart::ChartModel& table, int variablePosition, Views& views) {
    const int n = table.starCount;
    const float radiusPerMag = chart::radiusPerMagFor(table.magLimit, table.magBrightest);
    views.radius.assign(static_cast<std::size_t>(n) + 1, 0);
    for (View& v : views.view) {
        v.drawn.assign(static_cast<std::size_t>(n) + 1, false);
        v.dots.reserve(static_cast<std::size_t>(n));
    }
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int radius = chart::starRadius(table, i, radiusPerMag);
        views.radius[k] = radius;
        const int m = chart::effectiveMagOf(table.stars[k].mag, table.magFaintest);
        if (m > table.magLimit) {
            continue;
        }
        const int r = i == variablePosition ? std::max(radius, kMarkerHalf) : radius;
        for (int f = 0; f < 2; ++f) {
            View& v = views.view[f];
            const chart::ScreenPoint at = chart::mapStar(table, i, f == 0 ? 1 : -1);
            if (chart::insideDotWindow(at)) {
                v.drawn[k] = true;
                v.dots.push_back({i, Box{at.x - r, at.y - r, at.x + r + 1, at.y + r + 1}});
            }
        }
    }
    for (View& v : views.view) {
        makeGrid(v);
    }
}

// The label box as skyplot's chart screen places it: from the star's
// unrounded offset, 3 pixels right of its dot and 3 above its centre.
Box labelBoxOf(const chart::ChartModel& table, int radius, int i, std::size_t length,
               std::int16_t flip) {
    const chart::StarRecord& st = table.stars[static_cast<std::size_t>(i)];
    const int r = radius;
    const int top = chart::roundPixel(
        chart::scaledOffset(st.y, table.viewCentreY, table.viewScale, flip) + 253.0f);
    const int left =
        chart::roundPixel(chart::scaledOffset(st.x, table.viewCentreX, table.viewScale, flip) +
                          static_cast<float>(chart::kViewCentreX) + static_cast<float>(r) + 3.0f);
    return Box{left, top, left + static_cast<int>(length) * kGlyphWidth, top + kGlyphHeight};
}

LabelState stateOf(const View& view, int i, const Box& label) {
    if (!(label.left > chart::kDotLeft && label.left < chart::kDotRight &&
          label.top > kLabelTopMin && label.top < kLabelTopMax)) {
        return LabelState::hidden;
    }
    // A dot overlapping the label shares one of its cells.
    const CellSpan c = cellsOf(view, label);
    for (int y = c.y0; y <= c.y1; ++y) {
        for (int x = c.x0; x <= c.x1; ++x) {
            const std::size_t cell =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(view.columns) +
                static_cast<std::size_t>(x);
            for (int k = view.cellStart[cell]; k < view.cellStart[cell + 1]; ++k) {
                const auto& dot = view.cellDots[static_cast<std::size_t>(k)];
                if (dot.first != i && overlap(label, dot.second)) {
                    return LabelState::covered;
                }
            }
        }
    }
    return label.right > kFrameRight ? LabelState::crossing : LabelState::clear;
}

class NeighbourGrid {
  public:
    // Only stars brighter than `below` are held: a star crowds only one
    // fainter than itself minus kNeighbourTenths.
    NeighbourGrid(const chart::ChartModel& table, int below) {
        const int n = table.starCount;
        std::vector<Neighbour> all;
        for (int j = 1; j <= n; ++j) {
            const chart::StarRecord& o = table.stars[static_cast<std::size_t>(j)];
            if (o.mag >= 2 && o.mag < below) {
                all.push_back({o.x, o.y, o.mag, j});
            }
        }
        if (all.empty()) {
            return;
        }
        long long maxX = all.front().x;
        long long maxY = all.front().y;
        x0_ = maxX;
        y0_ = maxY;
        for (const Neighbour& o : all) {
            x0_ = std::min(x0_, o.x);
            y0_ = std::min(y0_, o.y);
            maxX = std::max(maxX, o.x);
            maxY = std::max(maxY, o.y);
        }
        const auto side =
            static_cast<long long>(std::ceil(std::sqrt(static_cast<double>(all.size()))));
        // Cells of a power of two, so that finding a cell takes shifts, not
        // divisions.
        const long long cell =
            std::max({kNeighbourUnits, (maxX - x0_) / side + 1, (maxY - y0_) / side + 1});
        while ((1LL << shift_) < cell) {
            ++shift_;
        }
        columns_ = ((maxX - x0_) >> shift_) + 1;
        rows_ = ((maxY - y0_) >> shift_) + 1;
        start_.assign(static_cast<std::size_t>(columns_ * rows_) + 1, 0);
        for (const Neighbour& o : all) {
            ++start_[cellOf(o.x, o.y) + 1];
        }
        for (std::size_t k = 1; k < start_.size(); ++k) {
            start_[k] += start_[k - 1];
        }
        entries_.resize(all.size());
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        for (const Neighbour& o : all) {
            entries_[static_cast<std::size_t>(fill[cellOf(o.x, o.y)]++)] = o;
        }
    }

    // Some other star within kNeighbourUnits of star i (at s) is brighter
    // than it plus kNeighbourTenths.
    bool crowds(const chart::StarRecord& s, int i) const {
        if (entries_.empty()) {
            return false;
        }
        // Only the cells that the square of kNeighbourUnits about the star
        // meets (at most two a side, cells being no smaller than that).
        const auto first = [this](long long v) { return std::max(0LL, v >> shift_); };
        const long long xLo = first(s.x - kNeighbourUnits - x0_);
        const long long xHi = std::min(columns_ - 1, (s.x + kNeighbourUnits - x0_) >> shift_);
        const long long yLo = first(s.y - kNeighbourUnits - y0_);
        const long long yHi = std::min(rows_ - 1, (s.y + kNeighbourUnits - y0_) >> shift_);
        for (long long y = yLo; y <= yHi; ++y) {
            for (long long x = xLo; x <= xHi; ++x) {
                const auto c = static_cast<std::size_t>(y * columns_ + x);
                for (int k = start_[c]; k < start_[c + 1]; ++k) {
                    const Neighbour& o = entries_[static_cast<std::size_t>(k)];
                    const long long dx = o.x - s.x;
                    const long long dy = o.y - s.y;
                    if (o.position != i && o.mag < s.mag + kNeighbourTenths &&
                        dx * dx + dy * dy <= kNeighbourUnits * kNeighbourUnits) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

  private:
    struct Neighbour {
        long long x = 0;
        long long y = 0;
        int mag = 0;
        int position = 0;
    };
    std::size_t cellOf(long long x, long long y) const {
        return static_cast<std::size_t>(((y - y0_) >> shift_) * columns_ + ((x - x0_) >> shift_));
    }

    long long x0_ = 0;
    long long y0_ = 0;
    int shift_ = 0;  // cells of 2^shift_ chart units
    long long columns_ = 0;
    long long rows_ = 0;
    std::vector<int> start_;
    std::vector<Neighbour> entries_;
};

std::string tenthsText(double magnitude) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", magnitude);
    return text;
}

}  // namespace

ComparisonChoice chooseComparisons(const chart::ChartModel& table,
                                   const std::vector<SequenceStar>& stars, int variablePosition,
                                   const SequenceRequest& request) {
    const int n = table.starCount;
    ComparisonChoice choice;
    choice.fields.resize(static_cast<std::size_t>(n) + 1);
    if (request.most == 0 || n < 2) {
        return choice;
    }
    // The span of the aims, in magnitudes.
    const int variableMag =
        variablePosition > 0 ? table.stars[static_cast<std::size_t>(variablePosition)].mag : 0;
    double bright = 0.0;
    double faint = 0.0;
    // A range that does not read as magnitudes counts as unknown.
    const auto magnitude = [](const std::optional<double>& m) {
        return m && std::isfinite(*m) && std::fabs(*m) < 100.0 ? m : std::nullopt;
    };
    const std::optional<double> maximum = magnitude(request.maximum);
    const std::optional<double> minimum = maximum ? magnitude(request.minimum) : std::nullopt;
    choice.rangeKnown = maximum.has_value();
    if (maximum) {
        bright = *maximum - kAboveMaximum;
        faint = std::max(minimum.value_or(*maximum), *maximum) + kBelowMinimum;
    } else if (variableMag >= 2) {
        bright = variableMag / 10.0 - kUnknownRangeHalfSpan;
        faint = variableMag / 10.0 + kUnknownRangeHalfSpan;
    } else {
        // Nothing known of the variable: the field's magnitudes.
        bright = -2.0;
        faint = request.depth;
    }
    faint = std::min(faint, request.depth);
    choice.spanBright = bright;
    choice.spanFaint = faint;
    if (bright > faint) {
        // At maximum the variable is fainter than the chart reaches.
        choice.why = NoSequence::beyondDepth;
        return choice;
    }
    // Candidates reach a little past the aims at both ends.
    const int lowest = num::roundToInt((bright - 0.3) * 10.0);
    const int highest = num::roundToInt((faint + 0.3) * 10.0);

    Views made;
    makeViews(table, variablePosition, made);
    const View(&views)[2] = made.view;
    const std::int16_t flips[2] = {1, -1};
    // Letters run to AA, BB... after the 23rd.
    const std::size_t letterLength = (request.most - 1) / 23 + 1;

    // The stars that can crowd another (a magnitude of 0.2 or brighter), by
    // the cells of a grid about as many as they are, each cell at least
    // kNeighbourUnits square: a star's neighbours within kNeighbourUnits are
    // looked for in its own cell and the eight round it.
    // Candidates are no fainter than `highest`, so no fainter star can crowd one.
    const NeighbourGrid neighbours(table, highest + kNeighbourTenths);

    std::vector<Candidate> candidates;
    bool inSpan = false;
    bool constant = false;
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const chart::StarRecord& s = table.stars[k];
        const SequenceStar& info = stars[k - 1];
        if (i == variablePosition || s.mag < 2 || s.mag < lowest || s.mag > highest ||
            !views[0].drawn[k]) {
            continue;
        }
        inSpan = true;
        if (info.variation == Variation::variable) {
            continue;
        }
        // No neighbour within 30" brighter than the star plus 2 magnitudes.
        if (neighbours.crowds(s, i)) {
            continue;
        }
        constant = true;
        const std::size_t length =
            request.labels == LabelStyle::letters ? letterLength : decimalLength(s.mag);
        Candidate c;
        c.position = i;
        c.tenths = s.mag;
        int clear = 0;
        int crossing = 0;
        for (int v = 0; v < 2; ++v) {
            c.label[v] = labelBoxOf(table, made.radius[k], i, length, flips[v]);
            const LabelState state = stateOf(views[v], i, c.label[v]);
            c.shown[v] = state != LabelState::hidden;
            clear += state == LabelState::clear ? 1 : 0;
            crossing += state == LabelState::crossing ? 1 : 0;
        }
        if (clear == 0 && crossing == 0) {
            continue;  // covered or hidden in both views
        }
        c.tier = clear == 2 ? 0 : clear == 1 ? 1 : 2;
        if (variablePosition > 0) {
            const chart::StarRecord& v = table.stars[static_cast<std::size_t>(variablePosition)];
            const long long dx = static_cast<long long>(v.x) - s.x;
            const long long dy = static_cast<long long>(v.y) - s.y;
            c.distance = dx * dx + dy * dy;
        }
        candidates.push_back(c);
    }
    if (candidates.empty()) {
        choice.why = !inSpan     ? NoSequence::noStars
                     : !constant ? NoSequence::noConstant
                                 : NoSequence::noLabelRoom;
        return choice;
    }

    // Aims spread evenly over the span, at least 0.2 magnitudes apart; the two
    // ends are served first, so the sequence reaches both.
    const int spanTenths = num::roundToInt((faint - bright) * 10.0);
    const std::size_t most =
        std::min<std::size_t>(request.most, static_cast<std::size_t>(spanTenths / kStepTenths + 1));
    std::vector<double> aims;
    for (std::size_t a = 0; a < most; ++a) {
        aims.push_back(most == 1 ? (bright + faint) / 2.0 * 10.0
                                 : (bright + (faint - bright) * static_cast<double>(a) /
                                                 static_cast<double>(most - 1)) *
                                       10.0);
    }
    if (aims.size() > 2) {
        std::rotate(aims.begin() + 1, aims.end() - 1, aims.end());  // first, last, the rest
    }
    const double spacing = most > 1 ? (faint - bright) * 10.0 / static_cast<double>(most - 1) : 1e9;
    // Near an aim: within half the spacing (at least a tenth and a half).
    const double near = std::max(spacing / 2.0, 1.5);

    std::vector<const Candidate*> chosen;
    const auto fits = [&](const Candidate& c) {
        return std::all_of(chosen.begin(), chosen.end(), [&](const Candidate* o) {
            if (std::abs(o->tenths - c.tenths) < kStepTenths) {
                return false;
            }
            for (int v = 0; v < 2; ++v) {
                if (o->shown[v] && c.shown[v] && overlap(o->label[v], c.label[v])) {
                    return false;
                }
            }
            return true;
        });
    };
    for (std::size_t a = 0; a < aims.size(); ++a) {
        const double target = aims[a];
        // The end aims take any star beyond them, up to the candidates' ends.
        const double from = a == 0 ? lowest : target - near;
        const double to = a == 1 || aims.size() == 1 ? highest : target + near;
        const Candidate* best = nullptr;
        for (const Candidate& c : candidates) {
            if (c.tenths < from || c.tenths > to) {
                continue;
            }
            if (best != nullptr) {
                const double miss = std::fabs(c.tenths - target);
                const double bestMiss = std::fabs(best->tenths - target);
                // The clearest label first, then the nearest magnitude, then
                // the nearest to the variable.
                if (!(c.tier != best->tier ? c.tier < best->tier
                      : num::roundToInt(miss) != num::roundToInt(bestMiss)
                          ? miss < bestMiss
                          : c.distance < best->distance)) {
                    continue;
                }
            }
            // Whether it fits among those chosen is asked only of a star that
            // would be the best so far: the order is one of keys, so the
            // first best of those that fit is the same.
            if (fits(c)) {
                best = &c;
            }
        }
        if (best != nullptr) {
            chosen.push_back(best);
        }
    }
    if (chosen.empty()) {
        choice.why = NoSequence::noLabelRoom;
        return choice;
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const Candidate* a, const Candidate* b) { return a->position < b->position; });
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const int i = chosen[k]->position;
        choice.fields[static_cast<std::size_t>(i)] =
            request.labels == LabelStyle::letters
                ? letterFor(k)
                : std::to_string(table.stars[static_cast<std::size_t>(i)].mag);
    }
    choice.chosen = chosen.size();
    return choice;
}

std::string noSequenceReason(const ComparisonChoice& choice) {
    if (choice.chosen > 0 || choice.why == NoSequence::none) {
        return std::string();
    }
    const std::string span = tenthsText(choice.spanBright) + " and " + tenthsText(choice.spanFaint);
    std::string why;
    switch (choice.why) {
        case NoSequence::beyondDepth:
            why = "the variable is fainter at maximum than the chart's " +
                  tenthsText(choice.spanFaint) + " (a deeper catalogue reaches further)";
            break;
        case NoSequence::noStars:
            why = "no star of the field between " + span;
            break;
        case NoSequence::noConstant:
            why = "no constant star between " + span + " (the field's are variable or crowded)";
            break;
        case NoSequence::noLabelRoom:
        case NoSequence::none:
            why = "no room for labels of the stars between " + span + " on skyplot's screen";
            break;
    }
    return "no comparison stars: " + why + (choice.rangeKnown ? "" : " (range unknown)");
}

}  // namespace makechart

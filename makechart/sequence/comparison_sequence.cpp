#include "makechart/sequence/comparison_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "chart/view_mapping.h"
#include "makechart/catalogues/geodesic_grid.h"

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
// Comparison stars are at least 0.2 magnitudes apart, and the sequence starts
// up to half a magnitude brighter than the variable's maximum.
constexpr int kStepTenths = 2;
constexpr double kAboveMaximum = 0.5;
constexpr double kSameStarArcsec = 3.0;
constexpr std::int32_t kLastHip = 120416;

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

std::string letterFor(std::size_t k) {  // k from 0
    return std::string(k / 23 + 1, kAlphabet[k % 23]);
}

}  // namespace

void KnownVariables::addHip(std::int32_t hip) {
    if (hip > 0 && hip <= kLastHip) {
        hips_.resize(static_cast<std::size_t>(kLastHip) + 1, false);
        hips_[static_cast<std::size_t>(hip)] = true;
    }
}

void KnownVariables::addHipsOf(const std::filesystem::path& table,
                               const std::filesystem::path& cacheDir) {
    if (!cacheDir.empty()) {
        if (std::shared_ptr<const HipLineIndex> index = HipLineIndex::open(table, cacheDir)) {
            tables_.push_back(std::move(index));
            return;
        }
    }
    std::ifstream in(table, std::ios::binary);
    std::vector<char> block(64 * 1024);
    bool lineStart = true;
    std::int64_t number = 0;
    bool digits = false;
    auto finish = [&]() {
        if (digits) {
            addHip(static_cast<std::int32_t>(number));
        }
        number = 0;
        digits = false;
    };
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            if (!lineStart) {
                // The rest of the line is not looked at.
                const void* end = std::memchr(block.data() + i, '\n', got - i);
                if (end == nullptr) {
                    break;
                }
                i = static_cast<std::size_t>(static_cast<const char*>(end) - block.data());
            }
            const char c = block[i];
            if (c == '\n') {
                if (lineStart) {
                    finish();
                }
                lineStart = true;
                number = 0;
                digits = false;
                continue;
            }
            if (c >= '0' && c <= '9' && number < 1000000) {
                number = number * 10 + (c - '0');
                digits = true;
            } else {
                if (c == '\t') {
                    finish();
                }
                lineStart = false;  // the rest of the line is not looked at
                number = 0;
                digits = false;
            }
        }
    }
}

void KnownVariables::addPlace(double raDeg, double decDeg) {
    places_.push_back({raDeg, decDeg});
}

bool KnownVariables::contains(const CatalogueStar& star) const {
    if (star.hip > 0 && static_cast<std::size_t>(star.hip) < hips_.size() &&
        hips_[static_cast<std::size_t>(star.hip)]) {
        return true;
    }
    if (star.hip > 0 && star.hip <= kLastHip) {
        // A line of an indexed table counts as the scan counts it: the number
        // followed by a tab or the line's end.
        const std::string number = std::to_string(star.hip);
        for (const auto& index : tables_) {
            const auto [first, last] = index->linesOf(star.hip);
            for (const HipLineIndex::Line* l = first; l != last; ++l) {
                const std::string_view b = index->bytes(*l, number.size() + 1);
                if (b.substr(0, number.size()) == number &&
                    b.size() > number.size() &&
                    (b[number.size()] == '\t' || b[number.size()] == '\n')) {
                    return true;
                }
            }
        }
    }
    const Vec3 u = unitVector(star.raDeg, star.decDeg);
    const double cosNear = std::cos(kSameStarArcsec / 3600.0 * M_PI / 180.0);
    return std::any_of(places_.begin(), places_.end(), [&](const SkyPoint& p) {
        return dot(u, unitVector(p.raDeg, p.decDeg)) >= cosNear;
    });
}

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

std::vector<std::string> chooseComparisons(const chart::ChartModel& table,
                                           const std::vector<SequenceStar>& stars,
                                           int variablePosition, const SequenceRequest& request) {
    const int n = table.starCount;
    std::vector<std::string> fields(static_cast<std::size_t>(n) + 1);
    if (request.most == 0 || n < 2) {
        return fields;
    }
    // The home view as skyplot first draws it: the whole chart, not flipped.
    const float radiusPerMag = chart::radiusPerMagFor(table.magLimit, table.magBrightest);
    std::vector<chart::ScreenPoint> at(static_cast<std::size_t>(n) + 1);
    std::vector<int> radius(static_cast<std::size_t>(n) + 1, 0);
    std::vector<bool> drawn(static_cast<std::size_t>(n) + 1, false);
    std::vector<std::pair<int, Box>> dots;  // the star's position and its dot
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        at[k] = chart::mapStar(table, i, 1);
        radius[k] = chart::starRadius(table, i, radiusPerMag);
        const int m = chart::effectiveMagOf(table.stars[k].mag, table.magFaintest);
        drawn[k] = chart::insideDotWindow(at[k]) && m <= table.magLimit;
        if (drawn[k]) {
            const int r = i == variablePosition ? std::max(radius[k], kMarkerHalf) : radius[k];
            dots.push_back({i, Box{at[k].x - r, at[k].y - r, at[k].x + r + 1, at[k].y + r + 1}});
        }
    }
    auto labelBox = [&](int i, std::size_t length) {
        const auto k = static_cast<std::size_t>(i);
        const int top = at[k].y - 3;
        const int left = at[k].x + radius[k] + 3;
        return Box{left, top, left + static_cast<int>(length) * kGlyphWidth, top + kGlyphHeight};
    };
    // Letters run to AA, BB... after the 23rd.
    const std::size_t letterLength = (request.most - 1) / 23 + 1;

    // The window of magnitudes, in tenths.
    const double low = request.maximum ? *request.maximum - kAboveMaximum : -100.0;
    const double high = std::min(request.minimum.value_or(request.depth), request.depth);
    struct Candidate {
        int position = 0;
        int tenths = 0;
        long long distance = 0;  // squared chart units from the variable
        Box label;
    };
    std::vector<Candidate> candidates;
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const chart::StarRecord& s = table.stars[k];
        const SequenceStar& info = stars[k - 1];
        if (i == variablePosition || info.knownVariable || s.mag < 2 || !drawn[k] ||
            s.mag < std::lround(low * 10.0) || s.mag > std::lround(high * 10.0)) {
            continue;
        }
        const std::size_t length =
            request.labels == LabelStyle::letters ? letterLength : std::to_string(s.mag).size();
        const Box label = labelBox(i, length);
        if (label.left <= chart::kDotLeft || label.left >= chart::kDotRight ||
            label.top <= kLabelTopMin || label.top >= kLabelTopMax || label.right > kFrameRight) {
            continue;
        }
        bool clear = true;
        for (int j = 1; j <= n && clear; ++j) {
            const chart::StarRecord& o = table.stars[static_cast<std::size_t>(j)];
            if (j == i) {
                continue;
            }
            const long long dx = static_cast<long long>(o.x) - s.x;
            const long long dy = static_cast<long long>(o.y) - s.y;
            if (o.mag >= 2 && o.mag < s.mag + kNeighbourTenths &&
                dx * dx + dy * dy <= kNeighbourUnits * kNeighbourUnits) {
                clear = false;
            }
        }
        for (std::size_t d = 0; d < dots.size() && clear; ++d) {
            clear = dots[d].first == i || !overlap(label, dots[d].second);
        }
        if (!clear) {
            continue;
        }
        long long distance = 0;
        if (variablePosition > 0) {
            const chart::StarRecord& v = table.stars[static_cast<std::size_t>(variablePosition)];
            const long long dx = static_cast<long long>(v.x) - s.x;
            const long long dy = static_cast<long long>(v.y) - s.y;
            distance = dx * dx + dy * dy;
        }
        candidates.push_back({i, s.mag, distance, label});
    }
    if (candidates.empty()) {
        return fields;
    }
    // Evenly spaced aims across the candidates' span of the window; for each,
    // the nearest candidate in magnitude (then the nearest to the variable)
    // that is 0.2 magnitudes from every star chosen and whose label is clear of
    // theirs.
    int brightest = candidates.front().tenths;
    int faintest = candidates.front().tenths;
    for (const Candidate& c : candidates) {
        brightest = std::min(brightest, c.tenths);
        faintest = std::max(faintest, c.tenths);
    }
    const std::size_t most = std::min<std::size_t>(
        request.most, static_cast<std::size_t>((faintest - brightest) / kStepTenths + 1));
    std::vector<const Candidate*> chosen;
    for (std::size_t aim = 0; aim < most; ++aim) {
        const double target = most == 1
                                  ? brightest
                                  : brightest + (faintest - brightest) * static_cast<double>(aim) /
                                                    static_cast<double>(most - 1);
        const Candidate* best = nullptr;
        for (const Candidate& c : candidates) {
            const bool apart = std::all_of(chosen.begin(), chosen.end(), [&](const Candidate* o) {
                return std::abs(o->tenths - c.tenths) >= kStepTenths && !overlap(o->label, c.label);
            });
            if (!apart) {
                continue;
            }
            const double miss = std::fabs(c.tenths - target);
            const double bestMiss = best == nullptr ? 1e9 : std::fabs(best->tenths - target);
            if (best == nullptr || miss < bestMiss ||
                (miss == bestMiss && c.distance < best->distance)) {
                best = &c;
            }
        }
        if (best != nullptr) {
            chosen.push_back(best);
        }
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const Candidate* a, const Candidate* b) { return a->position < b->position; });
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const int i = chosen[k]->position;
        fields[static_cast<std::size_t>(i)] =
            request.labels == LabelStyle::letters
                ? letterFor(k)
                : std::to_string(table.stars[static_cast<std::size_t>(i)].mag);
    }
    return fields;
}

}  // namespace makechart

#include "makechart/catalogues/hipparcos_errata.h"

#include <charconv>
#include <cmath>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/field/angles.h"

namespace makechart {

// The text of data/hipparcos_errata.txt, made into a source file by the build.
extern const char kHipparcosErrataText[];

namespace {

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        if (at > start) {
            out.push_back(line.substr(start, at - start));
        }
    }
    return out;
}

std::string joined(const std::vector<std::string_view>& w, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < w.size(); ++i) {
        if (!out.empty()) {
            out += ' ';
        }
        out += w[i];
    }
    return out;
}

}  // namespace

std::vector<PositionErratum> parsePositionErrata(std::string_view text) {
    std::vector<PositionErratum> out;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) {
            continue;
        }
        PositionErratum e;
        const auto hip = std::from_chars(w[0].data(), w[0].data() + w[0].size(), e.hip);
        const std::optional<double> ra =
            w.size() >= 8 ? parseRightAscension(joined(w, 1, 4)) : std::nullopt;
        const std::optional<double> dec =
            w.size() >= 8 ? parseDeclination(joined(w, 4, 7)) : std::nullopt;
        if (hip.ec != std::errc() || hip.ptr != w[0].data() + w[0].size() || e.hip <= 0 || !ra ||
            !dec) {
            throw DataError("Hipparcos errata: line " + std::to_string(number) +
                            " is not \"HIP RA DEC CATALOGUE NAME\"");
        }
        e.raDeg = *ra;
        e.decDeg = *dec;
        e.catalogue = std::string(w[7]);
        e.name = joined(w, 8, w.size());
        out.push_back(std::move(e));
    }
    return out;
}

const std::vector<PositionErratum>& hipparcosErrata() {
    static const std::vector<PositionErratum> errata = parsePositionErrata(kHipparcosErrataText);
    return errata;
}

bool correctPosition(CatalogueStar& star, const std::vector<PositionErratum>& errata) {
    if (star.hip <= 0) {
        return false;
    }
    for (const PositionErratum& e : errata) {
        if (e.hip != star.hip) {
            continue;
        }
        const Vec3 u = unitVector(star.raDeg, star.decDeg);
        const Vec3 v = unitVector(e.raDeg, e.decDeg);
        const Vec3 c = cross(u, v);
        const double arcsec = std::atan2(std::sqrt(dot(c, c)), dot(u, v)) * 180.0 / M_PI * 3600.0;
        if (arcsec <= kErratumArcsec) {
            return false;
        }
        star.raDeg = e.raDeg;
        star.decDeg = e.decDeg;
        return true;
    }
    return false;
}

}  // namespace makechart

#include "makechart/field/projection.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>

#include "base/numbers.h"

namespace makechart {

namespace {

double wrapDegrees(double rad) {
    double deg = eraAnp(rad) * ERFA_DR2D;
    return deg >= 360.0 ? deg - 360.0 : deg;
}

}  // namespace

SkyPoint chartPosition(const CatalogueStar& star, ChartEpoch epoch) {
    if (epoch == ChartEpoch::j2000) {
        return {star.raDeg, star.decDeg};
    }
    const double ra = star.raDeg * ERFA_DD2R;
    const double dec = star.decDeg * ERFA_DD2R;
    double r1950 = 0.0;
    double d1950 = 0.0;
    if (star.pmRaMas == 0.0 && star.pmDecMas == 0.0) {
        double dr = 0.0;
        double dd = 0.0;
        eraFk54z(ra, dec, 1950.0, &r1950, &d1950, &dr, &dd);
    } else {
        // ERFA wants the rate of right ascension itself, in radians a year.
        const double masToRad = ERFA_DAS2R / 1000.0;
        const double cosDec = std::cos(dec);
        const double dra = cosDec > 1e-9 ? star.pmRaMas * masToRad / cosDec : 0.0;
        const double ddec = star.pmDecMas * masToRad;
        double dr = 0.0;
        double dd = 0.0;
        double parallax = 0.0;
        double velocity = 0.0;
        eraFk524(ra, dec, dra, ddec, 0.0, 0.0, &r1950, &d1950, &dr, &dd, &parallax, &velocity);
    }
    return {wrapDegrees(r1950), d1950 * ERFA_DR2D};
}

bool standardCoordinates(SkyPoint point, SkyPoint centre, double& xi, double& eta) {
    xi = 0.0;
    eta = 0.0;
    const int status = eraTpxes(point.raDeg * ERFA_DD2R, point.decDeg * ERFA_DD2R,
                                centre.raDeg * ERFA_DD2R, centre.decDeg * ERFA_DD2R, &xi, &eta);
    return status == 0;
}

TangentPlane::TangentPlane(SkyPoint centre)
    : ra0_(centre.raDeg * ERFA_DD2R),
      sinDec0_(std::sin(centre.decDeg * ERFA_DD2R)),
      cosDec0_(std::cos(centre.decDeg * ERFA_DD2R)) {}

bool TangentPlane::project(SkyPoint point, double& xi, double& eta) const {
    // eraTpxes with the centre's part done: points 90 degrees or more away
    // (the denominator below ERFA's 1e-6) are refused as it refuses them.
    const double dec = point.decDeg * ERFA_DD2R;
    const double sb = std::sin(dec);
    const double cb = std::cos(dec);
    const double da = point.raDeg * ERFA_DD2R - ra0_;
    const double sda = std::sin(da);
    const double cda = std::cos(da);
    const double d = sb * sinDec0_ + cb * cosDec0_ * cda;
    if (!(d > 1e-6)) {
        xi = 0.0;
        eta = 0.0;
        return false;
    }
    xi = cb * sda / d;
    eta = (sb * cosDec0_ - cb * sinDec0_ * cda) / d;
    return true;
}

SquareReach::SquareReach(SkyPoint centre, double halfRad) : centre_(centre) {
    // The corners' distance from the centre, with a margin far above the
    // rounding of these sums: the test stays on the safe side.
    constexpr double kMargin = 1.0 + 1e-9;
    const double corner = std::atan(std::sqrt(2.0) * std::tan(std::min(halfRad, 1.5)));
    decReach_ = corner * ERFA_DR2D * kMargin;
    raReach_ = 360.0;
    // sin^2(r/2) = sin^2(dDec/2) + cos dec cos dec0 sin^2(dRa/2): within the
    // corners' distance, cos dec is at least that of the band's edge nearest
    // a pole, which bounds dRa.
    const double edge = (std::fabs(centre.decDeg) + decReach_) * ERFA_DD2R;
    const double cosDec0 = std::cos(centre.decDeg * ERFA_DD2R);
    if (edge < 89.0 * ERFA_DD2R && cosDec0 > 0.0) {
        const double ratio = std::sin(corner / 2.0) / std::sqrt(std::cos(edge) * cosDec0);
        if (ratio < 0.5) {
            raReach_ = 2.0 * std::asin(ratio) * ERFA_DR2D * kMargin;
        }
    }
}

int tickArcmin(double fieldArcmin) {
    for (int tick : {1, 2, 5, 10, 20, 50}) {
        if (fieldArcmin / tick <= 20.0) {
            return tick;
        }
    }
    return 100;
}

double scaleForTick(int tickArcmin) {
    return 60.0 / (tickArcmin * kUnitsPerArcmin);
}

ChartPoint chartPoint(double xi, double eta, double fieldArcmin, bool mirrored) {
    const double half = fieldArcmin * kUnitsPerArcmin / 2.0;
    return {num::roundToInt32(mirrored ? half + xi * kUnitsPerRadian : half - xi * kUnitsPerRadian),
            num::roundToInt32(half - eta * kUnitsPerRadian)};
}

}  // namespace makechart

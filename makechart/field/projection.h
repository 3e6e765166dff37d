// The chart's geometry: positions brought to the chart's epoch (FK5 J2000, or
// FK4 B1950 through ERFA), the gnomonic projection about the chart centre, and
// the chart units and tick spacing.
#pragma once

#include <cmath>
#include <cstdint>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

enum class ChartEpoch { j2000, b1950 };

struct SkyPoint {
    double raDeg = 0.0;
    double decDeg = 0.0;
};

// A star's place on a chart of that epoch: for 2000 its J2000 position at epoch
// 2000.0; for 1950 its FK4 B1950 position at epoch 1950.0, with its proper
// motion (without one, the star is taken as still in the FK5 frame).
SkyPoint chartPosition(const CatalogueStar& star, ChartEpoch epoch);

// Standard coordinates of a point about the centre, in radians: xi grows to the
// east, eta to the north. False when the point is 90 degrees or more away.
bool standardCoordinates(SkyPoint point, SkyPoint centre, double& xi, double& eta);

// The same projection about one centre for many points: the centre's sines
// and cosines worked out once, each point's the same arithmetic as above, to
// the last bit.
class TangentPlane {
  public:
    explicit TangentPlane(SkyPoint centre);
    bool project(SkyPoint point, double& xi, double& eta) const;

  private:
    double ra0_ = 0.0;  // radians
    double sinDec0_ = 0.0;
    double cosDec0_ = 1.0;
};

// A test far cheaper than the projection for points certainly outside the
// square |xi|, |eta| <= tan(halfRad) about a centre: the square's corners are
// its farthest points, and a point farther from the centre in declination, or
// in right ascension along the parallels of the band the corners reach, is
// farther than they are. False says nothing.
class SquareReach {
  public:
    SquareReach(SkyPoint centre, double halfRad);
    bool beyond(SkyPoint point) const {
        if (!(std::fabs(point.decDeg - centre_.decDeg) <= decReach_)) {
            return !std::isnan(point.decDeg);
        }
        double d = std::fabs(point.raDeg - centre_.raDeg);
        if (d > 180.0) {
            d = 360.0 - d;  // below 0 (RAs beyond a circle apart): not decided here
        }
        return d > raReach_;
    }

  private:
    SkyPoint centre_;
    double decReach_ = 0.0;  // degrees
    double raReach_ = 0.0;   // degrees; 360 where right ascension decides nothing
};

// Chart units are tenths of an arcsecond in the tangent plane.
constexpr double kUnitsPerArcmin = 600.0;
constexpr double kUnitsPerRadian = 180.0 / 3.14159265358979323846 * 3600.0 * 10.0;

// The tick spacing in arcminutes for a field: the smallest of 1, 2, 5, 10, 20,
// 50 and 100 that gives at most 20 ticks across (so 8 to 20 for fields of 8'
// and more).
int tickArcmin(double fieldArcmin);
// The SCALE value that puts skyplot's ticks (every 60 / SCALE chart units) that
// many arcminutes apart.
double scaleForTick(int tickArcmin);

// Chart coordinates of standard coordinates, for a square field of fieldArcmin
// with its centre in the middle: east to the left, north up (y grows
// southwards), every point of the field between 0 and fieldArcmin * 600.
struct ChartPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
// Mirrored: east to the right, as the field looks through a star diagonal.
ChartPoint chartPoint(double xi, double eta, double fieldArcmin, bool mirrored = false);

}  // namespace makechart

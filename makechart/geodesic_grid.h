// The triangle zones of the star catalogue: an icosahedron whose triangles are
// split in four at each level, numbered as the catalogue files number them, and
// the frame in which a zone's star positions are written.
#pragma once

#include <array>
#include <vector>

namespace makechart {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(double k, Vec3 a);
double dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
Vec3 normalized(Vec3 a);
// The unit vector of a J2000 direction in degrees, and back.
Vec3 unitVector(double raDeg, double decDeg);
void toRaDec(Vec3 v, double& raDeg, double& decDeg);

struct Zone {
    std::array<Vec3, 3> corners;
    Vec3 centre;  // the normalised sum of the corners
    // The zone's tangent-plane axes: east and north of the centre.
    Vec3 axis0;
    Vec3 axis1;
    double capCos = 1.0;  // cosine of the angle from the centre to the farthest corner
};

struct ZoneLevel {
    std::vector<Zone> zones;  // 20 * 4^level entries, in file order
    // The largest tangent-plane coordinate of any zone corner on either axis:
    // a file's integer positions are fractions of it.
    double largestOffset = 0.0;
};

// Levels 0 to kMaxZoneLevel.
constexpr int kMaxZoneLevel = 9;
ZoneLevel makeZoneLevel(int level);
long long zoneCount(int level);

}  // namespace makechart

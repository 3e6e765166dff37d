// The triangle zones of the star catalogue: an icosahedron whose triangles are
// split in four at each level, numbered as the catalogue files number them, and
// the frame in which a zone's star positions are written.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace makechart {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Inline: every record a field reads goes through them.
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(double k, Vec3 a) {
    return {k * a.x, k * a.y, k * a.z};
}
inline double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 normalized(Vec3 a) {
    const double n = std::sqrt(dot(a, a));
    return n > 0.0 ? (1.0 / n) * a : a;
}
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

// Levels 0 to kMaxZoneLevel. The catalogue's files use levels up to 7; level 8
// still keeps a file's zone table near 10 MB.
constexpr int kMaxZoneLevel = 8;
// Every zone of a level at once (20 * 4^level of them; for tests and measuring).
ZoneLevel makeZoneLevel(int level);
long long zoneCount(int level);

// One zone's geometry, made from its face without the rest of the level.
Zone zoneGeometry(int level, std::size_t index);
// ZoneLevel::largestOffset of a level, computed once per level and kept.
double largestOffset(int level);
// The zones of a level that may hold a point within radius (radians) of
// target, ascending: found by descending from the faces, so only the zones
// near the cone are ever made.
std::vector<std::size_t> zonesNear(int level, Vec3 target, double radius);
// zonesNear of each level from 0 to last, in one descent.
std::vector<std::vector<std::size_t>> zonesNearEachLevel(int last, Vec3 target, double radius);

}  // namespace makechart

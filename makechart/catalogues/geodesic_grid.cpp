#include "makechart/catalogues/geodesic_grid.h"

#include <algorithm>
#include <cmath>

namespace makechart {

Vec3 unitVector(double raDeg, double decDeg) {
    const double ra = raDeg * M_PI / 180.0;
    const double dec = decDeg * M_PI / 180.0;
    return {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
}

void toRaDec(Vec3 v, double& raDeg, double& decDeg) {
    const Vec3 u = normalized(v);
    raDeg = std::atan2(u.y, u.x) * 180.0 / M_PI;
    if (raDeg < 0.0) {
        raDeg += 360.0;
    }
    decDeg = std::asin(std::clamp(u.z, -1.0, 1.0)) * 180.0 / M_PI;
}

long long zoneCount(int level) {
    return 20LL << (2 * level);
}

namespace {

// The icosahedron of the catalogue: its twelve corners and its twenty faces, in
// the order the files number the top-level zones.
std::array<Vec3, 12> icosahedronCorners() {
    const double g = 0.5 * (1.0 + std::sqrt(5.0));
    const double b = 1.0 / std::sqrt(1.0 + g * g);
    const double a = b * g;
    return {{{a, -b, 0.0},
             {a, b, 0.0},
             {-a, b, 0.0},
             {-a, -b, 0.0},
             {0.0, a, -b},
             {0.0, a, b},
             {0.0, -a, b},
             {0.0, -a, -b},
             {-b, 0.0, a},
             {b, 0.0, a},
             {b, 0.0, -a},
             {-b, 0.0, -a}}};
}

constexpr int kFaces[20][3] = {{1, 0, 10}, {0, 1, 9},  {0, 9, 6},   {9, 8, 6},   {0, 7, 10},
                               {6, 7, 0},  {7, 6, 3},  {6, 8, 3},   {11, 10, 7}, {7, 3, 11},
                               {3, 2, 11}, {2, 3, 8},  {10, 11, 4}, {2, 4, 11},  {5, 4, 2},
                               {2, 8, 5},  {4, 1, 10}, {4, 5, 1},   {5, 9, 1},   {8, 9, 5}};

// Splits a triangle into four: the corner triangles of c0, c1 and c2, then the
// middle one, each child numbered 4 * parent + k.
void subdivide(const std::array<Vec3, 3>& c, int levelsLeft, std::vector<std::array<Vec3, 3>>& out,
               std::size_t index) {
    if (levelsLeft == 0) {
        out[index] = c;
        return;
    }
    const Vec3 e0 = normalized(c[1] + c[2]);
    const Vec3 e1 = normalized(c[2] + c[0]);
    const Vec3 e2 = normalized(c[0] + c[1]);
    subdivide({c[0], e2, e1}, levelsLeft - 1, out, 4 * index + 0);
    subdivide({e2, c[1], e0}, levelsLeft - 1, out, 4 * index + 1);
    subdivide({e1, e0, c[2]}, levelsLeft - 1, out, 4 * index + 2);
    subdivide({e0, e1, e2}, levelsLeft - 1, out, 4 * index + 3);
}

void fillFrame(Zone& z) {
    const Vec3 north{0.0, 0.0, 1.0};
    z.centre = normalized(z.corners[0] + z.corners[1] + z.corners[2]);
    z.axis0 = normalized(cross(north, z.centre));
    z.axis1 = cross(z.centre, z.axis0);
    z.capCos = 1.0;
    for (const Vec3& c : z.corners) {
        z.capCos = std::min(z.capCos, dot(c, z.centre));
    }
}

// The corners of child k of a triangle, as subdivide numbers them.
std::array<Vec3, 3> child(const std::array<Vec3, 3>& c, std::size_t k) {
    const Vec3 e0 = normalized(c[1] + c[2]);
    const Vec3 e1 = normalized(c[2] + c[0]);
    const Vec3 e2 = normalized(c[0] + c[1]);
    switch (k) {
        case 0:
            return {c[0], e2, e1};
        case 1:
            return {e2, c[1], e0};
        case 2:
            return {e1, e0, c[2]};
        default:
            return {e0, e1, e2};
    }
}

std::array<Vec3, 3> faceCorners(std::size_t face) {
    const std::array<Vec3, 12> corners = icosahedronCorners();
    return {corners[static_cast<std::size_t>(kFaces[face][0])],
            corners[static_cast<std::size_t>(kFaces[face][1])],
            corners[static_cast<std::size_t>(kFaces[face][2])]};
}

// The largest tangent-plane offset of any zone corner below a triangle.
double largestBelow(const std::array<Vec3, 3>& c, int levelsLeft) {
    if (levelsLeft == 0) {
        Zone z;
        z.corners = c;
        fillFrame(z);
        double largest = 0.0;
        for (const Vec3& corner : z.corners) {
            const double along = dot(corner, z.centre);
            largest = std::max({largest, std::fabs(dot(corner, z.axis0)) / along,
                                std::fabs(dot(corner, z.axis1)) / along});
        }
        return largest;
    }
    double largest = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
        largest = std::max(largest, largestBelow(child(c, k), levelsLeft - 1));
    }
    return largest;
}

void descend(const std::array<Vec3, 3>& c, int levelsLeft, std::size_t index, Vec3 target,
             double radius, std::vector<std::size_t>& out) {
    Zone z;
    z.corners = c;
    fillFrame(z);
    const double reach = std::min(M_PI, std::acos(std::clamp(z.capCos, -1.0, 1.0)) + radius + 1e-6);
    if (dot(z.centre, target) < std::cos(reach)) {
        return;
    }
    if (levelsLeft == 0) {
        out.push_back(index);
        return;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        descend(child(c, k), levelsLeft - 1, 4 * index + k, target, radius, out);
    }
}

// As descend, collecting the zones of every level down to the last: a
// node's own test is the one that prunes the levels below it.
void descendEach(const std::array<Vec3, 3>& c, int depth, int last, std::size_t face,
                 std::size_t index, Vec3 target, double radius,
                 std::vector<std::vector<std::size_t>>& out) {
    Zone z;
    z.corners = c;
    fillFrame(z);
    const double reach = std::min(M_PI, std::acos(std::clamp(z.capCos, -1.0, 1.0)) + radius + 1e-6);
    if (dot(z.centre, target) < std::cos(reach)) {
        return;
    }
    const auto perFace = static_cast<std::size_t>(zoneCount(depth) / 20);
    out[static_cast<std::size_t>(depth)].push_back(face * perFace + index);
    if (depth == last) {
        return;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        descendEach(child(c, k), depth + 1, last, face, 4 * index + k, target, radius, out);
    }
}

}  // namespace

Zone zoneGeometry(int level, std::size_t index) {
    const auto perFace = static_cast<std::size_t>(zoneCount(level) / 20);
    std::array<Vec3, 3> c = faceCorners(index / perFace);
    std::size_t local = index % perFace;
    for (int l = level - 1; l >= 0; --l) {
        const std::size_t shift = 2 * static_cast<std::size_t>(l);
        c = child(c, (local >> shift) & 3u);
    }
    Zone z;
    z.corners = c;
    fillFrame(z);
    return z;
}

double largestOffset(int level) {
    static std::array<double, kMaxZoneLevel + 1> known{};
    double& value = known.at(static_cast<std::size_t>(level));
    if (value == 0.0) {
        for (std::size_t face = 0; face < 20; ++face) {
            value = std::max(value, largestBelow(faceCorners(face), level));
        }
    }
    return value;
}

std::vector<std::size_t> zonesNear(int level, Vec3 target, double radius) {
    std::vector<std::size_t> out;
    const auto perFace = static_cast<std::size_t>(zoneCount(level) / 20);
    for (std::size_t face = 0; face < 20; ++face) {
        std::vector<std::size_t> local;
        descend(faceCorners(face), level, 0, target, radius, local);
        for (std::size_t i : local) {
            out.push_back(face * perFace + i);
        }
    }
    return out;
}

std::vector<std::vector<std::size_t>> zonesNearEachLevel(int last, Vec3 target, double radius) {
    std::vector<std::vector<std::size_t>> out(static_cast<std::size_t>(last) + 1);
    for (std::size_t face = 0; face < 20; ++face) {
        descendEach(faceCorners(face), 0, last, face, 0, target, radius, out);
    }
    return out;
}

ZoneLevel makeZoneLevel(int level) {
    const std::array<Vec3, 12> corners = icosahedronCorners();
    std::vector<std::array<Vec3, 3>> triangles(static_cast<std::size_t>(zoneCount(level)));
    for (std::size_t face = 0; face < 20; ++face) {
        // Each face's descendants at this level form one run of 4^level zones.
        std::vector<std::array<Vec3, 3>> part(static_cast<std::size_t>(zoneCount(level) / 20));
        subdivide({corners[static_cast<std::size_t>(kFaces[face][0])],
                   corners[static_cast<std::size_t>(kFaces[face][1])],
                   corners[static_cast<std::size_t>(kFaces[face][2])]},
                  level, part, 0);
        std::copy(part.begin(), part.end(),
                  triangles.begin() + static_cast<std::ptrdiff_t>(face * part.size()));
    }
    ZoneLevel result;
    result.zones.resize(triangles.size());
    const Vec3 north{0.0, 0.0, 1.0};
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        Zone& z = result.zones[i];
        z.corners = triangles[i];
        z.centre = normalized(z.corners[0] + z.corners[1] + z.corners[2]);
        z.axis0 = normalized(cross(north, z.centre));
        z.axis1 = cross(z.centre, z.axis0);
        for (const Vec3& c : z.corners) {
            const double along = dot(c, z.centre);
            z.capCos = std::min(z.capCos, along);
            result.largestOffset =
                std::max({result.largestOffset, std::fabs(dot(c, z.axis0)) / along,
                          std::fabs(dot(c, z.axis1)) / along});
        }
    }
    return result;
}

}  // namespace makechart

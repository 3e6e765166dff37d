// What the deep catalogue readers share: the cone a chart asks for, the
// declination band and right ascension ranges it covers, and a read-only file
// read a block at a time at given offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

// A cone on the sky about (raDeg, decDeg) of radiusDeg, J2000.
class SkyCone {
  public:
    SkyCone(double raDeg, double decDeg, double radiusDeg);

    // Whether a point is inside. A small cone away from the poles is tested
    // in its tangent plane, with a hair of margin: a superset of the cone,
    // exact to far below an arcsecond.
    bool contains(double raDeg, double decDeg) const;
    double decMinDeg() const { return decMin_; }
    double decMaxDeg() const { return decMax_; }
    // The right ascension ranges (degrees, lo <= hi, within [0, 360)) that hold
    // every point of the cone: one range, two where it crosses 0h, the whole
    // circle where it holds a pole.
    struct RaRange {
        double lo = 0.0;
        double hi = 0.0;
    };
    const std::vector<RaRange>& raRanges() const { return ranges_; }
    // The most the cone (with a margin that holds every point contains()
    // takes) reaches from its centre's right ascension between two
    // declinations, in degrees: 180 or more where it says nothing, below 0
    // where the cone does not reach those declinations.
    double raHalfWidthInBand(double decLoDeg, double decHiDeg) const;
    double raDeg() const { return raDeg_; }

  private:
    double raDeg_ = 0.0;
    double decDeg_ = 0.0;
    double cosDec_ = 1.0;
    double sinDec_ = 0.0;
    bool flat_ = false;
    double flatRadius2_ = 0.0;  // squared, degrees
    double x_ = 0.0;
    double y_ = 0.0;
    double z_ = 0.0;
    double cosRadius_ = 1.0;
    double decMin_ = 0.0;
    double decMax_ = 0.0;
    double radiusDeg_ = 0.0;
    std::vector<RaRange> ranges_;
};

// At most four ascending, disjoint right ascension ranges, without a heap.
struct RaRangeList {
    std::array<SkyCone::RaRange, 4> at{};
    int count = 0;
};

// The parts of ranges (ascending and disjoint, within [0, 360]) that lie
// within halfWidthDeg of centreRaDeg, ascending: all of them where the
// half width is 180 or more or not a number, none where it is below 0.
RaRangeList raRangesWithin(const RaRangeList& ranges, double centreRaDeg, double halfWidthDeg);

// The angle between two J2000 directions in arcseconds.
double separationArcsec(double ra1Deg, double dec1Deg, double ra2Deg, double dec2Deg);

// Whether two J2000 directions are certainly arcsec or more apart by their
// right ascensions alone, a test far cheaper than the separation: both within
// 89 degrees of the equator, where a degree along a parallel is at least
// cos 89 = 0.01745 of one along the equator, and 120 arcsec or more apart in
// right ascension (at least 2.09 arcsec on the sky). False says nothing.
inline bool apartInRightAscension(double ra1Deg, double dec1Deg, double ra2Deg, double dec2Deg,
                                  double arcsec) {
    if (!(dec1Deg <= 89.0 && dec1Deg >= -89.0 && dec2Deg <= 89.0 && dec2Deg >= -89.0)) {
        return false;
    }
    double d = ra1Deg > ra2Deg ? ra1Deg - ra2Deg : ra2Deg - ra1Deg;
    if (d > 180.0) {
        d = 360.0 - d;  // below 0 (RAs beyond a circle apart): not decided here
    }
    return d >= 120.0 * arcsec / 3600.0;
}

// Moves a star's position from epochYear to epoch 2000.0 along its proper
// motion (a tangent-plane step, far below a chart's precision over a century).
void moveToEpoch2000(CatalogueStar& star, double epochYear);

// A file opened read-only and read with pread at given offsets: no whole file
// is ever held.
class ReadOnlyFile {
  public:
    // Throws DataError naming the file when it cannot be opened.
    explicit ReadOnlyFile(const std::filesystem::path& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // Reads bytes at offset into out; throws DataError when the file gives fewer.
    void read(std::uint64_t offset, std::size_t bytes, unsigned char* out) const;

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace makechart

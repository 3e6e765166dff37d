#include "makechart/catalogues/sky_cone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace makechart {

namespace {

constexpr double kRad = M_PI / 180.0;

}  // namespace

SkyCone::SkyCone(double raDeg, double decDeg, double radiusDeg) {
    const double ra = raDeg * kRad;
    const double dec = decDeg * kRad;
    x_ = std::cos(dec) * std::cos(ra);
    y_ = std::cos(dec) * std::sin(ra);
    z_ = std::sin(dec);
    const double radius = std::clamp(radiusDeg, 0.0, 180.0);
    radiusDeg_ = radius;
    cosRadius_ = std::cos(radius * kRad);
    raDeg_ = raDeg;
    decDeg_ = decDeg;
    cosDec_ = std::cos(dec);
    sinDec_ = std::sin(dec);
    // Within 2 degrees the plane differs from the sphere by less than 0.03 %.
    flat_ = radius <= 2.0 && std::fabs(decDeg) + radius < 80.0;
    flatRadius2_ = (radius * 1.001) * (radius * 1.001);
    decMin_ = std::max(-90.0, decDeg - radius);
    decMax_ = std::min(90.0, decDeg + radius);
    // The widest the cone reaches in right ascension, at the declination where
    // its edge touches a meridian: asin(sin r / cos dec). A cone that holds a
    // pole, or reaches beyond that, covers every right ascension.
    const double sinR = std::sin(std::min(radius, 90.0) * kRad);
    const double cosDec = std::cos(dec);
    if (decMax_ >= 90.0 || decMin_ <= -90.0 || radius >= 90.0 || sinR >= cosDec) {
        ranges_.push_back({0.0, 360.0});
        return;
    }
    const double half = std::asin(sinR / cosDec) / kRad;
    double lo = std::fmod(raDeg - half, 360.0);
    if (lo < 0.0) {
        lo += 360.0;
    }
    const double hi = lo + 2.0 * half;
    if (hi < 360.0) {
        ranges_.push_back({lo, hi});
    } else {
        ranges_.push_back({0.0, hi - 360.0});
        ranges_.push_back({lo, 360.0});
    }
}

bool SkyCone::contains(double raDeg, double decDeg) const {
    if (flat_) {
        const double dDec = decDeg - decDeg_;
        double dRa = raDeg - raDeg_;
        if (dRa > 180.0) {
            dRa -= 360.0;
        } else if (dRa < -180.0) {
            dRa += 360.0;
        }
        // The cosine of the mean declination, to first order about the centre.
        const double c = cosDec_ - sinDec_ * (dDec / 2.0 * kRad);
        return (dRa * c) * (dRa * c) + dDec * dDec <= flatRadius2_;
    }
    const double ra = raDeg * kRad;
    const double dec = decDeg * kRad;
    const double c = std::cos(dec);
    return x_ * c * std::cos(ra) + y_ * c * std::sin(ra) + z_ * std::sin(dec) >= cosRadius_;
}

double SkyCone::raHalfWidthInBand(double decLoDeg, double decHiDeg) const {
    if (ranges_.size() == 1 && ranges_.front().lo == 0.0 && ranges_.front().hi == 360.0) {
        return 180.0;
    }
    const double lo = std::max(decLoDeg, decMin_);
    const double hi = std::min(decHiDeg, decMax_);
    if (!(lo <= hi)) {
        return std::isnan(lo) || std::isnan(hi) ? 180.0 : -1.0;
    }
    // A radius 2 % wider holds every point contains() takes: within 2 degrees
    // its tangent-plane test differs from the sphere by far less. Along a
    // parallel the cone reaches furthest where its edge touches a meridian,
    // sin dec = sin dec0 / cos r, and less the further a declination is from
    // that one: the band's declination nearest it decides.
    const double r = std::min(radiusDeg_ * 1.02 + 1e-6, 89.0) * kRad;
    const double cosR = std::cos(r);
    const double widest = std::asin(std::clamp(sinDec_ / cosR, -1.0, 1.0));
    const double dec = std::clamp(widest, lo * kRad, hi * kRad);
    const double cosProduct = std::cos(dec) * cosDec_;
    if (!(cosProduct > 1e-9)) {
        return 180.0;
    }
    const double c = (cosR - std::sin(dec) * sinDec_) / cosProduct;
    if (!(c > -1.0)) {
        return 180.0;
    }
    // Rounding and the conversion to whole milliarcseconds stay inside the
    // margin added.
    return std::acos(std::min(c, 1.0)) / kRad * (1.0 + 1e-6) + 1e-5;
}

RaRangeList raRangesWithin(const RaRangeList& ranges, double centreRaDeg, double halfWidthDeg) {
    if (!(halfWidthDeg < 180.0) || std::isnan(centreRaDeg)) {
        return ranges;
    }
    RaRangeList out;
    if (halfWidthDeg < 0.0) {
        return out;
    }
    // The window as ascending ranges within [0, 360]: one, or two where it
    // crosses 0h.
    double lo = std::fmod(centreRaDeg - halfWidthDeg, 360.0);
    if (lo < 0.0) {
        lo += 360.0;
    }
    const double hi = lo + 2.0 * halfWidthDeg;
    std::array<SkyCone::RaRange, 2> window{};
    int parts = 0;
    if (hi <= 360.0) {
        window[parts++] = {lo, hi};
    } else {
        window[parts++] = {0.0, hi - 360.0};
        window[parts++] = {lo, 360.0};
    }
    for (int i = 0; i < ranges.count; ++i) {
        for (int j = 0; j < parts; ++j) {
            const double a = std::max(ranges.at[static_cast<std::size_t>(i)].lo,
                                      window[static_cast<std::size_t>(j)].lo);
            const double b = std::min(ranges.at[static_cast<std::size_t>(i)].hi,
                                      window[static_cast<std::size_t>(j)].hi);
            if (a <= b && out.count < static_cast<int>(out.at.size())) {
                out.at[static_cast<std::size_t>(out.count++)] = {a, b};
            }
        }
    }
    return out;
}

double separationArcsec(double ra1Deg, double dec1Deg, double ra2Deg, double dec2Deg) {
    // The haversine form keeps its precision for the small angles that match
    // two records of one star.
    const double dDec = (dec2Deg - dec1Deg) * kRad;
    const double dRa = (ra2Deg - ra1Deg) * kRad;
    const double a =
        std::sin(dDec / 2) * std::sin(dDec / 2) +
        std::cos(dec1Deg * kRad) * std::cos(dec2Deg * kRad) * std::sin(dRa / 2) * std::sin(dRa / 2);
    return 2.0 * std::asin(std::min(1.0, std::sqrt(a))) / kRad * 3600.0;
}

void moveToEpoch2000(CatalogueStar& star, double epochYear) {
    const double years = 2000.0 - epochYear;
    if (years == 0.0) {
        return;
    }
    const double masToDeg = 1.0 / 3.6e6;
    const double cosDec = std::cos(star.decDeg * kRad);
    const double dec = star.decDeg + star.pmDecMas * years * masToDeg;
    if (cosDec > 1e-6 && dec > -90.0 && dec < 90.0) {
        star.raDeg =
            std::fmod(star.raDeg + star.pmRaMas * years * masToDeg / cosDec + 360.0, 360.0);
        star.decDeg = dec;
    }
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) : path_(path) {
    // Without waiting: a FIFO or a device under the name is refused below
    // instead of blocking the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string why = fd_ < 0 ? std::strerror(errno) : "not a file";
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        throw DataError(path.string() + ": cannot be opened (" + why + ")");
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (const int flags = ::fcntl(fd_, F_GETFL); flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
}

void ReadOnlyFile::read(std::uint64_t offset, std::size_t bytes, unsigned char* out) const {
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got =
            ::pread(fd_, out + done, bytes - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw DataError(path_.string() + ": cannot be read" +
                            (got < 0 ? std::string(" (") + std::strerror(errno) + ")"
                                     : std::string(" (shorter than expected)")));
        }
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace makechart

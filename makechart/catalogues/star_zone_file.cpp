#include "makechart/catalogues/star_zone_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "makechart/catalogues/input_file.h"

namespace makechart {

namespace {

constexpr std::uint32_t kFileMagic = 0x835f040a;  // as read on a little-endian machine
constexpr std::int32_t kLastHip = 120416;
constexpr std::size_t kHeaderBytes = 32;
// Records are read this many bytes at a time.
constexpr std::size_t kBlockBytes = 64 * 1024;
// A zone file up to this size (one block) is read whole when opened.
constexpr unsigned long long kHeldFileBytes = kBlockBytes;
constexpr double kMasPerRadian = 180.0 / M_PI * 3600.0 * 1000.0;
// B-V is stored as an index: -0.5 plus 4/127 a step, up to 127.
constexpr int kLastColourIndex = 127;
constexpr double kColourStep = 4.0 / 127.0;
// Proper motions in the files are in units of 0.1 milliarcseconds a year.
constexpr double kMotionUnitRadians = 0.1 / kMasPerRadian;

std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t i32(const unsigned char* p) {
    const std::uint32_t u = u32(p);
    return static_cast<std::int32_t>(u);
}

// The packed records (10 or 6 bytes) as one little-endian bit string.
struct PackedBits {
    std::uint64_t low = 0;   // bits 0 to 63
    std::uint64_t high = 0;  // bits 64 and up

    PackedBits(const unsigned char* record, std::size_t bytes) {
        if constexpr (std::endian::native == std::endian::little) {
            // The record's bytes copied as they lie: one load, not one a byte.
            std::memcpy(&low, record, std::min<std::size_t>(bytes, 8));
            if (bytes > 8) {
                std::memcpy(&high, record + 8, bytes - 8);
            }
            return;
        }
        for (std::size_t i = 0; i < bytes && i < 8; ++i) {
            low |= static_cast<std::uint64_t>(record[i]) << (8 * i);
        }
        for (std::size_t i = 8; i < bytes; ++i) {
            high |= static_cast<std::uint64_t>(record[i]) << (8 * (i - 8));
        }
    }

    // count bits (at most 31) from bit start, sign-extended when asked.
    std::int32_t field(int start, int count, bool isSigned) const {
        std::uint64_t v = 0;
        if (start >= 64) {
            v = high >> (start - 64);
        } else {
            v = low >> start;
            if (start + count > 64) {
                v |= high << (64 - start);
            }
        }
        const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
        const auto value = static_cast<std::int64_t>(v & mask);
        const std::int64_t sign = std::int64_t{1} << (count - 1);
        return static_cast<std::int32_t>(isSigned && (value & sign) ? value - 2 * sign : value);
    }
};

// Largest position value of each record type: the integer positions are
// fractions of ZoneLevel::largestOffset in these steps.
double largestPosition(int type) {
    switch (type) {
        case 0:
            return 2147483647.0;
        case 1:
            return (1 << 19) - 1;
        default:
            return (1 << 17) - 1;
    }
}

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& why) {
    throw DataError(path.string() + ": " + why);
}

// The magnitude of each step of a file's scale. The package's files share a
// few scales: each is worked out once in a thread and kept (it depends on the
// three numbers alone).
const std::array<double, 256>& magnitudeScale(int magMin, int magRange, int magSteps) {
    struct Scale {
        std::array<int, 3> key;
        std::array<double, 256> magnitudes;
    };
    constexpr std::size_t kKeptScales = 8;
    thread_local std::vector<Scale> kept;
    const std::array<int, 3> key{magMin, magRange, magSteps};
    for (const Scale& s : kept) {
        if (s.key == key) {
            return s.magnitudes;
        }
    }
    if (kept.size() == kKeptScales) {
        kept.erase(kept.begin());
    }
    kept.reserve(kKeptScales);
    Scale& scale = kept.emplace_back();
    scale.key = key;
    for (std::size_t step = 0; step < scale.magnitudes.size(); ++step) {
        scale.magnitudes[step] =
            (magMin + static_cast<double>(step) * magRange / magSteps) / 1000.0;
    }
    return scale.magnitudes;
}

}  // namespace

std::optional<ZoneFileName> zoneFileName(std::string_view name) {
    const auto digits = [&name]() {
        std::size_t n = 0;
        while (n < name.size() && name[n] >= '0' && name[n] <= '9') {
            ++n;
        }
        const std::string_view run = name.substr(0, n);
        name.remove_prefix(n);
        return run;
    };
    const auto literal = [&name](std::string_view text) {
        if (name.substr(0, text.size()) != text) {
            return false;
        }
        name.remove_prefix(text.size());
        return true;
    };
    ZoneFileName parts;
    if (!literal("stars_") || (parts.catalogue = digits()).empty() || !literal("_") ||
        (parts.type = digits()).size() != 1 || !literal("v") || (parts.major = digits()).empty() ||
        !literal("_") || (parts.minor = digits()).empty() || name != ".cat") {
        return std::nullopt;
    }
    return parts;
}

// Outside when dot(v, target) < cosRadius |v|. Away from the cone's edge the
// squares of the two sides decide, without the square root; near it (where
// their rounding could tell otherwise) the test itself.
bool StarZoneFile::outsideCone(const Vec3& v, const Cone& cone) {
    const double d = dot(v, cone.target);
    const double vv = dot(v, v);
    const double c = cone.cosRadius;
    if (d > 0.0 && c > 0.0) {
        const double left = d * d;
        const double right = c * c * vv;
        if (std::fabs(left - right) > 1e-9 * right) {
            return left < right;
        }
    }
    return d < c * std::sqrt(vv);
}

StarZoneFile::StarZoneFile(const std::filesystem::path& path)
    : path_(path), file_(std::make_shared<const InputFile>(path)) {
    const InputFile& in = *file_;
    const std::uint64_t fileBytes = in.size();
    // The header and, for the levels the package's files use, the zone table
    // in one read. The package's catalogue N is of zone level N: its file is
    // read that far (any other level's table is read after the header).
    // Only the bytes read are looked at: the buffer is not cleared.
    std::array<unsigned char, 8192> head;
    const std::string name = path.filename().string();
    const std::optional<ZoneFileName> m = zoneFileName(name);
    std::size_t headWanted = head.size();
    if (m && m->catalogue.size() == 1 && m->catalogue[0] <= '3') {
        headWanted = kHeaderBytes + 4 * static_cast<std::size_t>(zoneCount(m->catalogue[0] - '0'));
    }
    const std::size_t headBytes = in.readAt(head.data(), headWanted, 0);
    const unsigned char* const header = head.data();
    if (headBytes < kHeaderBytes) {
        refuse(path, "too short for a star catalogue header");
    }
    if (u32(header) != kFileMagic) {
        refuse(path, "not a star catalogue file (wrong magic number)");
    }
    // Every field is checked as the unsigned number it is stored as; the
    // magnitudes are signed numbers, taken from their bits only once in range.
    const std::uint32_t type = u32(header + 4);
    const std::uint32_t major = u32(header + 8);
    const std::uint32_t minor = u32(header + 12);
    const std::uint32_t level = u32(header + 16);
    const std::uint32_t magMinBits = u32(header + 20);
    const std::uint32_t magRange = u32(header + 24);
    const std::uint32_t magSteps = u32(header + 28);
    if (type > 2) {
        refuse(path, "unknown star record type " + std::to_string(type));
    }
    if (major != 0) {
        refuse(path, "unsupported file version " + std::to_string(major) + "." +
                         std::to_string(minor) + " (expected 0.x)");
    }
    // The name repeats the type and version: a renamed or mixed-up file shows.
    if (m && (m->type != std::to_string(type) || m->major != std::to_string(major) ||
              m->minor != std::to_string(minor))) {
        refuse(path, "header says type " + std::to_string(type) + " version " +
                         std::to_string(major) + "." + std::to_string(minor) + ", unlike its name");
    }
    if (level > static_cast<std::uint32_t>(kMaxZoneLevel)) {
        refuse(path, "zone level " + std::to_string(level) + " out of range (0 to " +
                         std::to_string(kMaxZoneLevel) + ")");
    }
    // -5000 to 30000 millimagnitudes: the bits of a 32-bit two's complement
    // number at most 5000 below zero, or at most 30000.
    const bool magMinNegative = magMinBits >= 0x80000000u;
    const std::uint32_t magMinSize = magMinNegative ? 0u - magMinBits : magMinBits;
    const std::uint32_t magBits = type == 0 ? 8 : 5;
    if (magSteps < 1 || magSteps > (1u << magBits) || magRange < 1 || magRange > 40000 ||
        (magMinNegative ? magMinSize > 5000 : magMinSize > 30000)) {
        refuse(path, "magnitude scale out of range");
    }
    type_ = static_cast<int>(type);
    level_ = static_cast<int>(level);
    magMin_ = magMinNegative ? -static_cast<int>(magMinSize) : static_cast<int>(magMinSize);
    magRange_ = static_cast<int>(magRange);
    magSteps_ = static_cast<int>(magSteps);
    magnitudes_ = magnitudeScale(magMin_, magRange_, magSteps_);

    const auto zones = static_cast<std::size_t>(zoneCount(level_));
    std::vector<unsigned char> table(4 * zones);
    if (kHeaderBytes + table.size() <= headBytes) {
        std::memcpy(table.data(), head.data() + kHeaderBytes, table.size());
    } else if (in.readAt(table.data(), table.size(), kHeaderBytes) != table.size()) {
        refuse(path, "truncated in its zone table");
    }
    zoneStarts_.resize(zones + 1);
    long long records = 0;
    for (std::size_t z = 0; z < zones; ++z) {
        zoneStarts_[z] = records;
        // Sizes are below 2^32 each and there are at most 20 * 4^8 of them, so
        // the sum stays far inside 64 bits.
        records += static_cast<long long>(u32(table.data() + 4 * z));
    }
    zoneStarts_[zones] = records;
    starCount_ = records;
    dataOffset_ = static_cast<long long>(kHeaderBytes + table.size());
    const long long expected = dataOffset_ + records * static_cast<long long>(recordBytes());
    if (static_cast<unsigned long long>(expected) != fileBytes) {
        refuse(path, "size " + std::to_string(fileBytes) + " bytes, its zone table gives " +
                         std::to_string(expected) + " (truncated or not this layout)");
    }
    faintest_ = (magMin_ + magRange_) / 1000.0;
    // A file of a block or less is read whole: its Hipparcos number search and
    // its zones then read the copy. Larger files are read a block at a time,
    // only where asked: a field needs a few of their zones.
    if (fileBytes <= kHeldFileBytes && records > 0) {
        auto copy =
            std::make_shared<std::vector<unsigned char>>(static_cast<std::size_t>(fileBytes));
        if (in.readAt(copy->data(), copy->size(), 0) != copy->size()) {
            refuse(path, "cannot be read (changed while in use?)");
        }
        records_ = std::move(copy);
    }
}

double StarZoneFile::faintestMagnitude() const {
    if (type_ != 0 || faintestKnown_) {
        return faintest_;
    }
    // The Hipparcos files' scale reaches far beyond their stars: their faintest
    // star is looked for, once, when first asked.
    int faintestStep = 0;
    if (records_) {
        const unsigned char* r = records_->data() + dataOffset_;
        for (long long i = 0; i < starCount_; ++i, r += 28) {
            faintestStep = std::max<int>(faintestStep, r[13]);
        }
    } else {
        forEachRecord(0, starCount_, [&](const unsigned char* r, long long) {
            faintestStep = std::max<int>(faintestStep, r[13]);
            return true;
        });
    }
    faintest_ = (magMin_ + static_cast<double>(faintestStep) * magRange_ / magSteps_) / 1000.0;
    faintestKnown_ = true;
    return faintest_;
}

std::pair<long long, long long> StarZoneFile::zoneBytes(std::size_t zone) const {
    if (zone + 1 >= zoneStarts_.size()) {
        return {dataOffset_, 0};
    }
    const auto bytes = static_cast<long long>(recordBytes());
    return {dataOffset_ + zoneStarts_[zone] * bytes,
            (zoneStarts_[zone + 1] - zoneStarts_[zone]) * bytes};
}

std::size_t StarZoneFile::recordBytes() const {
    switch (type_) {
        case 0:
            return 28;
        case 1:
            return 10;
        default:
            return 6;
    }
}

template <typename Each>
void StarZoneFile::forEachRecord(long long first, long long count, Each each,
                                 const unsigned char* read) const {
    const auto bytes = static_cast<long long>(recordBytes());
    if (records_ || read != nullptr) {
        const unsigned char* data =
            read != nullptr ? read : records_->data() + dataOffset_ + first * bytes;
        for (long long i = 0; i < count; ++i) {
            if (!each(data + i * bytes, first + i)) {
                return;
            }
        }
        return;
    }
    const InputFile& in = *file_;
    const long long perBlock = kBlockBytes / bytes;
    // Every byte used is read first: the block is not cleared.
    const std::unique_ptr<unsigned char[]> block(new unsigned char[static_cast<std::size_t>(
        std::max<long long>(1, std::min(count, perBlock)) * bytes)]);
    for (long long done = 0; done < count;) {
        const long long n = std::min(perBlock, count - done);
        const auto want = static_cast<std::size_t>(n * bytes);
        if (in.readAt(block.get(), want,
                      static_cast<std::uint64_t>(dataOffset_ + (first + done) * bytes)) != want) {
            refuse(path_, "cannot be read (changed while in use?)");
        }
        for (long long i = 0; i < n; ++i) {
            if (!each(block.get() + i * bytes, first + done + i)) {
                return;
            }
        }
        done += n;
    }
}

bool StarZoneFile::decode(const unsigned char* r, const Zone& zone, double scale,
                          CatalogueStar& star, const Cone* cone) const {
    double x0 = 0.0;
    double x1 = 0.0;
    double dx0 = 0.0;
    double dx1 = 0.0;
    int mag = 0;
    int colourIndex = -1;
    star.hip = 0;
    star.component = 0;
    if (type_ == 0) {
        // hip:24 signed, component id byte, x0, x1, B-V byte, mag byte,
        // spectral index (16 bits), dx0, dx1, parallax.
        std::int32_t hip = static_cast<std::int32_t>(u32(r) & 0xffffffu);
        if (hip & 0x800000) {
            hip -= 0x1000000;
        }
        if (hip < 0 || hip > kLastHip) {
            refuse(path_, "Hipparcos number " + std::to_string(hip) + " out of range");
        }
        star.hip = hip;
        star.component = r[3];
        x0 = i32(r + 4);
        x1 = i32(r + 8);
        colourIndex = r[12];
        mag = r[13];
        dx0 = i32(r + 16);
        dx1 = i32(r + 20);
    } else if (type_ == 1) {
        // x0:20 x1:20 dx0:14 dx1:14 B-V:7 mag:5
        const PackedBits bits(r, 10);
        x0 = bits.field(0, 20, true);
        x1 = bits.field(20, 20, true);
        dx0 = bits.field(40, 14, true);
        dx1 = bits.field(54, 14, true);
        colourIndex = bits.field(68, 7, false);
        mag = bits.field(75, 5, false);
    } else {
        // x0:18 x1:18 B-V:7 mag:5
        const PackedBits bits(r, 6);
        x0 = bits.field(0, 18, true);
        x1 = bits.field(18, 18, true);
        colourIndex = bits.field(36, 7, false);
        mag = bits.field(43, 5, false);
    }
    const double magnitude = magnitudes_[static_cast<std::size_t>(mag)];
    // Most stars of a zone lie outside a chart's cone: they are passed over
    // before their place and motion are worked out.
    if (cone != nullptr && magnitude > cone->faintestMag) {
        return false;
    }
    const Vec3 v = zone.centre + (scale * x0) * zone.axis0 + (scale * x1) * zone.axis1;
    if (cone != nullptr && outsideCone(v, *cone)) {
        return false;
    }
    star.identifier.clear();
    toRaDec(v, star.raDeg, star.decDeg);
    // The motion is written along the zone's axes; turn it to the star's east and
    // north directions.
    const Vec3 motion =
        (dx0 * kMotionUnitRadians) * zone.axis0 + (dx1 * kMotionUnitRadians) * zone.axis1;
    const Vec3 u = normalized(v);
    const double length = std::sqrt(dot(v, v));
    Vec3 east = cross(Vec3{0.0, 0.0, 1.0}, u);
    if (dot(east, east) < 1e-24) {
        east = Vec3{0.0, 1.0, 0.0};  // at a pole any east will do
    }
    east = normalized(east);
    const Vec3 north = cross(u, east);
    star.pmRaMas = dot(motion, east) / length * kMasPerRadian;
    star.pmDecMas = dot(motion, north) / length * kMasPerRadian;
    star.hasMagnitude = true;
    star.magnitude = magnitude;
    star.photometrySource = "Stellarium";
    // The colour is stored as an index of 128 steps from B-V -0.5 to 3.5.
    star.colourBV.reset();
    if (colourIndex >= 0 && colourIndex <= kLastColourIndex) {
        star.colourBV = colourIndex * kColourStep - 0.5;
    }
    star.source = star.hip > 0 ? StarSource::hipparcos : StarSource::catalogue;
    return true;
}

void StarZoneFile::readZone(std::size_t zone, const Zone& geometry, double largest,
                            double faintestMag,
                            const std::function<void(CatalogueStar&)>& each) const {
    const long long first = zoneStarts_.at(zone);
    const long long count = zoneStarts_.at(zone + 1) - first;
    const double scale = largest / largestPosition(type_);
    CatalogueStar star;
    forEachRecord(first, count, [&](const unsigned char* r, long long) {
        decode(r, geometry, scale, star);
        if (star.magnitude <= faintestMag) {
            each(star);
        }
        return true;
    });
}

void StarZoneFile::readZones(const std::vector<std::size_t>& zones, double largest,
                             const Cone& cone,
                             const std::function<void(CatalogueStar&)>& each) const {
    const auto bytes = static_cast<long long>(recordBytes());
    std::vector<unsigned char> run;
    for (std::size_t i = 0; i < zones.size();) {
        // A run of zones that follow each other in the file, up to a block
        // of records, is read at once; a zone alone reads itself.
        const long long first = zoneStarts_.at(zones[i]);
        std::size_t j = i + 1;
        while (j < zones.size() && zones[j] == zones[j - 1] + 1 &&
               (zoneStarts_.at(zones[j] + 1) - first) * bytes <=
                   static_cast<long long>(kBlockBytes)) {
            ++j;
        }
        const unsigned char* read = nullptr;
        if (j > i + 1 && !records_) {
            run.resize(
                static_cast<std::size_t>((zoneStarts_.at(zones[j - 1] + 1) - first) * bytes));
            // Cut short, the run is read zone by zone, as a zone alone is.
            if (file_->readAt(run.data(), run.size(),
                              static_cast<std::uint64_t>(dataOffset_ + first * bytes)) ==
                run.size()) {
                read = run.data();
            }
        }
        for (; i < j; ++i) {
            const std::size_t z = zones[i];
            readZone(z, zoneGeometry(level_, z), largest, cone, each,
                     read == nullptr ? nullptr : read + (zoneStarts_.at(z) - first) * bytes);
        }
    }
}

void StarZoneFile::readZone(std::size_t zone, const Zone& geometry, double largest,
                            const Cone& cone, const std::function<void(CatalogueStar&)>& each,
                            const unsigned char* read) const {
    const long long first = zoneStarts_.at(zone);
    const long long count = zoneStarts_.at(zone + 1) - first;
    const double scale = largest / largestPosition(type_);
    // Most records lie far outside the cone: a record's place along the
    // target and its length are first taken from the zone's own products of
    // its axes (a few multiplications), and only a record that is not plainly
    // outside is decoded, where the cone's own test decides. The margins are
    // far wider than the rounding of either way.
    const Vec3& c = geometry.centre;
    const Vec3& a0 = geometry.axis0;
    const Vec3& a1 = geometry.axis1;
    const double along = dot(c, cone.target);
    const double along0 = scale * dot(a0, cone.target);
    const double along1 = scale * dot(a1, cone.target);
    const double cc = dot(c, c);
    const double c0 = 2.0 * scale * dot(c, a0);
    const double c1 = 2.0 * scale * dot(c, a1);
    const double q00 = scale * scale * dot(a0, a0);
    const double q11 = scale * scale * dot(a1, a1);
    const double q01 = 2.0 * scale * scale * dot(a0, a1);
    const double cos2 = cone.cosRadius * cone.cosRadius;
    const bool quick = cone.cosRadius > 0.0;
    // The axes are square to the centre, so no record is shorter than the
    // centre: one whose place along the target falls short of the cone at
    // the centre's length is outside, whatever its length.
    const double shortOf = cone.cosRadius * std::sqrt(cc) * (1.0 - 1e-9) - 1e-9;
    // Before either, a box of the zone's plane: the records are places on
    // the plane touching the sphere at the centre, and the cone's lie about
    // the target's place there, no further than the cone's radius stretched
    // as the plane stretches the sky out to the cone's far side (by at most
    // the square of the secant of the angle from the centre). The box is
    // taken a little wider than that, so it never leaves out a record the
    // tests after it would keep.
    double lo0 = 0.0;
    double hi0 = -1.0;
    double lo1 = 0.0;
    double hi1 = -1.0;
    const double radius = std::acos(std::clamp(cone.cosRadius, -1.0, 1.0));
    const double farSide = std::acos(std::clamp(along / std::sqrt(cc), -1.0, 1.0)) + radius;
    const bool boxed = quick && along > 0.0 && farSide < 1.3;
    if (boxed) {
        const double secant = 1.0 / std::cos(farSide);
        const double half = 1.01 * radius * secant * secant / scale + 4.0;
        const double at0 = along0 / scale / along / scale;
        const double at1 = along1 / scale / along / scale;
        lo0 = at0 - half;
        hi0 = at0 + half;
        lo1 = at1 - half;
        hi1 = at1 + half;
    }
    CatalogueStar star;
    // One loop for each record type, so the records' fields are taken apart
    // without asking their type each time.
    const auto scan = [&]<int type>() {
        forEachRecord(
            first, count,
            [&](const unsigned char* r, long long) {
                double x0 = 0.0;
                double x1 = 0.0;
                int mag = 0;
                if constexpr (type == 0) {
                    // The Hipparcos number is checked on every record, as decoding does.
                    const auto hip = static_cast<std::int32_t>(u32(r) & 0xffffffu);
                    if ((hip & 0x800000) != 0 || hip > kLastHip) {
                        decode(r, geometry, scale, star, &cone);  // refuses it
                    }
                    x0 = i32(r + 4);
                    x1 = i32(r + 8);
                    mag = r[13];
                } else if constexpr (type == 1) {
                    const PackedBits bits(r, 10);
                    x0 = bits.field(0, 20, true);
                    x1 = bits.field(20, 20, true);
                    mag = bits.field(75, 5, false);
                } else {
                    const PackedBits bits(r, 6);
                    x0 = bits.field(0, 18, true);
                    x1 = bits.field(18, 18, true);
                    mag = bits.field(43, 5, false);
                }
                if (magnitudes_[static_cast<std::size_t>(mag)] > cone.faintestMag) {
                    return true;
                }
                if (boxed && (x0 < lo0 || x0 > hi0 || x1 < lo1 || x1 > hi1)) {
                    return true;
                }
                if (quick) {
                    const double d = along + along0 * x0 + along1 * x1;
                    if (d < shortOf) {
                        return true;
                    }
                    const double vv =
                        cc + c0 * x0 + c1 * x1 + q00 * x0 * x0 + q11 * x1 * x1 + q01 * x0 * x1;
                    if (d < -1e-6 || (d > 1e-3 && d * d < cos2 * vv * (1.0 - 1e-8))) {
                        return true;
                    }
                }
                if (decode(r, geometry, scale, star, &cone)) {
                    each(star);
                }
                return true;
            },
            read);
    };
    if (type_ == 0) {
        scan.template operator()<0>();
    } else if (type_ == 1) {
        scan.template operator()<1>();
    } else {
        scan.template operator()<2>();
    }
}

void StarZoneFile::readZone(std::size_t zone, const ZoneLevel& grid, double faintestMag,
                            std::vector<CatalogueStar>& out) const {
    readZone(zone, grid.zones.at(zone), grid.largestOffset, faintestMag,
             [&](CatalogueStar& s) { out.push_back(std::move(s)); });
}

void StarZoneFile::readAll(const ZoneLevel& grid, std::vector<CatalogueStar>& out) const {
    for (std::size_t z = 0; z + 1 < zoneStarts_.size(); ++z) {
        readZone(z, grid, 1e9, out);
    }
}

bool StarZoneFile::findHip(std::int32_t hip, CatalogueStar& out) const {
    if (type_ != 0 || hip <= 0) {
        return false;
    }
    long long found = -1;
    forEachRecord(0, starCount_, [&](const unsigned char* r, long long index) {
        if (static_cast<std::int32_t>(u32(r) & 0xffffffu) == hip) {
            found = index;
            return false;
        }
        return true;
    });
    if (found < 0) {
        return false;
    }
    // The zone holding that record.
    const auto zone = static_cast<std::size_t>(
        std::upper_bound(zoneStarts_.begin(), zoneStarts_.end(), found) - zoneStarts_.begin() - 1);
    const Zone geometry = zoneGeometry(level_, zone);
    const double scale = largestOffset(level_) / largestPosition(type_);
    forEachRecord(found, 1, [&](const unsigned char* r, long long) {
        decode(r, geometry, scale, out);
        return false;
    });
    return true;
}

}  // namespace makechart

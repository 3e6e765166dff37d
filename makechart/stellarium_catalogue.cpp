#include "stellarium_catalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string_view>
#include <system_error>

namespace makechart {

namespace {

constexpr std::uint32_t kFileMagic = 0x835f040a;  // as read on a little-endian machine
constexpr std::int32_t kLastHip = 120416;
constexpr std::size_t kHeaderBytes = 32;
constexpr double kMasPerRadian = 180.0 / M_PI * 3600.0 * 1000.0;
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

// stars_<catalogue>_<type>v<major>_<minor>.cat
const std::regex& zoneFileName() {
    static const std::regex re(R"(stars_(\d+)_(\d)v(\d+)_(\d+)\.cat)");
    return re;
}

}  // namespace

StarZoneFile::StarZoneFile(const std::filesystem::path& path) : path_(path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refuse(path, "cannot be opened");
    }
    std::error_code ec;
    const auto fileBytes = std::filesystem::file_size(path, ec);
    if (ec) {
        refuse(path, "cannot be read");
    }
    unsigned char header[kHeaderBytes] = {};
    if (!in.read(reinterpret_cast<char*>(header), kHeaderBytes)) {
        refuse(path, "too short for a star catalogue header");
    }
    if (u32(header) != kFileMagic) {
        refuse(path, "not a star catalogue file (wrong magic number)");
    }
    const std::uint32_t type = u32(header + 4);
    const std::uint32_t major = u32(header + 8);
    const std::uint32_t minor = u32(header + 12);
    const std::uint32_t level = u32(header + 16);
    const std::int32_t magMin = i32(header + 20);
    const std::int32_t magRange = i32(header + 24);
    const std::int32_t magSteps = i32(header + 28);
    if (type > 2) {
        refuse(path, "unknown star record type " + std::to_string(type));
    }
    if (major != 0) {
        refuse(path, "unsupported file version " + std::to_string(major) + "." +
                         std::to_string(minor) + " (expected 0.x)");
    }
    // The name repeats the type and version: a renamed or mixed-up file shows.
    std::smatch m;
    const std::string name = path.filename().string();
    if (std::regex_match(name, m, zoneFileName()) &&
        (m[2].str() != std::to_string(type) || m[3].str() != std::to_string(major) ||
         m[4].str() != std::to_string(minor))) {
        refuse(path, "header says type " + std::to_string(type) + " version " +
                         std::to_string(major) + "." + std::to_string(minor) + ", unlike its name");
    }
    if (static_cast<int>(level) > kMaxZoneLevel) {
        refuse(path, "zone level " + std::to_string(level) + " out of range");
    }
    const int magBits = type == 0 ? 8 : 5;
    if (magSteps < 1 || magSteps >= (1 << magBits) + 1 || magRange <= 0 || magRange > 40000 ||
        magMin < -5000 || magMin > 30000) {
        refuse(path, "magnitude scale out of range");
    }
    type_ = static_cast<int>(type);
    level_ = static_cast<int>(level);
    magMin_ = magMin;
    magRange_ = magRange;
    magSteps_ = magSteps;

    const auto zones = static_cast<std::size_t>(zoneCount(level_));
    std::vector<unsigned char> table(4 * zones);
    if (!in.read(reinterpret_cast<char*>(table.data()),
                 static_cast<std::streamsize>(table.size()))) {
        refuse(path, "truncated in its zone table");
    }
    zoneSizes_.resize(zones);
    zoneOffsets_.resize(zones);
    long long offset = static_cast<long long>(kHeaderBytes + table.size());
    for (std::size_t z = 0; z < zones; ++z) {
        zoneSizes_[z] = u32(table.data() + 4 * z);
        zoneOffsets_[z] = offset;
        // Sizes are below 2^32 each and there are at most 20 * 4^9 of them, so
        // the sum stays far inside 64 bits.
        offset += static_cast<long long>(zoneSizes_[z]) * static_cast<long long>(recordBytes());
        starCount_ += zoneSizes_[z];
    }
    if (static_cast<unsigned long long>(offset) != fileBytes) {
        refuse(path, "size " + std::to_string(fileBytes) + " bytes, its zone table gives " +
                         std::to_string(offset) + " (truncated or not this layout)");
    }
    faintest_ = (magMin_ + magRange_) / 1000.0;
    if (type_ == 0) {
        int faintestStep = 0;
        const std::vector<unsigned char> data =
            readBytes(static_cast<long long>(kHeaderBytes + table.size()),
                      static_cast<std::size_t>(starCount_) * recordBytes());
        for (std::size_t i = 0; i < static_cast<std::size_t>(starCount_); ++i) {
            faintestStep = std::max<int>(faintestStep, data[i * 28 + 13]);
        }
        faintest_ = (magMin_ + static_cast<double>(faintestStep) * magRange_ / magSteps_) / 1000.0;
    }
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

std::vector<unsigned char> StarZoneFile::readBytes(long long offset, std::size_t count) const {
    std::vector<unsigned char> bytes(count);
    std::ifstream in(path_, std::ios::binary);
    in.seekg(offset);
    if (!in ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count))) {
        refuse(path_, "cannot be read (changed while in use?)");
    }
    return bytes;
}

void StarZoneFile::decode(const unsigned char* r, const Zone& zone, double scale,
                          CatalogueStar& star) const {
    double x0 = 0.0;
    double x1 = 0.0;
    double dx0 = 0.0;
    double dx1 = 0.0;
    int mag = 0;
    star = CatalogueStar{};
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
        mag = bits.field(75, 5, false);
    } else {
        // x0:18 x1:18 B-V:7 mag:5
        const PackedBits bits(r, 6);
        x0 = bits.field(0, 18, true);
        x1 = bits.field(18, 18, true);
        mag = bits.field(43, 5, false);
    }
    const Vec3 v = zone.centre + (scale * x0) * zone.axis0 + (scale * x1) * zone.axis1;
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
    star.magnitude = (magMin_ + static_cast<double>(mag) * magRange_ / magSteps_) / 1000.0;
    star.source = star.hip > 0 ? StarSource::hipparcos : StarSource::catalogue;
}

void StarZoneFile::readZone(std::size_t zone, const ZoneLevel& grid, double faintestMag,
                            std::vector<CatalogueStar>& out) const {
    const std::uint32_t count = zoneSizes_.at(zone);
    if (count == 0) {
        return;
    }
    const std::size_t bytes = recordBytes();
    const std::vector<unsigned char> data = readBytes(zoneOffsets_[zone], count * bytes);
    const double scale = grid.largestOffset / largestPosition(type_);
    CatalogueStar star;
    for (std::uint32_t i = 0; i < count; ++i) {
        decode(data.data() + i * bytes, grid.zones[zone], scale, star);
        if (star.magnitude <= faintestMag) {
            out.push_back(star);
        }
    }
}

void StarZoneFile::readAll(const ZoneLevel& grid, std::vector<CatalogueStar>& out) const {
    for (std::size_t z = 0; z < zoneSizes_.size(); ++z) {
        readZone(z, grid, 1e9, out);
    }
}

bool StarZoneFile::findHip(std::int32_t hip, const ZoneLevel& grid, CatalogueStar& out) const {
    if (type_ != 0 || hip <= 0) {
        return false;
    }
    const std::size_t bytes = recordBytes();
    const std::vector<unsigned char> data =
        readBytes(static_cast<long long>(kHeaderBytes + 4 * zoneSizes_.size()),
                  static_cast<std::size_t>(starCount_) * bytes);
    const double scale = grid.largestOffset / largestPosition(type_);
    std::size_t record = 0;
    for (std::size_t z = 0; z < zoneSizes_.size(); ++z) {
        for (std::uint32_t i = 0; i < zoneSizes_[z]; ++i, ++record) {
            const unsigned char* r = data.data() + record * bytes;
            if (static_cast<std::int32_t>(u32(r) & 0xffffffu) == hip) {
                decode(r, grid.zones[z], scale, out);
                return true;
            }
        }
    }
    return false;
}

namespace {

// The lines of a text file without their line ends, and their numbers; comment
// lines (#) and empty lines left out.
template <typename Each>
void forEachLine(const std::filesystem::path& path, Each each) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refuse(path, "cannot be opened");
    }
    std::string text;
    in.seekg(0, std::ios::end);
    text.resize(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        refuse(path, "cannot be read");
    }
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        ++number;
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line[0] != '#') {
            each(line, number);
        }
        start = end + 1;
    }
}

// A whole field as a number; an empty field is 0.
template <typename Number>
bool readNumber(std::string_view field, Number& value) {
    value = Number{};
    if (field.empty()) {
        return true;
    }
    const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
    return r.ec == std::errc() && r.ptr == field.data() + field.size();
}

template <typename Entry>
void orderByHip(std::vector<Entry>& entries) {
    const auto before = [](const Entry& a, const Entry& b) { return a.hip < b.hip; };
    if (std::is_sorted(entries.begin(), entries.end(), before)) {
        return;  // the files come ordered
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.hip < b.hip; });
}

}  // namespace

std::vector<CrossIds> readCrossIds(const std::filesystem::path& path) {
    std::vector<CrossIds> ids;
    forEachLine(path, [&](std::string_view line, int number) {
        std::string_view columns[5];
        std::size_t count = 0;
        std::size_t start = 0;
        while (count < 5) {
            const std::size_t end = line.find('\t', start);
            columns[count++] =
                line.substr(start, end == std::string_view::npos ? end : end - start);
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
        CrossIds c;
        if (count != 5 || line.find('\t', start) != std::string_view::npos ||
            !readNumber(columns[0], c.hip) || !readNumber(columns[2], c.sao) ||
            !readNumber(columns[3], c.hd) || !readNumber(columns[4], c.hr)) {
            refuse(path, "line " + std::to_string(number) +
                             " is not a HIP number, component, SAO, HD and HR");
        }
        if (c.hip <= 0 || c.hip > kLastHip) {
            refuse(path, "line " + std::to_string(number) + ": no Hipparcos number");
        }
        c.component = std::string(columns[1]);
        ids.push_back(std::move(c));
    });
    orderByHip(ids);
    return ids;
}

std::vector<ProperMotion> readHipMotions(const std::filesystem::path& path) {
    std::vector<ProperMotion> motions;
    forEachLine(path, [&](std::string_view line, int number) {
        ProperMotion m;
        std::string_view fields[3];
        std::size_t count = 0;
        std::size_t start = 0;
        while (count < 3 && start <= line.size()) {
            const std::size_t end = line.find('\t', start);
            fields[count++] = line.substr(start, end == std::string_view::npos ? end : end - start);
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
        if (count != 3 || fields[1].empty() || fields[2].empty() || !readNumber(fields[0], m.hip) ||
            !readNumber(fields[1], m.raMas) || !readNumber(fields[2], m.decMas) || m.hip <= 0 ||
            m.hip > kLastHip) {
            refuse(path,
                   "line " + std::to_string(number) + " is not a Hipparcos number and two motions");
        }
        motions.push_back(m);
    });
    orderByHip(motions);
    return motions;
}

std::vector<std::string> readComponentLetters(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> letters;
    std::string line;
    while (std::getline(in, line)) {
        letters.push_back(line);
    }
    return letters;
}

std::string bestIdentifier(std::int32_t hip, const CrossIds* ids) {
    if (ids != nullptr && ids->hd > 0) {
        return "HD " + std::to_string(ids->hd);
    }
    if (ids != nullptr && ids->sao > 0) {
        return "SAO " + std::to_string(ids->sao);
    }
    return hip > 0 ? "HIP " + std::to_string(hip) : std::string();
}

StellariumCatalogue::StellariumCatalogue(const std::filesystem::path& installedDir,
                                         const std::filesystem::path& userDir)
    : installedDir_(installedDir), grids_(kMaxZoneLevel + 1) {
    // One file per catalogue number; the user's folder wins.
    std::map<int, std::filesystem::path> chosen;
    for (const std::filesystem::path& dir : {installedDir, userDir}) {
        std::error_code ec;
        if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
            continue;
        }
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            names.push_back(entry.path());
        }
        std::sort(names.begin(), names.end());
        for (const std::filesystem::path& p : names) {
            std::smatch m;
            const std::string name = p.filename().string();
            if (std::regex_match(name, m, zoneFileName()) && m[1].length() < 4) {
                chosen[std::stoi(m[1].str())] = p;
            }
        }
    }
    if (chosen.empty()) {
        throw DataError(installedDir.string() + ": no star catalogue files (stars_*.cat)");
    }
    for (const auto& [number, p] : chosen) {
        files_.emplace_back(p);
    }
}

const ZoneLevel& StellariumCatalogue::grid(int level) {
    ZoneLevel& g = grids_.at(static_cast<std::size_t>(level));
    if (g.zones.empty()) {
        g = makeZoneLevel(level);
    }
    return g;
}

void StellariumCatalogue::name(CatalogueStar& star) {
    if (star.hip <= 0) {
        return;
    }
    if (!crossIdsRead_) {
        crossIds_ = readCrossIds(installedDir_ / "cross-id.dat");
        // Without the letters file every component takes the first line's names.
        componentLetters_ = readComponentLetters(installedDir_ / "stars_hip_cids_0v0_0.cat");
        hipMotions_ = readHipMotions(installedDir_ / "hip_pm.dat");
        crossIdsRead_ = true;
    }
    const auto byHip = [](const auto& entry, std::int32_t hip) { return entry.hip < hip; };
    const CrossIds* ids = nullptr;
    for (auto it = std::lower_bound(crossIds_.begin(), crossIds_.end(), star.hip, byHip);
         it != crossIds_.end() && it->hip == star.hip; ++it) {
        if (ids == nullptr || (star.component < componentLetters_.size() &&
                               it->component == componentLetters_[star.component])) {
            ids = &*it;
        }
    }
    star.identifier = bestIdentifier(star.hip, ids);
    // The motions packed into the Hipparcos records do not agree with the
    // published ones (their directions are off by up to tens of degrees), so the
    // package's own table of Hipparcos motions is used for these stars.
    const auto motion = std::lower_bound(hipMotions_.begin(), hipMotions_.end(), star.hip, byHip);
    if (motion != hipMotions_.end() && motion->hip == star.hip) {
        star.pmRaMas = motion->raMas;
        star.pmDecMas = motion->decMas;
    }
}

std::vector<CatalogueStar> StellariumCatalogue::starsInCone(double raDeg, double decDeg,
                                                            double radiusDeg, double faintestMag) {
    const Vec3 target = unitVector(raDeg, decDeg);
    const double radius = radiusDeg * M_PI / 180.0;
    const double cosRadius = std::cos(radius);
    std::vector<CatalogueStar> stars;
    std::vector<CatalogueStar> zoneStars;
    for (const StarZoneFile& file : files_) {
        if (file.brightestMagnitude() > faintestMag) {
            continue;  // every star of the file is fainter than asked for
        }
        const ZoneLevel& g = grid(file.level());
        for (std::size_t z = 0; z < g.zones.size(); ++z) {
            const Zone& zone = g.zones[z];
            const double reach = std::min(M_PI, std::acos(zone.capCos) + radius + 1e-6);
            if (dot(zone.centre, target) < std::cos(reach)) {
                continue;
            }
            zoneStars.clear();
            file.readZone(z, g, faintestMag, zoneStars);
            for (CatalogueStar& s : zoneStars) {
                if (dot(unitVector(s.raDeg, s.decDeg), target) >= cosRadius) {
                    name(s);
                    stars.push_back(std::move(s));
                }
            }
        }
    }
    return stars;
}

bool StellariumCatalogue::findHip(std::int32_t hip, CatalogueStar& out) {
    for (const StarZoneFile& file : files_) {
        if (file.findHip(hip, grid(file.level()), out)) {
            name(out);
            return true;
        }
    }
    return false;
}

double StellariumCatalogue::faintestMagnitude() const {
    // The Hipparcos files hold a few stars far fainter than the rest of them;
    // the catalogue's reach is that of its fainter files, where there are any.
    double faintest = -100.0;
    double faintestHipparcos = -100.0;
    for (const StarZoneFile& file : files_) {
        (file.type() == 0 ? faintestHipparcos : faintest) =
            std::max(file.type() == 0 ? faintestHipparcos : faintest, file.faintestMagnitude());
    }
    return faintest > -100.0 ? faintest : faintestHipparcos;
}

std::string StellariumCatalogue::description() const {
    long long count = 0;
    for (const StarZoneFile& file : files_) {
        count += file.starCount();
    }
    return "star catalogue of " + std::to_string(count) + " stars in " +
           std::to_string(files_.size()) + " files";
}

}  // namespace makechart

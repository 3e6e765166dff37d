#include "makechart/catalogues/ucac4_catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "makechart/catalogues/sky_cone.h"

namespace makechart {

namespace {

constexpr double kMasPerDeg = 3.6e6;
constexpr std::uint32_t kMasCircle = 1296000000u;  // 360 degrees
constexpr std::uint64_t kIndexBytes = 2ull * kUcac4Zones * kUcac4RaBins * 4;
// Records are read this many at a time (156 KB).
constexpr std::size_t kBlockRecords = 2048;
// The proper motion stored for a star whose motion is in the supplement.
constexpr std::int16_t kMotionInSupplement = 32767;
// UCAC4 reaches about R = 16; the deepest a chart claims from it.
constexpr double kFaintest = 16.0;

std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int16_t i16(const unsigned char* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

void put16(unsigned char* p, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xff);
    p[1] = static_cast<unsigned char>(u >> 8);
}

bool hasMagnitude(std::int16_t mmag) {
    // Real magnitudes are positive millimagnitudes below 20000.
    return mmag > 0 && mmag < kUcac4NoMagnitude;
}

std::string zoneName(int zone) {
    char name[8] = {};
    std::snprintf(name, sizeof name, "z%03d", zone);
    return name;
}

// "z101, z103-z105": runs of zones as ranges.
std::string zoneList(const std::vector<int>& zones) {
    std::string out;
    for (std::size_t i = 0; i < zones.size();) {
        std::size_t j = i;
        while (j + 1 < zones.size() && zones[j + 1] == zones[j] + 1) {
            ++j;
        }
        if (!out.empty()) {
            out.append(", ");
        }
        out.append(zoneName(zones[i]));
        if (j > i) {
            out.append(1, '-').append(zoneName(zones[j]));
        }
        i = j + 1;
    }
    return out;
}

// The star a record gives: its place at epoch 2000.0, its motion, and its best
// magnitude, APASS V where it has one, else the UCAC magnitude (between V and R).
// Every field of star is set: the same star is filled again for each record.
void toStar(const unsigned char* p, const std::pair<std::int32_t, std::int32_t>* fast,
            CatalogueStar& star) {
    star.source = StarSource::catalogue;
    star.raDeg = u32(p + 0) / kMasPerDeg;
    star.decDeg = u32(p + 4) / kMasPerDeg - 90.0;
    const std::int16_t pmRa = i16(p + 24);
    const std::int16_t pmDec = i16(p + 26);
    star.pmRaMas = 0.0;
    star.pmDecMas = 0.0;
    if (fast != nullptr) {
        star.pmRaMas = fast->first * 0.1;
        star.pmDecMas = fast->second * 0.1;
    } else if (pmRa != kMotionInSupplement && pmDec != kMotionInSupplement) {
        star.pmRaMas = pmRa * 0.1;
        star.pmDecMas = pmDec * 0.1;
    }
    star.hip = 0;
    star.component = 0;
    star.identifier.clear();
    star.colourBV.reset();
    star.hasMagnitude = false;
    star.magnitude = 0.0;
    star.photometrySource.clear();
    const std::int16_t model = i16(p + 8);
    const std::int16_t aperture = i16(p + 10);
    const std::int16_t b = i16(p + 46);
    const std::int16_t v = i16(p + 48);
    if (hasMagnitude(v)) {
        star.hasMagnitude = true;
        star.magnitude = v / 1000.0;
        star.photometrySource.assign("APASS");
        if (hasMagnitude(b)) {
            star.colourBV = (b - v) / 1000.0;
        }
    } else if (hasMagnitude(model) || hasMagnitude(aperture)) {
        star.hasMagnitude = true;
        star.magnitude = (hasMagnitude(model) ? model : aperture) / 1000.0;
        star.photometrySource.assign("UCAC4");
    }
}

// For a whole number of millimagnitudes m, m > limit exactly when m > the
// number this gives (the limit's floor, kept within the 16-bit range; a limit
// that is not a number excludes nothing).
int wholeLimit(double limitMmag) {
    if (std::isnan(limitMmag) || limitMmag >= 32767.0) {
        return 32767;
    }
    if (limitMmag < -32768.0) {
        return -32769;
    }
    return static_cast<int>(std::floor(limitMmag));
}

}  // namespace

Ucac4Record decodeUcac4Record(const unsigned char* p) {
    Ucac4Record r;
    r.raMas = u32(p + 0);
    r.spdMas = u32(p + 4);
    r.modelMag = i16(p + 8);
    r.apertureMag = i16(p + 10);
    r.objectType = p[13];
    r.pmRa = i16(p + 24);
    r.pmDec = i16(p + 26);
    for (std::size_t k = 0; k < 5; ++k) {
        r.apass[k] = i16(p + 46 + 2 * k);
    }
    r.starNumber = u32(p + 68);
    return r;
}

void encodeUcac4Record(const Ucac4Record& r, unsigned char* p) {
    std::fill(p, p + kUcac4RecordBytes, static_cast<unsigned char>(0));
    put32(p + 0, r.raMas);
    put32(p + 4, r.spdMas);
    put16(p + 8, r.modelMag);
    put16(p + 10, r.apertureMag);
    p[13] = r.objectType;
    put16(p + 24, r.pmRa);
    put16(p + 26, r.pmDec);
    // 2MASS J, H, K: none.
    put16(p + 34, kUcac4NoMagnitude);
    put16(p + 36, kUcac4NoMagnitude);
    put16(p + 38, kUcac4NoMagnitude);
    for (std::size_t k = 0; k < 5; ++k) {
        put16(p + 46 + 2 * k, r.apass[k]);
        p[56 + k] = hasMagnitude(r.apass[k]) ? 5 : 99;
    }
    put32(p + 68, r.starNumber);
}

int ucac4Zone(double decDeg) {
    const double z = std::floor((decDeg + 90.0) / 0.2);
    if (!(z >= 0.0)) {
        return 1;
    }
    return z >= kUcac4Zones ? kUcac4Zones : static_cast<int>(z) + 1;
}

int firstUcac4Zone(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / zoneName(1), ec)) {
        return 1;
    }
    // A partial download: one listing of the folder finds its first zone,
    // where looking up each name in turn would take hundreds of calls.
    int first = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 4 || name[0] != 'z' ||
            !std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const int z = std::stoi(name.substr(1));
        std::error_code fileError;
        if (z >= 1 && z <= kUcac4Zones && (first == 0 || z < first) &&
            std::filesystem::is_regular_file(it->path(), fileError)) {
            first = z;
        }
    }
    return first;
}

Ucac4Catalogue::Ucac4Catalogue(const std::filesystem::path& folder,
                               std::function<void(const std::string&)> warn)
    : warn_(std::move(warn)) {
    std::error_code ec;
    zoneDir_ = std::filesystem::is_directory(folder / "u4b", ec) ? folder / "u4b" : folder;
    // The folder must hold a zone file; the others are looked for and opened
    // when a cone first needs them.
    const int first = firstUcac4Zone(zoneDir_);
    if (first == 0) {
        throw DataError(folder.string() + ": no UCAC4 zone files (u4b/z001 ... u4b/z900)");
    }
    for (int z = 1; z <= first; ++z) {
        present_[static_cast<std::size_t>(z - 1)] = z == first ? 1 : -1;
    }
    // The index and the supplement stand in u4i/ beside u4b/, or in the folder.
    bool indexFound = false;
    bool supplementFound = false;
    for (const std::filesystem::path& dir :
         {folder / "u4i", zoneDir_.parent_path() / "u4i", folder}) {
        if (!indexFound && std::filesystem::is_regular_file(dir / "u4index.unf", ec)) {
            indexFound = true;
            index_ = std::make_unique<ReadOnlyFile>(dir / "u4index.unf");
            if (index_->size() != kIndexBytes) {
                if (warn_) {
                    warn_(index_->path().string() + ": not the UCAC4 index (" +
                          std::to_string(index_->size()) + " bytes, not " +
                          std::to_string(kIndexBytes) + "); the zone files are searched by RA");
                }
                index_.reset();
            }
        }
        if (!supplementFound && std::filesystem::is_regular_file(dir / "u4hpm.dat", ec)) {
            supplementFound = true;
            loadHighProperMotions(dir / "u4hpm.dat");
        }
    }
}

Ucac4Catalogue::~Ucac4Catalogue() = default;

bool Ucac4Catalogue::hasZone(int zone) {
    signed char& state = present_[static_cast<std::size_t>(zone - 1)];
    if (state == 0) {
        std::error_code ec;
        state = std::filesystem::is_regular_file(zoneDir_ / zoneName(zone), ec) ? 1 : -1;
    }
    return state > 0;
}

const ReadOnlyFile* Ucac4Catalogue::zoneFile(int zone) {
    const auto k = static_cast<std::size_t>(zone - 1);
    if (!hasZone(zone)) {
        return nullptr;
    }
    if (!zones_[k]) {
        auto file = std::make_unique<ReadOnlyFile>(zoneDir_ / zoneName(zone));
        if (file->size() % kUcac4RecordBytes != 0) {
            throw DataError(file->path().string() + ": not a UCAC4 zone file (" +
                            std::to_string(file->size()) + " bytes is not a whole number of " +
                            std::to_string(kUcac4RecordBytes) + "-byte records)");
        }
        zones_[k] = std::move(file);
    }
    return zones_[k].get();
}

bool Ucac4Catalogue::indexedRange(int zone, const ReadOnlyFile& file, std::uint32_t loMas,
                                  std::uint32_t hiMas, std::uint64_t& first, std::uint64_t& last) {
    constexpr std::uint32_t kBinMas = kMasCircle / kUcac4RaBins;
    constexpr std::uint64_t kEntries = static_cast<std::uint64_t>(kUcac4Zones) * kUcac4RaBins;
    const std::uint32_t binLo = std::min<std::uint32_t>(loMas / kBinMas, kUcac4RaBins - 1);
    const std::uint32_t binHi = std::min<std::uint32_t>(hiMas / kBinMas, kUcac4RaBins - 1);
    const auto entry = [&](std::uint64_t part, std::uint32_t bin) {
        unsigned char bytes[4] = {};
        const std::uint64_t k = static_cast<std::uint64_t>(bin) * kUcac4Zones + (zone - 1);
        index_->read(4 * (part * kEntries + k), 4, bytes);
        return u32(bytes);
    };
    const std::uint64_t count = file.size() / kUcac4RecordBytes;
    first = entry(0, binLo);
    last = static_cast<std::uint64_t>(entry(0, binHi)) + entry(1, binHi);
    // The index must fit the file where it is used: the records before the
    // first bin lie before it, those after the last bin after it.
    const std::uint64_t binStart = static_cast<std::uint64_t>(binLo) * kBinMas;
    const std::uint64_t binEnd = static_cast<std::uint64_t>(binHi + 1) * kBinMas;
    // Whether the records before `at` (0 to count) lie before `bound` and
    // those from it on at or after it: the two records round it read at once.
    const auto splits = [&](std::uint64_t at, std::uint64_t bound) {
        unsigned char bytes[kUcac4RecordBytes + 4] = {};
        if (at > 0 && at < count) {
            file.read((at - 1) * kUcac4RecordBytes, sizeof bytes, bytes);
            return u32(bytes) < bound && u32(bytes + kUcac4RecordBytes) >= bound;
        }
        if (at == 0) {
            if (count == 0) {
                return true;
            }
            file.read(0, 4, bytes);
            return u32(bytes) >= bound;
        }
        file.read((count - 1) * kUcac4RecordBytes, 4, bytes);
        return u32(bytes) < bound;
    };
    const bool fits =
        first <= last && last <= count && splits(first, binStart) && splits(last, binEnd);
    if (!fits) {
        if (warn_) {
            warn_(index_->path().string() + ": does not match " + file.path().string() +
                  "; the zone files are searched by RA instead");
        }
        index_.reset();
    }
    return fits;
}

void Ucac4Catalogue::loadHighProperMotions(const std::filesystem::path& path) {
    // One star a line: its star number, zone, number in the zone, then its
    // motion in RA * cos Dec and in Dec (0.1 mas a year); more columns follow.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        long long number = 0;
        long long zone = 0;
        long long inZone = 0;
        long long pmRa = 0;
        long long pmDec = 0;
        if (words >> number >> zone >> inZone >> pmRa >> pmDec && number > 0 &&
            number <= 0xffffffffLL && std::llabs(pmRa) < 1000000 && std::llabs(pmDec) < 1000000) {
            fastStars_[static_cast<std::uint32_t>(number)] = {static_cast<std::int32_t>(pmRa),
                                                              static_cast<std::int32_t>(pmDec)};
        }
    }
}

std::vector<int> Ucac4Catalogue::missingZones() {
    std::vector<int> out;
    for (int z = 1; z <= kUcac4Zones; ++z) {
        if (!hasZone(z)) {
            out.push_back(z);
        }
    }
    return out;
}

void Ucac4Catalogue::readCone(double raDeg, double decDeg, double radiusDeg, double faintestMag,
                              StarSink& sink) {
    const SkyCone cone(raDeg, decDeg, radiusDeg);
    // One block for every zone, filled by each read (never cleared first).
    const auto block =
        std::make_unique_for_overwrite<unsigned char[]>(kBlockRecords * kUcac4RecordBytes);
    std::vector<int> missing;
    for (int z = ucac4Zone(cone.decMinDeg()); z <= ucac4Zone(cone.decMaxDeg()); ++z) {
        if (!hasZone(z)) {
            missing.push_back(z);
            continue;
        }
        // The cone's ranges narrowed to where the cone, and the sink's
        // window, reach at the zone's declinations (widened by a hair).
        const double decLo = (z - 1) * 0.2 - 90.0 - 1e-6;
        const double decHi = z * 0.2 - 90.0 + 1e-6;
        RaRangeList ranges;
        for (const SkyCone::RaRange& range : cone.raRanges()) {
            ranges.at[static_cast<std::size_t>(ranges.count++)] = range;
        }
        ranges = raRangesWithin(ranges, cone.raDeg(), cone.raHalfWidthInBand(decLo, decHi));
        double windowRa = 0.0;
        double windowHalf = 180.0;
        if (sink.raWindow(decLo, decHi, windowRa, windowHalf)) {
            ranges = raRangesWithin(ranges, windowRa, windowHalf);
        }
        for (int i = 0; i < ranges.count; ++i) {
            const SkyCone::RaRange& range = ranges.at[static_cast<std::size_t>(i)];
            readZone(z, range.lo, range.hi, cone, faintestMag, sink, block.get());
        }
    }
    if (!missing.empty() && warn_) {
        warn_(zoneDir_.string() + ": UCAC4 zone files missing for this field (" +
              zoneList(missing) + "); the chart lacks their stars");
    }
}

void Ucac4Catalogue::readZone(int zone, double raLo, double raHi, const SkyCone& cone,
                              double faintestMag, StarSink& sink, unsigned char* block) {
    const ReadOnlyFile& file = *zoneFile(zone);
    const std::uint64_t count = file.size() / kUcac4RecordBytes;
    // An RA that is not a number reads nothing rather than an undefined range.
    const auto mas = [](double deg) {
        const double v = deg * kMasPerDeg;
        return v >= 0.0 ? static_cast<std::uint32_t>(std::min(v, 1296e6)) : 0u;
    };
    const std::uint32_t loMas = std::isnan(raLo) ? kMasCircle : mas(raLo);
    const std::uint32_t hiMas = mas(raHi);
    // The records to read: from the first at or after loMas to the last at or
    // before hiMas; the index narrows the search to the bins of the range.
    std::uint64_t first = 0;
    std::uint64_t last = count;
    const bool indexed = index_ && indexedRange(zone, file, loMas, hiMas, first, last);
    if (!indexed) {
        // Without the index, a binary search on the records' RA (the first 4
        // bytes of each) finds the first; with it the records of the first
        // bin are read on from its start, which costs less than the search's
        // scattered reads on a disk.
        first = 0;
        last = count;
        std::uint64_t hi = last;
        unsigned char raBytes[4] = {};
        while (first < hi) {
            const std::uint64_t mid = first + (hi - first) / 2;
            file.read(mid * kUcac4RecordBytes, 4, raBytes);
            if (u32(raBytes) < loMas) {
                first = mid + 1;
            } else {
                hi = mid;
            }
        }
    }
    // Each record is tested on what is cheapest first: its RA, its magnitude
    // (as whole millimagnitudes), its place; only those inside become stars,
    // all through one star filled again each time.
    const int limit = wholeLimit(faintestMag * 1000.0);
    // The index gives whole bins of RA; within them the records lie nearly
    // evenly, so the range's own lie about where its ends fall in the bins.
    // The first read goes from a little before the one end to a little past
    // the other: begun too late (its first record already in the range), the
    // range is read again from the bins' start; ended too early, it reads on.
    std::uint64_t from = first;
    std::uint64_t reach = last;
    if (indexed && last > first) {
        constexpr std::uint32_t kBinMas = kMasCircle / kUcac4RaBins;
        const std::uint32_t binLo = std::min<std::uint32_t>(loMas / kBinMas, kUcac4RaBins - 1);
        const std::uint32_t binHi = std::min<std::uint32_t>(hiMas / kBinMas, kUcac4RaBins - 1);
        const double span = static_cast<double>(last - first);
        const double perBin = span / (binHi >= binLo ? binHi - binLo + 1 : 1);
        const double slack = 4.0 * std::sqrt(perBin) + 16.0;
        const double before = (static_cast<double>(loMas) - static_cast<double>(binLo) * kBinMas) /
                              kBinMas * perBin - slack;
        const double after =
            (static_cast<double>(binHi + 1) * kBinMas - static_cast<double>(hiMas)) / kBinMas *
                perBin - slack;
        from = first + static_cast<std::uint64_t>(std::clamp(before, 0.0, span));
        reach = last - static_cast<std::uint64_t>(
                           std::clamp(after, 0.0, static_cast<double>(last - from)));
    }
    CatalogueStar star;
    bool guessed = from > first || reach < last;
    for (std::uint64_t at = from; at < last;) {
        const std::uint64_t end = guessed && reach > at ? reach : last;
        const std::uint64_t n = std::min<std::uint64_t>(kBlockRecords, end - at);
        file.read(at * kUcac4RecordBytes, static_cast<std::size_t>(n * kUcac4RecordBytes), block);
        if (guessed && at > first && u32(block) >= loMas) {
            guessed = false;
            at = first;
            continue;
        }
        guessed = false;
        for (std::uint64_t i = 0; i < n; ++i) {
            const unsigned char* p = block + i * kUcac4RecordBytes;
            const std::uint32_t ra = u32(p);
            if (ra > hiMas) {
                return;
            }
            if (ra < loMas) {
                continue;
            }
            ++recordsRead_;
            const std::int16_t v = i16(p + 48);
            const std::int16_t model = i16(p + 8);
            const std::int16_t aperture = i16(p + 10);
            const std::int16_t mmag = hasMagnitude(v) ? v : hasMagnitude(model) ? model : aperture;
            if (hasMagnitude(mmag) && mmag > limit) {
                continue;
            }
            if (!cone.contains(ra / kMasPerDeg, u32(p + 4) / kMasPerDeg - 90.0)) {
                continue;
            }
            const std::pair<std::int32_t, std::int32_t>* fast = nullptr;
            if (i16(p + 24) == kMotionInSupplement || i16(p + 26) == kMotionInSupplement) {
                const auto found = fastStars_.find(u32(p + 68));
                fast = found == fastStars_.end() ? nullptr : &found->second;
            }
            toStar(p, fast, star);
            sink.take(star);
        }
        at += n;
    }
}

double Ucac4Catalogue::faintestMagnitude() const {
    return kFaintest;
}

std::string Ucac4Catalogue::description() const {
    return "UCAC4";
}

}  // namespace makechart

#include "makechart/catalogues/tycho2_catalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "makechart/catalogues/sky_cone.h"

namespace makechart {

namespace {

// Lines of the main catalogue and of the supplement, without their line end.
constexpr std::size_t kMainBytes = 206;
constexpr std::size_t kSupplementBytes = 122;
// Lines are read this many at a time.
constexpr std::size_t kBlockLines = 1024;
// Tycho-2 is complete to about V = 11.5 and holds stars to about 12.5.
constexpr double kFaintest = 12.5;

// Bytes from to to (1-based, inclusive, as the catalogue's description counts
// them) of a line.
std::string_view columns(std::string_view line, std::size_t from, std::size_t to) {
    if (line.size() < to) {
        return {};
    }
    return line.substr(from - 1, to - from + 1);
}

// A number in fixed columns; nothing when they are blank or not a number.
std::optional<double> number(std::string_view line, std::size_t from, std::size_t to) {
    std::string_view text = columns(line, from, to);
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(start, text.find_last_not_of(' ') - start + 1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool validPlace(double ra, double dec) {
    return ra >= 0.0 && ra <= 360.0 && dec >= -90.0 && dec <= 90.0;
}

// V and B-V from BT and VT; VT alone is taken as V, BT alone as a rough one.
bool setPhotometry(std::optional<double> bt, std::optional<double> vt, CatalogueStar& star) {
    if (bt && vt) {
        star.magnitude = *vt - 0.090 * (*bt - *vt);
        star.colourBV = 0.850 * (*bt - *vt);
        star.photometrySource = "Tycho-2";
    } else if (vt) {
        star.magnitude = *vt;
        star.photometrySource = "Tycho-2";
    } else if (bt) {
        star.magnitude = *bt;
        star.photometrySource = "Tycho-2 BT";
    } else {
        return false;
    }
    star.hasMagnitude = true;
    return true;
}

void setHip(std::optional<double> hip, CatalogueStar& star) {
    if (hip && *hip >= 1.0 && *hip <= 200000.0) {
        star.hip = static_cast<std::int32_t>(*hip);
        star.source = StarSource::hipparcos;
    }
}

}  // namespace

bool tycho2MainStar(std::string_view line, CatalogueStar& star) {
    star = CatalogueStar{};
    if (line.size() < kMainBytes || line[4] != ' ' || line[12] != '|') {
        return false;
    }
    const char pflag = line[13];
    std::optional<double> ra = number(line, 16, 27);
    std::optional<double> dec = number(line, 29, 40);
    if (pflag != 'X' && ra && dec) {
        // The mean position, already at epoch 2000.0.
        const std::optional<double> pmRa = number(line, 42, 48);
        const std::optional<double> pmDec = number(line, 50, 56);
        star.pmRaMas = pmRa.value_or(0.0);
        star.pmDecMas = pmDec.value_or(0.0);
    } else {
        // No mean position and no motion: the observed position (epoch about
        // 1991.5) is the best there is.
        ra = number(line, 153, 164);
        dec = number(line, 166, 177);
    }
    if (!ra || !dec || !validPlace(*ra, *dec)) {
        return false;
    }
    star.raDeg = std::fmod(*ra, 360.0);
    star.decDeg = *dec;
    setHip(number(line, 143, 148), star);
    return setPhotometry(number(line, 111, 116), number(line, 124, 129), star);
}

bool tycho2SupplementStar(std::string_view line, CatalogueStar& star) {
    star = CatalogueStar{};
    if (line.size() < kSupplementBytes || line[12] != '|') {
        return false;
    }
    const std::optional<double> ra = number(line, 16, 27);
    const std::optional<double> dec = number(line, 29, 40);
    if (!ra || !dec || !validPlace(*ra, *dec)) {
        return false;
    }
    star.raDeg = std::fmod(*ra, 360.0);
    star.decDeg = *dec;
    const std::optional<double> pmRa = number(line, 42, 48);
    const std::optional<double> pmDec = number(line, 50, 56);
    if (pmRa && pmDec) {
        star.pmRaMas = *pmRa;
        star.pmDecMas = *pmDec;
        moveToEpoch2000(star, 1991.25);
    }
    setHip(number(line, 116, 121), star);
    // 'H': the VT columns hold the Hipparcos magnitude Hp, near V.
    const char mflag = line[81];
    if (mflag == 'H') {
        const std::optional<double> hp = number(line, 97, 102);
        if (!hp) {
            return false;
        }
        star.hasMagnitude = true;
        star.magnitude = *hp;
        star.photometrySource = "Hipparcos";
        return true;
    }
    return setPhotometry(number(line, 84, 89), number(line, 97, 102), star);
}

// A file of fixed-length lines: the length (with its line end) told by the
// first line, so that files with CR LF or LF line ends both read.
struct Tycho2Catalogue::Lines {
    ReadOnlyFile file;
    std::size_t stride = 0;
    long long count = 0;

    Lines(const std::filesystem::path& path, std::size_t bytes) : file(path) {
        std::vector<unsigned char> head(std::min<std::uint64_t>(file.size(), bytes + 2));
        file.read(0, head.size(), head.data());
        if (head.size() > bytes && head[bytes] == '\n') {
            stride = bytes + 1;
        } else if (head.size() > bytes + 1 && head[bytes] == '\r' && head[bytes + 1] == '\n') {
            stride = bytes + 2;
        }
        if (stride == 0 || file.size() % stride != 0) {
            throw DataError(path.string() + ": not a Tycho-2 file (its lines are not " +
                            std::to_string(bytes) + " characters long)");
        }
        count = static_cast<long long>(file.size() / stride);
    }
};

Tycho2Catalogue::Tycho2Catalogue(const std::filesystem::path& folder,
                                 std::function<void(const std::string&)> warn)
    : warn_(std::move(warn)) {
    std::error_code ec;
    for (const char* name : {"tyc2.dat", "catalog.dat"}) {
        if (!main_ && std::filesystem::is_regular_file(folder / name, ec)) {
            main_ = std::make_unique<Lines>(folder / name, kMainBytes);
        }
    }
    if (!main_) {
        throw DataError(folder.string() + ": no Tycho-2 catalogue (tyc2.dat)");
    }
    if (std::filesystem::is_regular_file(folder / "suppl_1.dat", ec)) {
        supplement_ = std::make_unique<Lines>(folder / "suppl_1.dat", kSupplementBytes);
    }
    if (std::filesystem::is_regular_file(folder / "index.dat", ec)) {
        loadIndex(folder / "index.dat");
    }
}

Tycho2Catalogue::~Tycho2Catalogue() = default;

void Tycho2Catalogue::loadIndex(const std::filesystem::path& path) {
    // Line i: the main catalogue's and the supplement's (1-based) line of the
    // first star of region i, then the region's RA and Dec bounds; the last
    // line closes the last region.
    std::ifstream in(path);
    std::string line;
    std::vector<Region> regions;
    long long previousMain = 0;
    long long previousSupplement = 0;
    bool ok = true;
    while (ok && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(' ') == std::string::npos) {
            continue;
        }
        const std::optional<double> t2 = number(line, 1, 7);
        const std::optional<double> s1 = number(line, 9, 14);
        if (!t2 || !s1 || *t2 < 1.0 || *s1 < 1.0 || *t2 < previousMain ||
            *s1 < previousSupplement) {
            ok = false;
            break;
        }
        const auto mainLine = static_cast<long long>(*t2) - 1;
        const auto supplementLine = static_cast<long long>(*s1) - 1;
        if (!regions.empty()) {
            regions.back().end = mainLine;
            regions.back().endSupplement = supplementLine;
        }
        previousMain = static_cast<long long>(*t2);
        previousSupplement = static_cast<long long>(*s1);
        const std::optional<double> raMin = number(line, 16, 21);
        const std::optional<double> raMax = number(line, 23, 28);
        const std::optional<double> decMin = number(line, 30, 35);
        const std::optional<double> decMax = number(line, 37, 42);
        Region r;
        r.first = mainLine;
        r.firstSupplement = supplementLine;
        r.end = -1;  // closed by the next line
        if (raMin && raMax && decMin && decMax) {
            r.raMin = *raMin;
            r.raMax = *raMax;
            r.decMin = *decMin;
            r.decMax = *decMax;
            regions.push_back(r);
        } else if (!regions.empty()) {
            break;  // the closing line, without bounds
        }
    }
    if (!regions.empty() && regions.back().end < 0) {
        regions.pop_back();  // the closing line had bounds: it opens no region
    }
    const long long mainCount = main_->count;
    const long long supplementCount = supplement_ ? supplement_->count : 0;
    ok = ok && !regions.empty() && regions.back().end <= mainCount &&
         (!supplement_ || regions.back().endSupplement <= supplementCount);
    if (!ok) {
        if (warn_) {
            warn_(path.string() + ": not the Tycho-2 index of " + main_->file.path().string() +
                  "; the whole catalogue is read instead");
        }
        return;
    }
    regions_ = std::move(regions);
}

void Tycho2Catalogue::readLines(const Lines& lines, long long first, long long end, bool supplement,
                                const SkyCone& cone, double faintestMag, StarSink& sink) {
    std::vector<unsigned char> block(kBlockLines * lines.stride);
    CatalogueStar star;
    end = std::min(end, lines.count);
    for (long long at = first; at < end;) {
        const long long n = std::min<long long>(kBlockLines, end - at);
        lines.file.read(static_cast<std::uint64_t>(at) * lines.stride,
                        static_cast<std::size_t>(n) * lines.stride, block.data());
        for (long long i = 0; i < n; ++i) {
            const std::string_view line(
                reinterpret_cast<const char*>(block.data()) + i * lines.stride, lines.stride);
            ++linesRead_;
            const bool ok =
                supplement ? tycho2SupplementStar(line, star) : tycho2MainStar(line, star);
            if (!ok || (star.hasMagnitude && star.magnitude > faintestMag)) {
                continue;
            }
            if (cone.contains(star.raDeg, star.decDeg)) {
                sink.take(star);
            }
        }
        at += n;
    }
}

void Tycho2Catalogue::readCone(double raDeg, double decDeg, double radiusDeg, double faintestMag,
                               StarSink& sink) {
    const SkyCone cone(raDeg, decDeg, radiusDeg);
    if (regions_.empty()) {
        readLines(*main_, 0, main_->count, false, cone, faintestMag, sink);
        if (supplement_) {
            readLines(*supplement_, 0, supplement_->count, true, cone, faintestMag, sink);
        }
        return;
    }
    // A region's bounds were rounded outwards; a margin of a tenth of a degree covers
    // the stars that the epoch 2000.0 positions moved across them.
    constexpr double kMarginDeg = 0.1;
    for (const Region& r : regions_) {
        if (r.decMax + kMarginDeg < cone.decMinDeg() || r.decMin - kMarginDeg > cone.decMaxDeg()) {
            continue;
        }
        bool touches = false;
        for (const SkyCone::RaRange& range : cone.raRanges()) {
            touches =
                touches || (r.raMax + kMarginDeg >= range.lo && r.raMin - kMarginDeg <= range.hi);
        }
        if (!touches) {
            continue;
        }
        readLines(*main_, r.first, r.end, false, cone, faintestMag, sink);
        if (supplement_) {
            readLines(*supplement_, r.firstSupplement, r.endSupplement, true, cone, faintestMag,
                      sink);
        }
    }
}

double Tycho2Catalogue::faintestMagnitude() const {
    return kFaintest;
}

std::string Tycho2Catalogue::description() const {
    return "Tycho-2";
}

}  // namespace makechart

// makechart on the installed star catalogue: stars decoded per second from each
// kind of zone file, the floor (reading every zone file of the catalogue once,
// whole), and the whole making of a 60' chart (opening the files, the variable's
// look-up, the cone, the names and motions, projection, skyplot's ordering and
// the text), which should stay within twice the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/hip_index.h"
#include "makechart/catalogues/stellarium_catalogue.h"
#include "makechart/make_chart.h"
#include "support/package_ranges.h"

namespace {

const std::filesystem::path kStars = "/usr/share/stellarium/stars/default";

void BM_ReadZoneFile(benchmark::State& state) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    makechart::StellariumCatalogue catalogue(kStars, "");
    const makechart::StarZoneFile& file =
        catalogue.files().at(static_cast<std::size_t>(state.range(0)));
    const makechart::ZoneLevel& grid = catalogue.grid(file.level());
    std::vector<makechart::CatalogueStar> stars;
    for (auto _ : state) {
        stars.clear();
        file.readAll(grid, stars);
        benchmark::DoNotOptimize(stars.data());
    }
    state.SetItemsProcessed(state.iterations() * file.starCount());
    state.SetLabel(file.path().filename().string());
}
// stars_2 holds 28-byte Hipparcos and Tycho records, stars_3 10-byte ones.
BENCHMARK(BM_ReadZoneFile)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The floor: files read once, whole, into memory.
void readOnce(benchmark::State& state, const std::vector<std::filesystem::path>& files) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::filesystem::path& p : files) {
            std::ifstream in(p, std::ios::binary);
            std::vector<char> text(static_cast<std::size_t>(std::filesystem::file_size(p)));
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            bytes += static_cast<std::size_t>(in.gcount());
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

std::vector<std::filesystem::path> zoneFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kStars)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("stars_", 0) == 0 && name.find("_hip_") == std::string::npos &&
            entry.path().extension() == ".cat") {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Every zone file of the catalogue.
void BM_ReadCatalogueFilesOnce(benchmark::State& state) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    readOnce(state, zoneFiles());
}
BENCHMARK(BM_ReadCatalogueFilesOnce)->Unit(benchmark::kMillisecond);

// Every file a named chart reads: the zone files, the names and motions of the
// Hipparcos stars and the variable table.
void BM_ReadChartFilesOnce(benchmark::State& state) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    std::vector<std::filesystem::path> files = zoneFiles();
    for (const char* name : {"cross-id.dat", "hip_pm.dat", "gcvs_hip_part.dat"}) {
        files.push_back(kStars / name);
    }
    readOnce(state, files);
}
BENCHMARK(BM_ReadChartFilesOnce)->Unit(benchmark::kMillisecond);

void BM_MakeChart60(benchmark::State& state) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    makechart::Options o;
    o.name = "R And";
    o.fieldArcmin = 60.0;
    o.starsDir = kStars;
    std::size_t stars = 0;
    for (auto _ : state) {
        const makechart::MadeChart made = makechart::composeChart(o);
        stars = made.chart.starsWritten;
        benchmark::DoNotOptimize(made.chart.text.data());
    }
    state.counters["stars"] = static_cast<double>(stars);
}
BENCHMARK(BM_MakeChart60)->Unit(benchmark::kMillisecond);

// A bright variable with the default field: delta Cep has no comparison
// star in 2 degrees, so the field widens (each try composes the chart again)
// until it holds three.
void BM_MakeChartWidened(benchmark::State& state) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    makechart::Options o;
    o.name = "delta Cep";
    o.starsDir = kStars;
    o.searchVariableFolders = false;
    double field = 0.0;
    std::size_t comparisons = 0;
    for (auto _ : state) {
        const makechart::MadeChart made = makechart::composeChart(o);
        field = made.fieldArcmin;
        comparisons = made.chart.comparisons;
        benchmark::DoNotOptimize(made.chart.text.data());
    }
    state.counters["field"] = field;
    state.counters["comparisons"] = static_cast<double>(comparisons);
}
BENCHMARK(BM_MakeChartWidened)->Unit(benchmark::kMillisecond);

// The indexes of the Hipparcos tables, kept as the program keeps them in the
// user's cache, in a folder of the benchmark's own.
const std::filesystem::path& indexCache() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "lyran-bench-index";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// The same field by position: no variable-name look-up, the rest as above;
// the Hipparcos tables through their cached indexes (Arg 1) or scanned (0).
void BM_MakeChart60AtPosition(benchmark::State& state) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    makechart::Options o;
    o.hasPosition = true;
    o.raDeg = 6.00792;  // R And
    o.decDeg = 38.57704;
    o.fieldArcmin = 60.0;
    o.starsDir = kStars;
    if (state.range(0) == 1) {
        o.cacheDir = indexCache();
        makechart::composeChart(o);  // the indexes made once, as a first run does
    }
    std::size_t stars = 0;
    for (auto _ : state) {
        const makechart::MadeChart made = makechart::composeChart(o);
        stars = made.chart.starsWritten;
        benchmark::DoNotOptimize(made.chart.text.data());
    }
    state.counters["stars"] = static_cast<double>(stars);
}
BENCHMARK(BM_MakeChart60AtPosition)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The floor beside it: the least reading the same field needs. Where the
// field's records and the Hipparcos tables' lines of its stars lie is worked
// out beforehand; each pass only maps the files and reads those bytes (every
// 8-byte word of the records, every byte of the lines up to their ends).
void BM_ReadNeededRecordsMapped(benchmark::State& state) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    const double radiusDeg =
        std::atan(std::sqrt(2.0) * std::tan(0.5 * M_PI / 180.0)) * 180.0 / M_PI + 0.2;
    makechart::StellariumCatalogue catalogue(kStars, "");
    const bench::PackageRanges ranges = bench::packageFieldRanges(
        kStars, 6.00792, 38.57704, radiusDeg, catalogue.faintestMagnitude());
    std::uint64_t sum = 0;
    for (auto _ : state) {
        sum ^= bench::readMappedRanges(ranges.files);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["hip_stars"] = static_cast<double>(ranges.hipStars);
}
BENCHMARK(BM_ReadNeededRecordsMapped)->Unit(benchmark::kMillisecond);

// A fairer floor: every file a chart by position must read, each only where
// it must. The floor above maps the zone files and two tables and reads the
// field's records and lines at offsets worked out beforehand; a chart must
// also find those offsets and read what else it needs: each zone file's header
// and zone table, the index of each Hipparcos table kept in the cache (its
// header and buckets, and the bucket of the field's numbers), the variable
// table gcvs_hip_part.dat (its index and the field's lines, for the known
// variables) and the component letters. Here each pass opens those files and
// reads those bytes with pread, as a chart reads them, and nothing is decoded.
void BM_ReadNeededRecordsWithTheirIndexes(benchmark::State& state) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    struct Ranges {
        std::filesystem::path path;
        std::vector<std::pair<long long, long long>> spans;  // offset, bytes
    };
    std::vector<Ranges> files;
    makechart::StellariumCatalogue catalogue(kStars, "");
    const double radius =
        (std::atan(std::sqrt(2.0) * std::tan(0.5 * M_PI / 180.0)) + 0.2 * M_PI / 180.0);
    const makechart::Vec3 target = makechart::unitVector(6.00792, 38.57704);
    for (const makechart::StarZoneFile& file : catalogue.files()) {
        // The header and the zone table: 32 bytes and 4 a zone.
        const long long zones = 20LL << (2 * file.level());
        Ranges r{file.path(), {{0, 32 + 4 * zones}}};
        for (std::size_t z : makechart::zonesNear(file.level(), target, radius)) {
            r.spans.push_back(file.zoneBytes(z));
        }
        files.push_back(std::move(r));
    }
    const std::vector<std::int32_t> hips = bench::fieldHipStars(
        catalogue, 6.00792, 38.57704, radius * 180.0 / M_PI, catalogue.faintestMagnitude());
    // The cached indexes as the chart benchmark keeps them: 64 bytes of
    // header, then the first entry of each bucket of 256 numbers (471 and the
    // end), then 12 bytes an entry.
    makechart::Options o;
    o.hasPosition = true;
    o.raDeg = 6.00792;
    o.decDeg = 38.57704;
    o.fieldArcmin = 60.0;
    o.starsDir = kStars;
    o.cacheDir = indexCache();
    makechart::composeChart(o);
    constexpr long long kBuckets = 471;
    constexpr long long kLinesAt = 64 + 4 * (kBuckets + 1);
    for (const char* name : {"cross-id.dat", "hip_pm.dat", "gcvs_hip_part.dat"}) {
        std::filesystem::path cached;
        for (const auto& entry : std::filesystem::directory_iterator(indexCache())) {
            if (entry.path().filename().string().rfind(std::string("hip-index-") + name + "-", 0) ==
                0) {
                cached = entry.path();
            }
        }
        if (cached.empty()) {
            state.SkipWithError("no cached index");
            return;
        }
        std::vector<std::uint32_t> buckets(kBuckets + 1);
        {
            std::ifstream in(cached, std::ios::binary);
            in.seekg(64);
            in.read(reinterpret_cast<char*>(buckets.data()),
                    static_cast<std::streamsize>(buckets.size() * 4));
        }
        Ranges index{cached, {{0, kLinesAt}}};
        std::vector<std::int32_t> seen;
        for (std::int32_t hip : hips) {
            const auto b = static_cast<std::size_t>(hip >> 8);
            if (std::find(seen.begin(), seen.end(), static_cast<std::int32_t>(b)) == seen.end()) {
                seen.push_back(static_cast<std::int32_t>(b));
                index.spans.emplace_back(kLinesAt + 12LL * buckets[b],
                                         12LL * (buckets[b + 1] - buckets[b]));
            }
        }
        files.push_back(std::move(index));
        // The lines themselves, each to its end.
        const auto lines = makechart::HipLineIndex::open(kStars / name, {});
        Ranges r{kStars / name, {}};
        for (std::int32_t hip : hips) {
            const auto [first, last] = lines->linesOf(hip);
            for (auto* l = first; l != last; ++l) {
                r.spans.emplace_back(l->offset,
                                     static_cast<long long>(lines->text(*l, 1024).size()) + 1);
            }
        }
        files.push_back(std::move(r));
    }
    files.push_back({kStars / "stars_hip_cids_0v0_0.cat",
                     {{0, static_cast<long long>(std::filesystem::file_size(
                              kStars / "stars_hip_cids_0v0_0.cat"))}}});
    std::vector<unsigned char> buffer;
    std::uint64_t sum = 0;
    std::size_t reads = 0;
    for (auto _ : state) {
        reads = 0;
        for (const Ranges& r : files) {
            const int fd = ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC);
            for (const auto& [offset, length] : r.spans) {
                buffer.resize(static_cast<std::size_t>(length));
                const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
                for (ssize_t i = 0; i + 8 <= got; i += 8) {
                    std::uint64_t word;
                    std::memcpy(&word, buffer.data() + i, 8);
                    sum ^= word;
                }
                ++reads;
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["reads"] = static_cast<double>(reads);
}
BENCHMARK(BM_ReadNeededRecordsWithTheirIndexes)->Unit(benchmark::kMillisecond);

}  // namespace

// makechart on a deep catalogue: a 30' chart to 15 of SS Cyg's field from a
// UCAC4 folder generated at its real density (the zones around the field, all
// 360 degrees of each, with the index), against the floor of reading just the
// records of the zones and RA ranges the chart's cone touches, and against the
// floor of the whole chart: those records and the package's records of the
// field. The chart should stay within twice the floor. Peak memory (the process's high-water
// mark from just before the run) is reported for the catalogue at its density
// and at four times it: it should not grow with the files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/hip_index.h"
#include "makechart/catalogues/sky_cone.h"
#include "makechart/catalogues/stellarium_catalogue.h"
#include "makechart/catalogues/ucac4_catalogue.h"
#include "makechart/field/field_stars.h"
#include "makechart/make_chart.h"
#include "support/package_ranges.h"
#include "support/ucac4_field.h"

namespace {

constexpr double kRa = 325.67866;  // SS Cyg
constexpr double kDec = 43.58614;
constexpr double kField = 30.0;
constexpr double kLimit = 15.0;
// The cone of a 30' chart as makechart asks for it: the square's corners and
// 0.2 degrees for the motions.
const double kRadius =
    std::atan(std::sqrt(2.0) * std::tan(kField / 2 / 60 * M_PI / 180)) * 180 / M_PI + 0.2;

// The generated folders, made once a density and removed at exit.
struct Folders {
    std::map<int, bench::Ucac4Field> made;
    std::filesystem::path root;
    Folders() {
        root = std::filesystem::temp_directory_path() /
               ("makechart-deep-bench-" + std::to_string(::getpid()));
    }
    ~Folders() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    const bench::Ucac4Field& at(int scale) {
        auto it = made.find(scale);
        if (it == made.end()) {
            it = made.emplace(scale, bench::writeUcac4Field(root / std::to_string(scale), kRa, kDec,
                                                            kRadius + 0.4, scale))
                     .first;
        }
        return it->second;
    }
};
Folders& folders() {
    static Folders f;
    return f;
}

// Peak resident memory since the last reset, in MB.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMemoryMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// The records of a zone with RA in [lo, hi] (degrees): found once, outside the
// measurement.
struct Span {
    std::filesystem::path file;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};
// windowed: each zone's ranges narrowed as the chart's reader narrows them,
// to where the cone and the field's collector reach at the zone's
// declinations; otherwise the cone's whole RA ranges in every zone.
std::vector<Span> coneSpans(const bench::Ucac4Field& f, bool windowed = false,
                            double radius = kRadius, double margin = makechart::kMotionMarginRad) {
    const makechart::SkyCone cone(kRa, kDec, radius);
    const makechart::FieldStars field({kRa, kDec}, kField / 2 / 60 * M_PI / 180, 2 * 32767, 0,
                                      margin);
    std::vector<Span> spans;
    for (int z = makechart::ucac4Zone(cone.decMinDeg());
         z <= makechart::ucac4Zone(cone.decMaxDeg()); ++z) {
        char name[8] = {};
        std::snprintf(name, sizeof name, "z%03d", z);
        const std::filesystem::path p = f.folder / "u4b" / name;
        std::ifstream in(p, std::ios::binary);
        std::vector<char> all(std::filesystem::file_size(p));
        in.read(all.data(), static_cast<std::streamsize>(all.size()));
        makechart::RaRangeList ranges;
        for (const auto& range : cone.raRanges()) {
            ranges.at[static_cast<std::size_t>(ranges.count++)] = range;
        }
        if (windowed) {
            const double lo = (z - 1) * 0.2 - 90.0 - 1e-6;
            const double hi = z * 0.2 - 90.0 + 1e-6;
            ranges = makechart::raRangesWithin(ranges, kRa, cone.raHalfWidthInBand(lo, hi));
            double ra = 0.0;
            double half = 180.0;
            if (field.raWindow(lo, hi, ra, half)) {
                ranges = makechart::raRangesWithin(ranges, ra, half);
            }
        }
        for (int k = 0; k < ranges.count; ++k) {
            const auto& range = ranges.at[static_cast<std::size_t>(k)];
            Span s{p, 0, 0};
            const std::uint64_t n = all.size() / makechart::kUcac4RecordBytes;
            bool open = false;
            for (std::uint64_t i = 0; i < n; ++i) {
                const auto* r = reinterpret_cast<const unsigned char*>(all.data()) +
                                i * makechart::kUcac4RecordBytes;
                const double ra = makechart::decodeUcac4Record(r).raMas / 3.6e6;
                if (ra >= range.lo && ra <= range.hi) {
                    if (!open) {
                        s.first = i;
                        open = true;
                    }
                    s.end = i + 1;
                }
            }
            spans.push_back(s);
        }
    }
    return spans;
}

// The spans' records read into memory, a block at a time, and nothing done
// with them.
void readSpans(const std::vector<Span>& spans, std::vector<unsigned char>& block) {
    for (const Span& s : spans) {
        const int fd = ::open(s.file.c_str(), O_RDONLY | O_CLOEXEC);
        for (std::uint64_t at = s.first; at < s.end; at += 2048) {
            const std::uint64_t n = std::min<std::uint64_t>(2048, s.end - at);
            const ssize_t got = ::pread(fd, block.data(), n * makechart::kUcac4RecordBytes,
                                        static_cast<off_t>(at * makechart::kUcac4RecordBytes));
            benchmark::DoNotOptimize(got);
            benchmark::DoNotOptimize(block.data());
        }
        ::close(fd);
    }
}

// The floor: the records the cone needs, read by readSpans.
void BM_Ucac4ReadConeRecordsOnly(benchmark::State& state) {
    const bench::Ucac4Field& f = folders().at(static_cast<int>(state.range(0)));
    const std::vector<Span> spans = coneSpans(f);
    std::vector<unsigned char> block(2048 * makechart::kUcac4RecordBytes);
    std::uint64_t records = 0;
    for (auto _ : state) {
        records = 0;
        readSpans(spans, block);
        for (const Span& s : spans) {
            records += s.end - s.first;
        }
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["catalogueMB"] = static_cast<double>(f.bytes) / 1e6;
}
BENCHMARK(BM_Ucac4ReadConeRecordsOnly)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Drops the generated zone files from the page cache (they are written back
// first), so that a run reads them from the disk as a first chart of a night
// does.
void dropFromCache(const bench::Ucac4Field& f) {
    for (int z : f.zones) {
        char name[8] = {};
        std::snprintf(name, sizeof name, "z%03d", z);
        const int fd = ::open((f.folder / "u4b" / name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
}

// The floor with the fields a chart needs taken from each record: place and
// magnitudes, as numbers.
void BM_Ucac4DecodeConeRecords(benchmark::State& state) {
    const bench::Ucac4Field& f = folders().at(static_cast<int>(state.range(0)));
    const std::vector<Span> spans = coneSpans(f);
    std::vector<unsigned char> block(2048 * makechart::kUcac4RecordBytes);
    double sum = 0.0;
    for (auto _ : state) {
        for (const Span& s : spans) {
            const int fd = ::open(s.file.c_str(), O_RDONLY | O_CLOEXEC);
            for (std::uint64_t at = s.first; at < s.end; at += 2048) {
                const std::uint64_t n = std::min<std::uint64_t>(2048, s.end - at);
                const ssize_t got = ::pread(fd, block.data(), n * makechart::kUcac4RecordBytes,
                                            static_cast<off_t>(at * makechart::kUcac4RecordBytes));
                benchmark::DoNotOptimize(got);
                for (std::uint64_t i = 0; i < n; ++i) {
                    const makechart::Ucac4Record r = makechart::decodeUcac4Record(
                        block.data() + i * makechart::kUcac4RecordBytes);
                    sum += r.raMas / 3.6e6 + r.spdMas / 3.6e6 + r.apass[1] / 1000.0;
                }
            }
            ::close(fd);
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Ucac4DecodeConeRecords)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The UCAC4 reader's cone with the field's collector (the stars to 15 in the
// 30' field, the brightest 65 534 kept), opening the folder included.
void BM_Ucac4Cone30To15(benchmark::State& state) {
    const bench::Ucac4Field& f = folders().at(static_cast<int>(state.range(0)));
    double peak = 0.0;
    std::size_t kept = 0;
    for (auto _ : state) {
        resetPeakMemory();
        makechart::Ucac4Catalogue catalogue(f.folder);
        makechart::FieldStars field({kRa, kDec}, kField / 2 / 60 * M_PI / 180, 2 * 32767, 0);
        catalogue.readCone(kRa, kDec, kRadius, kLimit, field);
        kept = field.takeStars().size();
        peak = std::max(peak, peakMemoryMb());
    }
    state.counters["stars"] = static_cast<double>(kept);
    state.counters["peakRssMB"] = peak;
}
BENCHMARK(BM_Ucac4Cone30To15)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The reader alone: its cone handed to a sink that only counts.
struct CountingSink : makechart::StarSink {
    std::size_t count = 0;
    void take(makechart::CatalogueStar&) override { ++count; }
};
void BM_Ucac4ConeReaderOnly(benchmark::State& state) {
    const bench::Ucac4Field& f = folders().at(static_cast<int>(state.range(0)));
    std::size_t stars = 0;
    for (auto _ : state) {
        makechart::Ucac4Catalogue catalogue(f.folder);
        CountingSink sink;
        catalogue.readCone(kRa, kDec, kRadius, kLimit, sink);
        stars = sink.count;
    }
    state.counters["stars"] = static_cast<double>(stars);
}
BENCHMARK(BM_Ucac4ConeReaderOnly)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

const std::filesystem::path kStars = "/usr/share/stellarium/stars/default";

// The whole making of SS Cyg's chart: the package's stars and the UCAC4
// folder read, merged, projected, the sequence chosen and the text written.
void makeChart(benchmark::State& state, bool cold, bool cached = false) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    const bench::Ucac4Field& f = folders().at(std::max<int>(1, static_cast<int>(state.range(0))));
    makechart::Options o;
    o.hasPosition = true;
    o.raDeg = kRa;
    o.decDeg = kDec;
    o.title = "SS Cyg";
    o.fieldArcmin = kField;
    o.limit = kLimit;
    o.starsDir = kStars;
    o.searchVariableFolders = false;
    if (state.range(0) > 0) {
        o.catalogueDirs = {f.folder};
    } else {
        o.searchCatalogueFolders = false;
    }
    if (cached) {
        // The Hipparcos tables' indexes in a cache of the benchmark's own,
        // made once as the program's first run makes them in the user's.
        o.cacheDir = folders().root / "cache";
        makechart::composeChart(o);
    }
    std::size_t stars = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromCache(f);
            state.ResumeTiming();
        }
        const makechart::MadeChart made = makechart::composeChart(o);
        stars = made.chart.starsWritten;
        benchmark::DoNotOptimize(made.chart.text.data());
    }
    // The peak memory of a few charts more, outside the timing: reading it
    // from /proc takes tens of microseconds, which are no part of the chart.
    double peak = 0.0;
    for (int k = 0; k < 3; ++k) {
        if (cold) {
            dropFromCache(f);
        }
        resetPeakMemory();
        const makechart::MadeChart made = makechart::composeChart(o);
        peak = std::max(peak, peakMemoryMb());
        benchmark::DoNotOptimize(made.chart.text.data());
    }
    state.counters["stars"] = static_cast<double>(stars);
    state.counters["peakRssMB"] = peak;
}
void BM_MakeChart30To15FromUcac4(benchmark::State& state) {
    makeChart(state, false);
}
// Arg 0: the package alone, for what the deep catalogue adds.
BENCHMARK(BM_MakeChart30To15FromUcac4)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The same with the indexes of the Hipparcos tables cached, as the program
// keeps them after its first run (above, every run scans the tables whole).
void BM_MakeChart30To15FromUcac4Cached(benchmark::State& state) {
    makeChart(state, false, true);
}
BENCHMARK(BM_MakeChart30To15FromUcac4Cached)->Arg(1)->Unit(benchmark::kMillisecond);

// Reads, each round, the UCAC4 spans spansOf gives for the field and the
// package's records of the cone of radiusDeg.
template <typename SpansOf>
void readChartRecords(benchmark::State& state, SpansOf spansOf, double radiusDeg) {
    if (!std::filesystem::exists(kStars / "stars_0_0v0_8.cat")) {
        state.SkipWithError("stellarium-data not installed");
        return;
    }
    const bench::Ucac4Field& f = folders().at(static_cast<int>(state.range(0)));
    const std::vector<Span> spans = spansOf(f);
    const bench::PackageRanges ranges =
        bench::packageFieldRanges(kStars, kRa, kDec, radiusDeg, kLimit);
    std::vector<unsigned char> block(2048 * makechart::kUcac4RecordBytes);
    std::uint64_t sum = 0;
    std::uint64_t records = 0;
    for (const Span& s : spans) {
        records += s.end - s.first;
    }
    for (auto _ : state) {
        readSpans(spans, block);
        sum ^= bench::readMappedRanges(ranges.files);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ucac4_records"] = static_cast<double>(records);
    state.counters["hip_stars"] = static_cast<double>(ranges.hipStars);
}

// The floor of the whole chart: the records it needs from every source, read
// and nothing done with them. The UCAC4 cone's records as
// BM_Ucac4ReadConeRecordsOnly reads them, and the package's as makechart_bench's
// BM_ReadNeededRecordsMapped does: the zones of the field in each star file
// and the lines of the field's Hipparcos stars in the name and motion tables,
// each file mapped and those bytes read. Where they all lie is worked out
// beforehand.
void BM_ReadChartRecordsFloor(benchmark::State& state) {
    readChartRecords(
        state, [](const bench::Ucac4Field& f) { return coneSpans(f); }, kRadius);
}
BENCHMARK(BM_ReadChartRecordsFloor)->Arg(1)->Unit(benchmark::kMillisecond);

// The same floor with the UCAC4 records of each zone only where the chart's
// reader now reads them: where the cone, and the square the field's
// brightest stars are chosen from, reach at the zone's declinations.
void BM_ReadChartRecordsFloorWindowed(benchmark::State& state) {
    readChartRecords(
        state, [](const bench::Ucac4Field& f) { return coneSpans(f, true); }, kRadius);
}
BENCHMARK(BM_ReadChartRecordsFloorWindowed)->Arg(1)->Unit(benchmark::kMillisecond);

// The same floor for what a J2000 chart reads: the cone of its square and the
// few arcseconds its edges need (no room for motion), the UCAC4 records
// narrowed as above, and the package's records of that cone.
void BM_ReadChartRecordsFloorJ2000(benchmark::State& state) {
    const double half = kField / 2 / 60 * M_PI / 180;
    const double margin = makechart::j2000MarginRad(half, kDec);
    const double radius = std::atan(std::sqrt(2.0) * std::tan(half + margin)) * 180 / M_PI;
    readChartRecords(
        state, [&](const bench::Ucac4Field& f) { return coneSpans(f, true, radius, margin); },
        radius);
}
BENCHMARK(BM_ReadChartRecordsFloorJ2000)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor and the chart with the zone files read from the disk.
void BM_Ucac4ReadConeRecordsCold(benchmark::State& state) {
    const bench::Ucac4Field& f = folders().at(static_cast<int>(state.range(0)));
    const std::vector<Span> spans = coneSpans(f);
    std::vector<unsigned char> block(2048 * makechart::kUcac4RecordBytes);
    for (auto _ : state) {
        state.PauseTiming();
        dropFromCache(f);
        state.ResumeTiming();
        for (const Span& s : spans) {
            const int fd = ::open(s.file.c_str(), O_RDONLY | O_CLOEXEC);
            for (std::uint64_t at = s.first; at < s.end; at += 2048) {
                const std::uint64_t n = std::min<std::uint64_t>(2048, s.end - at);
                const ssize_t got = ::pread(fd, block.data(), n * makechart::kUcac4RecordBytes,
                                            static_cast<off_t>(at * makechart::kUcac4RecordBytes));
                benchmark::DoNotOptimize(got);
            }
            ::close(fd);
        }
    }
}
BENCHMARK(BM_Ucac4ReadConeRecordsCold)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_MakeChart30To15FromUcac4Cold(benchmark::State& state) {
    makeChart(state, true);
}
BENCHMARK(BM_MakeChart30To15FromUcac4Cold)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

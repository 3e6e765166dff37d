// makechart on the installed star catalogue: stars decoded per second from each
// kind of zone file, the floor (reading every zone file of the catalogue once,
// whole), and the whole making of a 60' chart (opening the files, the variable's
// look-up, the cone, the names and motions, projection, skyplot's ordering and
// the text), which should stay within twice the floor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "makechart/catalogues/stellarium_catalogue.h"
#include "makechart/make_chart.h"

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

// The same field by position: no variable-name look-up, the rest as above.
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
    std::size_t stars = 0;
    for (auto _ : state) {
        const makechart::MadeChart made = makechart::composeChart(o);
        stars = made.chart.starsWritten;
        benchmark::DoNotOptimize(made.chart.text.data());
    }
    state.counters["stars"] = static_cast<double>(stars);
}
BENCHMARK(BM_MakeChart60AtPosition)->Unit(benchmark::kMillisecond);

}  // namespace

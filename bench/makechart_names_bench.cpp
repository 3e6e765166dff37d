// What looking a name up costs makechart: the star catalogue's own names (the
// variable table, proper names, designations, cross-identifications) on every
// run, and a scan of a user's variable star index up to the name, per line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/variable_catalogue.h"
#include "makechart/names/target_lookup.h"

namespace {

namespace fs = std::filesystem;

const fs::path kStars = "/usr/share/stellarium/stars/default";

// A variable star index of lines in its fixed columns, the name sought last.
class IndexFile {
  public:
    explicit IndexFile(int lines)
        : path_(fs::temp_directory_path() /
                ("makechart-names-bench-" + std::to_string(::getpid()) + "-vsx.dat")) {
        std::ofstream out(path_, std::ios::binary);
        char line[200] = {};
        for (int i = 0; i < lines; ++i) {
            const std::string name =
                i + 1 == lines ? "SS Cyg" : "ASASSN-V J" + std::to_string(100000 + i);
            std::snprintf(line, sizeof line,
                          "%7d %-30s 0 %9.5f %9.5f %-30s   %6.3f V        %6.3f V      "
                          "                       %16.10f\n",
                          i + 1, name.c_str(), (i % 36000) / 100.0, (i % 18000) / 100.0 - 90.0,
                          "EW", 12.0 + (i % 50) / 10.0, 12.5 + (i % 50) / 10.0,
                          0.3 + (i % 100) / 1000.0);
            out << line;
        }
    }
    ~IndexFile() { fs::remove(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void findInIndex(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    static IndexFile file(200000);
    const makechart::VariableFile index(file.path());
    for (auto _ : state) {
        const auto v = index.find("SS Cygni", [](const std::string&) {}, {});
        if (!v) {
            state.SkipWithError("not found");
            return;
        }
        benchmark::DoNotOptimize(v->raDeg);
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["lines"] = lines;
}
BENCHMARK(findInIndex)->Arg(200000)->Unit(benchmark::kMillisecond);

void lookUpInstalled(benchmark::State& state, const char* name) {
    if (!fs::exists(kStars / "gcvs_hip_part.dat")) {
        state.SkipWithError("the stellarium-data package is not installed");
        return;
    }
    for (auto _ : state) {
        const makechart::Target t =
            makechart::lookUpTarget(name, {kStars, {}, false}, [](const std::string&) {});
        benchmark::DoNotOptimize(t.hip);
    }
}
BENCHMARK_CAPTURE(lookUpInstalled, variable, "R And")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUpInstalled, properName, "Mira")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUpInstalled, hdNumber, "HD 8890")->Unit(benchmark::kMillisecond);

}  // namespace

// makechart's variable star catalogues at the size of a full index (a made-up
// vsx.dat of 270 MB, written once into the temporary folder): the variables
// of one chart's field on the first whole pass (which makes the index), from
// the run's index and from the cache folder's; the look-up of a name on the
// last line; and lines far longer than any layout (a 200 MB line, 1 GiB of
// NULs) read past. "peak_MB" is the process's peak memory after the runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "makechart/catalogues/input_file.h"
#include "makechart/catalogues/variable_catalogue.h"
#include "makechart/catalogues/variable_index.h"

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path f = [] {
        const auto p = std::filesystem::temp_directory_path() /
                       ("makechart-variables-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p / "cache");
        ::setenv("XDG_CACHE_HOME", (p / "cache").c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return p;
    }();
    return f;
}

constexpr int kEntries = 1'750'000;

// vsx.dat lines of 155 bytes over the whole sky.
const std::filesystem::path& bigIndex() {
    static const std::filesystem::path file = [] {
        const auto p = folder() / "vsx.dat";
        std::ofstream out(p, std::ios::binary);
        std::mt19937 random(14);
        std::uniform_real_distribution<double> ra(0.0, 360.0);
        std::uniform_real_distribution<double> z(-1.0, 1.0);
        for (int i = 0; i < kEntries; ++i) {
            std::string line(155, ' ');
            auto put = [&](std::size_t first, std::string_view text) {
                std::copy(text.begin(), text.end(), line.begin() + static_cast<long>(first - 1));
            };
            char number[32];
            std::snprintf(number, sizeof number, "%7d", i + 1);
            put(1, number);
            put(9, "ASASSN-V J" + std::to_string(i));
            put(40, i % 5 == 0 ? "2" : "0");
            std::snprintf(number, sizeof number, "%9.5f", ra(random));
            put(42, number);
            std::snprintf(number, sizeof number, "%9.5f", std::asin(z(random)) * 180.0 / M_PI);
            put(52, number);
            put(62, "M");
            put(95, "10.000 V");
            put(111, "14.500 V");
            out << line << '\n';
        }
        return p;
    }();
    return file;
}

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const auto kQuiet = [](const std::string&) {};

enum Index { none, run, cache };

void BM_VariablesInField(benchmark::State& state) {
    const auto file = bigIndex();
    const auto from = static_cast<Index>(state.range(0));
    makechart::forgetRunIndexes();
    std::filesystem::remove_all(folder() / "cache" / "lyran");
    if (from != none) {
        makechart::variablesInCone({file}, 10.0, 10.0, 1.0, kQuiet);
    }
    std::size_t found = 0;
    for (auto _ : state) {
        if (from == none) {
            makechart::forgetRunIndexes();
            std::filesystem::remove_all(folder() / "cache" / "lyran");
        } else if (from == cache) {
            makechart::forgetRunIndexes();
        }
        found = makechart::variablesInCone({file}, 120.0, 40.0, 1.2, kQuiet).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["variables"] = static_cast<double>(found);
    state.counters["peak_MB"] = peakMegabytes();
    state.SetLabel(from == none ? "first whole pass" : from == run ? "run's index" : "cache");
}
BENCHMARK(BM_VariablesInField)->Arg(none)->Arg(run)->Arg(cache)->Unit(benchmark::kMillisecond);

void BM_NameOnTheLastLine(benchmark::State& state) {
    const auto file = bigIndex();
    const bool indexed = state.range(0) != 0;
    makechart::forgetRunIndexes();
    std::filesystem::remove_all(folder() / "cache" / "lyran");
    if (indexed) {
        makechart::variablesInCone({file}, 10.0, 10.0, 1.0, kQuiet);
    }
    const std::vector<std::string> name = {"ASASSN-V J" + std::to_string(kEntries - 1)};
    for (auto _ : state) {
        const auto v = makechart::VariableFile(file).find(name, kQuiet, {});
        if (!v) {
            state.SkipWithError("name not found");
            return;
        }
    }
    state.counters["peak_MB"] = peakMegabytes();
    state.SetLabel(indexed ? "indexed" : "read to the name");
}
BENCHMARK(BM_NameOnTheLastLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LineFarTooLong(benchmark::State& state) {
    const auto p = folder() / ("long-" + std::to_string(state.range(0)));
    if (!std::filesystem::exists(p)) {
        std::ofstream out(p, std::ios::binary);
        if (state.range(0) == 0) {
            const std::string piece(1 << 20, 'A');
            for (int i = 0; i < 200; ++i) {
                out << piece;
            }
        }
        out.close();
        if (state.range(0) == 1) {
            std::filesystem::resize_file(p, 1ull << 30);
        }
    }
    for (auto _ : state) {
        try {
            makechart::VariableFile f(p);
            state.SkipWithError("taken as a catalogue");
            return;
        } catch (const std::exception&) {
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(p)));
    state.counters["peak_MB"] = peakMegabytes();
    state.SetLabel(state.range(0) == 0 ? "200 MB line" : "1 GiB of NULs");
}
BENCHMARK(BM_LineFarTooLong)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

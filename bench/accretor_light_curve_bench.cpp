// accretor's light curve and its GIF export: the brightness model for one
// system, one orbit of its curve, and the export of 72, 600 and 2400 frames
// with the peak memory of the process after each (run in that order, so memory
// that grew with the frames would show as a rising peak).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "accretor/gif_export.h"
#include "accretor/light_curve_model.h"

namespace {

void buildModel(benchmark::State& run) {
    const accretor::SystemSettings settings{0, static_cast<int>(run.range(0)), 85.0};
    for (auto _ : run) {
        accretor::LightCurveModel model(settings);
        benchmark::DoNotOptimize(model.l1Distance());
    }
}
BENCHMARK(buildModel)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);

void oneOrbit(benchmark::State& run) {
    const accretor::LightCurveModel model({static_cast<int>(run.range(0)), 20, 85.0});
    for (auto _ : run) {
        auto curve = accretor::orbitCurve(model, accretor::DiscState{},
                                          accretor::kLightCurvePointsPerOrbit);
        benchmark::DoNotOptimize(curve.data());
    }
    run.counters["points/s"] = benchmark::Counter(
        static_cast<double>(run.iterations()) * (accretor::kLightCurvePointsPerOrbit + 1),
        benchmark::Counter::kIsRate);
}
BENCHMARK(oneOrbit)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

double peakResidentMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void exportGif(benchmark::State& run) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() /
        ("lyran-bench-" + std::to_string(::getpid()) + ".gif");
    accretor::ExportOptions options;
    options.output = out.string();
    options.frames = static_cast<int>(run.range(0));
    options.lightCurve = run.range(1) != 0;
    options.force = true;
    for (auto _ : run) {
        std::ostringstream err;
        if (accretor::runGifExport(options, err) != 0) {
            run.SkipWithError(err.str().c_str());
        }
    }
    std::filesystem::remove(out);
    run.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(run.iterations()) * options.frames, benchmark::Counter::kIsRate);
    run.counters["peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(exportGif)
    ->Args({72, 0})
    ->Args({600, 0})
    ->Args({2400, 0})
    ->Args({2400, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

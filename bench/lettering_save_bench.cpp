// The lettering save of a chart with a large trailing part, beside reading the
// same file from the page cache. The save's memory does not grow with the
// chart: the counter peak_rss_MB is the whole program's peak resident size
// after the runs (the chart is chart_MB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chart/lettering_save.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTrailingBytes = std::size_t{256} << 20;

// A chart of two stars, its lettering line, then one long note line.
const fs::path& bigChart() {
    static const fs::path path = [] {
        const fs::path file =
            fs::temp_directory_path() / ("lyran-bench-" + std::to_string(::getpid()) + "-BIG.CHT");
        std::ofstream out(file, std::ios::binary);
        out << "head\r\nframe\r\nSCALE 0.5\r\n10 20 85 1\r\n30 40 95 1\r\nreletter=B=A=\r\n";
        const std::string piece(std::size_t{1} << 20, 'z');
        for (std::size_t done = 0; done < kTrailingBytes; done += piece.size()) {
            out << piece;
        }
        out << "\r\n";
        return file;
    }();
    static const int removed = std::atexit([] {
        std::error_code ignored;
        fs::remove(bigChart(), ignored);
    });
    static_cast<void>(removed);
    return path;
}

double peakRssMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_readChartFromCache(benchmark::State& st) {
    const fs::path& chart = bigChart();
    std::vector<char> buffer(65536);
    for (auto _ : st) {
        const int fd = ::open(chart.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t total = 0;
        ssize_t n = 0;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
            total += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * fs::file_size(chart)));
}
BENCHMARK(BM_readChartFromCache)->Unit(benchmark::kMillisecond);

// Each run replaces the lettering line, so the chart keeps its size.
void BM_writeLettering(benchmark::State& st) {
    const fs::path& chart = bigChart();
    bool flip = false;
    for (auto _ : st) {
        flip = !flip;
        const chart::LetteringSaveResult result =
            chart::writeLettering(chart, flip ? "reletter=A=B=" : "reletter=B=A=", 1);
        if (!result.saved) {
            st.SkipWithError(result.reason.c_str());
            break;
        }
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * fs::file_size(chart)));
    st.counters["chart_MB"] = static_cast<double>(fs::file_size(chart)) / (1024.0 * 1024.0);
    st.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_writeLettering)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

// Loading a chart of 32767 stars with many equal magnitudes: the whole load
// (two passes, storing, ordering, home view), the ordering alone against the
// literal two selection passes it replaces and against std::stable_sort of the
// same keys (on that chart and on one whose magnitudes all differ), and the
// heap used by the load (peak bytes above the start, counted by the replaced
// operator new).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "chart/star_table.h"
#include "display/display.h"
#include "display/headless.h"
#include "skyplot/screens/chart_load.h"
#include "support/crowded_chart.h"

// Heap accounting for the whole program: bytes in use and their peak.
namespace {
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};
std::atomic<long long> allocations{0};

void* countedAlloc(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const long long now = heapInUse += static_cast<long long>(malloc_usable_size(p));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    ++allocations;
    return p;
}
void countedFree(void* p) {
    if (p != nullptr) {
        heapInUse -= static_cast<long long>(malloc_usable_size(p));
        std::free(p);
    }
}
}  // namespace

void* operator new(std::size_t size) {
    return countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return countedAlloc(size);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}

namespace {

constexpr int kStars = bench::kCrowdedStars;

// A chart of 32767 star lines whose magnitudes take only 24 values (ties
// everywhere, some of them 0 or below), written once for the whole program
// and removed when it ends.
const std::string& bigChart() {
    static const bench::TempFile chart(bench::writeCrowdedChart(
        bench::tempName("lyran_bench", ".CHT"), "\r\nreletter=A=B=C=@2\r\n"));
    return chart.path;
}

struct Rig {
    display::HeadlessBackend backend;
    display::Display screen{backend};
};

void literalOrder(skyplot::SkyplotState& s) {
    const int n = s.starCount;
    auto exchange = [&](int i, int j) {
        std::swap(s.stars[i], s.stars[j]);
        std::swap(s.starMagText[i], s.starMagText[j]);
        std::swap(s.starLegend[i], s.starLegend[j]);
    };
    for (int i = 1; i <= n - 1; ++i) {
        int best = i;
        for (int j = i + 1; j <= n; ++j) {
            if (s.stars[j].mag > s.stars[best].mag) {
                best = j;
            }
        }
        if (best != i) {
            exchange(i, best);
        }
    }
    int k = n;
    while (s.stars[k].mag <= 0 && k >= 2) {
        --k;
    }
    for (int i = 1; i <= k - 1; ++i) {
        int best = i;
        for (int j = i + 1; j <= k; ++j) {
            if (s.stars[j].mag < s.stars[best].mag) {
                best = j;
            }
        }
        if (best != i) {
            exchange(i, best);
        }
    }
}

void BM_LoadChart(benchmark::State& state) {
    Rig rig;
    const std::string& path = bigChart();
    long long peakExtra = 0;
    long long allocs = 0;
    for (auto _ : state) {
        rig.screen.setScreenMode(display::ScreenMode::Text);
        skyplot::SkyplotState s(rig.screen);
        const long long base = heapInUse.load();
        heapPeak = base;
        const long long allocsBefore = allocations.load();
        benchmark::DoNotOptimize(skyplot::loadChart(s, path));
        peakExtra = heapPeak.load() - base;
        allocs = allocations.load() - allocsBefore;
    }
    state.counters["peak_heap_MB"] = static_cast<double>(peakExtra) / (1024.0 * 1024.0);
    state.counters["allocations"] = static_cast<double>(allocs);
}
BENCHMARK(BM_LoadChart)->Unit(benchmark::kMillisecond);

void orderFourArrays(std::vector<skyplot::StarRecord>& stars, std::vector<std::string>& magTexts,
                     std::vector<std::string>& legends, std::vector<std::string>& letters,
                     std::vector<int>& index);

// What any reader of the chart must do, as a floor for loadChart: read the
// file into memory, split it into lines, read the four numbers of each star
// line with std::from_chars, keep its mag text and legend as strings (as the
// table does), order the keys with std::stable_sort and move the four arrays
// of the table (records, mag texts, legends, letters) into that order.
template <bool twoReads>
void BM_LoadFloor(benchmark::State& state) {
    const std::string& path = bigChart();
    std::vector<skyplot::StarRecord> stars;
    std::vector<std::string> magTexts;
    std::vector<std::string> legends;
    std::vector<std::string> letters;
    std::vector<int> index;
    for (auto _ : state) {
        if (twoReads) {
            // The chart format's first pass: read the file and count its lines,
            // to size the table before the second read fills it.
            std::ifstream first(path, std::ios::binary | std::ios::ate);
            std::string counted(static_cast<std::size_t>(first.tellg()), '\0');
            first.seekg(0);
            first.read(counted.data(), static_cast<std::streamsize>(counted.size()));
            benchmark::DoNotOptimize(std::count(counted.begin(), counted.end(), '\n'));
        }
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stars.assign(1, skyplot::StarRecord{});
        magTexts.assign(1, std::string());
        legends.assign(1, std::string());
        std::size_t pos = 0;
        int line = 0;
        while (pos < bytes.size()) {
            std::size_t stop = bytes.find('\n', pos);
            if (stop == std::string::npos) {
                stop = bytes.size();
            }
            // The star lines follow the three heading lines.
            if (++line > 3 && stars.size() <= static_cast<std::size_t>(kStars)) {
                const char* p = bytes.data() + pos;
                const char* end = bytes.data() + stop;
                if (end > p && end[-1] == '\r') {
                    --end;
                }
                std::int32_t v[4] = {};
                const char* magStart = p;
                const char* magEnd = p;
                for (int k = 0; k < 4; ++k) {
                    if (k == 2) {
                        magStart = p;
                    }
                    const auto r = std::from_chars(p, end, v[k]);
                    if (k == 2) {
                        magEnd = r.ptr;
                    }
                    p = r.ptr < end ? r.ptr + 1 : end;
                }
                stars.push_back(skyplot::StarRecord{v[0], v[1], static_cast<std::int16_t>(v[2]),
                                                    static_cast<std::int16_t>(v[3])});
                magTexts.emplace_back(magStart, magEnd);
                legends.emplace_back(p, end);
            }
            pos = stop + 1;
        }
        letters.assign(stars.size(), std::string());
        orderFourArrays(stars, magTexts, legends, letters, index);
        benchmark::DoNotOptimize(stars.data());
        benchmark::DoNotOptimize(legends.data());
    }
}
BENCHMARK(BM_LoadFloor<false>)->Name("BM_LoadFloor")->Unit(benchmark::kMillisecond);
// The same with the file read twice, as the chart format has it read.
BENCHMARK(BM_LoadFloor<true>)->Name("BM_LoadFloor/two_reads")->Unit(benchmark::kMillisecond);

// A sparse file of 2 GiB of zeros (no disk space used), made once, read once
// and removed when the program ends: one line of zero bytes without a frame
// line.
const std::string& zerosFile() {
    static const bench::TempFile zeros([] {
        const std::string file = bench::tempName("lyran_bench_zeros", ".CHT");
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::ftruncate(fd, off_t{2} << 30) != 0) {
            std::abort();
        }
        ::close(fd);
        // One read fills the page cache, so every timed run reads from it.
        std::vector<char> block(256 * 1024);
        const int in = ::open(file.c_str(), O_RDONLY);
        while (::read(in, block.data(), block.size()) > 0) {
        }
        ::close(in);
        return file;
    }());
    return zeros.path;
}

// The floor for the file of zeros: reading it in the reader's block size
// (from the page cache once the first run has filled it).
void BM_ReadZeros(benchmark::State& state) {
    const std::string& path = zerosFile();
    std::vector<char> block(256 * 1024);
    long long total = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t got = 0;
        while ((got = ::read(fd, block.data(), block.size())) > 0) {
            total += got;
        }
        ::close(fd);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(total);
}
BENCHMARK(BM_ReadZeros)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadZeros(benchmark::State& state) {
    Rig rig;
    const std::string& path = zerosFile();
    long long peakExtra = 0;
    long long total = 0;
    for (auto _ : state) {
        rig.screen.setScreenMode(display::ScreenMode::Text);
        skyplot::SkyplotState s(rig.screen);
        const long long base = heapInUse.load();
        heapPeak = base;
        benchmark::DoNotOptimize(skyplot::loadChart(s, path));
        peakExtra = heapPeak.load() - base;
        total += 2LL << 30;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.SetBytesProcessed(total);
    state.counters["peak_heap_MB"] = static_cast<double>(peakExtra) / (1024.0 * 1024.0);
    state.counters["maxrss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadZeros)->Unit(benchmark::kMillisecond)->Iterations(3);

// A small chart followed by 64 MiB of short trailing lines, every one of
// them echoed: the cost of the echo that never reaches the screen.
void BM_LoadManyTrailingLines(benchmark::State& state) {
    Rig rig;
    const std::string file = bench::tempName("lyran_bench_lines", ".CHT");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "frame\r\n\r\n1 2 3 4\r\n5 6 7 8\r\n";
        std::string lines;
        for (int i = 0; i < 4096; ++i) {
            lines += "note " + std::to_string(i % 1000) + "\r\n";
        }
        for (std::size_t done = 0; done < (std::size_t{64} << 20); done += lines.size()) {
            out << lines;
        }
    }
    long long total = 0;
    for (auto _ : state) {
        rig.screen.setScreenMode(display::ScreenMode::Text);
        skyplot::SkyplotState s(rig.screen);
        benchmark::DoNotOptimize(skyplot::loadChart(s, file));
        total += static_cast<long long>(std::filesystem::file_size(file));
    }
    state.SetBytesProcessed(total);
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadManyTrailingLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// A table of 32767 stars in a scrambled order: either the big chart's stars
// (24 distinct magnitudes) or stars whose magnitudes are all distinct.
skyplot::SkyplotState& unorderedTable(Rig& rig, bool distinct) {
    static skyplot::SkyplotState ties(rig.screen);
    static skyplot::SkyplotState unique(rig.screen);
    static bool loaded = false;
    if (!loaded) {
        skyplot::SkyplotState full(rig.screen);
        skyplot::loadChart(full, bigChart());
        // Re-store the stars in a scrambled order: a copy of an ordered table
        // would be the easy case for a selection pass.
        std::mt19937 rng(11);
        std::vector<int> from(kStars);
        for (int i = 0; i < kStars; ++i) {
            from[i] = i + 1;
        }
        std::shuffle(from.begin(), from.end(), rng);
        std::vector<int> mags(kStars);
        for (int i = 0; i < kStars; ++i) {
            mags[i] = i - 16000;  // below and above 0, all different
        }
        std::shuffle(mags.begin(), mags.end(), rng);
        chart::createStarTable(ties, kStars);
        chart::createStarTable(unique, kStars);
        for (int i = 1; i <= kStars; ++i) {
            const auto at = static_cast<std::size_t>(from[i - 1]);
            chart::storeStar(ties, i, full.stars[at], full.starMagText[at], full.starLegend[at]);
            skyplot::StarRecord r = full.stars[at];
            r.mag = static_cast<std::int16_t>(mags[i - 1]);
            chart::storeStar(unique, i, r, std::to_string(r.mag), full.starLegend[at]);
        }
        loaded = true;
    }
    return distinct ? unique : ties;
}

// The same keys in the same final order by std::stable_sort: positive
// magnitudes ascending, then the others descending. Ties keep file order, so
// this is not the table's order, only the cost of sorting these keys and of
// moving the table's four arrays (position 0 unused) into their order.
void orderFourArrays(std::vector<skyplot::StarRecord>& stars, std::vector<std::string>& magTexts,
                     std::vector<std::string>& legends, std::vector<std::string>& letters,
                     std::vector<int>& index) {
    const int n = static_cast<int>(stars.size()) - 1;
    index.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        index[static_cast<std::size_t>(i)] = i + 1;
    }
    std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
        const int ma = stars[static_cast<std::size_t>(a)].mag;
        const int mb = stars[static_cast<std::size_t>(b)].mag;
        if ((ma > 0) != (mb > 0)) {
            return ma > 0;
        }
        return ma > 0 ? ma < mb : ma > mb;
    });
    std::vector<skyplot::StarRecord> orderedStars(stars.size());
    std::vector<std::string> orderedMagTexts(stars.size());
    std::vector<std::string> orderedLegends(stars.size());
    std::vector<std::string> orderedLetters(stars.size());
    for (int i = 0; i < n; ++i) {
        const auto from = static_cast<std::size_t>(index[static_cast<std::size_t>(i)]);
        const auto to = static_cast<std::size_t>(i) + 1;
        orderedStars[to] = stars[from];
        orderedMagTexts[to] = std::move(magTexts[from]);
        orderedLegends[to] = std::move(legends[from]);
        orderedLetters[to] = std::move(letters[from]);
    }
    stars.swap(orderedStars);
    magTexts.swap(orderedMagTexts);
    legends.swap(orderedLegends);
    letters.swap(orderedLetters);
}

void stableSortFloor(skyplot::SkyplotState& s, std::vector<int>& index) {
    orderFourArrays(s.stars, s.starMagText, s.starLegend, s.starLetter, index);
}

enum class Orderer { Table, Literal, StableSortFloor };

template <Orderer how, bool distinct>
void BM_OrderStars(benchmark::State& state) {
    Rig rig;
    skyplot::SkyplotState& table = unorderedTable(rig, distinct);
    skyplot::SkyplotState s(rig.screen);
    std::vector<int> index;
    for (auto _ : state) {
        state.PauseTiming();
        s.starCount = table.starCount;
        s.stars = table.stars;
        s.starMagText = table.starMagText;
        s.starLegend = table.starLegend;
        s.starLetter = table.starLetter;
        rig.screen.setScreenMode(display::ScreenMode::Text);
        state.ResumeTiming();
        if (how == Orderer::Literal) {
            literalOrder(s);
        } else if (how == Orderer::Table) {
            chart::orderStars(s);
        } else {
            stableSortFloor(s, index);
        }
        benchmark::DoNotOptimize(s.stars.data());
        benchmark::DoNotOptimize(index.data());
    }
}
BENCHMARK(BM_OrderStars<Orderer::Table, false>)
    ->Name("BM_OrderStars/ties/orderStars")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderStars<Orderer::StableSortFloor, false>)
    ->Name("BM_OrderStars/ties/stable_sort_floor")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderStars<Orderer::Literal, false>)
    ->Name("BM_OrderStars/ties/literal_passes")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OrderStars<Orderer::Table, true>)
    ->Name("BM_OrderStars/distinct/orderStars")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderStars<Orderer::StableSortFloor, true>)
    ->Name("BM_OrderStars/distinct/stable_sort_floor")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderStars<Orderer::Literal, true>)
    ->Name("BM_OrderStars/distinct/literal_passes")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

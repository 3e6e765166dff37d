// The crowded chart file of the load and export benchmarks, and temporary
// files that the benchmark programs remove when they end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace bench {

constexpr int kCrowdedStars = 32767;

// A file of the benchmark's own, removed when the program ends.
struct TempFile {
    explicit TempFile(std::string name) : path(std::move(name)) {}
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};

// A file name in the temporary folder that no other running benchmark uses.
inline std::string tempName(const std::string& stem, const std::string& extension) {
    return (std::filesystem::temp_directory_path() /
            (stem + "_" + std::to_string(::getpid()) + extension))
        .string();
}

// 32767 star lines whose magnitudes take only 24 values (ties everywhere,
// some of them 0 or below), then `trailer`.
inline std::string writeCrowdedChart(const std::string& path, const std::string& trailer) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "Chart of a crowded field, epoch 2000\r\nframe 60'\r\nSCALE 0.05\r\n";
    std::mt19937 rng(7);
    for (int i = 1; i <= kCrowdedStars; ++i) {
        const int mag = static_cast<int>(rng() % 24) * 5 - 10;
        out << rng() % 20000 << ' ' << rng() % 20000 << ' ' << mag << ' ' << i % 7 << " BD+" << i
            << "\r\n";
    }
    out << trailer;
    return path;
}

}  // namespace bench

// The package's records a field needs, as the floors of makechart's
// benchmarks read them: the zones near the field in each star file and the
// lines of the field's Hipparcos stars in the name and motion tables, their
// places worked out once; then each pass maps the files and reads only those
// bytes (every 8-byte word of the records, every byte of a line up to its end).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/hip_index.h"
#include "makechart/catalogues/stellarium_catalogue.h"

namespace bench {

struct FileRanges {
    std::filesystem::path path;
    std::vector<std::pair<long long, long long>> spans;  // offset, bytes; 0 bytes: a line
};

struct PackageRanges {
    std::vector<FileRanges> files;
    std::size_t hipStars = 0;
};

// The Hipparcos stars of the field, as the chart names them.
inline std::vector<std::int32_t> fieldHipStars(makechart::StellariumCatalogue& catalogue,
                                               double raDeg, double decDeg, double radiusDeg,
                                               double limit) {
    struct Sink : makechart::StarSink {
        std::vector<std::int32_t> hips;
        void take(makechart::CatalogueStar& s) override {
            if (s.hip > 0) {
                hips.push_back(s.hip);
            }
        }
    } sink;
    catalogue.readCone(raDeg, decDeg, radiusDeg, limit, sink);
    return sink.hips;
}

inline PackageRanges packageFieldRanges(const std::filesystem::path& stars, double raDeg,
                                        double decDeg, double radiusDeg, double limit) {
    PackageRanges ranges;
    makechart::StellariumCatalogue catalogue(stars, "");
    const makechart::Vec3 target = makechart::unitVector(raDeg, decDeg);
    for (const makechart::StarZoneFile& file : catalogue.files()) {
        FileRanges r{file.path(), {}};
        for (std::size_t z : makechart::zonesNear(file.level(), target, radiusDeg * M_PI / 180.0)) {
            r.spans.push_back(file.zoneBytes(z));
        }
        ranges.files.push_back(std::move(r));
    }
    const std::vector<std::int32_t> hips = fieldHipStars(catalogue, raDeg, decDeg, radiusDeg, limit);
    ranges.hipStars = hips.size();
    for (const char* name : {"cross-id.dat", "hip_pm.dat"}) {
        const auto index = makechart::HipLineIndex::open(stars / name, {});
        FileRanges r{stars / name, {}};
        for (std::int32_t hip : hips) {
            const auto [first, last] = index->linesOf(hip);
            for (auto* l = first; l != last; ++l) {
                r.spans.emplace_back(l->offset, 0);
            }
        }
        ranges.files.push_back(std::move(r));
    }
    return ranges;
}

// One pass: each file mapped and its ranges read; a sum of what was read.
inline std::uint64_t readMappedRanges(const std::vector<FileRanges>& files) {
    std::uint64_t sum = 0;
    for (const FileRanges& r : files) {
        const int fd = ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        ::fstat(fd, &info);
        const auto bytes = static_cast<std::size_t>(info.st_size);
        const auto* map = static_cast<const unsigned char*>(
            ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0));
        ::close(fd);
        for (const auto& [offset, length] : r.spans) {
            const unsigned char* p = map + offset;
            if (length == 0) {
                while (p < map + bytes && *p != '\n') {
                    sum += *p++;
                }
                continue;
            }
            for (long long i = 0; i + 8 <= length; i += 8) {
                std::uint64_t word;
                std::memcpy(&word, p + i, 8);
                sum ^= word;
            }
        }
        ::munmap(const_cast<unsigned char*>(map), bytes);
    }
    return sum;
}

}  // namespace bench

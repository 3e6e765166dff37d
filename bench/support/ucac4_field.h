// A UCAC4 folder generated for the benchmarks: the zone files around a field
// at the catalogue's real density (about 2 750 stars a square degree on
// average, four times that along the Milky Way near the field), records in RA
// order with the index, written a bin at a time so that making it needs
// little memory. Magnitudes rise in number towards 16 as the catalogue's do;
// about half the stars have APASS V and B.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "makechart/catalogues/ucac4_catalogue.h"

namespace bench {

struct Ucac4Field {
    std::filesystem::path folder;
    std::vector<int> zones;
    long long records = 0;
    std::uint64_t bytes = 0;
};

// Zones within halfHeightDeg of decDeg, all 360 degrees of each; density times
// densityScale.
inline Ucac4Field writeUcac4Field(const std::filesystem::path& folder, double raDeg, double decDeg,
                                  double halfHeightDeg, double densityScale = 1.0) {
    using namespace makechart;
    Ucac4Field field;
    field.folder = folder;
    std::filesystem::create_directories(folder / "u4b");
    std::filesystem::create_directories(folder / "u4i");
    constexpr std::size_t kEntries = static_cast<std::size_t>(kUcac4Zones) * kUcac4RaBins;
    std::vector<std::uint32_t> start(kEntries, 0);
    std::vector<std::uint32_t> count(kEntries, 0);
    std::uint32_t seed = 1998;
    const auto uniform = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    std::uint32_t number = 0;
    const int first = ucac4Zone(decDeg - halfHeightDeg);
    const int last = ucac4Zone(decDeg + halfHeightDeg);
    std::vector<Ucac4Record> bin;
    std::vector<unsigned char> bytes;
    for (int zone = first; zone <= last; ++zone) {
        const double decLo = -90.0 + (zone - 1) * 0.2;
        char name[8] = {};
        std::snprintf(name, sizeof name, "z%03d", zone);
        std::ofstream out(folder / "u4b" / name, std::ios::binary);
        std::uint32_t before = 0;
        for (int b = 0; b < kUcac4RaBins; ++b) {
            const double binRa = b * 0.25;
            double away = std::fabs(binRa + 0.125 - raDeg);
            away = std::min(away, 360.0 - away);
            const double density = (away < 10.0 ? 11000.0 : 2750.0) * densityScale;
            const double area = 0.25 * std::cos((decLo + 0.1) * M_PI / 180.0) * 0.2;
            const auto n = static_cast<std::size_t>(density * area + uniform());
            bin.clear();
            for (std::size_t i = 0; i < n; ++i) {
                Ucac4Record r;
                r.raMas = static_cast<std::uint32_t>((binRa + 0.25 * uniform()) * 3.6e6);
                r.spdMas = static_cast<std::uint32_t>((decLo + 90.0 + 0.2 * uniform()) * 3.6e6);
                // N(<m) grows as 10^(0.35 m) between 7 and 17.
                const double lo = std::pow(10.0, 0.35 * 7.0);
                const double hi = std::pow(10.0, 0.35 * 17.0);
                const double m = std::log10(lo + uniform() * (hi - lo)) / 0.35;
                r.modelMag = static_cast<std::int16_t>(m * 1000.0);
                r.apertureMag = r.modelMag;
                r.pmRa = static_cast<std::int16_t>((uniform() - 0.5) * 200.0);
                r.pmDec = static_cast<std::int16_t>((uniform() - 0.5) * 200.0);
                if (m < 16.5 && uniform() < 0.5) {
                    r.apass[1] = static_cast<std::int16_t>((m + 0.3) * 1000.0);
                    r.apass[0] = static_cast<std::int16_t>((m + 0.3 + 0.4 + uniform()) * 1000.0);
                }
                r.starNumber = ++number;
                bin.push_back(r);
            }
            std::sort(bin.begin(), bin.end(),
                      [](const Ucac4Record& a, const Ucac4Record& c) { return a.raMas < c.raMas; });
            bytes.assign(bin.size() * kUcac4RecordBytes, 0);
            for (std::size_t i = 0; i < bin.size(); ++i) {
                encodeUcac4Record(bin[i], bytes.data() + i * kUcac4RecordBytes);
            }
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            const std::size_t k = static_cast<std::size_t>(b) * kUcac4Zones + (zone - 1);
            start[k] = before;
            count[k] = static_cast<std::uint32_t>(bin.size());
            before += static_cast<std::uint32_t>(bin.size());
            field.records += static_cast<long long>(bin.size());
            field.bytes += bytes.size();
        }
        field.zones.push_back(zone);
    }
    // The other zones as empty files, so that the folder lists as a whole
    // download does (900 zone files).
    for (int zone = 1; zone <= kUcac4Zones; ++zone) {
        if (zone < first || zone > last) {
            char name[8] = {};
            std::snprintf(name, sizeof name, "z%03d", zone);
            std::ofstream(folder / "u4b" / name, std::ios::binary);
        }
    }
    std::ofstream index(folder / "u4i" / "u4index.unf", std::ios::binary);
    index.write(reinterpret_cast<const char*>(start.data()),
                static_cast<std::streamsize>(start.size() * 4));
    index.write(reinterpret_cast<const char*>(count.data()),
                static_cast<std::streamsize>(count.size() * 4));
    return field;
}

}  // namespace bench

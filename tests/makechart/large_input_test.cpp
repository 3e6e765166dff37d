// makechart on inputs far larger than any chart: a table of 400 000 rows all
// inside the field, a zone file whose one zone holds millions of stars (a
// sparse file, so it takes no disk), a table with one enormous field. Each runs
// in a child process whose peak memory is read back through getrusage: it stays
// under 100 MB (1 GB under AddressSanitizer, whose shadow memory and quarantine
// of freed blocks count too; the plain build's bound is the one that matters).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/make_chart.h"
#include "support/child_process.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

#if defined(__SANITIZE_ADDRESS__)
constexpr long kMostKilobytes = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kMostKilobytes = 1024 * 1024;
#else
constexpr long kMostKilobytes = 100 * 1024;
#endif
#else
constexpr long kMostKilobytes = 100 * 1024;
#endif

// Runs work in a child process; its exit status is 0 when work returned true,
// 3 when it threw, 4 when its peak memory passed the bound. The peak is
// reported back.
int inChild(const std::function<bool()>& work, long& peakKilobytes) {
    // No alarm of its own before the test's time limit.
    const testing::ChildEnd end = testing::inChild(work, kMostKilobytes, 280);
    peakKilobytes = end.peakKilobytes;
    return end.status;
}

TEST(LargeInput, TableOfManyRowsInsideTheField) {
    constexpr int kRows = 400000;
    TempFolder folder("large");
    const std::filesystem::path table = folder.path() / "big.csv";
    {
        std::FILE* f = std::fopen(table.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "RA,Dec,V,Name\n");
        // Stars 0.0001 degrees apart near 00:24 +38:31, fainter towards the end.
        for (int i = 0; i < kRows; ++i) {
            std::fprintf(f, "%.6f,%.6f,%.2f,S%d\n", 6.0 + (i % 1000) * 0.0001,
                         38.5 + (i / 1000) * 0.0001, 8.0 + i * 1e-6, i);
        }
        std::fclose(f);
    }
    long peak = 0;
    const int status = inChild(
        [&]() {
            Options o;
            o.hasPosition = true;
            o.raDeg = 6.05;
            o.decDeg = 38.52;
            o.fieldArcmin = 30.0;
            o.table = table;
            o.output = folder.path() / "BIG.CHT";
            const MadeChart made = makeChart(o);
            // The chart holds the brightest stars skyplot takes, and says how
            // many fainter ones it left out.
            return made.chart.starsWritten == kMostStars &&
                   made.chart.starsLeftOut == kRows - kMostStars;
        },
        peak);
    EXPECT_EQ(status, 0) << "peak " << peak << " KB";
    EXPECT_GT(peak, 0);
}

// A level-0 zone file of 6-byte records whose zone 0 holds count stars, all at
// the zone's centre; written as a sparse file (the records are all zero).
std::filesystem::path sparseZoneFile(const TempFolder& folder, std::uint32_t count) {
    std::string header;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            header += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    for (std::uint32_t v : {0x835f040au, 2u, 0u, 1u, 0u, 12000u, 1500u, 30u}) {
        put32(v);
    }
    put32(count);
    for (int z = 1; z < 20; ++z) {
        put32(0);
    }
    const std::filesystem::path p = folder.path() / "stars_0_2v0_1.cat";
    std::ofstream(p, std::ios::binary) << header;
    std::filesystem::resize_file(p, header.size() + 6ull * count);
    return p;
}

TEST(LargeInput, SparseZoneFileOfSevenMillionStarsInOneZone) {
    TempFolder folder("sparse");
    sparseZoneFile(folder, 7000000);
    const Zone zone = zoneGeometry(0, 0);
    double ra = 0.0;
    double dec = 0.0;
    toRaDec(zone.centre, ra, dec);
    long peak = 0;
    const int status = inChild(
        [&]() {
            Options o;
            o.hasPosition = true;
            o.raDeg = ra;
            o.decDeg = dec;
            o.fieldArcmin = 10.0;
            o.starsDir = folder.path();
            o.searchCatalogueFolders = false;
            o.output = folder.path() / "SPARSE.CHT";
            // Seven million records of one star at one place: read within
            // bounded memory, the brightest kept merged as repeats of one star.
            const MadeChart made = makeChart(o);
            return made.chart.starsWritten > 0 && made.chart.starsWritten < kMostStars;
        },
        peak);
    EXPECT_EQ(status, 0) << "peak " << peak << " KB";
}

TEST(LargeInput, EnormousFieldRefusedWithItsLine) {
    TempFolder folder("field");
    const std::filesystem::path table = folder.path() / "wide.csv";
    {
        std::ofstream out(table, std::ios::binary);
        out << "RA,Dec,Note\n10,20,short\n11,21,\"";
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 20; ++i) {
            out << chunk;
        }
        out << "\"\n";
    }
    long peak = 0;
    const int status = inChild(
        [&]() {
            try {
                TableCatalogue t(table, {});
            } catch (const DataError& e) {
                const std::string line = e.what();
                return line.rfind(table.string(), 0) == 0 &&
                       line.find("line 3 has a field longer than") != std::string::npos;
            }
            return false;
        },
        peak);
    EXPECT_EQ(status, 0) << "peak " << peak << " KB";
}

}  // namespace
}  // namespace makechart

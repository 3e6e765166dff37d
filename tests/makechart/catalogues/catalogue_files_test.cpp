// The files a user names or keeps, when they are not what they seem: a FIFO
// or a device under a star file's (Stellarium's, UCAC4's, Tycho-2's), a
// table's or a catalogue's name, a line far
// longer than any layout, a gcvs_cat.dat line cut short, a table field past
// the limit, control bytes in a line, a star file cut short while in use.
// Each is refused with one line naming it, never blocks, never grows the
// memory and never crashes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/sky_cone.h"
#include "makechart/catalogues/stellarium_catalogue.h"
#include "makechart/catalogues/table_catalogue.h"
#include "makechart/catalogues/variable_catalogue.h"
#include "support/child_process.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(LYRAN_SOURCE_DIR) / "tests" / "makechart" / "fixtures" / name;
}

std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The error work throws, "" when none; run in a child, so that a read that
// blocks or a crash fails the test instead of stopping it.
std::string errorInChild(const std::function<void()>& work, unsigned seconds = 10) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("makechart-child-error-" + std::to_string(::getpid()));
    const testing::ChildEnd end = testing::inChild(
        [&]() {
            std::string error;
            try {
                work();
            } catch (const DataError& e) {
                error = e.what();
            }
            std::ofstream(file, std::ios::binary) << error;
            return true;
        },
        testing::kMostChildKilobytes, seconds);
    std::string error = contents(file);
    std::filesystem::remove(file);
    if (end.status != 0) {
        return "child ended with status " + std::to_string(end.status) + ", signal " +
               std::to_string(end.signal) + ", peak " + std::to_string(end.peakKilobytes) + " KB";
    }
    return error;
}

// A level-0 zone file of 6-byte records, count of them in zone 0.
std::filesystem::path zoneFile(const std::filesystem::path& p, std::uint32_t count) {
    std::string bytes;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    for (std::uint32_t v : {0x835f040au, 2u, 0u, 1u, 0u, 12000u, 1500u, 30u}) {
        put32(v);
    }
    put32(count);
    for (int z = 1; z < 20; ++z) {
        put32(0);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes += std::string("\x10\x20\x30\x40\x50\x06", 6);
    }
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

TEST(CatalogueFiles, NoRegularFileNeverBlocks) {
    TempFolder folder("fifo");
    const auto fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO named like a star file in the user's folder.
    const auto userStars = folder.path() / "stars";
    std::filesystem::create_directories(userStars);
    const auto starFifo = userStars / "stars_4_1v0_0.cat";
    ASSERT_EQ(::mkfifo(starFifo.c_str(), 0600), 0);
    zoneFile(folder.path() / "stars_0_2v0_1.cat", 3);
    const struct {
        const char* what;
        std::function<void()> open;
        std::string error;
    } cases[] = {
        {"a table that is a FIFO", [&]() { TableCatalogue(fifo, {}); },
         fifo.string() + ": not a regular file"},
        {"a table that is a device", [&]() { TableCatalogue("/dev/zero", {}); },
         "/dev/zero: not a regular file"},
        {"a catalogue that is a FIFO", [&]() { VariableFile{fifo}; },
         fifo.string() + ": not a regular file"},
        {"a star file that is a FIFO", [&]() { StellariumCatalogue(folder.path(), userStars); },
         starFifo.string() + ": not a regular file"},
        {"a UCAC4 or Tycho-2 file that is a FIFO", [&]() { ReadOnlyFile{fifo}; },
         fifo.string() + ": cannot be opened (not a file)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorInChild(c.open), c.error) << c.what;
    }
}

TEST(CatalogueFiles, LinesLongerThanAnyLayoutAreNamedAndNeverHeld) {
    TempFolder folder("long-lines");
    // 256 MiB of NULs without a line end (a sparse file).
    const auto nuls = folder.path() / "vsx.dat";
    { std::ofstream(nuls, std::ios::binary); }
    std::filesystem::resize_file(nuls, 256ull << 20);
    EXPECT_EQ(errorInChild([&]() { VariableFile{nuls}; }, 60),
              nuls.string() + ": line 1 is longer than 65536 bytes: not a variable star catalogue");
    // A long line among the entries: left out with one warning, the others read.
    const std::string vsx = contents(fixture("vsx.dat"));
    const std::size_t second = vsx.find('\n') + 1;
    const auto mixed = folder.write(
        "mixed.dat", vsx.substr(0, second) + std::string(200000, 'Z') + "\n" + vsx.substr(second));
    std::vector<std::string> warnings;
    std::size_t entries = 0;
    VariableFile(mixed).scan(
        [&](const CatalogueVariable&) {
            ++entries;
            return true;
        },
        [&](const std::string& w) { warnings.push_back(w); });
    std::size_t fixtureEntries = 0;
    VariableFile(fixture("vsx.dat"))
        .scan(
            [&](const CatalogueVariable&) {
                ++fixtureEntries;
                return true;
            },
            [](const std::string&) {});
    EXPECT_EQ(entries, fixtureEntries);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], mixed.string() + ": line 2 is longer than 65536 bytes (left out)");
}

TEST(CatalogueFiles, BadValuesAreRefusedWithTheirValue) {
    TempFolder folder("bad-values");
    // A gcvs_cat.dat line cut at 40 bytes: no entry of type "UGS" without a
    // range, but a warning with the line.
    std::string gcvs = contents(fixture("gcvs_cat.dat"));
    const std::size_t firstEnd = gcvs.find('\n');
    const std::string cut = gcvs.substr(0, 40);
    gcvs = cut + gcvs.substr(firstEnd);
    const auto file = folder.write("gcvs_cat.dat", gcvs);
    std::vector<std::string> warnings;
    std::vector<std::string> names;
    VariableFile(file).scan(
        [&](const CatalogueVariable& v) {
            names.push_back(v.name);
            return true;
        },
        [&](const std::string& w) {
            if (w.find(": line 1:") != std::string::npos) {
                warnings.push_back(w);
            }
        });
    EXPECT_EQ(std::find(names.begin(), names.end(), "SS Cyg"), names.end());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], file.string() +
                               ": line 1: bytes 50-55 (maximum) missing: the line is cut at 40 "
                               "bytes (\"310019  SS Cyg      214242.8+433510  UGS\")");
    // A table field of 70 000 bytes, past the 65 536 a field may have.
    const auto table = folder.write("field.csv", "ra,dec,v,id\n10.0,20.0,9.5,A\n10.0,20.0,9.6," +
                                                     std::string(70000, 'n') + "\n");
    std::string error;
    try {
        TableCatalogue(table, {});
    } catch (const DataError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, table.string() + ": line 3: field 4 is 70000 bytes long (\"" +
                         std::string(24, 'n') + "...\"), longer than 65536");
}

TEST(CatalogueFiles, ControlBytesOfALineAreShownEscapedAndANulCutsNothing) {
    TempFolder folder("control-bytes");
    // A gcvs5.txt entry whose position holds a NUL and a terminal escape.
    std::string entry = "310020 |V0001 Cyg  |2142";
    entry += '\0';
    entry += "42.8\x1b[2J+433510 |M         |  7.7    |  12.4      |            |V |\n";
    const std::string vsx = contents(fixture("gcvs5.txt"));
    const auto file = folder.write("gcvs5.txt", vsx + entry);
    const std::string line = std::to_string(std::count(vsx.begin(), vsx.end(), '\n') + 1);
    std::vector<std::string> warnings;
    VariableFile(file).scan([](const CatalogueVariable&) { return true; },
                            [&](const std::string& w) {
                                if (w.find(": line " + line + ":") != std::string::npos) {
                                    warnings.push_back(w);
                                }
                            });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], file.string() + ": line " + line +
                               ": field 3 (position) is not a position hhmmss.s+ddmmss: "
                               "\"2142\\x0042.8\\x1b[2J+433510\"");
    for (char c : warnings[0]) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << warnings[0];
    }
}

TEST(CatalogueFiles, AStarFileCutShortWhileInUse) {
    TempFolder folder("shrinking");
    const auto path = zoneFile(folder.path() / "stars_0_2v0_1.cat", 2000);
    const ZoneLevel grid = makeZoneLevel(0);
    // Opened, then cut to its header by another program: the stars read are
    // those of the file as opened, without a bus error.
    const testing::ChildEnd end = testing::inChild(
        [&]() {
            const StarZoneFile file(path);
            std::filesystem::resize_file(path, 200);
            std::vector<CatalogueStar> stars;
            file.readAll(grid, stars);
            return stars.size() == 2000;
        },
        testing::kMostChildKilobytes, 20);
    EXPECT_EQ(end.status, 0) << "signal " << end.signal;
    // Opened again, it is refused with its size.
    std::string error;
    try {
        StarZoneFile{path};
    } catch (const DataError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find(path.string() + ": size 200 bytes"), std::string::npos) << error;
}

// A field's neighbouring zones are read at once from a file too large to be
// held whole: the stars are those read zone by zone, and a file cut short
// under the reading is refused at the same zone, after the same stars.
TEST(CatalogueFiles, NeighbouringZonesReadAtOnceAsZoneByZone) {
    TempFolder folder("zone-runs");
    const auto path = folder.path() / "stars_0_2v0_1.cat";
    constexpr std::uint32_t kPerZone = 1000;  // 20 zones of 6 000 bytes
    std::string bytes;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    for (std::uint32_t v : {0x835f040au, 2u, 0u, 1u, 0u, 12000u, 1500u, 30u}) {
        put32(v);
    }
    for (int z = 0; z < 20; ++z) {
        put32(kPerZone);
    }
    std::uint32_t seed = 1;
    for (std::uint32_t i = 0; i < 20 * kPerZone * 6; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 24);
    }
    std::ofstream(path, std::ios::binary) << bytes;
    const std::size_t header = 32 + 4 * 20;
    const std::vector<std::size_t> zones = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 19};
    const StarZoneFile::Cone sky{{0.0, 0.0, 1.0}, -1.0, 1e9};
    // The stars handed over, and the refusal that ended the reading.
    using Read = std::pair<std::vector<std::pair<double, double>>, std::string>;
    const auto atOnce = [&](const StarZoneFile& file) {
        Read read;
        try {
            file.readZones(zones, largestOffset(0), sky, [&](CatalogueStar& s) {
                read.first.emplace_back(s.raDeg, s.decDeg);
            });
        } catch (const DataError& e) {
            read.second = e.what();
        }
        return read;
    };
    const auto oneByOne = [&](const StarZoneFile& file) {
        Read read;
        try {
            for (std::size_t z : zones) {
                file.readZone(z, zoneGeometry(0, z), largestOffset(0), sky, [&](CatalogueStar& s) {
                    read.first.emplace_back(s.raDeg, s.decDeg);
                });
            }
        } catch (const DataError& e) {
            read.second = e.what();
        }
        return read;
    };
    const StarZoneFile file(path);
    const Read whole = oneByOne(file);
    EXPECT_EQ(whole.first.size(), zones.size() * kPerZone);
    EXPECT_EQ(atOnce(file), whole);
    // Cut within zone 12, and within zone 3.
    for (const std::size_t cut : {header + 6 * (12 * kPerZone + 10), header + 6 * 3 * kPerZone + 1}) {
        std::filesystem::resize_file(path, cut);
        const Read one = oneByOne(file);
        EXPECT_NE(one.second.find("cannot be read (changed while in use?)"), std::string::npos)
            << one.second;
        EXPECT_LT(one.first.size(), whole.first.size());
        EXPECT_EQ(atOnce(file), one) << cut;
    }
}

}  // namespace
}  // namespace makechart

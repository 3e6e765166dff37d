// The index of a Hipparcos table: the lines it finds are the lines a scan of
// the table finds, whether made by a scan or read from the cache, after the
// table changes, and without a cache folder that can be written.
#include "makechart/catalogues/hip_index.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/hipparcos_tables.h"
#include "makechart/sequence/comparison_sequence.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;
using testing::TempFolder;

// Out of number order, as the package's tables are: comments, CR LF ends, a
// star's two components far apart, an eight-digit number that is no
// Hipparcos number, an empty line and a last line without its end.
const char* const kCrossIds =
    "# HIP\t\tSAO\tHD\tHR\n"
    "7\t\t100\t200\t\n"
    "3\tA\t31\t32\t33\r\n"
    "12345678\t\t1\t2\t3\n"
    "5\t\t50\t\t\n"
    "\n"
    "2\t\t20\t21\t\n"
    "3\tB\t34\t35\t\n"
    "120416\t\t9\t8\t7";

std::vector<std::tuple<int, std::string, int, int, int>> flat(const std::vector<CrossIds>& ids) {
    std::vector<std::tuple<int, std::string, int, int, int>> rows;
    for (const CrossIds& c : ids) {
        rows.emplace_back(c.hip, c.component, c.sao, c.hd, c.hr);
    }
    return rows;
}

TEST(HipIndex, FindsTheLinesAScanFindsFromTheScanAndFromTheCache) {
    TempFolder folder("hip-index");
    const auto table = folder.write("cross-id.dat", kCrossIds);
    const auto cache = folder.path() / "cache";
    const std::vector<std::int32_t> wanted = {3, 120416, 5, 4, 7, 2, 3};
    const auto scanned = flat(lookUpCrossIds(table, wanted));
    ASSERT_EQ(scanned.size(), 6u);
    EXPECT_EQ(scanned[1], std::make_tuple(3, std::string("A"), 31, 32, 33));
    EXPECT_EQ(scanned[2], std::make_tuple(3, std::string("B"), 34, 35, 0));

    EXPECT_FALSE(HipLineIndex::open(table, cache)->fromCache());
    EXPECT_EQ(flat(lookUpCrossIds(table, wanted, cache)), scanned);
    const auto index = HipLineIndex::open(table, cache);
    EXPECT_TRUE(index->fromCache());
    EXPECT_EQ(index->size(), 6u);
    EXPECT_EQ(flat(lookUpCrossIds(table, wanted, cache)), scanned);
    const auto [first, last] = index->linesOf(3);
    ASSERT_EQ(last - first, 2);
    EXPECT_EQ(first->number, 3);
    EXPECT_EQ(index->text(*first, 1024), "3\tA\t31\t32\t33");
    EXPECT_EQ(std::next(first)->number, 8);
}

TEST(HipIndex, AChangedTableIsIndexedAgain) {
    TempFolder folder("hip-index-changed");
    const auto table = folder.write("hip_pm.dat", "# motions\n9\t1.5\t-2\n4\t3\t4\n9\t7\t7\n");
    const auto cache = folder.path() / "cache";
    const std::vector<std::int32_t> wanted = {4, 9};
    std::vector<ProperMotion> m = lookUpHipMotions(table, wanted, cache);
    ASSERT_EQ(m.size(), 2u);
    // The first line of a number counts.
    EXPECT_EQ(m[1].hip, 9);
    EXPECT_DOUBLE_EQ(m[1].raMas, 1.5);
    // The same table with other numbers in other places (another size).
    folder.write("hip_pm.dat", "4\t-10\t20\n# moved\n11\t1\t1\n9\t0.25\t8\n");
    EXPECT_FALSE(HipLineIndex::open(table, cache)->fromCache());
    m = lookUpHipMotions(table, wanted, cache);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_DOUBLE_EQ(m[0].raMas, -10.0);
    EXPECT_DOUBLE_EQ(m[1].raMas, 0.25);
    EXPECT_TRUE(HipLineIndex::open(table, cache)->fromCache());
}

TEST(HipIndex, ACacheThatCannotBeWrittenOrIsDamagedCostsOnlyTheScan) {
    TempFolder folder("hip-index-nocache");
    const auto table = folder.write("cross-id.dat", kCrossIds);
    const std::vector<std::int32_t> wanted = {2, 3, 7};
    const auto scanned = flat(lookUpCrossIds(table, wanted));
    // A file where the cache folder would be.
    const auto blocked = folder.write("not-a-folder", "x");
    EXPECT_EQ(flat(lookUpCrossIds(table, wanted, blocked)), scanned);
    EXPECT_FALSE(HipLineIndex::open(table, blocked)->fromCache());
    // A cache file cut short is not taken.
    const auto cache = folder.path() / "cache";
    lookUpCrossIds(table, wanted, cache);
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        std::filesystem::resize_file(entry.path(), std::filesystem::file_size(entry.path()) - 5);
    }
    EXPECT_FALSE(HipLineIndex::open(table, cache)->fromCache());
    EXPECT_EQ(flat(lookUpCrossIds(table, wanted, cache)), scanned);
}

// A table cut short after its index was opened (a package upgrade during a
// night's list) is read where it still is: the lines gone are not found and
// the rest of the table is scanned, with no fault from reading past its end.
TEST(HipIndex, ATableCutShortUnderAnOpenIndexIsScannedAsItIsNow) {
    TempFolder folder("hip-index-cut");
    // Long comments put each star's line on pages of its own.
    const std::string pad = "#" + std::string(9000, 'x') + "\n";
    const std::string kept = "# HIP\t\tSAO\tHD\tHR\n" + pad + "7\t\t100\t200\t\n";
    const auto table =
        folder.write("cross-id.dat", kept + pad + "3\tA\t31\t32\t33\n" + pad + "2\t\t20\t21\t\n");
    const auto cache = folder.path() / "cache";
    HipLineIndex::open(table, cache);  // the cache made
    const auto index = HipLineIndex::open(table, cache);
    ASSERT_TRUE(index->fromCache());
    std::filesystem::resize_file(table, kept.size());
    const auto ids = flat(lookUpCrossIds(table, {2, 3, 7}, index.get()));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], std::make_tuple(7, std::string(), 100, 200, 0));
}

// A chart's numbers lie in neighbouring buckets of 256 numbers and their
// lines in neighbouring pieces of the table: each run of them is read at
// once, and what is found is what a scan finds. A damaged bucket in the
// middle of a run loses its own lines only.
TEST(HipIndex, NeighbouringBucketsAndPiecesReadTogetherFindWhatAScanFinds) {
    TempFolder folder("hip-index-runs");
    // Numbers of six neighbouring buckets out of order, with comments of
    // lengths that leave their lines in the same piece, the next, or a few
    // pieces further on.
    std::string text = "# HIP\t\tSAO\tHD\tHR\n";
    std::vector<std::int32_t> numbers;
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        const auto hip = static_cast<std::int32_t>(1 + rng() % 1535);
        numbers.push_back(hip);
        text += std::to_string(hip) + "\t\t" + std::to_string(i + 1) + "\t" + std::to_string(hip) +
                "\t\n";
        text += "#" + std::string(rng() % 3 == 0 ? 5000 + rng() % 9000 : rng() % 300, 'x') + "\n";
    }
    const auto table = folder.write("cross-id.dat", text);
    const auto cache = folder.path() / "cache";
    const auto scanned = flat(lookUpCrossIds(table, numbers));
    ASSERT_EQ(scanned.size(), 60u);
    HipLineIndex::open(table, cache);  // the cache made
    for (int pass = 0; pass < 2; ++pass) {
        const auto index = HipLineIndex::open(table, cache);
        ASSERT_TRUE(index->fromCache());
        EXPECT_EQ(flat(lookUpCrossIds(table, numbers, index.get())), scanned);
        // The lines as read ahead are the table's own (a look-up that found
        // them wrong would go on to the scan and still find the same).
        for (const std::int32_t hip : numbers) {
            const auto [first, last] = index->linesOf(hip);
            ASSERT_NE(first, last) << hip;
            for (auto* l = first; l != last; ++l) {
                EXPECT_EQ(index->text(*l, 1024),
                          text.substr(l->offset, text.find('\n', l->offset) - l->offset));
            }
        }
        // A few numbers at a time, as charts ask, through one index.
        for (std::size_t i = 0; i + 7 <= numbers.size(); i += 7) {
            const std::vector<std::int32_t> some(numbers.begin() + static_cast<long>(i),
                                                 numbers.begin() + static_cast<long>(i + 7));
            EXPECT_EQ(flat(lookUpCrossIds(table, some, index.get())),
                      flat(lookUpCrossIds(table, some)));
        }
    }
    // The first line of bucket 3 (numbers 768 to 1023) given a number of
    // bucket 2: that bucket is passed over, its neighbours are still read.
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        file = entry.path();
    }
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    std::uint32_t start = 0;
    f.seekg(64 + 3 * 4);
    f.read(reinterpret_cast<char*>(&start), 4);
    const std::int32_t other = 700;
    f.seekp(64 + 472 * 4 + 12 * static_cast<std::streamoff>(start));
    f.write(reinterpret_cast<const char*>(&other), 4);
    f.close();
    const auto index = HipLineIndex::open(table, cache);
    ASSERT_TRUE(index->fromCache());
    std::vector<std::tuple<int, std::string, int, int, int>> kept;
    for (const auto& row : scanned) {
        if (std::get<0>(row) / 256 != 3) {
            kept.push_back(row);
        }
    }
    ASSERT_LT(kept.size(), scanned.size());
    EXPECT_EQ(flat(lookUpCrossIds(table, numbers, index.get())), kept);
}

TEST(HipIndex, ABadLineFoundThroughTheIndexIsNamedWithItsNumber) {
    TempFolder folder("hip-index-bad");
    const auto table =
        folder.write("cross-id.dat", "1\t\t1\t1\t\n2\t\tx\t1\t\n3\t\t" + std::string(2000, '9') + "\n");
    const auto cache = folder.path() / "cache";
    for (int pass = 0; pass < 2; ++pass) {
        try {
            lookUpCrossIds(table, {2}, cache);
            ADD_FAILURE() << "a bad line was taken";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find("line 2 "), std::string::npos) << e.what();
        }
        try {
            lookUpCrossIds(table, {3}, cache);
            ADD_FAILURE() << "an overlong line was taken";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find("line 3 is longer than 1024"), std::string::npos)
                << e.what();
        }
    }
}

// The known variables of a variable table through its index are those its
// scan finds: each line read up to its first 256 bytes, a CR before its end
// taken off, the strongest variation of a number's lines.
TEST(HipIndex, KnownVariablesThroughTheIndexAreThoseOfTheScan) {
    TempFolder folder("hip-index-variables");
    const std::string longName(300, 'x');
    const auto table = folder.write(
        "gcvs_hip_part.dat",
        "# variables\n"
        "5\tR X\tM\t5.8\t0\t15.2\n"
        "7\tS X\tEA\t8.1\t1\t0.05\r\n"
        "9 \tnot a number\tM\t5\t0\t9\n"
        "11\tT X\tDSCT\t7.0\t1\t0.01\n"
        "11\tT X\tM\t7.0\t0\t12\n"
        "200000\tZ\tM\t1\t0\t9\n"
        "13\t" + longName + "\tM\t1\t0\t9\n"
        "3\tA\tL\t6.5\t0\t6.6\n"
        "15\tU X\tM\t6\t0\t9");
    KnownVariables scanned;
    scanned.addHipsOf(table);
    for (int pass = 0; pass < 2; ++pass) {
        KnownVariables indexed;
        indexed.addHipsOf(table, folder.path() / "cache");
        for (std::int32_t hip = 1; hip <= 16; ++hip) {
            CatalogueStar star;
            star.hip = hip;
            EXPECT_EQ(indexed.variationOf(star), scanned.variationOf(star)) << hip;
        }
    }
    CatalogueStar five;
    five.hip = 5;
    EXPECT_TRUE(scanned.contains(five));
    CatalogueStar nine;
    nine.hip = 9;
    EXPECT_FALSE(scanned.contains(nine));
}

TEST(HipIndex, ThePackagesTablesGiveWhatTheirScansGive) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("hip-index-package");
    std::mt19937 rng(32);
    std::vector<std::int32_t> wanted;
    for (int i = 0; i < 400; ++i) {
        wanted.push_back(1 + static_cast<std::int32_t>(rng() % 120416));
    }
    const auto crossIds = installedStars() / "cross-id.dat";
    const auto motions = installedStars() / "hip_pm.dat";
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(flat(lookUpCrossIds(crossIds, wanted, folder.path())),
                  flat(lookUpCrossIds(crossIds, wanted)));
        const std::vector<ProperMotion> indexed = lookUpHipMotions(motions, wanted, folder.path());
        const std::vector<ProperMotion> scanned = lookUpHipMotions(motions, wanted);
        ASSERT_EQ(indexed.size(), scanned.size());
        for (std::size_t i = 0; i < indexed.size(); ++i) {
            EXPECT_EQ(indexed[i].hip, scanned[i].hip);
            EXPECT_EQ(indexed[i].raMas, scanned[i].raMas);
            EXPECT_EQ(indexed[i].decMas, scanned[i].decMas);
        }
    }
    EXPECT_TRUE(HipLineIndex::open(crossIds, folder.path())->fromCache());
    KnownVariables scanned;
    scanned.addHipsOf(installedStars() / "gcvs_hip_part.dat");
    KnownVariables indexed;
    indexed.addHipsOf(installedStars() / "gcvs_hip_part.dat", folder.path());
    int variables = 0;
    for (std::int32_t hip = 1; hip <= 120416; ++hip) {
        CatalogueStar star;
        star.hip = hip;
        ASSERT_EQ(indexed.variationOf(star), scanned.variationOf(star)) << hip;
        variables += scanned.contains(star) ? 1 : 0;
    }
    EXPECT_GT(variables, 1000);
}

}  // namespace
}  // namespace makechart

// A big variable star index read whole once: after the first whole pass, the
// next charts' variables in the field and names are found by reading only
// their lines, with the same answers as a whole pass, in the same run and in
// the next ones (through the cache folder); a file changed since, or a
// damaged cache, and the file is read whole again.
#include "makechart/catalogues/variable_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/variable_catalogue.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

// The cache folder set to one of the test's own for its lifetime.
class CacheIn {
  public:
    explicit CacheIn(const std::filesystem::path& folder) {
        const char* old = std::getenv("XDG_CACHE_HOME");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
        forgetRunIndexes();
    }
    ~CacheIn() {
        had_ ? ::setenv("XDG_CACHE_HOME", old_.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
        forgetRunIndexes();
    }

  private:
    bool had_ = false;
    std::string old_;
};

// The bytes this process has read so far, or -1 where the kernel does not say.
long long bytesRead() {
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = -1;
    while (in >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return -1;
}

// A vsx.dat line: identifier, name, variability flag, position.
std::string vsxLine(int id, const std::string& name, int flag, double ra, double dec) {
    std::string line(155, ' ');
    auto put = [&](std::size_t first, std::string_view text) {
        std::copy(text.begin(), text.end(), line.begin() + static_cast<long>(first - 1));
    };
    char number[32];
    std::snprintf(number, sizeof number, "%7d", id);
    put(1, number);
    put(9, name);
    put(40, std::to_string(flag));
    std::snprintf(number, sizeof number, "%9.5f", ra);
    put(42, number);
    std::snprintf(number, sizeof number, "%9.5f", dec);
    put(52, number);
    put(62, "M");
    put(95, "10.000 V");
    put(111, "14.500 V");
    return line + "\n";
}

// 40 000 entries over the sky, a few of each flag, and some about the points
// asked for.
std::string vsxFile() {
    std::mt19937 random(31);
    std::uniform_real_distribution<double> ra(0.0, 360.0);
    std::uniform_real_distribution<double> z(-1.0, 1.0);
    std::uniform_real_distribution<double> near(-0.8, 0.8);
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        const int flag = i % 7 == 0 ? 2 : (i % 11 == 0 ? 3 : i % 2);
        char name[32];
        std::snprintf(name, sizeof name, "V%05d Xyz", i);
        if (i % 80 == 0) {
            text += vsxLine(i + 1, name, flag, 120.0 + near(random), 40.0 + near(random));
        } else {
            text += vsxLine(i + 1, name, flag, ra(random), std::asin(z(random)) * 180.0 / M_PI);
        }
    }
    return text;
}

std::set<std::string> namesOf(const std::vector<CatalogueVariable>& vs) {
    std::set<std::string> names;
    for (const CatalogueVariable& v : vs) {
        names.insert(v.name);
    }
    return names;
}

// The variables in the cone as a whole pass of the file gives them.
std::set<std::string> wholePass(const std::filesystem::path& file, double ra, double dec,
                                double radius) {
    std::set<std::string> names;
    const double r = M_PI / 180.0;
    VariableFile(file).scan(
        [&](const CatalogueVariable& v) {
            const double c =
                std::sin(dec * r) * std::sin(v.decDeg * r) +
                std::cos(dec * r) * std::cos(v.decDeg * r) * std::cos((v.raDeg - ra) * r);
            if ((v.variability == Variability::variable ||
                 v.variability == Variability::suspected) &&
                c >= std::cos(radius * r)) {
                names.insert(v.name);
            }
            return true;
        },
        [](const std::string&) {});
    return names;
}

TEST(VariableIndex, LaterChartsReadOnlyTheLinesTheyNeed) {
    if (bytesRead() < 0) {
        GTEST_SKIP() << "the kernel does not count the bytes read";
    }
    TempFolder folder("index");
    const CacheIn cache(folder.path() / "cache");
    const auto file = folder.write("vsx.dat", vsxFile());
    const auto size = static_cast<long long>(std::filesystem::file_size(file));
    const auto none = [](const std::string&) {};
    // The first chart reads the whole file.
    const auto first = variablesInCone({file}, 120.0, 40.0, 1.2, none);
    EXPECT_EQ(namesOf(first), wholePass(file, 120.0, 40.0, 1.2));
    EXPECT_FALSE(first.empty());
    // The next ones, at the same place and elsewhere, read a small part of it.
    const struct {
        double ra;
        double dec;
        double radius;
    } cones[] = {{120.0, 40.0, 1.2}, {120.3, 40.2, 0.5}, {0.1, 89.9, 2.0}, {359.9, -20.0, 3.0}};
    for (const auto& c : cones) {
        const long long before = bytesRead();
        const auto found = variablesInCone({file}, c.ra, c.dec, c.radius, none);
        const long long read = bytesRead() - before;
        EXPECT_LT(read, size / 10) << c.ra << " " << c.dec;
        EXPECT_EQ(namesOf(found), wholePass(file, c.ra, c.dec, c.radius)) << c.ra << " " << c.dec;
    }
    // A name far down the file, as typed and as the index spells it.
    const long long before = bytesRead();
    const std::optional<CatalogueVariable> v =
        VariableFile(file).find(std::vector<std::string>{"v39999 xyz"}, none, {});
    EXPECT_LT(bytesRead() - before, size / 10);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->name, "V39999 Xyz");
    // A duplicate entry (flag 3) is no answer for its name.
    EXPECT_FALSE(VariableFile(file).find(std::vector<std::string>{"V00011 Xyz"}, none, {}));
    EXPECT_FALSE(VariableFile(file).find(std::vector<std::string>{"V99999 Xyz"}, none, {}));
}

TEST(VariableIndex, AFileChangedSinceIsReadAgain) {
    TempFolder folder("index-changed");
    const CacheIn cache(folder.path() / "cache");
    const std::string text = vsxFile();
    const auto file = folder.write("vsx.dat", text);
    const auto none = [](const std::string&) {};
    const auto first = namesOf(variablesInCone({file}, 200.0, -10.0, 1.0, none));
    EXPECT_EQ(first.count("Y Added"), 0u);
    // Another program writes the file again with a variable at that place.
    folder.write("vsx.dat", vsxLine(99999, "Y Added", 0, 200.0, -10.0) + text);
    auto second = first;
    second.insert("Y Added");
    EXPECT_EQ(namesOf(variablesInCone({file}, 200.0, -10.0, 1.0, none)), second);
    const std::optional<CatalogueVariable> v =
        VariableFile(file).find(std::vector<std::string>{"Y Added"}, none, {});
    ASSERT_TRUE(v.has_value());
    EXPECT_DOUBLE_EQ(v->raDeg, 200.0);
    // The next run finds the cache of the file as it is now, not as it was.
    forgetRunIndexes();
    folder.write("vsx.dat", text);
    EXPECT_EQ(namesOf(variablesInCone({file}, 200.0, -10.0, 1.0, none)), first);
}

TEST(VariableIndex, TheNextRunReadsTheCacheUnlessItIsDamaged) {
    if (bytesRead() < 0) {
        GTEST_SKIP() << "the kernel does not count the bytes read";
    }
    TempFolder folder("index-cache");
    const CacheIn cache(folder.path() / "cache");
    const auto file = folder.write("vsx.dat", vsxFile());
    const auto size = static_cast<long long>(std::filesystem::file_size(file));
    const auto none = [](const std::string&) {};
    const auto expected = wholePass(file, 120.0, 40.0, 1.2);
    EXPECT_EQ(namesOf(variablesInCone({file}, 10.0, 10.0, 1.0, none)),
              wholePass(file, 10.0, 10.0, 1.0));
    std::vector<std::filesystem::path> caches;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.path() / "cache" / "lyran")) {
        caches.push_back(entry.path());
    }
    ASSERT_EQ(caches.size(), 1u);
    const auto cacheBytes = static_cast<long long>(std::filesystem::file_size(caches[0]));
    EXPECT_LT(cacheBytes, size / 5);
    // A new run: the cache and a few lines.
    forgetRunIndexes();
    long long before = bytesRead();
    EXPECT_EQ(namesOf(variablesInCone({file}, 120.0, 40.0, 1.2, none)), expected);
    EXPECT_LT(bytesRead() - before, cacheBytes + size / 10);
    // Cut, or one byte changed in its places: the file is read whole and the
    // answers stay right; the cache is made again.
    const std::string sound = [&]() {
        std::ifstream in(caches[0], std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    std::string changed = sound;
    // The header (72 bytes), the file's name, then the places: the highest
    // byte of the 11th place's declination.
    const std::size_t places =
        72 + std::filesystem::absolute(file).lexically_normal().string().size();
    changed[places + 12 * 10 + 3] = '\x7f';
    for (const std::string& damaged : {sound.substr(0, sound.size() - 1), changed}) {
        std::ofstream(caches[0], std::ios::binary | std::ios::trunc) << damaged;
        forgetRunIndexes();
        before = bytesRead();
        EXPECT_EQ(namesOf(variablesInCone({file}, 120.0, 40.0, 1.2, none)), expected);
        EXPECT_GE(bytesRead() - before, size);
        forgetRunIndexes();
        before = bytesRead();
        EXPECT_EQ(namesOf(variablesInCone({file}, 120.0, 40.0, 1.2, none)), expected);
        EXPECT_LT(bytesRead() - before, cacheBytes + size / 10);
    }
}

TEST(VariableIndex, ALineThatDoesNotFitIsWarnedOfOnEveryChart) {
    TempFolder folder("index-misfit");
    const CacheIn cache(folder.path() / "cache");
    std::string bad = vsxLine(7, "V Bad", 0, 120.0, 40.0);
    bad.replace(41, 9, "12x.00000");
    const auto file = folder.write("vsx.dat", vsxFile() + bad);
    const std::string warning = file.string() +
                                ": line 40001: bytes 42-50 (right ascension) is not an angle in "
                                "degrees: \"12x.00000\"";
    for (const char* pass : {"whole pass", "run's index", "cache"}) {
        if (std::string(pass) == "cache") {
            forgetRunIndexes();
        }
        std::vector<std::string> warnings;
        variablesInCone({file}, 10.0, 10.0, 1.0,
                        [&](const std::string& w) { warnings.push_back(w); });
        EXPECT_EQ(warnings, std::vector<std::string>{warning}) << pass;
        // And the look-up of its name meets it.
        warnings.clear();
        EXPECT_FALSE(VariableFile(file).find(std::vector<std::string>{"V Bad"},
                                             [&](const std::string& w) { warnings.push_back(w); },
                                             {}));
        EXPECT_EQ(warnings, std::vector<std::string>{warning}) << pass;
    }
}

}  // namespace
}  // namespace makechart

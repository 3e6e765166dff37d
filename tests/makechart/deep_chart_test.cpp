// Charts of SS Cyg (7.7-12.4) with a deep catalogue in the user's data folder,
// as an observer downloads it: UCAC4, Tycho-2 or a folder of tables. The chart
// reaches a magnitude below the minimum where the catalogue does, in a field
// that follows the depth; its stars stand within an arcsecond of their places
// with the catalogue's best magnitudes; a star the package and the catalogue
// both hold is written once; the sequence reaches 12; row 2 names the sources.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "chart/chart_file.h"
#include "makechart/catalogues/stellarium_catalogue.h"
#include "makechart/field/projection.h"
#include "makechart/make_chart.h"
#include "support/deep_catalogues.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;
using testing::TempFolder;

constexpr double kSsCygRa = (21 + 42 / 60.0 + 42.80 / 3600.0) * 15.0;
constexpr double kSsCygDec = 43 + 35 / 60.0 + 9.9 / 3600.0;

// Sets XDG_DATA_HOME for one test and restores it after.
class DataHome {
  public:
    explicit DataHome(const std::filesystem::path& p) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            old_ = old;
        }
        ::setenv("XDG_DATA_HOME", p.c_str(), 1);
    }
    ~DataHome() {
        if (old_) {
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

  private:
    std::optional<std::string> old_;
};

// A deep star of the field: its place, V and B-V.
struct Deep {
    double ra = 0.0;
    double dec = 0.0;
    double v = 0.0;
    double bv = 0.5;
};

// The field's deep stars: SS Cyg itself at quiescence (12.1), 400 stars from
// 10.52 to 15.42 spread over 32' (values clear of the tenths' rounding), and
// a record of the package's brightest star of the field 0.6" off its place.
std::vector<Deep> deepStars(const CatalogueStar& packaged) {
    std::vector<Deep> stars = {{kSsCygRa, kSsCygDec, 12.12, 0.6}};
    std::uint32_t seed = 42;
    const auto uniform = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    const double cosDec = std::cos(kSsCygDec * M_PI / 180.0);
    for (int i = 0; i < 400; ++i) {
        const double x = (uniform() - 0.5) * 32.0 / 60.0;
        const double y = (uniform() - 0.5) * 32.0 / 60.0;
        stars.push_back({kSsCygRa + x / cosDec, kSsCygDec + y, 10.52 + (i % 50) * 0.1, 0.4});
    }
    stars.push_back(
        {packaged.raDeg + 0.6 / 3600.0 / cosDec, packaged.decDeg, packaged.magnitude + 0.05, 0.7});
    return stars;
}

void writeUcac4Folder(const std::filesystem::path& folder, const std::vector<Deep>& deep) {
    std::vector<testing::Ucac4Star> stars;
    for (const Deep& d : deep) {
        // The UCAC magnitude differs from V: the chart must show APASS V.
        stars.push_back({d.ra, d.dec, d.v + 0.37, d.v + d.bv, d.v});
    }
    // The zones of the field and their neighbours, as a whole download has them.
    testing::Ucac4Layout layout;
    for (int z = 660; z <= 676; ++z) {
        layout.empty.push_back(z);
    }
    testing::writeUcac4(folder, stars, layout);
}

void writeTycho2Folder(const std::filesystem::path& folder, const std::vector<Deep>& deep) {
    std::vector<testing::Tycho2Star> stars;
    int n = 0;
    for (const Deep& d : deep) {
        // BT and VT that give V and B-V by the catalogue's transformation.
        const double btMinusVt = d.bv / 0.850;
        testing::Tycho2Star s;
        s.tyc1 = 3190;
        s.tyc2 = ++n;
        s.raDeg = d.ra;
        s.decDeg = d.dec;
        s.vt = d.v + 0.090 * btMinusVt;
        s.bt = *s.vt + btMinusVt;
        stars.push_back(s);
    }
    testing::writeTycho2(folder, stars, {}, 100);
}

void writeTableFolder(const std::filesystem::path& folder, const std::vector<Deep>& deep) {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / "apass_ss_cyg.csv");
    out << "RAJ2000,DEJ2000,Vmag,B-V\n";
    out.precision(10);
    for (const Deep& d : deep) {
        out << d.ra << "," << d.dec << "," << d.v << "," << d.bv << "\n";
    }
}

// UCAC4 and Tycho-2 both, holding the same stars: each is one star.
void writeBothFolders(const std::filesystem::path& folder, const std::vector<Deep>& deep) {
    writeUcac4Folder(folder.parent_path() / "ucac4", deep);
    writeTycho2Folder(folder.parent_path() / "tycho2", deep);
}

// Where a star stands on the chart, worked out here from the gnomonic
// projection about the variable, east to the left: tenths of an arcsecond.
void expectedPoint(double ra, double dec, double fieldArcmin, double& x, double& y) {
    const double r = M_PI / 180.0;
    const double a = (ra - kSsCygRa) * r;
    const double d0 = kSsCygDec * r;
    const double d = dec * r;
    const double cosc = std::sin(d0) * std::sin(d) + std::cos(d0) * std::cos(d) * std::cos(a);
    const double xi = std::cos(d) * std::sin(a) / cosc;
    const double eta =
        (std::cos(d0) * std::sin(d) - std::sin(d0) * std::cos(d) * std::cos(a)) / cosc;
    const double half = fieldArcmin * 600.0 / 2.0;
    x = half - xi / r * 36000.0;
    y = half - eta / r * 36000.0;
}

TEST(DeepChart, AB1950ChartHoldsAFastStarThatMovesIntoItsField) {
    REQUIRE_INSTALLED_STARS();
    // A star of Barnard's star's motion (10.3" a year to the north, from the
    // supplement) 16' north of the centre at 2000, 1' beyond a 30' field:
    // by 1950 it stood 8.6' further south, inside. The J2000 chart leaves
    // it out, the B1950 chart shows it, as a star at 14' north shows on
    // both.
    const double cosDec = std::cos(kSsCygDec * M_PI / 180.0);
    TempFolder home("deep-chart");
    const std::filesystem::path folder = home.path() / "ucac4";
    testing::writeUcac4(folder, {{kSsCygRa, kSsCygDec + 16.0 / 60.0, 13.6, {}, 13.42, 0.0,
                                  10300.0, true},
                                 {kSsCygRa + 0.1 / cosDec, kSsCygDec + 14.0 / 60.0, 13.9, {}, 13.73}});
    const auto shown = [](const std::string& text, const std::string& tenths) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string x;
            std::string y;
            std::string m;
            if (words >> x >> y >> m && !x.empty() && std::isdigit(static_cast<unsigned char>(x[0])) &&
                m == tenths) {
                return true;
            }
        }
        return false;
    };
    for (const ChartEpoch epoch : {ChartEpoch::j2000, ChartEpoch::b1950}) {
        SCOPED_TRACE(epoch == ChartEpoch::j2000 ? "J2000" : "B1950");
        Options o;
        o.hasPosition = true;
        o.raDeg = kSsCygRa;
        o.decDeg = kSsCygDec;
        o.fieldArcmin = 30.0;
        o.limit = 15.0;
        o.epoch = epoch;
        o.starsDir = installedStars();
        o.searchVariableFolders = false;
        o.catalogueDirs = {folder};
        const MadeChart made = composeChart(o);
        EXPECT_EQ(shown(made.chart.text, "134"), epoch == ChartEpoch::b1950);
        EXPECT_TRUE(shown(made.chart.text, "137"));
    }
}

// Whether a star line of the chart shows this magnitude (in tenths).
bool showsMagnitude(const std::string& text, const std::string& tenths) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string x;
        std::string y;
        std::string m;
        if (words >> x >> y >> m && !x.empty() && std::isdigit(static_cast<unsigned char>(x[0])) &&
            m == tenths) {
            return true;
        }
    }
    return false;
}

TEST(DeepChart, AJ2000ChartReadsWhatItsEdgesNeed) {
    REQUIRE_INSTALLED_STARS();
    // A chart of a place where the star found 2.9" north of it is the
    // variable's: the chart's square stands about that star. A star 1" inside
    // its north edge (1.9" beyond the square about the place) shows, one 1"
    // beyond it does not. On its east edge, a star 0.2" inside and a brighter
    // record of it 0.2" beyond (one star within 0.5") are one star at the
    // brighter's place, off the chart; so are a star 0.1" inside its north
    // edge and a brighter record 0.35" beyond (3.25" beyond the square about
    // the place). A UCAC4 record 1.5" beyond its north edge and a table's
    // record 0.3" inside (1.8" apart: one star, at the first source's
    // place) are off the chart too. Both epochs, whose readings differ.
    const double r = M_PI / 180.0;
    const double edge = std::tan(15.0 / 60.0 * r);
    const double arcsec = r / 3600.0;
    const SkyPoint variable{kSsCygRa, kSsCygDec + 2.9 / 3600.0};
    const auto at = [&](double xi, double eta) {
        const double dec0 = variable.decDeg * r;
        const double denom = std::cos(dec0) - eta * std::sin(dec0);
        return SkyPoint{variable.raDeg + std::atan2(xi, denom) / r,
                        std::atan2(std::sin(dec0) + eta * std::cos(dec0), std::hypot(xi, denom)) / r};
    };
    const SkyPoint inside = at(0.0, edge - 1.0 * arcsec);
    const SkyPoint beyond = at(0.1 * edge, edge + 1.0 * arcsec);
    const SkyPoint fainter = at(edge - 0.2 * arcsec, 0.0);
    const SkyPoint brighter = at(edge + 0.2 * arcsec, 0.0);
    const SkyPoint northFainter = at(-0.3 * edge, edge - 0.1 * arcsec);
    const SkyPoint northBrighter = at(-0.3 * edge, edge + 0.35 * arcsec);
    const SkyPoint ucac4Beyond = at(0.3 * edge, edge + 1.5 * arcsec);
    const SkyPoint tableInside = at(0.3 * edge, edge - 0.3 * arcsec);
    TempFolder home("deep-chart");
    const std::filesystem::path folder = home.path() / "ucac4";
    testing::writeUcac4(folder, {{variable.raDeg, variable.decDeg, 12.9, {}, 12.52},
                                 {inside.raDeg, inside.decDeg, 14.0, {}, 13.82},
                                 {beyond.raDeg, beyond.decDeg, 13.7, {}, 13.52},
                                 {fainter.raDeg, fainter.decDeg, 13.8, {}, 13.62},
                                 {brighter.raDeg, brighter.decDeg, 13.5, {}, 13.32},
                                 {northFainter.raDeg, northFainter.decDeg, 13.6, {}, 13.42},
                                 {northBrighter.raDeg, northBrighter.decDeg, 13.3, {}, 13.12},
                                 {ucac4Beyond.raDeg, ucac4Beyond.decDeg, 13.0, {}, 12.82}});
    const std::filesystem::path tables = home.path() / "tables";
    std::filesystem::create_directories(tables);
    {
        std::ofstream out(tables / "apass_edge.csv");
        out << "RAJ2000,DEJ2000,Vmag,B-V\n";
        out.precision(12);
        out << tableInside.raDeg << "," << tableInside.decDeg << ",12.92,0.5\n";
    }
    for (const ChartEpoch epoch : {ChartEpoch::j2000, ChartEpoch::b1950}) {
        SCOPED_TRACE(epoch == ChartEpoch::j2000 ? "J2000" : "B1950");
        Options o;
        o.hasPosition = true;
        o.raDeg = kSsCygRa;
        o.decDeg = kSsCygDec;
        o.fieldArcmin = 30.0;
        o.limit = 15.0;
        o.epoch = epoch;
        o.starsDir = installedStars();
        o.searchVariableFolders = false;
        o.catalogueDirs = {folder, tables};
        const std::string text = composeChart(o).chart.text;
        if (epoch == ChartEpoch::j2000) {
            EXPECT_TRUE(showsMagnitude(text, "138"));
            EXPECT_FALSE(showsMagnitude(text, "135"));
            EXPECT_FALSE(showsMagnitude(text, "136"));
            EXPECT_FALSE(showsMagnitude(text, "134"));
            EXPECT_FALSE(showsMagnitude(text, "128"));
            EXPECT_FALSE(showsMagnitude(text, "129"));
            EXPECT_NE(text.find("Dec +43 35 13"), std::string::npos);  // the variable's star
        }
        EXPECT_FALSE(showsMagnitude(text, "133"));
        EXPECT_FALSE(showsMagnitude(text, "131"));
    }
}

TEST(DeepChart, SsCygFromEachKindOfCatalogue) {
    REQUIRE_INSTALLED_STARS();
    // The package's brightest star of the field (fainter than APASS's
    // saturation), for a record of it in the deep catalogue.
    StellariumCatalogue package(installedStars(), "");
    std::optional<CatalogueStar> packaged;
    for (const CatalogueStar& s : package.starsInCone(kSsCygRa, kSsCygDec, 0.2, 20.0)) {
        if (s.hasMagnitude && s.magnitude >= 8.5 &&
            (!packaged || s.magnitude < packaged->magnitude)) {
            packaged = s;
        }
    }
    ASSERT_TRUE(packaged.has_value());
    const std::vector<Deep> deep = deepStars(*packaged);

    struct Case {
        const char* folder;
        void (*write)(const std::filesystem::path&, const std::vector<Deep>&);
        const char* sources;  // row 2's
        double limit;         // a magnitude below 12.4, or the catalogue's depth
        double field;
    };
    const Case cases[] = {
        {"ucac4", writeUcac4Folder, "UCAC4+Stellarium", 13.4, 30.0},
        {"tycho2", writeTycho2Folder, "Tycho-2+Stellarium", 12.5, 30.0},
        {"apass", writeTableFolder, "apass+Stellarium", 13.4, 30.0},
        {"both", writeBothFolders, "UCAC4+Tycho-2+Stellarium", 13.4, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TempFolder home("deep-chart");
        c.write(home.path() / "lyran" / "catalogues" / c.folder, deep);
        DataHome data(home.path());
        Options o;
        o.name = "SS Cyg";
        o.starsDir = installedStars();
        o.variableFiles = {std::filesystem::path(LYRAN_SOURCE_DIR) / "tests" / "makechart" /
                           "fixtures" / "gcvs5.txt"};
        o.output = home.path() / "SS_CYG.CHT";
        const MadeChart made = makeChart(o);
        // The fixture's one bad line aside, nothing to say.
        for (const std::string& w : made.warnings) {
            if (w.find("gcvs5.txt: line 6") == std::string::npos) {
                ADD_FAILURE() << w;
            }
        }
        EXPECT_NEAR(made.limit, c.limit, 1e-9);
        EXPECT_DOUBLE_EQ(made.fieldArcmin, c.field);
        ASSERT_TRUE(made.faintestHeld.has_value());
        EXPECT_GT(*made.faintestHeld, c.limit - 0.15);
        EXPECT_LE(*made.faintestHeld, c.limit);

        chart::ChartModel m;
        ASSERT_GT(chart::loadChartFile(m, o.output.string()), 100);
        // Row 2 gives the sources, as many whole names as fit beside the
        // chart ID within row 1's width: the first one at least.
        const std::string sources = c.sources;
        const std::string first = sources.substr(0, sources.find('+'));
        const std::size_t at = m.frameLine.find(" " + first);
        ASSERT_NE(at, std::string::npos) << m.frameLine;
        const std::size_t end = m.frameLine.find(' ', at + 1);
        const std::string named = m.frameLine.substr(at + 1, end - at - 1);
        EXPECT_EQ(sources.rfind(named, 0), 0u) << m.frameLine;
        EXPECT_TRUE(named.size() == sources.size() || sources[named.size()] == '+') << m.frameLine;
        EXPECT_NE(m.frameLine.find(" ID "), std::string::npos) << m.frameLine;
        ASSERT_GT(m.variableStar, 0);
        const chart::StarRecord& variable = m.stars[static_cast<std::size_t>(m.variableStar)];
        EXPECT_EQ(variable.mag, 121);  // the deep catalogue's star at the place

        // Every deep star of the field to the limit is on the chart within an
        // arcsecond of its place, with its V; the package's star is one star.
        std::size_t checked = 0;
        for (const Deep& d : deep) {
            double x = 0.0;
            double y = 0.0;
            expectedPoint(d.ra, d.dec, made.fieldArcmin, x, y);
            const double side = made.fieldArcmin * 600.0;
            if (d.v > c.limit || x < 20 || y < 20 || x > side - 20 || y > side - 20) {
                continue;
            }
            int near = 0;
            int placed = 0;
            for (int i = 1; i <= m.starCount; ++i) {
                const chart::StarRecord& s = m.stars[static_cast<std::size_t>(i)];
                const double off = std::hypot(s.x - x, s.y - y);
                near += off <= 20.0 ? 1 : 0;  // 2"
                if (off <= 10.0 && std::abs(s.mag - std::lround(d.v * 10.0)) <= 1) {
                    ++placed;
                    if (&d != &deep.back()) {
                        EXPECT_EQ(s.mag, std::lround(d.v * 10.0)) << d.ra << " " << d.dec;
                    }
                }
            }
            EXPECT_EQ(placed, 1) << d.ra << " " << d.dec << " V " << d.v;
            EXPECT_EQ(near, 1) << d.ra << " " << d.dec << " V " << d.v;
            ++checked;
        }
        EXPECT_GT(checked, 100u);
        // The sequence spans the range down to 12 and fainter.
        int faintestLabel = 0;
        for (int i = 1; i <= m.starCount; ++i) {
            if (!m.starLetter[static_cast<std::size_t>(i)].empty()) {
                faintestLabel =
                    std::max<int>(faintestLabel, m.stars[static_cast<std::size_t>(i)].mag);
            }
        }
        EXPECT_GE(faintestLabel, 120);
    }
}

TEST(DeepChart, PartialDownloadWarnsOnceAndChartsWhatIsThere) {
    REQUIRE_INSTALLED_STARS();
    TempFolder home("deep-chart");
    const std::filesystem::path ucac4 = home.path() / "ucac4";
    writeUcac4Folder(ucac4, {{kSsCygRa, kSsCygDec, 12.12}, {kSsCygRa, kSsCygDec + 0.05, 13.02}});
    // SS Cyg's zone (668) was never downloaded; the next one north was.
    std::filesystem::remove(ucac4 / "u4b" / "z668");
    Options o;
    o.hasPosition = true;
    o.raDeg = kSsCygRa;
    o.decDeg = kSsCygDec;
    o.starsDir = installedStars();
    o.searchVariableFolders = false;
    o.catalogueDirs = {ucac4};
    o.fieldArcmin = 30.0;
    o.limit = 14.0;
    const MadeChart made = composeChart(o);
    ASSERT_EQ(made.warnings.size(), 1u);
    EXPECT_NE(made.warnings[0].find("(z668)"), std::string::npos) << made.warnings[0];
    ASSERT_TRUE(made.faintestHeld.has_value());
    EXPECT_NEAR(*made.faintestHeld, 13.02, 1e-9);
    // Row 2, as wide as the short row 1 of a position, has room for the
    // chart ID but not for the sources' names: none is cut.
    EXPECT_NE(made.chart.text.find("\r\nframe 30' x 30'  11 stars to 13.0  ID "), std::string::npos)
        << made.chart.text.substr(0, 200);
    EXPECT_EQ(made.chart.text.find(" UCAC"), std::string::npos) << made.chart.text.substr(0, 200);
}

TEST(DeepChart, CatalogueOptionIsRepeatable) {
    std::vector<std::string> words = {"makechart", "--catalogue", "/data/ucac4",
                                      "SS Cyg",    "--catalogue", "/data/tycho2"};
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    const Options o = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(o.catalogueDirs, (std::vector<std::filesystem::path>{"/data/ucac4", "/data/tycho2"}));
    EXPECT_EQ(o.name, "SS Cyg");
    // A folder given that holds no catalogue stops the chart with its name.
    Options bad = o;
    REQUIRE_INSTALLED_STARS();
    bad.name = "R And";
    bad.starsDir = installedStars();
    bad.searchVariableFolders = false;
    try {
        composeChart(bad);
        FAIL() << "a missing catalogue folder was taken";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("/data/ucac4"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace makechart

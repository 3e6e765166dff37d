// The light curve as a file: the table's columns and points, the plot's axes,
// and the file written whole or not at all.
#include "accretor/light_curve_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/export_folder.h"

namespace accretor {
namespace {

namespace fs = std::filesystem;

// A fresh temporary folder for one test, removed afterwards.
class Folder : public testing::ExportFolder {
  public:
    Folder() : ExportFolder("lyran-curve") {}
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::vector<double>> rows(const std::string& csv, std::string& header) {
    std::istringstream in(csv);
    std::getline(in, header);
    std::vector<std::vector<double>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) {
            row.push_back(std::stod(field));
        }
        out.push_back(row);
    }
    return out;
}

TEST(LightCurveFile, TableHasAColumnPerSourceAndEnoughPointsAnOrbit) {
    Folder folder;
    LightCurveOptions options;
    options.output = (folder.path() / "lc.csv").string();
    options.inclinationDeg = 85;
    options.orbits = 2;
    std::ostringstream err;
    ASSERT_EQ(runLightCurveExport(options, err), 0);
    EXPECT_EQ(err.str(), "");
    std::string header;
    const auto table = rows(readFile(options.output), header);
    EXPECT_EQ(header, "phase,magnitude,white_dwarf,disc,hot_spot,secondary,accretion_region");
    ASSERT_GE(table.size(), 2u * 200u + 1u);
    EXPECT_DOUBLE_EQ(table.front()[0], -0.5);
    EXPECT_DOUBLE_EQ(table.back()[0], 1.5);
    double faintest = 0.0;
    double faintestPhase = 0.0;
    for (const std::vector<double>& row : table) {
        ASSERT_EQ(row.size(), 7u);
        double total = 0.0;
        for (std::size_t i = 2; i < row.size(); ++i) {
            total += row[i];
        }
        // The magnitude is that of the columns' sum.
        EXPECT_NEAR(row[1], 15.0 - 2.5 * std::log10(total), 2e-3);
        if (row[1] > faintest) {
            faintest = row[1];
            faintestPhase = row[0];
        }
    }
    EXPECT_NEAR(faintestPhase - std::round(faintestPhase), 0.0, 0.04);
    EXPECT_GT(faintest - table.front()[1], 0.5);
}

TEST(LightCurveFile, PlotHasItsAxesAndBrighterUpwards) {
    const SystemSettings settings{0, 20, 85.0};
    const std::vector<LightCurvePoint> curve = lightCurve(settings, 1, OutburstStart::None);
    const std::string svg = lightCurveSvg(curve, settings, OutburstStart::None);
    EXPECT_NE(svg.find(">orbital phase</text>"), std::string::npos);
    EXPECT_NE(svg.find(">magnitude</text>"), std::string::npos);
    EXPECT_NE(svg.find("Dwarf nova, mass ratio 2.0, inclination 85\u00b0"), std::string::npos);
    EXPECT_EQ(svg.find("\u22120.0<"), std::string::npos);
    EXPECT_EQ(svg.find("-0.0<"), std::string::npos);

    // The curve's points: the eclipse (faintest) lies lowest, the hump's
    // peak (brightest) highest.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(svg, match, std::regex("points=\"([^\"]*)\"")));
    std::istringstream points(match[1].str());
    std::vector<double> ys;
    std::string pair;
    while (points >> pair) {
        ys.push_back(std::stod(pair.substr(pair.find(',') + 1)));
    }
    ASSERT_EQ(ys.size(), curve.size());
    std::size_t faintest = 0;
    std::size_t brightest = 0;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        if (curve[i].brightness.magnitude() > curve[faintest].brightness.magnitude()) {
            faintest = i;
        }
        if (curve[i].brightness.magnitude() < curve[brightest].brightness.magnitude()) {
            brightest = i;
        }
    }
    EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), ys[faintest]);
    EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), ys[brightest]);
    EXPECT_LT(curve[brightest].phase, 0.0);
}

TEST(LightCurveFile, AnExistingFileStaysWithoutForceAndFailuresLeaveNothing) {
    Folder folder;
    const fs::path existing = folder.path() / "old.svg";
    std::ofstream(existing) << "keep me";
    fs::create_directories(folder.path() / "dir.csv");
    struct Case {
        fs::path output;
        bool force;
        std::string error;
    };
    const Case cases[] = {
        {existing, false, existing.string() + ": exists (--force replaces it)"},
        {folder.path() / "dir.csv", true, (folder.path() / "dir.csv").string() + ": is a folder"},
        {folder.path() / "missing" / "a.csv", false,
         (folder.path() / "missing" / "a.csv").string() +
             ": cannot be written: No such file or directory"},
    };
    for (const Case& c : cases) {
        LightCurveOptions options;
        options.output = c.output.string();
        options.force = c.force;
        std::ostringstream err;
        EXPECT_EQ(runLightCurveExport(options, err), 1) << c.output;
        EXPECT_EQ(err.str(), "accretor: " + c.error + "\n");
    }
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"dir.csv", "old.svg"}));

    LightCurveOptions replace;
    replace.output = existing.string();
    replace.force = true;
    std::ostringstream err;
    EXPECT_EQ(runLightCurveExport(replace, err), 0);
    EXPECT_EQ(readFile(existing).substr(0, 5), "<?xml");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"dir.csv", "old.svg"}));
}

}  // namespace
}  // namespace accretor

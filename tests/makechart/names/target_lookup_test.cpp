// Names as a user types them, looked up in the installed star catalogue's
// variable table, proper names, designations and cross-identifications, and in
// the user's own variable star catalogues, whose names and ranges win.
#include "makechart/names/target_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/names/star_names.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(LYRAN_SOURCE_DIR) / "tests" / "makechart" / "fixtures" / name;
}

Target lookUp(const std::string& name, std::vector<std::filesystem::path> files = {}) {
    return lookUpTarget(name, {installedStars(), std::move(files)},
                        [](const std::string& w) { ADD_FAILURE() << "warning: " << w; });
}

std::string refusal(const std::string& name, std::vector<std::filesystem::path> files = {}) {
    try {
        lookUpTarget(name, {installedStars(), std::move(files)}, [](const std::string&) {});
    } catch (const DataError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(TargetLookup, NamesOfTheInstalledCatalogue) {
    REQUIRE_INSTALLED_STARS();
    const struct {
        const char* typed;
        const char* name;
        std::int32_t hip;
        const char* type;
    } cases[] = {
        {"Mira", "omi Cet", 10826, "M"},
        {"omicron Ceti", "omi Cet", 10826, "M"},
        {"o Cet", "omi Cet", 10826, "M"},
        {"Algol", "bet Per", 14576, "EA/SD"},
        {"Polaris", "alf UMi", 11767, "DCEPS"},
        {"chi Cygni", "chi Cyg", 97629, "M"},
        {"khi Cyg", "chi Cyg", 97629, "M"},
        {"V0645 Cen", "V645 Cen", 70890, "UV+BY"},
        {"V645 Centauri", "V645 Cen", 70890, "UV+BY"},
        {"HIP 8102", "HIP 8102", 8102, ""},
        {"HD 8890", "alf UMi", 11767, "DCEPS"},
        {"SAO 308", "alf UMi", 11767, "DCEPS"},
        {"hr 424", "alf UMi", 11767, "DCEPS"},
        {"R Andromedae", "R And", 1901, "M"},
        {"Proxima Centauri", "V645 Cen", 70890, "UV+BY"},
        {"Vega", "alf Lyr", 91262, "DSCTC"},
        {"Sirius", "Sirius", 32349, ""},
        {"alpha Canis Majoris", "alpha Canis Majoris", 32349, ""},
    };
    for (const auto& c : cases) {
        const Target t = lookUp(c.typed);
        EXPECT_EQ(t.name, c.name) << c.typed;
        EXPECT_EQ(t.hip, c.hip) << c.typed;
        EXPECT_EQ(t.type, c.type) << c.typed;
    }
    EXPECT_EQ(lookUp("R And").range, "5.8-15.2V");
}

TEST(TargetLookup, TheUsersCataloguesComeFirst) {
    REQUIRE_INSTALLED_STARS();
    const std::vector<std::filesystem::path> files = {fixture("gcvs5.txt"), fixture("gcvs_cat.dat"),
                                                      fixture("vsx.dat")};
    // A dwarf nova without a Hipparcos number: placed by its catalogue position.
    const Target ss = lookUpTarget("SS Cyg", {installedStars(), files}, [](const std::string&) {});
    EXPECT_EQ(ss.hip, 0);
    EXPECT_TRUE(ss.hasPosition);
    EXPECT_NEAR(ss.raDeg, 325.678333, 1e-5);
    EXPECT_EQ(ss.type, "UGSS+E");
    EXPECT_EQ(ss.range, "7.7-12.4V");
    EXPECT_EQ(ss.source, "gcvs5.txt");
    // The second file, then the third.
    const Target z = lookUpTarget("Z Cam", {installedStars(), files}, [](const std::string&) {});
    EXPECT_EQ(z.source, "gcvs_cat.dat");
    EXPECT_EQ(z.range, "10.0-14.5V");
    const Target rs = lookUpTarget("RS Oph", {installedStars(), files}, [](const std::string&) {});
    EXPECT_EQ(rs.source, "vsx.dat");
    // A Hipparcos variable keeps its star, with the user's name and range.
    const Target algol =
        lookUpTarget("Algol", {installedStars(), files}, [](const std::string&) {});
    EXPECT_EQ(algol.hip, 14576);
    EXPECT_EQ(algol.source, "gcvs5.txt");
    EXPECT_EQ(algol.range, "2.09-3.30V");
    const Target chi =
        lookUpTarget("chi Cygni", {installedStars(), files}, [](const std::string&) {});
    EXPECT_EQ(chi.hip, 97629);
    EXPECT_EQ(chi.name, "khi Cyg");
    EXPECT_DOUBLE_EQ(chi.periodDays, 408.05);
}

TEST(TargetLookup, AnUnknownNameListsCloseOnesAndThePositionOptions) {
    REQUIRE_INSTALLED_STARS();
    const std::string line =
        refusal("SS Cyx", {fixture("gcvs5.txt"), fixture("gcvs_cat.dat"), fixture("vsx.dat")});
    EXPECT_EQ(line.rfind("no star \"SS Cyx\" in ", 0), 0u) << line;
    EXPECT_NE(line.find("close names: SS Cyg"), std::string::npos) << line;
    EXPECT_NE(line.find("--ra and --dec chart any position"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Algol is no longer taken for AL Col.
    EXPECT_EQ(lookUp("Algol").name, "bet Per");
    const std::string hd = refusal("HD 999999999");
    EXPECT_NE(hd.find("no star HD 999999999"), std::string::npos) << hd;
}

TEST(TargetLookup, WithOnlyThePackageTheRefusalSaysWhereTheCataloguesGo) {
    REQUIRE_INSTALLED_STARS();
    // Well-known stars the package's tables do not hold.
    for (const char* name : {"R Cyg", "T UMi", "SU Tau", "Z UMi", "V854 Cen"}) {
        const std::string line = refusal(name);
        EXPECT_EQ(line.rfind("no star \"" + std::string(name) + "\" in ", 0), 0u) << line;
        EXPECT_NE(
            line.find("put the GCVS (gcvs5.txt) or the VSX (vsx.dat) in ~/.local/share/lyran/ "
                      "or name it with --variables"),
            std::string::npos)
            << line;
    }
    // The folder named is the one searched.
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string saved = data != nullptr ? data : "";
    ::setenv("XDG_DATA_HOME", "/srv/astro/data", 1);
    const std::string elsewhere = refusal("R Cyg");
    if (data != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_NE(elsewhere.find("(vsx.dat) in /srv/astro/data/lyran/ or name it"), std::string::npos)
        << elsewhere;
    // With a catalogue read, no such hint.
    const std::string withFiles = refusal("SS Cyx", {fixture("gcvs5.txt")});
    EXPECT_EQ(withFiles.find("~/.local/share/lyran"), std::string::npos) << withFiles;
}

TEST(TargetLookup, EtaCarinaeByNameAndByHdNumber) {
    REQUIRE_INSTALLED_STARS();
    for (const char* typed : {"eta Car", "η Carinae", "ETA CAR", "HD 93308"}) {
        const Target t = lookUp(typed);
        EXPECT_EQ(t.name, "eta Car") << typed;
        EXPECT_EQ(t.type, "SDOR") << typed;
        EXPECT_EQ(t.range, "-1.0-7.9V") << typed;
        EXPECT_EQ(t.maximum, -1.0);
        EXPECT_EQ(t.minimum, 7.9);
        ASSERT_TRUE(t.hasPosition) << typed;
        EXPECT_NEAR(t.raDeg, 161.26475, 1e-4);
        EXPECT_NEAR(t.decDeg, -59.68444, 1e-4);
        EXPECT_EQ(t.hip, 0);
    }
    EXPECT_NE(refusal("HD 93309").find("no star HD 93309"), std::string::npos);
}

TEST(TargetLookup, CatalogueNumbersAsTyped) {
    const struct {
        const char* typed;
        const char* catalogue;
        std::int32_t number;
    } cases[] = {{"HIP 8102", "HIP", 8102},  {"hd8890", "HD", 8890}, {" SAO  308 ", "SAO", 308},
                 {"HR 424", "HR", 424},      {"HD", nullptr, 0},     {"HD 12a", nullptr, 0},
                 {"HDE 226868", nullptr, 0}, {"R And", nullptr, 0}};
    for (const auto& c : cases) {
        const auto n = parseCatalogueNumber(c.typed);
        if (c.catalogue == nullptr) {
            EXPECT_FALSE(n) << c.typed;
        } else {
            ASSERT_TRUE(n) << c.typed;
            EXPECT_EQ(n->catalogue, c.catalogue);
            EXPECT_EQ(n->number, c.number);
        }
    }
}

}  // namespace
}  // namespace makechart

// The user's variable star catalogues, read from small files in their
// published layouts: the kind told from the lines, every field of a few
// real entries, one warning naming file, line and field for a line that does
// not fit, and the look-up of names as people type them.
#include "makechart/catalogues/variable_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/variable_table.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(LYRAN_SOURCE_DIR) / "tests" / "makechart" / "fixtures" / name;
}

std::vector<CatalogueVariable> readAll(const VariableFile& f, std::vector<std::string>* warnings) {
    std::vector<CatalogueVariable> all;
    f.scan(
        [&](const CatalogueVariable& v) {
            all.push_back(v);
            return true;
        },
        [&](const std::string& w) { warnings->push_back(w); });
    return all;
}

TEST(VariableCatalogue, KindToldFromTheLinesNotTheName) {
    TempFolder folder("kinds");
    const struct {
        const char* file;
        VariableFileKind kind;
    } cases[] = {{"gcvs5.txt", VariableFileKind::gcvsText},
                 {"gcvs_cat.dat", VariableFileKind::gcvsColumns},
                 {"vsx.dat", VariableFileKind::vsxColumns}};
    for (const auto& c : cases) {
        const auto copy = folder.path() / "catalogue.txt";
        std::filesystem::copy_file(fixture(c.file), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(VariableFile(copy).kind(), c.kind) << c.file;
    }
    const auto other = folder.write("notes.txt", "a list of things\nto look at\n");
    EXPECT_THROW(VariableFile{other}, DataError);
    EXPECT_THROW(VariableFile{folder.path() / "none.dat"}, DataError);
}

TEST(VariableCatalogue, EntriesOfEachLayout) {
    struct Expected {
        const char* file;
        const char* name;
        const char* type;
        const char* range;
        double maximum;
        double minimum;
        double period;
        double ra;
        double dec;
    };
    const Expected cases[] = {
        {"gcvs5.txt", "SS Cyg", "UGSS+E", "7.7-12.4V", 7.7, 12.4, 0.27512973, 325.678333,
         43.586083},
        {"gcvs5.txt", "bet Per", "EA/SD", "2.09-3.30V", 2.09, 3.30, 2.8673043, 47.042208,
         40.955639},
        {"gcvs5.txt", "V0404 Cyg", "XN", "11.2-<20.5V", 11.2, 20.5, 6.4714, 306.015917, 33.867194},
        {"gcvs_cat.dat", "SS Cyg", "UGSS+E", "7.7-12.4V", 7.7, 12.4, 0.27512973, 325.678333,
         43.586111},
        {"gcvs_cat.dat", "U Gem", "UGSS+E", "8.2-14.9V", 8.2, 14.9, 0.1769061, 118.771667,
         22.001389},
        {"gcvs_cat.dat", "V0848 Ara", "RCB", "8.8(1.5)V", 8.8, 10.3, 0.0, 254.942083, -53.243333},
        {"vsx.dat", "RS Oph", "NR", "4.300-12.500V", 4.3, 12.5, 0.0, 267.55483, -6.70792},
        {"vsx.dat", "61 Cyg B", "BY", "6.030(0.050)V", 6.03, 6.08, 37.9, 316.73025, 38.74206},
    };
    for (const Expected& e : cases) {
        std::vector<std::string> warnings;
        const std::vector<CatalogueVariable> all =
            readAll(VariableFile(fixture(e.file)), &warnings);
        const auto v = std::find_if(all.begin(), all.end(),
                                    [&](const CatalogueVariable& x) { return x.name == e.name; });
        ASSERT_NE(v, all.end()) << e.file << " " << e.name;
        EXPECT_EQ(v->type, e.type) << e.name;
        EXPECT_EQ(v->range, e.range) << e.name;
        ASSERT_TRUE(v->maximum && v->minimum) << e.name;
        EXPECT_NEAR(*v->maximum, e.maximum, 1e-9) << e.name;
        EXPECT_NEAR(*v->minimum, e.minimum, 1e-9) << e.name;
        EXPECT_NEAR(v->periodDays, e.period, 1e-9) << e.name;
        ASSERT_TRUE(v->hasPosition) << e.name;
        EXPECT_NEAR(v->raDeg, e.ra, 2e-6) << e.name;
        EXPECT_NEAR(v->decDeg, e.dec, 2e-6) << e.name;
        EXPECT_EQ(v->file, e.file);
    }
}

TEST(VariableCatalogue, ALineThatDoesNotFitIsOneWarningAndTheRestIsRead) {
    const struct {
        const char* file;
        std::size_t entries;
        const char* warning;  // the file's name, then this
    } cases[] = {
        {"gcvs5.txt", 7, ": line 6: field 6 missing (8 fields or more)"},
        {"gcvs_cat.dat", 7,
         ": line 7: bytes 21-35 (position) is not a position hhmmss.s+ddmmss: \"2142X2.8+433510\""},
        {"vsx.dat", 7, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        const auto all = readAll(VariableFile(fixture(c.file)), &warnings);
        EXPECT_EQ(all.size(), c.entries) << c.file;
        if (c.warning == nullptr) {
            EXPECT_TRUE(warnings.empty()) << c.file;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.file;
        EXPECT_EQ(warnings[0], fixture(c.file).string() + c.warning);
    }
    // A malformed line met on the way to a name is reported too.
    std::vector<std::string> warnings;
    const VariableFile cat(fixture("gcvs_cat.dat"));
    const auto found = cat.find("SV Cyg", [&](const std::string& w) { warnings.push_back(w); }, {});
    EXPECT_FALSE(found);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST(VariableCatalogue, NamesAsPeopleTypeThem) {
    const struct {
        const char* file;
        const char* typed;
        const char* found;  // null: none
    } cases[] = {
        {"gcvs5.txt", "chi Cygni", "khi Cyg"},
        {"gcvs5.txt", "CHI  cyg", "khi Cyg"},
        {"gcvs5.txt", "delta Cephei", "del Cep"},
        {"gcvs5.txt", "V404 Cyg", "V0404 Cyg"},
        {"gcvs5.txt", "ss cygni", "SS Cyg"},
        {"gcvs_cat.dat", "U Geminorum", "U Gem"},
        {"vsx.dat", "V645 Cen", "V0645 Cen"},
        {"vsx.dat", "61 Cyg B", "61 Cyg B"},
        {"vsx.dat", "61 Cygni A", "61 Cyg A"},
        {"vsx.dat", "61 Cyg C", nullptr},
        {"vsx.dat", "Z Camelopardalis", "Z Cam"},
        {"gcvs5.txt", "SS Cyx", nullptr},
        {"vsx.dat", "GSC 3190-1245", "GSC 03190-01245"},
    };
    for (const auto& c : cases) {
        const auto v = VariableFile(fixture(c.file)).find(c.typed, [](const std::string&) {}, {});
        if (c.found == nullptr) {
            EXPECT_FALSE(v) << c.typed;
        } else if (std::string(c.typed) == "Z Camelopardalis") {
            // The index's duplicate entry before it is passed over.
            ASSERT_TRUE(v);
            EXPECT_EQ(v->range, "10.000-14.500V");
        } else {
            ASSERT_TRUE(v) << c.typed;
            EXPECT_EQ(v->name, c.found);
        }
    }
}

TEST(VariableCatalogue, TheVariablesOfAField) {
    std::vector<std::string> warnings;
    // 40' about SS Cyg: SS Cyg twice (two files), and not the star the index
    // found constant there.
    const std::vector<CatalogueVariable> near = variablesInCone(
        {fixture("gcvs5.txt"), fixture("gcvs_cat.dat"), fixture("vsx.dat"), fixture("none.dat")},
        325.678, 43.586, 40.0 / 60.0, [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[0].name, "SS Cyg");
    EXPECT_EQ(near[0].file, "gcvs5.txt");
    EXPECT_EQ(near[1].file, "gcvs_cat.dat");
    // The two lines that do not fit and the missing file.
    EXPECT_EQ(warnings.size(), 3u);
    // Across 0h: R And's field holds R And from either side of the meridian.
    EXPECT_EQ(variablesInCone({fixture("gcvs5.txt")}, 359.9, 38.58, 6.5, [](const std::string&) {})
                  .size(),
              1u);
}

TEST(VariableCatalogue, AnyBytesGiveAnEntryOrAnError) {
    // Lines of random bytes and of layout characters, cut at every length:
    // each parses or is refused with a DataError, never anything else.
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    const std::string alphabet = "0123456789 .+-|:()<>ABCVaz*";
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        const std::size_t length = next() % 170;
        for (std::size_t i = 0; i < length; ++i) {
            line += round % 2 == 0 ? static_cast<char>(next()) : alphabet[next() % alphabet.size()];
        }
        for (VariableFileKind kind : {VariableFileKind::gcvsText, VariableFileKind::gcvsColumns,
                                      VariableFileKind::vsxColumns}) {
            try {
                static_cast<void>(parseVariableLine(kind, line, 1));
            } catch (const DataError&) {
            }
        }
    }
}

TEST(VariableCatalogue, NameKeys) {
    // Typed names against names as the catalogues write them.
    const struct {
        const char* typed;
        const char* written;
        bool same;
    } cases[] = {
        {"chi Cygni", "khi Cyg", true},
        {"xi Cyg", "ksi Cyg", true},
        {"mu Cephei", "mu. Cep", true},
        {"V645 Centauri", "V0645 Cen", true},
        {"alpha1 Her", "alf01 Her", true},
        {"o Cet", "omi Cet", true},
        {"R Coronae Borealis", "R CrB", true},
        {"alpha Canum Venaticorum", "alf CVn", true},
        {"GSC 3190-1245", "GSC 03190-01245", true},
        {"BD-3 1234", "BD-03 1234", true},
        {"BD-31 234", "BD-03 1234", false},
        {"61 Cyg B", "61 Cyg A", false},
        {"V645 Cen", "V6450 Cen", false},
        {"R And", "RR And", false},
        {"eta Car", "eta Car", true},
        {"Boötes", "Boo", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameKey(c.typed) == catalogueNameKey(c.written), c.same)
            << c.typed << " / " << c.written << ": " << nameKey(c.typed) << " "
            << catalogueNameKey(c.written);
    }
}

TEST(VariableCatalogue, FilesInTheUsualFolders) {
    TempFolder data("xdg");
    std::filesystem::create_directories(data.path() / "lyran");
    std::filesystem::copy_file(fixture("vsx.dat"), data.path() / "lyran" / "vsx.dat");
    std::filesystem::copy_file(fixture("gcvs5.txt"), data.path() / "lyran" / "GCVS5.TXT");
    std::ofstream(data.path() / "lyran" / "ReadMe") << "not a catalogue\n";
    const std::vector<std::filesystem::path> files = variableFilesIn({data.path() / "lyran"});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "GCVS5.TXT");  // the GCVS before the index
    EXPECT_EQ(files[1].filename(), "vsx.dat");

    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const std::vector<std::filesystem::path> found = defaultVariableFiles();
    if (old != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0], data.path() / "lyran" / "GCVS5.TXT");
}

}  // namespace
}  // namespace makechart

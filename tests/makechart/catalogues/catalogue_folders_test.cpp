// Where the deep catalogues are found and what each folder is taken for: the
// default place under the user's data folder, folders given on the command
// line, the kind told from the content, and a folder of tables as one source.
#include "makechart/catalogues/catalogue_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "makechart/catalogues/table_folder.h"
#include "support/deep_catalogues.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

// Sets an environment variable for one scope and restores it after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CatalogueFolders, DefaultPlaceUnderTheUsersDataFolder) {
    {
        ScopedEnv data("XDG_DATA_HOME", "/data/of/user");
        ScopedEnv home("HOME", "/home/user");
        EXPECT_EQ(defaultCatalogueRoot(), "/data/of/user/lyran/catalogues");
    }
    {
        // A relative XDG_DATA_HOME is ignored, as the convention says.
        ScopedEnv data("XDG_DATA_HOME", "relative");
        ScopedEnv home("HOME", "/home/user");
        EXPECT_EQ(defaultCatalogueRoot(), "/home/user/.local/share/lyran/catalogues");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_TRUE(defaultCatalogueRoot().empty());
    }
}

TEST(CatalogueFolders, KindFromContentAndOrder) {
    TempFolder root("catalogues");
    testing::writeUcac4(root.path() / "ucac4", {{325.68, 43.59, 12.0}});
    testing::writeTycho2(root.path() / "tycho2", {testing::Tycho2Star{}});
    for (const char* dir : {"gaia-fields", "apass", "notes"}) {
        std::filesystem::create_directories(root.path() / dir);
    }
    root.write("gaia-fields/ss_cyg.csv", "ra,dec,phot_g_mean_mag\n325.68,43.59,12.1\n");
    root.write("apass/field.tsv", "RAJ2000\tDEJ2000\tVmag\n325.6\t43.5\t12.3\n");
    root.write("notes/readme.txt", "not a catalogue\n");
    // A UCAC4 download unpacked under another name is still UCAC4.
    testing::writeUcac4(root.path() / "a-usno-copy", {{10.0, 10.0, 12.0}}, {false, false, {}});

    const std::vector<CatalogueFolder> found = findCatalogueFolders({}, root.path());
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0].path.filename(), "a-usno-copy");
    EXPECT_EQ(found[0].kind, CatalogueKind::ucac4);
    EXPECT_EQ(found[1].path.filename(), "ucac4");
    EXPECT_EQ(found[1].name, "UCAC4");
    EXPECT_EQ(found[2].kind, CatalogueKind::tycho2);
    EXPECT_EQ(found[2].name, "Tycho-2");
    EXPECT_EQ(found[3].name, "apass");
    EXPECT_EQ(found[4].name, "gaia-fields");
    EXPECT_EQ(found[4].kind, CatalogueKind::tables);
    for (const CatalogueFolder& f : found) {
        EXPECT_NE(openCatalogueFolder(f), nullptr);
    }
    // No root, or one that is not there: no catalogues, no error.
    EXPECT_TRUE(findCatalogueFolders({}, "").empty());
    EXPECT_TRUE(findCatalogueFolders({}, root.path() / "missing").empty());

    // Given folders: only those, in the given order; a root of catalogues
    // gives those in it.
    const std::vector<CatalogueFolder> given =
        findCatalogueFolders({root.path() / "tycho2", root.path() / "ucac4"}, "/elsewhere");
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0].kind, CatalogueKind::tycho2);
    EXPECT_EQ(given[1].kind, CatalogueKind::ucac4);
    EXPECT_EQ(findCatalogueFolders({root.path()}, "").size(), 5u);
    // A given folder that holds no catalogue, or is not there, is an error
    // that names it.
    for (const auto& bad : {root.path() / "notes", root.path() / "missing"}) {
        try {
            findCatalogueFolders({bad}, "");
            FAIL() << bad << " was taken for a catalogue";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos);
        }
    }
}

struct Collect : StarSink {
    std::vector<CatalogueStar> stars;
    void take(CatalogueStar& s) override { stars.push_back(s); }
};

TEST(TableFolderCatalogue, EveryTableOfTheFolderNamedAsItsPhotometry) {
    TempFolder folder("tables");
    // A Gaia export with motions from epoch 2016.0, an APASS field, and a file
    // that is not a table.
    folder.write("gaia_dr3.csv",
                 "source_id,ra,dec,pmra,pmdec,ref_epoch,phot_g_mean_mag\n"
                 "1,325.68,43.59,100.0,-50.0,2016.0,12.1\n"
                 "2,180.0,-10.0,0,0,2016.0,11.0\n");
    folder.write("apass.tsv", "RAJ2000\tDEJ2000\tVmag\n325.70\t43.60\t13.2\n");
    folder.write("broken.csv", "nothing,useful\n1,2\n");
    std::vector<std::string> warnings;
    TableFolderCatalogue tables(folder.path(),
                                [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(tables.tableCount(), 2u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("broken.csv"), std::string::npos);
    EXPECT_DOUBLE_EQ(tables.faintestMagnitude(), 13.2);
    Collect sink;
    tables.readCone(325.68, 43.59, 0.2, 20.0, sink);
    ASSERT_EQ(sink.stars.size(), 2u);
    EXPECT_EQ(sink.stars[0].photometrySource, "apass.tsv");
    EXPECT_EQ(sink.stars[1].photometrySource, "gaia_dr3.csv");
    // Brought back from 2016.0 along its motion: 1.6" south.
    EXPECT_NEAR(sink.stars[1].decDeg, 43.59 + 16 * 50.0 / 3.6e6, 1e-9);
    TempFolder none("tables");
    none.write("x.csv", "a,b\n1,2\n");
    EXPECT_THROW(TableFolderCatalogue{none.path()}, DataError);
}

}  // namespace
}  // namespace makechart

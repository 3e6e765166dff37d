// The table reader on small exports: quoting, TSV with a units line and a rule,
// sexagesimal and decimal positions, chosen columns, and the clear refusals.
#include "makechart/catalogues/table_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

TEST(TableCatalogue, CsvWithQuotingAndSexagesimalPositions) {
    TempFolder folder("table");
    const auto p = folder.write("field.csv",
                                "# exported comparison stars\n"
                                "AUID,RA,Dec,V,Comment\n"
                                "\"000-BBB-123\",00:24:01.9,+38:34:37,\"10.2\",\"bright, red\"\n"
                                "\"say \"\"B\"\"\",00 24 30.0,-00 30 00,11.5,\n"
                                "plain,6.25,38.5,,\"two\nlines\"\n");
    const TableCatalogue t(p, {});
    ASSERT_EQ(t.stars().size(), 3u);
    EXPECT_EQ(t.stars()[0].identifier, "000-BBB-123");
    EXPECT_NEAR(t.stars()[0].raDeg, (24 + 1.9 / 60) / 60 * 15, 1e-9);
    EXPECT_NEAR(t.stars()[0].decDeg, 38 + 34 / 60.0 + 37 / 3600.0, 1e-9);
    EXPECT_TRUE(t.stars()[0].hasMagnitude);
    EXPECT_DOUBLE_EQ(t.stars()[0].magnitude, 10.2);
    EXPECT_EQ(t.stars()[1].identifier, "say \"B\"");
    EXPECT_DOUBLE_EQ(t.stars()[1].decDeg, -0.5);
    // Decimal degrees, no magnitude, a quoted line break in another column.
    EXPECT_EQ(t.stars()[2].identifier, "plain");
    EXPECT_DOUBLE_EQ(t.stars()[2].raDeg, 6.25);
    EXPECT_FALSE(t.stars()[2].hasMagnitude);
    EXPECT_EQ(t.stars()[0].source, StarSource::table);
    EXPECT_DOUBLE_EQ(t.faintestMagnitude(), 11.5);
}

TEST(TableCatalogue, TsvWithUnitsLineAndChosenColumns) {
    TempFolder folder("table");
    const auto p = folder.write("vizier.tsv",
                                "#Columns from a catalogue service\n"
                                "_RAJ2000\t_DEJ2000\tTYC\tBTmag\tVTmag\n"
                                "deg\tdeg\t\tmag\tmag\n"
                                "--------\t--------\t---\t-----\t-----\n"
                                "6.00792\t38.57704\t2801-1930-1\t 9.9\t 9.1\n"
                                "6.10000\t38.60000\t2801-0001-1\t12.0\t11.0\n");
    // The magnitude is VTmag by its usual name; the identifier by option.
    const TableCatalogue t(p, TableColumns{"", "", "", "TYC"});
    ASSERT_EQ(t.stars().size(), 2u);
    EXPECT_DOUBLE_EQ(t.stars()[0].raDeg, 6.00792);
    EXPECT_DOUBLE_EQ(t.stars()[0].magnitude, 9.1);
    EXPECT_EQ(t.stars()[0].identifier, "2801-1930-1");
    // Columns by number.
    const TableCatalogue b(p, TableColumns{"1", "2", "4", "3"});
    EXPECT_DOUBLE_EQ(b.stars()[1].magnitude, 12.0);
    // The cone: the second star lies 5.6' away.
    TableCatalogue cone(p, {});
    EXPECT_EQ(cone.starsInCone(6.00792, 38.57704, 0.05, 20.0).size(), 1u);
    EXPECT_EQ(cone.starsInCone(6.00792, 38.57704, 0.1, 20.0).size(), 2u);
    EXPECT_EQ(cone.starsInCone(6.00792, 38.57704, 0.1, 10.0).size(), 1u);
}

// A Gaia export: positions at epoch 2016.0 with their motions. Barnard's star
// comes back to its published J2000 place; a row without motions stays.
TEST(TableCatalogue, GaiaRowsMovedToEpoch2000) {
    TempFolder folder("table");
    const auto p = folder.write("gaia.csv",
                                "source_id,ra,dec,pmra,pmdec,ref_epoch,phot_g_mean_mag\n"
                                "4472832130942575872,269.448502525,4.739420051,-801.551,"
                                "10362.394,2016.0,8.19\n"
                                "1,10.0,20.0,,,2016.0,12.0\n");
    const std::vector<CatalogueStar> stars = TableCatalogue(p, {}).stars();
    ASSERT_EQ(stars.size(), 2u);
    const double ra = (17 + 57 / 60.0 + 48.498 / 3600.0) * 15.0;
    const double dec = 4 + 41 / 60.0 + 36.21 / 3600.0;
    EXPECT_NEAR((stars[0].raDeg - ra) * std::cos(dec * M_PI / 180.0) * 3600.0, 0.0, 0.5);
    EXPECT_NEAR((stars[0].decDeg - dec) * 3600.0, 0.0, 0.5);
    EXPECT_DOUBLE_EQ(stars[0].pmDecMas, 10362.394);
    EXPECT_DOUBLE_EQ(stars[1].raDeg, 10.0);
    EXPECT_DOUBLE_EQ(stars[1].decDeg, 20.0);
}

TEST(TableCatalogue, RefusalsNameTheFileAndWhatIsMissing) {
    TempFolder folder("table");
    struct Case {
        const char* text;
        TableColumns columns;
        const char* expected;
    };
    const Case cases[] = {
        {"name,Dec,V\na,10,5\n", {}, "no RA column"},
        {"name,Dec,V\na,10,5\n", {}, "--ra-column"},
        {"RA,V\n10,5\n", {}, "no Dec column"},
        {"RA,Dec\n", {}, "no star rows"},
        {"", {}, "empty table"},
        {"RA,Dec\n10,20\n12:99:00,20\n", {}, "row 3: RA \"12:99:00\" is not an angle"},
        {"RA,Dec\n10,95\n", {}, "Dec \"95\" is not an angle"},
        {"RA,Dec,V\n10,20,bright\n", {}, "magnitude \"bright\" is not a number"},
        {"RA,Dec\n10,20\n", TableColumns{"", "", "Vmag", ""}, "no magnitude column named \"Vmag\""},
        {"RA,Dec\n10,20\n", TableColumns{"7", "", "", ""}, "no column 7"},
        {"RA,Dec\n\"10,20\n", {}, "cannot split the table at line 2"},
        {"RA,Dec\n1,2\n10\"x,20\n", {}, "cannot split the table at line 3"},
    };
    for (const Case& c : cases) {
        const auto p = folder.write("bad.csv", c.text);
        try {
            TableCatalogue t(p, c.columns);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const DataError& e) {
            const std::string line = e.what();
            EXPECT_EQ(line.rfind(p.string(), 0), 0u) << line;
            EXPECT_NE(line.find(c.expected), std::string::npos) << line;
        }
    }
    EXPECT_THROW(TableCatalogue(folder.path() / "missing.csv", {}), DataError);
    EXPECT_THROW(TableCatalogue(folder.path(), {}), DataError);
}

TEST(TableCatalogue, ColourFromABMinusVColumnOrBBesideV) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<double> bv;
    };
    const Case cases[] = {
        {"b-v.csv", "ra,dec,Vmag,B-V\n10,10,12.50,0.65\n", 0.65},
        {"apass.tsv", "RAJ2000\tDEJ2000\tVmag\tBmag\n10\t10\t12.50\t13.30\n", 0.80},
        // Gaia G is no V: a B column beside it gives no B-V.
        {"gaia.csv", "ra,dec,phot_g_mean_mag,Bmag\n10,10,12.50,13.30\n", std::nullopt},
        // A colour no star has is none.
        {"bad.csv", "ra,dec,V,B-V\n10,10,12.5,9.9\n", std::nullopt},
        {"none.csv", "ra,dec,V\n10,10,12.5\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("table");
        const TableCatalogue t(folder.write(c.name, c.text), {});
        ASSERT_EQ(t.stars().size(), 1u);
        const CatalogueStar s = t.stars()[0];
        EXPECT_DOUBLE_EQ(s.magnitude, 12.5);
        ASSERT_EQ(s.colourBV.has_value(), c.bv.has_value());
        if (c.bv) {
            EXPECT_NEAR(*s.colourBV, *c.bv, 1e-9);
        }
    }
}

}  // namespace
}  // namespace makechart

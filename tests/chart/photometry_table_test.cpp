// The photometry lines between makechart and the page: a row reads back as it
// was written, fields that would break the line are cleaned, and other lines
// are no rows.
#include "chart/photometry_table.h"

#include <gtest/gtest.h>

namespace chart {
namespace {

TEST(PhotometryTable, RowsReadBackAsWritten) {
    PhotometryRow row;
    row.label = "102";
    row.raDeg = 325.6781;
    row.decDeg = -43.58611;
    row.v = 10.214;
    row.bv = 0.456;
    row.source = "APASS";
    row.microVariable = true;
    const std::string line = formatPhotometryLine(row);
    EXPECT_EQ(line, "photometry 102|21 42 42.74|-43 35 10.0|10.21|0.46|APASS|micro-variable");
    const std::optional<PhotometryRow> back = parsePhotometryLine(line + "\r\n");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->label, "102");
    EXPECT_NEAR(back->raDeg, 325.6781, 0.0001);
    EXPECT_NEAR(back->decDeg, -43.58611, 0.0001);
    EXPECT_DOUBLE_EQ(back->v, 10.21);
    ASSERT_TRUE(back->bv);
    EXPECT_DOUBLE_EQ(*back->bv, 0.46);
    EXPECT_EQ(back->source, "APASS");
    EXPECT_TRUE(back->microVariable);

    row.bv.reset();
    row.microVariable = false;
    row.label = "A|B";
    row.source = "Tycho\x1b-2";
    const std::optional<PhotometryRow> cleaned = parsePhotometryLine(formatPhotometryLine(row));
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(cleaned->label, "A?B");
    EXPECT_EQ(cleaned->source, "Tycho?-2");
    EXPECT_FALSE(cleaned->bv);
    EXPECT_FALSE(cleaned->microVariable);
}

TEST(PhotometryTable, SexagesimalFieldsCarryInsteadOfShowingSixty) {
    EXPECT_EQ(formatRaHms(359.99999999), "00 00 00.00");
    EXPECT_EQ(formatRaHms(15.0 * (1.0 - 0.001 / 3600.0)), "01 00 00.00");
    EXPECT_EQ(formatDecDms(-0.0000001), "+00 00 00.0");
    EXPECT_EQ(formatDecDms(38.99999999), "+39 00 00.0");
    EXPECT_EQ(formatDecDms(-90.5), "-90 00 00.0");
}

TEST(PhotometryTable, OtherLinesAreNoRows) {
    for (const char* line : {
             "reletter=A=B=C==@4", "photometry",
             "photometry A|21 42 42.74|+43 35 10.0|10.21||APASS",      // six fields
             "photometry |21 42 42.74|+43 35 10.0|10.21||APASS|",      // no label
             "photometry A|25 42 42.74|+43 35 10.0|10.21||APASS|",     // RA past 24h
             "photometry A|21 42 42.74|+43 75 10.0|10.21||APASS|",     // 75 minutes
             "photometry A|21 42 42.74|+43 35 10.0|ten||APASS|",       // V not a number
             "photometry A|21 42 42.74|+43 35 10.0|10.21|nan|APASS|",  // B-V not finite
             "Photometry A|21 42 42.74|+43 35 10.0|10.21||APASS|",     // case matters
         }) {
        EXPECT_FALSE(parsePhotometryLine(line)) << line;
    }
}

TEST(PhotometryTable, TheChartIdIsTheWordAfterId) {
    EXPECT_EQ(findChartId("frame 30' x 30'  120 stars to 14.9  UCAC4+Stellarium  ID 4KQ7M2X"),
              "4KQ7M2X");
    EXPECT_EQ(findChartId("ID 4KQ7M2X  frame 30'"), "4KQ7M2X");
    EXPECT_FALSE(findChartId("frame 30' x 30'  VOID 4KQ7M2X"));
    EXPECT_FALSE(findChartId("ID 4KQ7"));          // too short
    EXPECT_FALSE(findChartId("ID 4kq7m2x"));       // not capitals
    EXPECT_FALSE(findChartId("ID 4KQ7M2X3ABCD"));  // too long
}

}  // namespace
}  // namespace chart

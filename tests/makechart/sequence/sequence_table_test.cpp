// The comparison table as CSV: a header, one row per comparison star with
// the chart's ID, quoting where a field needs it, the micro-variable mark;
// and the file written whole, an existing one kept without --force.
#include "makechart/sequence/sequence_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "makechart/catalogues/catalogue_source.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

std::vector<chart::PhotometryRow> rows() {
    chart::PhotometryRow a;
    a.label = "A";
    a.raDeg = (21 + 42 / 60.0 + 12.34 / 3600.0) * 15.0;
    a.decDeg = 43 + 31 / 60.0 + 5.6 / 3600.0;
    a.v = 9.85;
    a.bv = 0.45;
    a.source = "APASS";
    chart::PhotometryRow b;
    b.label = "102";
    b.raDeg = 0.0;
    b.decDeg = -5.5;
    b.v = 10.214;
    b.source = "table \"my, stars\".csv";
    b.microVariable = true;
    return {a, b};
}

TEST(SequenceTable, CsvRowsCarryTheChartIdAndQuoteWhereNeeded) {
    EXPECT_EQ(sequenceCsv(rows(), "4KQ7M2X"),
              "chart_id,label,ra_j2000,dec_j2000,v,b_v,source,note\r\n"
              "4KQ7M2X,A,21 42 12.34,+43 31 05.6,9.85,0.45,APASS,\r\n"
              "4KQ7M2X,102,00 00 00.00,-05 30 00.0,10.21,,\"table \"\"my, stars\"\".csv\","
              "micro-variable\r\n");
    EXPECT_EQ(sequenceCsv({}, "4KQ7M2X"),
              "chart_id,label,ra_j2000,dec_j2000,v,b_v,source,note\r\n");
}

TEST(SequenceTable, WrittenWholeAndKeptWithoutForce) {
    TempFolder folder("sequence-csv");
    const auto path = folder.path() / "seq.csv";
    writeSequenceCsv(path, "one\r\n", false);
    EXPECT_THROW(writeSequenceCsv(path, "two\r\n", false), DataError);
    auto read = [&]() {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(), "one\r\n");
    writeSequenceCsv(path, "two\r\n", true);
    EXPECT_EQ(read(), "two\r\n");
    // A folder where the file must go.
    std::filesystem::create_directory(folder.path() / "dir.csv");
    EXPECT_THROW(writeSequenceCsv(folder.path() / "dir.csv", "x", true), DataError);
}

}  // namespace
}  // namespace makechart

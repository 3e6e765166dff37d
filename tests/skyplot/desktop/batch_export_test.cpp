// The batch export: the file it writes is the one P then B writes on the chart
// screen after the equivalent keys, and every failure is one line, an exit
// status and no file.
#include "skyplot/desktop/batch_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "display/headless.h"
#include "skyplot/output/indexed_png.h"
#include "base/output_file.h"
#include "skyplot/screens/chart_load.h"
#include "skyplot/screens/chart_screen.h"
#include "skyplot/screens/output_dialog.h"
#include "support/scratch_folder.h"

namespace skyplot::testing {
namespace {

namespace fs = std::filesystem;

fs::path sourceDir() {
    const char* dir = std::getenv("LYRAN_SOURCE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(LYRAN_SOURCE_DIR);
}

// The invented charts the tests use.
fs::path testCharts() {
    return sourceDir() / "tests" / "skyplot" / "fixtures" / "charts";
}

std::vector<fs::path> fontDirs() {
    const char* dir = std::getenv("LYRAN_BINARY_DIR");
    return {(dir != nullptr ? fs::path(dir) : fs::path(LYRAN_BINARY_DIR)) / "skyplot"};
}

std::vector<std::uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The chart screen on the headless backend, from the chart load to Esc, with
// the keys of `script` followed by P and B: the bytes of the BMP file it wrote.
std::vector<std::uint8_t> chartScreenBmp(const std::string& chart, const std::string& script) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    SkyplotState s(screen);
    s.fontSearchDirs = fontDirs();
    fs::copy_file(testCharts() / chart, chart, fs::copy_options::overwrite_existing);
    ExportOptions none;
    none.chart = chart;
    // The same start-up and load as the export (checked against the window in
    // window_batch_export.py), then the real chart screen.
    EXPECT_EQ(drawChartForExport(s, none).error, "");
    s.displayMode = 2;
    EXPECT_GT(loadChart(s, chart), 0);
    // P waits until the drawing is done (typed during a drawing it is dropped).
    backend.type(script + "{wait 100000000}PB{wait 100000000}{Esc}");
    runChartScreen(s);
    EXPECT_TRUE(backend.scriptEmpty());
    return readBytes(bmpNameFor(chart));
}

struct SameAsKeys {
    const char* chart = "";
    std::vector<std::string> options;
    const char* keys = "";
};

class BatchMatchesKeys : public ::testing::TestWithParam<SameAsKeys> {};

TEST_P(BatchMatchesKeys, SameBmpBytesAsPThenB) {
    ScratchFolder scratch("lyran-batch");
    const SameAsKeys& c = GetParam();
    const std::vector<std::uint8_t> expected = chartScreenBmp(c.chart, c.keys);
    ASSERT_GT(expected.size(), 118u);

    std::vector<std::string> args = {"skyplot", "--export", c.chart};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-o", "batch.bmp"});
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const ParsedCommandLine parsed = parseCommandLine(static_cast<int>(args.size()), argv.data());
    ASSERT_EQ(parsed.error, "");
    std::ostringstream err;
    ASSERT_EQ(runBatchExport(parsed.line.exportOptions, fontDirs(), err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(readBytes("batch.bmp") == expected) << "the batch BMP differs from P then B";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BatchMatchesKeys,
    ::testing::Values(
        // As the chart loads: its lettering shown (display mode 4).
        SameAsKeys{"V1822LYR.CHT", {}, ""},
        SameAsKeys{"V1822LYR.CHT",
                   {"--mode", "both", "--no-dot-fill", "--flip", "--zoom", "1", "--pan", "2,-1",
                    "--mag-limit", "145"},
                   "BDFZZX{Right}{Right}{Up}Q{Up}{Up}{Up}{Enter}"},
        // Zoom out past its bound: the refused steps are ignored as X ignores them.
        SameAsKeys{"RT_SER.CHT",
                   {"--mode", "mags", "--zoom", "-40", "--pan", "-1,3"},
                   "MXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX{Left}{Down}{Down}{Down}"},
        SameAsKeys{
            "V2143CYG.CHT", {"--mode", "none", "--flip", "--pan", "1,1"}, "NF{Right}{Down}"},
        // Each mode keeps only the texts it shows: the labels stay the same.
        SameAsKeys{"V1822LYR.CHT", {"--mode", "legends", "--zoom", "2"}, "LZZ"},
        SameAsKeys{"V1822LYR.CHT", {"--mode", "comparisons", "--zoom", "1"}, "CZ"},
        SameAsKeys{"RT_SER.CHT", {"--mode", "both"}, "B"}));

TEST(BatchExport, PngHoldsTheBmpPixels) {
    ScratchFolder scratch("lyran-batch-png");
    ExportOptions o;
    o.chart = (testCharts() / "V1822LYR.CHT").string();
    o.output = "chart.png";
    std::ostringstream err;
    ASSERT_EQ(runBatchExport(o, fontDirs(), err), 0) << err.str();
    o.output = "chart.bmp";
    ASSERT_EQ(runBatchExport(o, fontDirs(), err), 0) << err.str();
    const std::vector<std::uint8_t> png = readBytes("chart.png");
    const std::optional<std::vector<std::uint8_t>> made = pngFromBmp(readBytes("chart.bmp"));
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(png == *made);
    // Signature, then IHDR: the BMP's width, 480 rows, bit depth 8, colour type 3 (palette).
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    const std::vector<std::uint8_t> bmp = readBytes("chart.bmp");
    EXPECT_TRUE(std::equal(png.begin() + 16, png.begin() + 20,
                           std::vector<std::uint8_t>{0, 0, bmp[19], bmp[18]}.begin()));
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 3);
}

TEST(BatchExport, FailuresAreOneLineAStatusAndNoFile) {
    ScratchFolder scratch("lyran-batch-fail");
    const std::string chart = (testCharts() / "V1822LYR.CHT").string();
    std::ofstream("EMPTY.CHT") << "no frame here\n";
    fs::create_directory("folder.CHT");
    fs::create_directory("taken.bmp");
    std::ofstream("old.png") << "old";
    std::ofstream("blocker") << "x";

    struct Case {
        std::string chart;
        std::string output;
        std::optional<char> mode;
        std::optional<int> magLimit;
        int status = 0;
        std::string says;
    };
    const Case cases[] = {
        {"ABSENT.CHT", "a.bmp", {}, {}, 1, "ABSENT.CHT: no such file"},
        {"folder.CHT", "a.bmp", {}, {}, 1, "folder.CHT: not a regular file"},
        {"EMPTY.CHT", "a.bmp", {}, {}, 1, "EMPTY.CHT: no star lines"},
        {chart, "a.gif", {}, {}, 2, "must end in .bmp or .png"},
        {chart, "old.png", {}, {}, 1, "old.png: exists (--force replaces it)"},
        {chart, "blocker/a.pdf", {}, {}, 1, "blocker/a.pdf: cannot be written"},
        {chart, "blocker/a.svg", {}, {}, 1, "blocker/a.svg: cannot be written"},
        {chart, "blocker/a.png", {}, {}, 1, "blocker/a.png: cannot be written"},
        {chart, "a.bmp", {}, 143, 1, "--mag-limit 143 is outside 144 to 148"},
        {chart, "a.bmp", {}, 149, 1, "--mag-limit 149 is outside 144 to 148"},
        {(testCharts() / "RT_SER.CHT").string(), "a.bmp", 'C', {}, 1, "no lettering to show"},
    };
    for (const Case& c : cases) {
        ExportOptions o;
        o.chart = c.chart;
        o.output = c.output;
        o.modeKey = c.mode;
        o.magLimit = c.magLimit;
        std::ostringstream err;
        EXPECT_EQ(runBatchExport(o, fontDirs(), err), c.status) << c.says;
        const std::string said = err.str();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    // A paper size belongs to a page, not to the screen's picture.
    ExportOptions paper;
    paper.chart = chart;
    paper.output = "a.png";
    paper.paper = a4Paper();
    std::ostringstream err;
    EXPECT_EQ(runBatchExport(paper, fontDirs(), err), 2);
    EXPECT_EQ(err.str(), "skyplot: --paper goes only with a page: -o OUT.pdf or -o OUT.svg\n");
    EXPECT_FALSE(fs::exists("a.png"));
    // Nothing written, nothing left behind (no temporary files either).
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(".")) {
        left.push_back(e.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"EMPTY.CHT", "blocker", "folder.CHT", "old.png",
                                              "taken.bmp"}));
    EXPECT_EQ(readBytes("old.png").size(), 3u);
}

TEST(BatchExport, ForceReplacesAnExistingFileInOneStep) {
    ScratchFolder scratch("lyran-batch-force");
    std::ofstream("out.bmp") << "old";
    ExportOptions o;
    o.chart = (testCharts() / "V1822LYR.CHT").string();
    o.output = "out.bmp";
    o.force = true;
    std::ostringstream err;
    ASSERT_EQ(runBatchExport(o, fontDirs(), err), 0) << err.str();
    EXPECT_EQ(readBytes("out.bmp").size(), 118u + 240u * 544u);
    // A folder under the name is never replaced, not even with --force.
    fs::create_directory("dir.bmp");
    o.output = "dir.bmp";
    EXPECT_EQ(runBatchExport(o, fontDirs(), err), 1);
    EXPECT_TRUE(fs::is_directory("dir.bmp"));
}

TEST(OutputFile, NewFileHasTheUsualPermissions) {
    ScratchFolder scratch("lyran-output-file");
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    EXPECT_EQ(lyran::writeWholeFile("new.bin", bytes, false), "");
    EXPECT_EQ(readBytes("new.bin"), bytes);
    const fs::perms p = fs::status("new.bin").permissions();
    EXPECT_NE(p & fs::perms::group_read, fs::perms::none);
    EXPECT_NE(lyran::writeWholeFile("new.bin", bytes, false).find("exists"), std::string::npos);
}

}  // namespace
}  // namespace skyplot::testing

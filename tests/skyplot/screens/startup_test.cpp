#include "skyplot/screens/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chart/chart_listing.h"
#include "display/display.h"
#include "display/headless.h"
#include "skyplot/screens/chart_load.h"
#include "skyplot/screens/output_dialog.h"
#include "support/pipe_watch.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

std::string builtFontBytes() {
    const char* dir = std::getenv("LYRAN_BINARY_DIR");
    const fs::path file =
        fs::path(dir != nullptr ? dir : LYRAN_BINARY_DIR) / "skyplot" / "lyralph.bin";
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A font file of the right size whose table is one repeated byte, so a test can
// tell which copy was loaded.
std::string markedFont(char mark) {
    return std::string("\xFD\0\0\0\0\x80\x0D", 7) + std::string(3456, mark);
}

const std::string kChart =
    "V0001 Tst  (UG)\r\nRA 00 00 00  Dec +00 00.0  (2000)\r\nframe 10'\r\nSCALE 0.02\r\n"
    "100 200 95 1 GSC 0001-0001\r\n900 700 120 0\r\n500 400 0 9 V0001 Tst\r\n";

// Runs each test in a fresh temporary folder as the current directory, with a
// headless screen and a fresh program state.
class Startup : public ::testing::Test {
  protected:
    static void write(const fs::path& file, const std::string& bytes) {
        fs::create_directories(fs::absolute(file).parent_path());
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    // Runs the program; nothing when it waited for a key after the script.
    std::optional<int> run(const std::string& script) {
        backend.type(script);
        // Each run starts on a fresh text screen, as the program does.
        screen.setScreenMode(display::ScreenMode::Text);
        screen.resetTextWindow();
        try {
            return skyplot::runSkyplot(s);
        } catch (const display::ScriptEnded&) {
            return std::nullopt;
        }
    }
    std::set<std::string> folderContents() const {
        std::set<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    std::string row(int r) const {
        const std::string text = screen.rowText(r);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    skyplot::testing::ScratchFolder scratch{"lyran-startup"};
    const fs::path& folder = scratch.path();
    display::HeadlessBackend backend;
    display::Display screen{backend};
    skyplot::SkyplotState s{screen};
};

TEST_F(Startup, BadFontEndsTheProgramBeforeTheCatalogue) {
    struct Case {
        const char* what;
        std::optional<std::string> font;  // nothing: no file at all
        bool directory = false;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt},
        {"one byte short", std::string(3462, '\0')},
        {"one byte long", builtFontBytes() + "x"},
        {"empty", std::string()},
        {"a folder", std::nullopt, true},
    };
    write("A.CHT", kChart);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("lyralph.bin");
        if (c.font) {
            write("lyralph.bin", *c.font);
        }
        if (c.directory) {
            fs::create_directory("lyralph.bin");
        }
        s.chartFiles.clear();
        EXPECT_EQ(run(""), 1);
        EXPECT_EQ(row(1), "lyralph.bin not readable");
        EXPECT_EQ(screen.cursorRow(), 2);
        EXPECT_TRUE(s.chartFiles.empty());
    }
}

// A pipe named like the font is refused without being opened: opening it would
// wait for a writer for ever.
TEST_F(Startup, PipeAsFontIsRefusedWithoutWaiting) {
    write("A.CHT", kChart);
    ASSERT_EQ(::mkfifo("lyralph.bin", 0600), 0);
    skyplot::testing::PipeWatch watch(folder / "lyralph.bin");
    EXPECT_EQ(run(""), 1);
    EXPECT_FALSE(watch.opened());
    EXPECT_EQ(row(1), "lyralph.bin not readable");
}

TEST_F(Startup, FontInTheCurrentFolderWinsEvenWhenBad) {
    write("share/lyralph.bin", markedFont('\x22'));
    write("build/lyralph.bin", markedFont('\x11'));
    write("exe/lyralph.bin", "short");
    write("A.CHT", kChart);
    struct Case {
        const char* what;
        std::optional<std::string> current;
        std::vector<fs::path> searchDirs;
        std::optional<char> loaded;  // the mark of the table loaded; nothing: refused
    };
    const std::vector<Case> cases = {
        {"good here", markedFont('\x33'), {"build", "share"}, '\x33'},
        {"bad here", std::string(3464, '\x33'), {"build", "share"}, std::nullopt},
        {"none here", std::nullopt, {"build", "share"}, '\x11'},
        {"only in the data folder", std::nullopt, {"nowhere", "share"}, '\x22'},
        // A bad copy beside the executable is not passed over for a good one.
        {"bad beside the executable", std::nullopt, {"exe", "share"}, std::nullopt},
        {"nowhere", std::nullopt, {"", "nowhere"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("lyralph.bin");
        if (c.current) {
            write("lyralph.bin", *c.current);
        }
        s.fontSearchDirs = c.searchDirs;
        s.glyphTable.fill(0);
        const std::optional<int> status = run("{Esc}");
        if (c.loaded) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(s.glyphTable.front(), static_cast<std::uint8_t>(*c.loaded));
            EXPECT_EQ(s.glyphTable.back(), static_cast<std::uint8_t>(*c.loaded));
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(row(1), "lyralph.bin not readable");
        }
    }
}

TEST_F(Startup, NoChartFilesWaitsForAKeyAndLeavesNoScratchFile) {
    write("lyralph.bin", builtFontBytes());
    write("notes.txt", "not a chart");
    fs::create_directory("OLD.CHT");  // a folder, not a chart
    const std::set<std::string> before = folderContents();

    EXPECT_EQ(run(""), std::nullopt);  // blocks for the key
    EXPECT_EQ(row(1), "no *.CHT files... hit a key");
    EXPECT_EQ(screen.cursorRow(), 2);

    EXPECT_EQ(run("x"), 0);
    EXPECT_EQ(row(1), "no *.CHT files... hit a key");
    EXPECT_TRUE(backend.scriptEmpty());
    EXPECT_EQ(folderContents(), before);
}

TEST_F(Startup, SetsTheDisplayStateAndOutputTablesBeforeThePicker) {
    write("lyralph.bin", builtFontBytes());
    write("B.CHT", kChart);
    write("a.cht", kChart);
    s.selectedChart = 7;
    s.displayMode = 0;
    s.dotFill = false;
    s.flipSign = -1;
    s.cursorSprite.fill(1);
    const std::set<std::string> before = folderContents();

    EXPECT_EQ(run("{Esc}"), 0);
    EXPECT_EQ(s.selectedChart, 1);
    EXPECT_EQ(s.displayMode, 2);
    EXPECT_TRUE(s.dotFill);
    EXPECT_EQ(s.flipSign, 1);
    EXPECT_EQ(s.exitLevel, 2);
    for (std::uint8_t b : s.cursorSprite) {
        ASSERT_EQ(b, 0);
    }
    EXPECT_EQ(s.chartFiles, (std::vector<std::string>{"a.cht", "B.CHT"}));
    EXPECT_EQ(folderContents(), before);

    display::HeadlessBackend otherBackend;
    display::Display otherScreen(otherBackend);
    skyplot::SkyplotState expected(otherScreen);
    skyplot::makeOutputTables(expected);
    EXPECT_EQ(s.bmpColourMap, expected.bmpColourMap);
    EXPECT_EQ(s.largePrintMasks, expected.largePrintMasks);
    EXPECT_EQ(s.smallPrintMasks, expected.smallPrintMasks);

    // ESC leaves the picker on the screen.
    EXPECT_EQ(row(1), "LYRAN chart plotter by Tobrek");
    EXPECT_EQ(row(9), "a.cht");
}

TEST_F(Startup, CatalogueListsChartsInDosNameOrder) {
    for (const char* name : {"b.cht", "A.CHT", "a.CHT", "C.Cht", "Z.CHT", "_u.CHT", "a-b.CHT",
                             "notes.txt", "X.CHTX", "CHT", "a.cht.bak"}) {
        write(name, kChart);
    }
    fs::create_directory("D.CHT");
    fs::create_symlink("Z.CHT", "L.CHT");        // a link to a chart is a chart
    fs::create_symlink("missing.CHT", "M.CHT");  // a broken link is skipped
    const std::set<std::string> before = folderContents();

    const std::vector<std::string> expected = {"A.CHT", "a.CHT", "a-b.CHT", "b.cht",
                                               "C.Cht", "L.CHT", "Z.CHT",   "_u.CHT"};
    EXPECT_EQ(chart::listChartFiles("."), expected);
    EXPECT_EQ(chart::listChartFiles(folder), expected);
    EXPECT_EQ(folderContents(), before);
    EXPECT_TRUE(chart::listChartFiles(folder / "no such folder").empty());
}

// The sample charts: enough to scroll the picker, every one but the draft with
// star lines, and each lettering line naming the variable (code 9) by its
// position in the loaded star order.
TEST(SampleCharts, LoadAsTheirHeadingsSay) {
    const char* source = std::getenv("LYRAN_SOURCE_DIR");
    const fs::path examples = fs::path(source != nullptr ? source : LYRAN_SOURCE_DIR) / "examples";
    const std::vector<std::string> names = chart::listChartFiles(examples);
    ASSERT_GE(names.size(), 12u);
    const fs::path saved = fs::current_path();
    fs::current_path(examples);
    int dense = 0;
    int unlettered = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        display::HeadlessBackend backend;
        display::Display screen(backend);
        skyplot::SkyplotState s(screen);
        const std::int16_t stars = skyplot::loadChart(s, name);
        if (name == "DRAFT.CHT") {
            EXPECT_EQ(stars, 0);
            continue;
        }
        EXPECT_GE(stars, 18);
        EXPECT_FALSE(s.epochLine.empty());
        EXPECT_FLOAT_EQ(s.chartScale, 0.02f);
        EXPECT_GE(s.minX, 0);
        EXPECT_LE(s.maxX, 2000000);
        EXPECT_GT(s.magBrightest, 80);
        // A note line read as a star would sit at the chart's corner (0, 0).
        EXPECT_GT(s.minX, 0);
        EXPECT_GT(s.minY, 0);
        dense += stars >= 300 ? 1 : 0;
        if (!s.fileHasLettering) {
            ++unlettered;
            continue;
        }
        ASSERT_GT(s.variableStar, 0);
        ASSERT_LE(s.variableStar, stars);
        EXPECT_EQ(s.stars[static_cast<std::size_t>(s.variableStar)].code, 9);
        // Comparison stars (code 1) carry the letters, brightest first.
        std::string letters;
        for (int i = 1; i <= stars; ++i) {
            const bool comparison = s.stars[static_cast<std::size_t>(i)].code == 1;
            const std::string& letter = s.starLetter[static_cast<std::size_t>(i)];
            EXPECT_EQ(comparison, !letter.empty() && letter[0] != '*') << i;
            if (comparison) {
                letters += letter;
            }
        }
        EXPECT_EQ(letters, std::string("ABCDEFGHJ").substr(0, letters.size()));
    }
    fs::current_path(saved);
    EXPECT_GE(dense, 1);
    EXPECT_GE(unlettered, 1);
}

TEST(ChartNames, SuffixInAnyLetterCase) {
    for (const char* name : {"A.CHT", "a.cht", "x.cHt", ".CHT", "long name.Cht"}) {
        EXPECT_TRUE(chart::isChartFileName(name)) << name;
    }
    for (const char* name : {"CHT", "A.CH", "A.CHT ", "A.CHTX", "A_CHT", ""}) {
        EXPECT_FALSE(chart::isChartFileName(name)) << name;
    }
}

}  // namespace

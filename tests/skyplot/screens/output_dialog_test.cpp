// The Plot command's dialog and the output run that follows the redraw.
#include <sys/stat.h>

#include <fstream>

#include "skyplot/output/printer.h"
#include "skyplot/screens/chart_screen.h"
#include "skyplot/support/chart_fixture.h"
#include "skyplot/support/output_fixture.h"

namespace skyplot::testing {
namespace {

// A printer that takes the first `acceptLimit` bytes and refuses the rest.
class CountingPrinter : public PrinterChannel {
  public:
    CountingPrinter(std::size_t& offered, std::size_t acceptLimit)
        : offered_(offered), acceptLimit_(acceptLimit) {}
    bool open() override { return true; }
    bool write(std::span<const std::uint8_t> bytes) override {
        offered_ += bytes.size();
        return offered_ <= acceptLimit_;
    }
    void close() override {}

  private:
    std::size_t& offered_;
    std::size_t acceptLimit_;
};

class OutputDialogTest : public OutputFixture {
  protected:
    void SetUp() override {
        OutputFixture::SetUp();
        state.chartFiles = {"FIRST.CHT", "M31.CHT"};
        state.selectedChart = 2;
        // A white screen, so the cleared panel area and the text show.
        screen.drawLine(0, 0, 639, 479, 15, display::LineKind::FilledBox);
        state.openPrinter = [this] {
            return std::make_unique<CountingPrinter>(printerBytes, printerAccepts);
        };
    }

    // Runs the dialog on a script; the whole script must be used.
    void dialog(const std::string& script) {
        backend.type(script);
        runOutputDialog(state);
        EXPECT_TRUE(backend.scriptEmpty()) << "keys left over of " << script;
    }

    // The text of a row from a column on, and the colour of its first cell.
    std::string text(int row, int column, std::size_t length) const {
        return screen.rowText(row).substr(static_cast<std::size_t>(column - 1), length);
    }
    int colour(int row, int column) const { return screen.cell(row, column).colour; }

    std::size_t printerBytes = 0;
    std::size_t printerAccepts = SIZE_MAX;
};

TEST_F(OutputDialogTest, ShowsTheChoicesOverTheClearedPanel) {
    dialog("a");
    const char* lines[] = {"BMP file, or...", "?Epson compatible?", "Large, Small print",
                           "     ...or Abandon"};
    for (int i = 0; i < 4; ++i) {
        const std::string line = lines[i];
        EXPECT_EQ(text(20 + i, 60, line.size() + 1), line + " ") << "row " << 20 + i;
        EXPECT_EQ(colour(20 + i, 60), 15);
        EXPECT_EQ(screen.cell(20 + i, 59).ch, ' ');
    }
    // The panel area is black apart from the text; the screen around it is not.
    EXPECT_EQ(screen.getPixel(536, 256), 0);
    EXPECT_EQ(screen.getPixel(639, 479), 0);
    EXPECT_EQ(screen.getPixel(600, 400), 0);
    EXPECT_EQ(screen.getPixel(535, 300), 15);
    EXPECT_EQ(screen.getPixel(600, 255), 15);
    EXPECT_TRUE(backend.beeps().empty());
}

// Either case counts; other keys, Esc included, are ignored; an extended key
// counts by its scan code (F8 is 66, "B"; F7 is 65, "A"; Del is 83, "S").
TEST_F(OutputDialogTest, FirstQuestionChoices) {
    struct Choice {
        const char* script;
        int outputRequest;
    };
    const Choice choices[] = {
        {"L", 1},
        {"l", 1},
        {"S", 2},
        {"s", 2},
        {"B", 3},
        {"b", 3},
        {"A", 0},
        {"a", 0},
        {"{Esc}x1 {Enter}{Tab}s", 2},
        {"{Up}{Left}{Right}{Down}l", 1},
        {"{F8}", 3},
        {"{F7}", 0},
        {"{Del}", 2},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.script);
        state.outputRequest = 7;
        dialog(c.script);
        EXPECT_EQ(state.outputRequest, c.outputRequest);
        EXPECT_EQ(screen.keysQueued(), 0u);
    }
    EXPECT_TRUE(backend.beeps().empty());
}

// The BMP name keeps the chart name's length: its last three characters
// become "BMP" whatever their case.
TEST_F(OutputDialogTest, BmpNameFromTheChartName) {
    const std::pair<const char*, const char*> names[] = {
        {"M31.CHT", "M31.BMP"}, {"m31.cht", "m31.BMP"}, {"r_cyg.Cht", "r_cyg.BMP"}};
    for (const auto& [chart, bmp] : names) {
        state.chartFiles = {"FIRST.CHT", chart};
        dialog("b");
        EXPECT_EQ(state.bmpFileName, bmp);
        EXPECT_EQ(state.outputRequest, 3);
        EXPECT_EQ(text(25, 1, 80), std::string(80, ' ')) << "no question without a file";
    }
}

// With the file there the question comes in light magenta; only O or A
// answers, echoed after it; O deletes at once, A keeps the file and abandons.
TEST_F(OutputDialogTest, OverwriteQuestion) {
    struct Answer {
        const char* script;
        bool fileRemains;
        int outputRequest;
        char echo;
    };
    const Answer answers[] = {
        {"o", false, 3, 'O'},      {"xq{Esc}{Enter}O", false, 3, 'O'}, {"a", true, 0, 'A'},
        {"1{Tab}A", true, 0, 'A'}, {"{End}", false, 3, 'O'},  // the scan code of End is 79, "O"
    };
    const std::string question = "M31.BMP exists... Overwrite, or Abandon [O/A] ";
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.script);
        std::ofstream("M31.BMP") << "old picture";
        screen.clearScreen();
        dialog(std::string("b") + a.script);
        EXPECT_EQ(text(25, 20, question.size() + 1), question + a.echo);
        EXPECT_EQ(colour(25, 20), 13);
        EXPECT_EQ(screen.cursorRow(), 26);
        EXPECT_EQ(std::filesystem::exists("M31.BMP"), a.fileRemains);
        EXPECT_EQ(state.outputRequest, a.outputRequest);
    }
    EXPECT_TRUE(backend.beeps().empty());
}

// A folder or a pipe under the BMP name is no file: nothing is asked or
// deleted, and the output then reports that the picture cannot be written.
TEST_F(OutputDialogTest, FolderOrPipeNamedLikeTheBmpIsNoFile) {
    struct Case {
        const char* name;
        void (*make)();
        bool (*stillThere)();
    };
    const Case cases[] = {
        {"folder",
         [] {
             std::filesystem::create_directory("M31.BMP");
             std::ofstream("M31.BMP/inside") << "x";
         },
         [] { return std::filesystem::exists("M31.BMP/inside"); }},
        {"pipe", [] { ASSERT_EQ(::mkfifo("M31.BMP", 0600), 0); },
         [] { return std::filesystem::is_fifo("M31.BMP"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        screen.clearScreen();
        const std::size_t beepsBefore = backend.beeps().size();
        dialog("b");
        EXPECT_EQ(state.outputRequest, 3);
        EXPECT_EQ(text(25, 1, 80), std::string(80, ' ')) << "no overwrite question";
        backend.type("{F8}");
        state.plotRight = 380;
        runOutput(state);
        EXPECT_TRUE(backend.scriptEmpty());
        EXPECT_EQ(state.outputRequest, 0);
        EXPECT_EQ(text(27, 60, 21), "BMP file not written ");
        EXPECT_EQ(text(28, 60, 10), "hit a key ");
        EXPECT_EQ(backend.beeps().size(), beepsBefore + 1);
        EXPECT_TRUE(c.stillThere());
        std::filesystem::remove_all("M31.BMP");
        EXPECT_TRUE(std::filesystem::is_empty(".")) << "no temporary file left";
    }
}

TEST_F(OutputDialogTest, OutputWritesTheBmp) {
    state.outputRequest = 3;
    state.bmpFileName = "M31.BMP";
    state.plotRight = 380;
    runOutput(state);
    EXPECT_EQ(state.outputRequest, 0);
    EXPECT_EQ(std::filesystem::file_size("M31.BMP"), 92278u);
    EXPECT_TRUE(backend.beeps().empty());
    EXPECT_EQ(text(27, 60, 21), std::string(21, ' '));
}

TEST_F(OutputDialogTest, UnwritableBmpIsReported) {
    std::filesystem::create_directory("M31.BMP");
    backend.type("{F8}");
    state.outputRequest = 3;
    state.bmpFileName = "M31.BMP";
    runOutput(state);
    EXPECT_EQ(state.outputRequest, 0);
    EXPECT_EQ(text(27, 60, 21), "BMP file not written ");
    EXPECT_EQ(colour(27, 60), 15);
    EXPECT_EQ(text(28, 60, 10), "hit a key ");
    EXPECT_EQ(backend.beeps().size(), 1u);
    EXPECT_TRUE(backend.scriptEmpty());
    EXPECT_EQ(screen.keysQueued(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory("M31.BMP"));
}

// A failing printer gives "printer error" and "hit a key" at column 60, rows
// 27 and 28, in white, with a beep, and waits for one whole keystroke (an
// arrow's scan code must not stay behind for the next redraw); a print the
// user stops, or one that works, gives no message.
TEST_F(OutputDialogTest, PrinterResults) {
    struct PrintRun {
        const char* what;
        int request;
        std::size_t accepts;
        const char* script;
        bool error;
        std::size_t bytes;
    };
    const PrintRun runs[] = {
        {"large print", 1, SIZE_MAX, "", false, 8 + 33 * 2886},
        {"small print", 2, SIZE_MAX, "", false, 8 + 49 * 4326},
        {"printer offline", 1, 0, "z", true, 8},
        {"offline, answered with an arrow", 1, 0, "{Right}", true, 8},
        {"fails in line 2", 2, 5000, "{wait 3}z", true, 8 + 2 * 4326},
        {"stopped by a key", 2, SIZE_MAX, "{wait 1}k", false, 8 + 2 * 4326},
    };
    for (const PrintRun& r : runs) {
        SCOPED_TRACE(r.what);
        screen.clearScreen();
        const std::size_t beepsBefore = backend.beeps().size();
        printerBytes = 0;
        printerAccepts = r.accepts;
        backend.type(r.script);
        state.plotRight = 380;
        state.outputRequest = static_cast<std::int16_t>(r.request);
        screen.setTextColor(10);
        runOutput(state);
        EXPECT_EQ(state.outputRequest, 0);
        EXPECT_EQ(printerBytes, r.bytes);
        EXPECT_TRUE(backend.scriptEmpty());
        EXPECT_EQ(screen.keysQueued(), 0u);
        EXPECT_EQ(backend.beeps().size() - beepsBefore, r.error ? 1u : 0u);
        if (r.error) {
            EXPECT_EQ(text(27, 60, 14), "printer error ");
            EXPECT_EQ(colour(27, 60), 15);
            EXPECT_EQ(text(28, 60, 10), "hit a key ");
            EXPECT_EQ(colour(28, 60), 15);
        } else {
            EXPECT_EQ(text(27, 1, 80), std::string(80, ' '));
            EXPECT_EQ(text(28, 1, 80), std::string(80, ' '));
        }
    }
}

// A printer error keeps its screen text and writes one line naming the cause
// on the error log: the channel's own cause, and a word when it has none; a
// page printer (a queue that takes PDF) takes L and S in place of the ESC/P
// print, with the same message when it fails.
TEST_F(OutputDialogTest, PrinterErrorNamesItsCause) {
    struct CauseRun {
        const char* what;
        bool page;
        std::string cause;
        std::string logged;
    };
    const CauseRun runs[] = {
        {"device channel", false, "", "skyplot: printer error: the printer failed\n"},
        {"page printer", true, "no queue lab on the scheduler 127.0.0.1:631",
         "skyplot: printer error: no queue lab on the scheduler 127.0.0.1:631\n"},
    };
    for (const CauseRun& r : runs) {
        SCOPED_TRACE(r.what);
        std::ostringstream log;
        state.errorLog = &log;
        printerAccepts = 0;
        int pageMode = -1;
        if (r.page) {
            state.printPage = [&pageMode, &r](SkyplotState& s, int mode) {
                pageMode = mode;
                s.printerFailure = r.cause;
                return -1;
            };
        }
        backend.type("z");
        state.outputRequest = 2;
        runOutput(state);
        EXPECT_EQ(log.str(), r.logged);
        EXPECT_EQ(text(27, 60, 14), "printer error ");
        EXPECT_EQ(pageMode, r.page ? 1 : -1);
        state.printPage = nullptr;
    }
    state.errorLog = nullptr;
}

// The whole Plot command in the chart loop, on a chart of a few stars.
class PlotCommandTest : public OutputDialogTest {
  protected:
    void SetUp() override {
        OutputDialogTest::SetUp();
        fillTestGlyphs(state);
        std::vector<TestStar> stars;
        for (int i = 0; i < 40; ++i) {
            stars.push_back({1000 + (i * 37) % 900, 2000 + (i * 53) % 900,
                             static_cast<std::int16_t>(90 + i), "", ""});
        }
        buildStarTable(state, stars);
        state.viewScale = state.homeScale;
        state.viewCentreX = state.homeCentreX;
        state.viewCentreY = state.homeCentreY;
        state.magLimit = state.magFaintest;
        state.epochLine = "PLOT TEST";
        state.chartFiles = {"M31.CHT"};
        state.selectedChart = 1;
    }

    // Runs the chart screen until it waits for a key past the script. The
    // first key comes once the first drawing is complete.
    void chartScreen(const std::string& script) {
        backend.type("{wait 1000}" + script);
        EXPECT_THROW(runChartScreen(state), display::ScriptEnded);
        EXPECT_TRUE(backend.scriptEmpty());
        EXPECT_EQ(text(28, 68, 4), "Plot") << "the chart is back with its panel";
    }
};

// O deletes the old file at once; a key during the redraw then cancels the
// output, and the file stays deleted.
TEST_F(PlotCommandTest, OverwrittenFileStaysDeletedWhenTheOutputIsCancelled) {
    std::ofstream("M31.BMP") << "old picture";
    chartScreen("pbo{wait 5}y");
    EXPECT_FALSE(std::filesystem::exists("M31.BMP"));
    EXPECT_EQ(state.outputRequest, 0);
}

// A failing printer: the message stands over the chart drawn without the
// panel; one character later the chart is drawn again with the panel.
TEST_F(PlotCommandTest, PrinterErrorOverTheChartThenThePanel) {
    printerAccepts = 0;
    // z is held back through the drawing without the panel and comes at the
    // "hit a key".
    chartScreen("pl{wait 1000}z");
    EXPECT_EQ(backend.beeps().size(), 1u);
    EXPECT_EQ(printerBytes, 8u);
    EXPECT_EQ(text(27, 60, 18), "        Initialize") << "the redraw removed the message";
}

}  // namespace
}  // namespace skyplot::testing

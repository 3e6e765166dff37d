// The lettering save dialog on the chart screen: the panel question, only Y
// or N taken, and a failed save that the user sees and acknowledges.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/screens/reletter.h"
#include "skyplot/state.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace skyplot {
namespace {

namespace fs = std::filesystem;

using skyplot::testing::readBytes;
using skyplot::testing::writeBytes;

// A headless chart screen over a state, working in a temporary folder of its
// own (the chart file is named relative to the current directory).
class LetteringSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        screen.setScreenMode(display::ScreenMode::Chart);
        screen.setTextRows(30);
        state.chartFiles = {"M31.CHT"};
        state.selectedChart = 1;
    }

    // Letters for the stars 1, 2, ... of a table of that many stars.
    void setLetters(const std::vector<std::string>& letters, std::int16_t variable) {
        state.starCount = static_cast<std::int16_t>(letters.size());
        state.starLetter.assign(1, "");
        state.starLetter.insert(state.starLetter.end(), letters.begin(), letters.end());
        state.variableStar = variable;
    }

    // The names in the folder, sorted, so a left-over temporary file shows.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    display::HeadlessBackend backend;
    display::Display screen{backend};
    SkyplotState state{screen};
    skyplot::testing::ScratchFolder scratch{"lyran-letters"};
    const fs::path& folder = scratch.path();
};

// The dialog: the panel question, only Y or N taken, and a failure that the
// user sees and acknowledges before the picker clears the screen.
TEST_F(LetteringSaveTest, DialogAsksAndSaves) {
    struct Case {
        std::int16_t change;
        bool fileHasLettering;
        const char* keys;
        // An extended key whose scan code is the letter Y, typed first.
        bool extendedY;
        const char* question;
        std::string after;
    };
    const std::string chart = "frame\r\n\r\n1 2 3 4\r\n5 6 7 8\r\nreletter=B=A=\r\n";
    const Case cases[] = {
        {1, true, "x{Enter}{F10}{Down}n", true, "save the new", chart},
        {2, true, "N", false, "delete the filed", chart},
        {1, true, "{Esc}y", false, "save the new",
         "frame\r\n\r\n1 2 3 4\r\n5 6 7 8\r\nreletter==C=@2\r\n"},
        {2, true, "Y", false, "delete the filed", "frame\r\n\r\n1 2 3 4\r\n5 6 7 8\r\n"},
        // The file as it is at the save decides: a lettering line written
        // since the load (by another program) is replaced, not added to.
        {1, false, "Y", false, "save the new",
         "frame\r\n\r\n1 2 3 4\r\n5 6 7 8\r\nreletter==C=@2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        writeBytes("M31.CHT", chart);
        setLetters({"", "C"}, 2);
        state.letteringChange = c.change;
        state.fileHasLettering = c.fileHasLettering;
        screen.clearScreen();
        std::size_t beepsBefore = backend.beeps().size();
        if (c.extendedY) {
            backend.addExtended('Y');
        }
        backend.type(c.keys);
        runLetteringSave(state);
        EXPECT_TRUE(backend.scriptEmpty());
        EXPECT_EQ(backend.beeps().size(), beepsBefore + 1);
        std::string question = c.question;
        EXPECT_EQ(screen.rowText(22).substr(59, 21), question.append(21 - question.size(), ' '));
        EXPECT_EQ(screen.rowText(23).substr(59, 21), "lettering?... Y/N    ");
        EXPECT_EQ(screen.cell(22, 60).colour, 15);
        EXPECT_EQ(readBytes("M31.CHT"), c.after);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
    }
}

TEST_F(LetteringSaveTest, DialogReportsAFailedSaveAndWaitsForAKey) {
    const std::string chart = "frame\n\n1 2 3 4\nreletter=B=\n";
    writeBytes("M31.CHT", chart);
    // A write-protected chart: refused to every user, root too.
    fs::permissions("M31.CHT", fs::perms::owner_read | fs::perms::group_read);
    setLetters({"A"}, 0);
    state.letteringChange = 1;
    state.fileHasLettering = true;
    // A panel entry the dialog must clear before asking.
    screen.drawLine(540, 300, 600, 300, 10);
    backend.type("Y");
    EXPECT_THROW(runLetteringSave(state), display::ScriptEnded) << "the message waits for a key";
    EXPECT_EQ(screen.getPixel(570, 300), 0);
    EXPECT_EQ(screen.rowText(25).substr(59), "lettering not saved: ");
    EXPECT_EQ(screen.rowText(26).substr(59), "chart is read-only   ");
    EXPECT_EQ(screen.rowText(27).substr(59, 9), "hit a key");
    EXPECT_EQ(screen.cell(25, 60).colour, 15);
    EXPECT_EQ(backend.beeps().size(), 2u) << "one beep for the question, one for the failure";
    EXPECT_EQ(readBytes("M31.CHT"), chart);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});

    backend.type("Y{Down}");
    runLetteringSave(state);
    EXPECT_TRUE(backend.scriptEmpty()) << "any key, an extended one too, ends the message";
    EXPECT_EQ(readBytes("M31.CHT"), chart);
}

// The host's own file operations carry the save (the web page keeps the
// files in the browser's storage through fsync): a full storage is reported
// as a full disk is, and the chart stays as it was.
TEST_F(LetteringSaveTest, DialogSavesThroughTheHostsFileOperations) {
    const std::string chart = "frame\n\n1 2 3 4\n";
    writeBytes("M31.CHT", chart);
    setLetters({"C"}, 0);
    state.letteringChange = 1;
    int syncs = 0;
    state.letteringOps.fsync = [&syncs](int) {
        ++syncs;
        errno = ENOSPC;
        return -1;
    };
    backend.type("Y");
    EXPECT_THROW(runLetteringSave(state), display::ScriptEnded) << "the message waits for a key";
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(screen.rowText(25).substr(59), "lettering not saved: ");
    EXPECT_EQ(screen.rowText(26).substr(59), "disk full            ");
    EXPECT_EQ(readBytes("M31.CHT"), chart);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
}

// A headless machine whose window is closed once its key script is used up.
class ClosingBackend : public display::HeadlessBackend {
  public:
    bool pumpKeys(display::KeyQueue& keys) override {
        const bool running = HeadlessBackend::pumpKeys(keys);
        if (scriptEmpty() && keys.empty()) {
            ++closesSeen;
            return false;
        }
        return running;
    }
    int closesSeen = 0;
};

// Closing the window during a save is answered at once: the save is given up
// and the program ends (QuitRequested), leaving the chart exactly as it was
// and no temporary file; it used to finish the save first, with the window
// unanswered. A chart of several pieces, so the save has much left to do.
TEST(LetteringSaveClose, CloseDuringTheSaveGivesItUpAndEnds) {
    testing::ScratchFolder scratch{"lyran-letters-close"};
    std::string chart = "frame\n\n1 2 3 4\nreletter=B=\n";
    chart.append(1 << 20, 'n');
    chart += "\n";
    for (std::int16_t change : {1, 2}) {
        SCOPED_TRACE(change);
        writeBytes("M31.CHT", chart);
        ClosingBackend backend;
        display::Display screen(backend);
        screen.setScreenMode(display::ScreenMode::Chart);
        screen.setTextRows(30);
        SkyplotState state(screen);
        state.chartFiles = {"M31.CHT"};
        state.selectedChart = 1;
        state.starCount = 1;
        state.starLetter = {"", "A"};
        state.letteringChange = change;
        state.fileHasLettering = true;
        backend.type("Y");
        EXPECT_THROW(runLetteringSave(state), display::QuitRequested);
        EXPECT_EQ(backend.closesSeen, 1) << "the close is seen once, during the save";
        EXPECT_TRUE(readBytes("M31.CHT") == chart);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"M31.CHT"});
    }
}

}  // namespace
}  // namespace skyplot

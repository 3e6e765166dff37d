// The lettering save: the "reletter=" line, appending and rewriting real chart
// files, and failures that must leave the chart exactly as it was.
#include "skyplot/lettering_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/reletter.h"
#include "skyplot/state.h"
#include "support/scratch_folder.h"

namespace skyplot {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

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

TEST_F(LetteringSaveTest, LineHoldsEveryLetterAndTheVariable) {
    struct Case {
        std::vector<std::string> letters;
        std::int16_t variable;
        std::string line;
    };
    const Case cases[] = {
        {{"A", "", "*1", "B"}, 2, "reletter=A==*1=B=@2"},
        {{"", "", ""}, 0, "reletter===="},
        {{"AA", "*12"}, 0, "reletter=AA=*12="},
        {{"C"}, 1, "reletter=C=@1"},
    };
    for (const Case& c : cases) {
        setLetters(c.letters, c.variable);
        EXPECT_EQ(buildLetteringLine(state), c.line);
    }
}

TEST_F(LetteringSaveTest, TemporaryNameReplacesTheLastThreeCharacters) {
    EXPECT_EQ(letteringTempPath("M31.CHT"), fs::path("M31.tmp"));
    EXPECT_EQ(letteringTempPath("a b;$(x).cht"), fs::path("a b;$(x).tmp"));
    EXPECT_EQ(letteringTempPath(fs::path("dir") / "X.CHT"), fs::path("dir") / "X.tmp");
}

// Appending follows the file's own line ends and never glues the lettering
// onto a last line that has none.
TEST_F(LetteringSaveTest, AppendUsesTheFilesLineEnds) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const std::string line = "reletter=A=@1";
    const Case cases[] = {
        {"CR LF", "frame\r\n1 2 3 4\r\n", "frame\r\n1 2 3 4\r\nreletter=A=@1\r\n"},
        {"LF", "frame\n1 2 3 4\n", "frame\n1 2 3 4\nreletter=A=@1\n"},
        {"CR LF, last line open", "frame\r\n1 2 3 4", "frame\r\n1 2 3 4\r\nreletter=A=@1\r\n"},
        {"LF, last line open", "frame\n1 2 3 4", "frame\n1 2 3 4\nreletter=A=@1\n"},
        {"last line ends in CR", "frame\r\n1 2 3 4\r", "frame\r\n1 2 3 4\r\nreletter=A=@1\r\n"},
        {"no line end at all", "frame", "frame\r\nreletter=A=@1\r\n"},
        {"empty", "", "reletter=A=@1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", c.before);
        LetteringSaveResult result = writeLettering("M31.CHT", line, 1, false);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(readBytes("M31.CHT"), c.after);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
    }
}

// A rewrite replaces (1) or drops (2) the lettering line the reader takes and
// keeps every other byte, line ends included, whatever follows it.
TEST_F(LetteringSaveTest, RewriteTouchesOnlyTheLetteringLine) {
    struct Case {
        const char* name;
        std::int16_t change;
        std::string before;
        std::string after;
    };
    // The heading and a star's legend hold "reletter=" too: neither is the
    // lettering line.
    const std::string head = "note reletter=X=\r\n frame\nSCALE 0.5\r\n1 2 3 4 reletter=Q=\r\n";
    const Case cases[] = {
        {"replaced in place", 1, head + "end\r\nreletter=B=@1\r\nlast\n",
         head + "end\r\nreletter=A=@1\r\nlast\n"},
        {"replaced, last line open", 1, head + "reletter=B=", head + "reletter=A=@1"},
        {"second lettering line kept", 1, head + "reletter=B=\nreletter=C=\n",
         head + "reletter=A=@1\nreletter=C=\n"},
        {"deleted", 2, head + "reletter=B=@1\r\nlast\r\n", head + "last\r\n"},
        {"deleted, last line", 2, head + "reletter=B=", head},
        {"line gone since the load", 1, head + "end", head + "end\r\nreletter=A=@1\r\n"},
        {"nothing to delete", 2, head + "end\n", head + "end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", c.before);
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=@1", c.change, true);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(readBytes("M31.CHT"), c.after);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
    }
}

// The reader counts at most 32767 star lines; a star line after them is a
// trailing line to it and may be the lettering line it found.
TEST_F(LetteringSaveTest, RewriteFindsTheLetteringPastTheLastCountedStar) {
    std::string stars = "frame\nSCALE 0.5\n";
    for (int i = 0; i < 32767; ++i) {
        stars += "1 2 3 4\n";
    }
    writeBytes("M31.CHT", stars + "5 6 7 8 reletter=B=\nlast\n");
    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=", 1, true);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), stars + "reletter=A=\nlast\n");
}

TEST_F(LetteringSaveTest, RewriteKeepsThePermissions) {
    writeBytes("M31.CHT", "frame\n\n1 2 3 4\nreletter=B=\n");
    fs::permissions("M31.CHT",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(writeLettering("M31.CHT", "reletter=A=", 1, true).saved);
    EXPECT_EQ(readBytes("M31.CHT"), "frame\n\n1 2 3 4\nreletter=A=\n");
    EXPECT_EQ(fs::status("M31.CHT").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Operations that fail part of the way; each must leave the chart as it was
// and no temporary file behind.
TEST_F(LetteringSaveTest, InjectedFailuresLeaveTheChartAsItWas) {
    struct Case {
        const char* name;
        bool append;  // fileHasLettering false and letteringChange 1
        void (*spoil)(LetteringFileOps&);
        const char* reason;
    };
    const Case cases[] = {
        {"rewrite: write fails mid-way", false,
         [](LetteringFileOps& ops) {
             ops.write = [calls = 0](int fd, const void* data, std::size_t n) mutable -> ssize_t {
                 if (++calls == 1) {
                     return ::write(fd, data, n / 2);
                 }
                 errno = ENOSPC;
                 return -1;
             };
         },
         "disk full"},
        {"rewrite: fsync fails", false,
         [](LetteringFileOps& ops) {
             ops.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         "sync failed"},
        {"rewrite: rename fails", false,
         [](LetteringFileOps& ops) {
             ops.rename = [](const fs::path&, const fs::path&, std::error_code& ec) {
                 ec = std::make_error_code(std::errc::cross_device_link);
             };
         },
         "rename failed"},
        {"rewrite: close fails", false,
         [](LetteringFileOps& ops) {
             ops.close = [](int fd) {
                 ::close(fd);
                 errno = EIO;
                 return -1;
             };
         },
         "write failed"},
        {"append: short write", true,
         [](LetteringFileOps& ops) {
             ops.write = [](int fd, const void* data, std::size_t n) -> ssize_t {
                 return ::write(fd, data, n - 3);
             };
         },
         "write failed"},
        {"append: write fails", true,
         [](LetteringFileOps& ops) {
             ops.write = [](int, const void*, std::size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         "disk full"},
        {"append: fsync fails", true,
         [](LetteringFileOps& ops) {
             ops.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         "sync failed"},
    };
    const std::string chart = "head\r\nframe\r\n\r\n1 2 3 4 x\r\n5 6 7 8\r\nreletter=B==\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", chart);
        LetteringFileOps ops = LetteringFileOps::system();
        c.spoil(ops);
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=C=", 1, !c.append, ops);
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(readBytes("M31.CHT"), chart);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
    }
}

// Real failures: something that is not a regular file at the temporary name
// is left alone, and a chart that cannot be read is not replaced.
TEST_F(LetteringSaveTest, ObstaclesOnDiskFailWithoutTouchingAnything) {
    const std::string chart = "frame\n\n1 2 3 4\nreletter=B=\n";
    writeBytes("M31.CHT", chart);

    fs::create_directory("M31.tmp");
    writeBytes("M31.tmp/inside", "keep");
    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=", 1, true);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.reason, "tmp name in use");
    EXPECT_EQ(readBytes("M31.CHT"), chart);
    EXPECT_EQ(readBytes("M31.tmp/inside"), "keep");
    fs::remove_all("M31.tmp");

    writeBytes("other", "not ours");
    fs::create_symlink("other", "M31.tmp");
    result = writeLettering("M31.CHT", "reletter=A=", 2, true);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(readBytes("other"), "not ours");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("M31.tmp")));
    fs::remove("M31.tmp");
    fs::remove("other");

    // A regular file at the temporary name is taken over as the temporary file.
    writeBytes("M31.tmp", "old scratch");
    EXPECT_TRUE(writeLettering("M31.CHT", "reletter=A=", 1, true).saved);
    EXPECT_EQ(readBytes("M31.CHT"), "frame\n\n1 2 3 4\nreletter=A=\n");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});

    fs::remove("M31.CHT");
    for (bool hasLettering : {false, true}) {
        EXPECT_EQ(writeLettering("M31.CHT", "reletter=A=", 1, hasLettering).reason,
                  "can't read the chart");
    }
    EXPECT_TRUE(folderNames().empty()) << "a missing chart is never made";
    fs::create_directory("M31.CHT");
    EXPECT_FALSE(writeLettering("M31.CHT", "reletter=A=", 1, false).saved);
    EXPECT_TRUE(fs::is_directory("M31.CHT"));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
}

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
        {1, false, "Y", false, "save the new", chart + "reletter==C=@2\r\n"},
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
    fs::create_directory("M31.tmp");
    setLetters({"A"}, 0);
    state.letteringChange = 1;
    state.fileHasLettering = true;
    // A panel entry the dialog must clear before asking.
    screen.drawLine(540, 300, 600, 300, 10);
    backend.type("Y");
    EXPECT_THROW(runLetteringSave(state), display::ScriptEnded) << "the message waits for a key";
    EXPECT_EQ(screen.getPixel(570, 300), 0);
    EXPECT_EQ(screen.rowText(25).substr(59), "lettering not saved: ");
    EXPECT_EQ(screen.rowText(26).substr(59, 15), "tmp name in use");
    EXPECT_EQ(screen.rowText(27).substr(59, 9), "hit a key");
    EXPECT_EQ(screen.cell(25, 60).colour, 15);
    EXPECT_EQ(backend.beeps().size(), 2u) << "one beep for the question, one for the failure";
    EXPECT_EQ(readBytes("M31.CHT"), chart);
    EXPECT_TRUE(fs::is_directory("M31.tmp"));

    backend.type("Y{Down}");
    runLetteringSave(state);
    EXPECT_TRUE(backend.scriptEmpty()) << "any key, an extended one too, ends the message";
    EXPECT_EQ(readBytes("M31.CHT"), chart);
}

}  // namespace
}  // namespace skyplot

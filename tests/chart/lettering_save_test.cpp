// The lettering save: the "reletter=" line, appending and rewriting real chart
// files, and failures that must leave the chart exactly as it was.
#include "chart/lettering_save.h"

#include <fcntl.h>
#include <grp.h>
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

#include "chart/chart_file.h"
#include "chart/chart_model.h"
#include "support/file_bytes.h"
#include "support/restored_copy.h"
#include "support/scratch_folder.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

using skyplot::testing::readBytes;
using skyplot::testing::writeBytes;

// A chart model, working in a temporary folder of its
// own (the chart file is named relative to the current directory).
class LetteringSaveTest : public ::testing::Test {
  protected:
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

    ChartModel state;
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
    EXPECT_EQ(letteringTempPath("M31.CHT", 1), fs::path("M31.1.tmp"));
    EXPECT_EQ(letteringTempPath("ab", 9), fs::path("ab.9.tmp"));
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
        // A DOS reader stops at the end-of-file mark: the line goes before it.
        {"end-of-file mark", "frame\r\n1 2 3 4\r\n\x1a",
         "frame\r\n1 2 3 4\r\nreletter=A=@1\r\n\x1a"},
        {"mark inside the last line", "frame\r\n1 2 3 4\x1a\x1a 5 6 7 8\n",
         "frame\r\n1 2 3 4\r\nreletter=A=@1\r\n\x1a\x1a 5 6 7 8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", c.before);
        LetteringSaveResult result = writeLettering("M31.CHT", line, 1);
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
        // The end-of-file mark and everything after it stay byte for byte.
        {"text after the mark kept", 1, head + "reletter=B=\r\n\x1a\r\nreletter=C=\r\n\x1a",
         head + "reletter=A=@1\r\n\x1a\r\nreletter=C=\r\n\x1a"},
        {"lettering only after the mark", 1, head + "end\r\n\x1areletter=C=\r\n",
         head + "end\r\nreletter=A=@1\r\n\x1areletter=C=\r\n"},
        {"deleted before the mark", 2, head + "reletter=B=\x1a 1 2 3", head + "\x1a 1 2 3"},
        {"nothing to delete before the mark", 2, head + "\x1areletter=B=\r\n",
         head + "\x1areletter=B=\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", c.before);
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=@1", c.change);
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
    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=", 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), stars + "reletter=A=\nlast\n");
}

// The chart is read and copied a piece at a time: a lettering line that
// straddles two pieces is found, and the bytes around it come through whole.
TEST_F(LetteringSaveTest, LargeChartIsCopiedPieceByPiece) {
    auto joined = [](std::initializer_list<std::string_view> parts) {
        std::string out;
        for (std::string_view part : parts) {
            out.append(part);
        }
        return out;
    };
    std::string head = "frame\nSCALE 0.5\n1 2 3 4\nnote ";
    head.append(65530 - head.size() - 1, 'x');
    head += '\n';
    const std::string tail(200000, 'y');
    writeBytes("M31.CHT", joined({head, "reletter=B=\r\n", tail, "\n"}));
    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=", 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_TRUE(readBytes("M31.CHT") == joined({head, "reletter=A=\r\n", tail, "\n"}));
    result = writeLettering("M31.CHT", "reletter=", 2);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_TRUE(readBytes("M31.CHT") == joined({head, tail, "\n"}));
}

TEST_F(LetteringSaveTest, RewriteKeepsThePermissions) {
    writeBytes("M31.CHT", "frame\n\n1 2 3 4\nreletter=B=\n");
    fs::permissions("M31.CHT",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(writeLettering("M31.CHT", "reletter=A=", 1).saved);
    EXPECT_EQ(readBytes("M31.CHT"), "frame\n\n1 2 3 4\nreletter=A=\n");
    EXPECT_EQ(fs::status("M31.CHT").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Operations that fail part of the way; each must leave the chart as it was
// and no temporary file behind.
TEST_F(LetteringSaveTest, InjectedFailuresLeaveTheChartAsItWas) {
    struct Case {
        const char* name;
        bool append;  // a chart without a lettering line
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
        {"append: the disk fills part way", true,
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
        {"append: fsync fails", true,
         [](LetteringFileOps& ops) {
             ops.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         "sync failed"},
    };
    const std::string stars = "head\r\nframe\r\n\r\n1 2 3 4 x\r\n5 6 7 8\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An append is a save into a chart without a lettering line.
        const std::string chart = c.append ? stars : stars + "reletter=B==\r\n";
        writeBytes("M31.CHT", chart);
        LetteringFileOps ops = LetteringFileOps::system();
        c.spoil(ops);
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=C=", 1, ops);
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(readBytes("M31.CHT"), chart);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
    }
}

// Whatever stands at the temporary name and was not made by a save (a
// user's own file, a folder, a link) stays as it is: the save writes under
// the next free name instead. (These saves used to fail, or to remove a
// user's file at the name.)
TEST_F(LetteringSaveTest, FilesAtTheTemporaryNameAreLeftAlone) {
    const std::string chart = "frame\n\n1 2 3 4\nreletter=B=\n";
    struct Case {
        const char* name;
        void (*make)();
        bool (*intact)();
    };
    const Case cases[] = {
        {"a user's own file", [] { writeBytes("M31.tmp", "my notes"); },
         [] { return readBytes("M31.tmp") == "my notes"; }},
        {"a folder",
         [] {
             fs::create_directory("M31.tmp");
             writeBytes("M31.tmp/inside", "keep");
         },
         [] { return readBytes("M31.tmp/inside") == "keep"; }},
        {"a link to another file",
         [] {
             writeBytes("other", "not ours");
             fs::create_symlink("other", "M31.tmp");
         },
         [] {
             return fs::is_symlink(fs::symlink_status("M31.tmp")) &&
                    readBytes("other") == "not ours";
         }},
        {"a link to nowhere", [] { fs::create_symlink("nowhere", "M31.tmp"); },
         [] {
             return fs::is_symlink(fs::symlink_status("M31.tmp")) &&
                    !fs::exists(fs::symlink_status("nowhere"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", chart);
        c.make();
        const std::vector<std::string> before = folderNames();
        std::vector<std::string> renames;
        LetteringFileOps ops = LetteringFileOps::system();
        ops.rename = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
            renames.push_back(from.string() + " -> " + to.string());
            fs::rename(from, to, ec);
        };
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=", 1, ops);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(readBytes("M31.CHT"), "frame\n\n1 2 3 4\nreletter=A=\n");
        EXPECT_EQ(renames, std::vector<std::string>{"M31.1.tmp -> M31.CHT"});
        EXPECT_TRUE(c.intact());
        EXPECT_EQ(folderNames(), before);
        // A delete goes the same way.
        result = writeLettering("M31.CHT", "reletter=", 2);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(readBytes("M31.CHT"), "frame\n\n1 2 3 4\n");
        EXPECT_TRUE(c.intact());
        EXPECT_EQ(folderNames(), before);
        for (const std::string& name : folderNames()) {
            fs::remove_all(name);
        }
    }
}

// Real failures: every temporary name taken by files that are not ours, and a
// chart that cannot be read, fail without touching anything.
TEST_F(LetteringSaveTest, ObstaclesOnDiskFailWithoutTouchingAnything) {
    const std::string chart = "frame\n\n1 2 3 4\nreletter=B=\n";
    writeBytes("M31.CHT", chart);
    for (int alternative = 0; alternative <= 9; ++alternative) {
        writeBytes(letteringTempPath("M31.CHT", alternative),
                   "mine " + std::to_string(alternative));
    }
    const std::vector<std::string> before = folderNames();
    ASSERT_EQ(before.size(), 11u);
    for (std::int16_t change : {1, 2}) {
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=", change);
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.reason, "tmp name in use");
        EXPECT_EQ(readBytes("M31.CHT"), chart);
        EXPECT_EQ(folderNames(), before);
        EXPECT_EQ(readBytes("M31.9.tmp"), "mine 9");
    }
    for (const std::string& name : before) {
        fs::remove(name);
    }

    for (std::int16_t change : {1, 2}) {
        EXPECT_EQ(writeLettering("M31.CHT", "reletter=A=", change).reason, "can't read the chart");
    }
    EXPECT_TRUE(folderNames().empty()) << "a missing chart is never made";
    fs::create_directory("M31.CHT");
    EXPECT_FALSE(writeLettering("M31.CHT", "reletter=A=", 1).saved);
    EXPECT_TRUE(fs::is_directory("M31.CHT"));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
}

// A chart of two stars (8.5 at 10, 20 and 9.5 at 30, 40) and nothing after them.
const std::string kTwoStars = "head\r\nframe\r\nSCALE 0.5\r\n10 20 85 1\r\n30 40 95 1\r\n";

// The stars a chart loads with, as "x y mag" in table order.
std::vector<std::string> loadedStars(ChartModel& s, const std::string& name) {
    std::vector<std::string> stars;
    loadChartFile(s, name);
    for (int i = 1; i <= s.starCount; ++i) {
        const StarRecord& r = s.stars[static_cast<std::size_t>(i)];
        stars.push_back(std::to_string(r.x) + " " + std::to_string(r.y) + " " +
                        std::to_string(r.mag));
    }
    return stars;
}

// What is at the temporary name is never written through nor removed: a hard
// link to another file there keeps its name (it used to lose it), and a
// temporary file that another save holds is left to it while this save goes
// through under another name (it used to fail).
TEST_F(LetteringSaveTest, TempNameLinkedToAnotherFileLeavesThatFileAlone) {
    const fs::perms chartPerms = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms otherPerms = chartPerms | fs::perms::group_read | fs::perms::others_read;
    struct Case {
        const char* name;
        std::string before;
        std::int16_t change;
        std::string after;
    };
    const Case cases[] = {
        {"append", kTwoStars, 1, kTwoStars + "reletter=A==\r\n"},
        {"replace", kTwoStars + "\r\nreletter=B==\r\n", 1, kTwoStars + "\r\nreletter=A==\r\n"},
        {"delete", kTwoStars + "\r\nreletter=B==\r\n", 2, kTwoStars + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", c.before);
        fs::permissions("M31.CHT", chartPerms);
        writeBytes("other", "precious");
        fs::permissions("other", otherPerms);
        fs::create_hard_link("other", "M31.tmp");
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A==", c.change);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(readBytes("M31.CHT"), c.after);
        EXPECT_EQ(fs::status("M31.CHT").permissions() & fs::perms::all, chartPerms);
        EXPECT_EQ(readBytes("other"), "precious");
        EXPECT_EQ(fs::status("other").permissions() & fs::perms::all, otherPerms);
        EXPECT_EQ(fs::hard_link_count("other"), 2u);
        EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp", "other"}));
        fs::remove("other");
        fs::remove("M31.tmp");
    }

    // A temporary file locked by a save in progress is not taken away from it.
    const std::string chart = kTwoStars + "\r\nreletter=B==\r\n";
    writeBytes("M31.CHT", chart);
    writeBytes("M31.tmp", "being written");
    int holder = ::open("M31.tmp", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A==", 1);
    ::close(holder);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.tmp"), "being written");
    EXPECT_EQ(readBytes("M31.CHT"), kTwoStars + "\r\nreletter=A==\r\n");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));
}

// A lettering field of 300 bytes loads whole and goes back into the chart
// whole when another star's letter changes (it used to be cut to 256 bytes,
// and the user's text with it), also when the save builds on another
// program's save of the chart.
TEST_F(LetteringSaveTest, LongFieldsAreSavedWhole) {
    const std::string longField = "V1822 Lyr: " + std::string(289, 'n');
    ASSERT_EQ(longField.size(), 300u);
    writeBytes("M31.CHT", kTwoStars + "reletter=" + longField + "=B=@2\r\nafter\r\n");
    loadChartFile(state, "M31.CHT");
    ASSERT_EQ(state.starCount, 2);
    ASSERT_EQ(state.starLetter.at(1), longField);
    state.starLetter.at(2) = "C";
    LetteringSaveResult result = writeLettering("M31.CHT", buildLetteringLine(state), 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), kTwoStars + "reletter=" + longField + "=C=@2\r\nafter\r\n");

    ChartModel again;
    loadChartFile(again, "M31.CHT");
    EXPECT_EQ(again.starLetter.at(1), longField);
    EXPECT_EQ(again.starLetter.at(2), "C");
}

// A chart with more than one name: the save replaces the file under the
// chart's own name, as an atomic replace must, and the other names keep the
// old content.
TEST_F(LetteringSaveTest, HardLinkedChartIsReplacedUnderItsOwnName) {
    writeBytes("M31.CHT", kTwoStars);
    fs::create_hard_link("M31.CHT", "COPY.CHT");
    ASSERT_TRUE(writeLettering("M31.CHT", "reletter=A==", 1).saved);
    EXPECT_EQ(readBytes("M31.CHT"), kTwoStars + "reletter=A==\r\n");
    EXPECT_EQ(readBytes("COPY.CHT"), kTwoStars);
    EXPECT_EQ(fs::hard_link_count("M31.CHT"), 1u);
}

// Taking out a lettering line that ends the star list must not let the next
// line join the list: a note with three blanks would read as a star at (0, 0)
// of magnitude 0, and the home view would change.
TEST_F(LetteringSaveTest, DeleteNeverTurnsTheNextLineIntoAStar) {
    const std::string note = "Comparison stars from chart 1234ABC, photometry 2019";
    const std::string lf = "head\nframe\nSCALE 0.5\n10 20 85 1\n30 40 95 1\n";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"a note follows", kTwoStars + "reletter=A=B=@2\r\n" + note + "\r\n",
         kTwoStars + "\r\n" + note + "\r\n"},
        {"LF, the note is the last line", lf + "reletter=A=B=\n" + note, lf + "\n" + note},
        {"a plain line follows", kTwoStars + "reletter=A=B=\r\nend\r\n", kTwoStars + "end\r\n"},
        {"an empty line before it", kTwoStars + "\r\nreletter=A=B=\r\n" + note + "\r\n",
         kTwoStars + "\r\n" + note + "\r\n"},
        // Past the DOS end-of-file mark the note is no text, so it cannot become a star.
        {"the note after Ctrl-Z", kTwoStars + "reletter=A=B=@2\r\n\x1a" + note + "\r\n",
         kTwoStars + "\x1a" + note + "\r\n"},
    };
    const std::vector<std::string> stars = {"10 20 85", "30 40 95"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", c.before);
        ASSERT_EQ(loadedStars(state, "M31.CHT"), stars);
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter===", 2);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(readBytes("M31.CHT"), c.after);
        EXPECT_EQ(loadedStars(state, "M31.CHT"), stars);
        EXPECT_FALSE(state.fileHasLettering);
    }
}

// A lettering line that would read as a star line (three blanks; the lines the
// editor builds have none) never lands where it would join the star list.
TEST_F(LetteringSaveTest, LetteringLineNeverJoinsTheStarList) {
    const std::string odd = "reletter=A A=B B=C C=";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"appended after the last star", kTwoStars, kTwoStars + "\r\n" + odd + "\r\n"},
        {"replacing the line that ends the list", kTwoStars + "reletter=C=\r\nend\r\n",
         kTwoStars + "\r\n" + odd + "\r\nend\r\n"},
        {"after an empty line already", kTwoStars + "\r\nreletter=C=\r\n",
         kTwoStars + "\r\n" + odd + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(letteredChart(c.before, odd, 1), c.after);
        writeBytes("M31.CHT", c.after);
        EXPECT_EQ(loadedStars(state, "M31.CHT").size(), 2u);
        EXPECT_EQ(state.starLetter.at(1), "A A");
    }
}

// Two programs saving one chart at once take turns: every read of the chart
// in the meantime finds one of the versions written, whole, and no save fails.
TEST_F(LetteringSaveTest, TwoProcessesSavingOneChartTakeTurns) {
    const std::string base = kTwoStars + "\r\n";
    writeBytes("M31.CHT", base);
    // Each saver replaces, appends (after a delete) and deletes its own
    // lettering lines for one second; its exit status says whether every
    // save went through.
    auto saver = [](char who) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        int failures = 0;
        int saves = 0;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            const std::string line =
                std::string("reletter=") + who + static_cast<char>('0' + i % 10) + "==";
            failures += writeLettering("M31.CHT", line, i % 3 == 2 ? 2 : 1).saved ? 0 : 1;
            ++saves;
        }
        ::_exit(failures == 0 && saves > 0 ? 0 : 1);
    };
    pid_t children[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            saver(k == 0 ? 'A' : 'B');
        }
    }
    auto valid = [&](const std::string& bytes) {
        if (bytes == base) {
            return true;
        }
        const std::string line = bytes.size() > base.size() ? bytes.substr(base.size()) : "";
        return bytes.compare(0, base.size(), base) == 0 && line.size() == 15 &&
               line.compare(0, 9, "reletter=") == 0 && (line[9] == 'A' || line[9] == 'B') &&
               line[10] >= '0' && line[10] <= '9' && line.compare(11, 4, "==\r\n") == 0;
    };
    int reads = 0;
    int damaged = 0;
    std::string example;
    int running = 2;
    int statuses[2] = {-1, -1};
    while (running > 0) {
        const std::string bytes = readBytes("M31.CHT");
        ++reads;
        if (!valid(bytes)) {
            ++damaged;
            example = bytes;
        }
        for (int k = 0; k < 2; ++k) {
            int status = 0;
            if (statuses[k] == -1 && ::waitpid(children[k], &status, WNOHANG) == children[k]) {
                statuses[k] = status;
                --running;
            }
        }
    }
    EXPECT_EQ(damaged, 0) << "of " << reads << " reads, for example: " << example;
    for (int status : statuses) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    EXPECT_TRUE(valid(readBytes("M31.CHT")));
    EXPECT_EQ(loadedStars(state, "M31.CHT").size(), 2u);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
}

// A save that finds another save's lock on the chart waits for it, and then
// builds on the chart that one left under the name, not on the file it had
// opened first.
TEST_F(LetteringSaveTest, SaveWaitsForAnotherAndBuildsOnItsChart) {
    writeBytes("M31.CHT", kTwoStars);
    const int first = ::open("M31.CHT", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);
    // The other save: it renames its new chart over the old one after a
    // while, and only then lets go of its lock.
    std::thread other([first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writeBytes("other.new", kTwoStars + "reletter=B=A=\r\nnote\r\n");
        fs::rename("other.new", "M31.CHT");
        ::close(first);
    });
    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=B=", 1);
    other.join();
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), kTwoStars + "reletter=A=B=\r\nnote\r\n");
}

// A save killed at any step (here in the middle of its write, before its
// sync, before its rename) leaves the old chart byte for byte, and the
// temporary file it leaves behind does not stop the next save.
TEST_F(LetteringSaveTest, SaveKilledPartWayLeavesTheOldChart) {
    struct Case {
        const char* name;
        std::string chart;
        void (*kill)(LetteringFileOps&);
    };
    auto midWrite = [](LetteringFileOps& ops) {
        ops.write = [](int fd, const void* data, std::size_t n) -> ssize_t {
            static_cast<void>(::write(fd, data, n / 2));
            ::raise(SIGKILL);
            return -1;
        };
    };
    auto atSync = [](LetteringFileOps& ops) {
        ops.fsync = [](int) {
            ::raise(SIGKILL);
            return -1;
        };
    };
    auto atRename = [](LetteringFileOps& ops) {
        ops.rename = [](const fs::path&, const fs::path&, std::error_code&) { ::raise(SIGKILL); };
    };
    const std::string lettered = kTwoStars + "\r\nreletter=B=A=@1\r\n";
    const Case cases[] = {
        {"append, mid-write", kTwoStars, midWrite}, {"append, at sync", kTwoStars, atSync},
        {"append, at rename", kTwoStars, atRename}, {"replace, mid-write", lettered, midWrite},
        {"replace, at rename", lettered, atRename},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", c.chart);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LetteringFileOps ops = LetteringFileOps::system();
            c.kill(ops);
            writeLettering("M31.CHT", "reletter=A=B=", 1, ops);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(readBytes("M31.CHT"), c.chart);

        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=B=", 1);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(loadedStars(state, "M31.CHT").size(), 2u);
        EXPECT_EQ(state.starLetter.at(1), "A");
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
    }
}

// A save killed while a user's own file holds the first temporary name left
// its file under the next name: the next save removes that leftover, made by
// a save, and keeps the user's file.
TEST_F(LetteringSaveTest, LeftoverUnderAnotherNameIsRemovedAndTheUsersFileKept) {
    writeBytes("M31.CHT", kTwoStars);
    writeBytes("M31.tmp", "my notes");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LetteringFileOps ops = LetteringFileOps::system();
        ops.fsync = [](int) {
            ::raise(SIGKILL);
            return -1;
        };
        writeLettering("M31.CHT", "reletter=A=B=", 1, ops);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(folderNames(), (std::vector<std::string>{"M31.1.tmp", "M31.CHT", "M31.tmp"}));

    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=B=A=", 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), kTwoStars + "reletter=B=A=\r\n");
    EXPECT_EQ(readBytes("M31.tmp"), "my notes");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));
}

// A leftover's mark names the file itself: the user's own M31.tmp that a
// backup restored from such a leftover, attributes and all, is another file
// and stays (it used to be removed as a leftover). The leftover itself, also
// when it belongs to the chart's owner rather than to the user saving, goes.
TEST_F(LetteringSaveTest, RestoredCopyOfALeftoverIsTheUsersFile) {
    auto killedSave = [] {
        pid_t child = ::fork();
        if (child == 0) {
            LetteringFileOps ops = LetteringFileOps::system();
            ops.rename = [](const fs::path&, const fs::path&, std::error_code&) {
                ::raise(SIGKILL);
            };
            writeLettering("M31.CHT", "reletter=A=B=", 1, ops);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status);
    };
    writeBytes("M31.CHT", kTwoStars);
    ASSERT_TRUE(killedSave());
    ASSERT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));
    const std::string left = readBytes("M31.tmp");
    ASSERT_GT(skyplot::testing::restoreWithAttributes("M31.tmp"), 0);

    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=B=A=", 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), kTwoStars + "reletter=B=A=\r\n");
    EXPECT_EQ(readBytes("M31.tmp"), left);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));

    // A real leftover under the next name, given to the chart's owner as a
    // save by root does, is removed by the next save.
    ASSERT_TRUE(killedSave());
    ASSERT_EQ(folderNames(), (std::vector<std::string>{"M31.1.tmp", "M31.CHT", "M31.tmp"}));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown("M31.CHT", 65534, 65534), 0);
        ASSERT_EQ(::chown("M31.1.tmp", 65534, 65534), 0);
    }
    result = writeLettering("M31.CHT", "reletter=A=B=", 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));
    EXPECT_EQ(readBytes("M31.tmp"), left);
}

// The rename that replaces the chart needs only the folder's permission; a
// save still refuses a chart that a write to it would be refused, and one with
// no write permission for anybody even to root. Each case is a real save by
// an unprivileged user (a child process that gives up root) or, when the
// tests do not run as root, by the user running them.
TEST_F(LetteringSaveTest, ChartTheUserMayNotWriteIsNotSaved) {
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        fs::perms perms;
        bool ownedByTheSaver;
        bool saved;
    };
    const Case cases[] = {
        {"0444, the saver's own", fs::perms(0444), true, false},
        {"0644, the saver's own", fs::perms(0644), true, true},
        {"0644, another user's", fs::perms(0644), false, false},
        {"0666, another user's", fs::perms(0666), false, true},
    };
    const std::string chart = kTwoStars;
    const bool root = ::geteuid() == 0;
    // The folder lets anybody make and rename files in it.
    fs::permissions(folder, fs::perms(0777));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", chart);
        fs::permissions("M31.CHT", c.perms);
        if (root) {
            const uid_t owner = c.ownedByTheSaver ? nobody : 0;
            ASSERT_EQ(::chown("M31.CHT", owner, owner), 0);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const bool dropped = ::setgroups(0, nullptr) == 0 &&
                                     ::setresgid(nobody, nobody, nobody) == 0 &&
                                     ::setresuid(nobody, nobody, nobody) == 0;
                if (!dropped) {
                    ::_exit(3);
                }
                LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A==", 1);
                ::_exit(result.saved ? 0 : result.reason == "chart is read-only" ? 1 : 2);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.saved ? 0 : 1);
        } else if (c.ownedByTheSaver) {
            LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A==", 1);
            EXPECT_EQ(result.saved, c.saved);
            EXPECT_EQ(result.reason, c.saved ? "" : "chart is read-only");
        } else {
            fs::remove("M31.CHT");
            continue;
        }
        EXPECT_EQ(readBytes("M31.CHT"), c.saved ? chart + "reletter=A==\r\n" : chart);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
        fs::remove("M31.CHT");
    }

    // Root's writes ignore the permission bits, but a chart with none for
    // writing is write-protected on purpose and stays as it is; one that some
    // user may write is saved, as root's write would be.
    if (root) {
        struct RootCase {
            fs::perms perms;
            bool saved;
        };
        const RootCase rootCases[] = {
            {fs::perms(0444), false}, {fs::perms(0400), false}, {fs::perms(0000), false},
            {fs::perms(0464), true},  {fs::perms(0446), true},
        };
        for (const RootCase& c : rootCases) {
            SCOPED_TRACE(static_cast<int>(c.perms));
            writeBytes("M31.CHT", chart);
            ASSERT_EQ(::chown("M31.CHT", nobody, nobody), 0);
            fs::permissions("M31.CHT", c.perms);
            LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A==", 1);
            EXPECT_EQ(result.saved, c.saved) << result.reason;
            EXPECT_EQ(result.reason, c.saved ? "" : "chart is read-only");
            EXPECT_EQ(readBytes("M31.CHT"), c.saved ? chart + "reletter=A==\r\n" : chart);
            EXPECT_EQ(fs::status("M31.CHT").permissions() & fs::perms::all, c.perms);
            fs::remove("M31.CHT");
        }
    }
}

// A save that its caller gives up (the window closed) at any of its waits
// ends at once and leaves the chart as it was and no temporary file.
TEST_F(LetteringSaveTest, AbandonedSaveLeavesTheChartAsItWas) {
    // Large enough to be read in several pieces on each pass.
    std::string big = kTwoStars + "\r\nreletter=B=A=\r\n";
    big.append(300000, 'n');
    big += "\r\n";
    struct Case {
        const char* name;
        int yesAnswers;  // before the first no
        bool lockedByAnother;
    };
    const Case cases[] = {
        {"before reading", 0, false},
        {"while scanning", 2, false},
        {"while copying", 7, false},
        {"while waiting for another save", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", big);
        int holder = -1;
        if (c.lockedByAnother) {
            holder = ::open("M31.CHT", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        int asked = 0;
        LetteringFileOps ops = LetteringFileOps::system();
        ops.carryOn = [&] { return asked++ < c.yesAnswers; };
        const auto start = std::chrono::steady_clock::now();
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=B=", 1, ops);
        const auto took = std::chrono::steady_clock::now() - start;
        if (holder >= 0) {
            ::close(holder);
        }
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.reason, "save abandoned");
        EXPECT_EQ(asked, c.yesAnswers + 1);
        EXPECT_LT(took, std::chrono::seconds(2)) << "the wait for the lock takes up to 3 s";
        EXPECT_TRUE(readBytes("M31.CHT") == big);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
    }
    // Asked and always answered yes, the save goes through.
    LetteringFileOps ops = LetteringFileOps::system();
    int asked = 0;
    ops.carryOn = [&] { return ++asked > 0; };
    EXPECT_TRUE(writeLettering("M31.CHT", "reletter=A=B=", 1, ops).saved);
    EXPECT_GT(asked, 7);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
}

// A chart that is a symbolic link stays one: every save replaces the file at
// the end of the links, through a temporary file beside that file.
TEST_F(LetteringSaveTest, SymlinkedChartKeepsItsLink) {
    fs::create_directory("data");
    writeBytes("data/real.cht", kTwoStars);
    fs::create_symlink("data/real.cht", "LINK.CHT");
    fs::create_symlink("LINK.CHT", "M31.CHT");
    std::vector<std::string> renames;
    LetteringFileOps ops = LetteringFileOps::system();
    ops.rename = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
        renames.push_back(from.string() + " -> " + to.string());
        fs::rename(from, to, ec);
    };
    struct Step {
        std::int16_t change;
        std::string after;
    };
    const Step steps[] = {
        {1, kTwoStars + "reletter=A=B=\r\n"},
        {1, kTwoStars + "reletter=B=A=\r\n"},
        {2, kTwoStars},
    };
    for (const Step& step : steps) {
        const std::string line = step.after.size() > kTwoStars.size()
                                     ? step.after.substr(kTwoStars.size(), 13)
                                     : "reletter=";
        LetteringSaveResult result = writeLettering("M31.CHT", line, step.change, ops);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(readBytes("data/real.cht"), step.after);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status("M31.CHT")));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status("LINK.CHT")));
    }
    EXPECT_EQ(renames, std::vector<std::string>(3, "data/real.tmp -> data/real.cht"));
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"LINK.CHT", "M31.CHT", "data"}));
    EXPECT_EQ(fs::directory_iterator("data")->path().filename(), "real.cht");

    // A link that points nowhere, and one that points at itself: nothing is made.
    fs::create_symlink("nowhere.cht", "GONE.CHT");
    fs::create_symlink("LOOP.CHT", "LOOP.CHT");
    for (const char* name : {"GONE.CHT", "LOOP.CHT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(writeLettering(name, "reletter=A=", 1).reason, "can't read the chart");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status("nowhere.cht")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("nowhere.tmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("LOOP.tmp")));
}

}  // namespace
}  // namespace chart

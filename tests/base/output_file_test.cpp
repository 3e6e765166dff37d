// A whole output file written through a temporary file: a run killed between
// its write and its rename leaves a temporary file that the next run in that
// folder removes, and nothing that run did not make is ever removed.
#include "base/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/temp_file.h"
#include "support/file_bytes.h"
#include "support/restored_copy.h"
#include "support/scratch_folder.h"

namespace {

// Set in a child that is to die as a kill between write and rename would
// leave things: rename and link of the program under test stop it there.
bool killAtRename = false;

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    if (killAtRename) {
        ::raise(SIGKILL);
    }
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" int link(const char* from, const char* to) noexcept {
    if (killAtRename) {
        ::raise(SIGKILL);
    }
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

namespace lyran::testing {
namespace {

namespace fs = std::filesystem;
using skyplot::testing::readBytes;
using skyplot::testing::writeBytes;

std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Runs writeWholeFile in a child killed at its rename (or link); returns the
// temporary file it left.
std::string killedWrite(const std::string& name, bool replace) {
    const std::vector<std::string> before = folderNames();
    const pid_t child = ::fork();
    if (child == 0) {
        killAtRename = true;
        writeWholeFile(name, bytesOf("killed " + name), replace);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    for (const std::string& now : folderNames()) {
        if (std::find(before.begin(), before.end(), now) == before.end()) {
            EXPECT_EQ(readBytes(now), "killed " + name);
            return now;
        }
    }
    ADD_FAILURE() << "the killed write left nothing";
    return {};
}

TEST(OutputFile, KilledWritesLeaveTemporaryFilesTheNextRunRemoves) {
    skyplot::testing::ScratchFolder scratch("lyran-output-file");
    struct Case {
        const char* name;
        bool replace;
    };
    const Case cases[] = {{"o.svg", true}, {"o.png", true}, {"o.gif", false}, {"o.svg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string left = killedWrite(c.name, c.replace);
        EXPECT_TRUE(left.starts_with(std::string(".") + c.name + ".")) << left;
        EXPECT_TRUE(isOutputTempName(left)) << left;
        // Each run in the folder clears away what the killed one before it left.
        EXPECT_EQ(folderNames(), std::vector<std::string>{left});
    }
    EXPECT_EQ(writeWholeFile("other.pdf", bytesOf("pdf"), false), "");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"other.pdf"});
    EXPECT_EQ(readBytes("other.pdf"), "pdf");
}

// What looks like a temporary file of ours but was not left by a run stays:
// a user's file under such a name, a copy of a leftover restored with its
// attributes, a leftover of a run still writing (locked), one owned by
// another user, one with a second name, and a link to a leftover.
TEST(OutputFile, OnlyItsOwnLeftoversAreRemoved) {
    skyplot::testing::ScratchFolder scratch("lyran-output-file-keep");
    writeBytes(".o.svg.lyran-Ab12Cd", "my notes");
    writeBytes("v.tmp", "mine");
    const std::string restored = killedWrite("r.svg", true);
    EXPECT_GT(skyplot::testing::restoreWithAttributes(restored), 0);
    const std::string busy = killedWrite("b.svg", true);
    const int holder = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    if (::geteuid() == 0) {
        // Another user's leftover (only root can make one here).
        const std::string foreign = killedWrite("f.svg", true);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    const std::string linked = killedWrite("l.svg", true);
    fs::create_hard_link(linked, "l.svg.second");
    const std::string pointed = killedWrite("p.svg", true);
    fs::rename(pointed, "p.target");
    fs::create_symlink("p.target", pointed);
    const std::vector<std::string> before = folderNames();

    EXPECT_EQ(writeWholeFile("o.svg", bytesOf("svg"), true), "");
    ::close(holder);
    std::vector<std::string> expected = before;
    expected.push_back("o.svg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderNames(), expected);
    EXPECT_EQ(readBytes(".o.svg.lyran-Ab12Cd"), "my notes");
    EXPECT_EQ(readBytes("v.tmp"), "mine");
    EXPECT_EQ(readBytes(restored), "killed r.svg");
}

// The written file itself carries no mark, and a failed write leaves nothing.
TEST(OutputFile, WrittenFileIsNoTemporaryFile) {
    skyplot::testing::ScratchFolder scratch("lyran-output-file-done");
    EXPECT_EQ(writeWholeFile("a.gif", bytesOf("gif"), false), "");
    EXPECT_EQ(::getxattr("a.gif", "user.lyran.temporary", nullptr, 0), -1);
    fs::rename("a.gif", ".a.gif.lyran-Qw12Er");  // a user names it so: it stays
    EXPECT_EQ(writeWholeFile("a.gif", bytesOf("gif"), false), "");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{".a.gif.lyran-Qw12Er", "a.gif"}));
    EXPECT_EQ(writeWholeFile("a.gif", bytesOf("again"), false), "a.gif: exists (--force replaces it)");
    fs::create_directory("d");
    EXPECT_NE(writeWholeFile("d", bytesOf("x"), true), "");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{".a.gif.lyran-Qw12Er", "a.gif", "d"}));
}

}  // namespace
}  // namespace lyran::testing

// Temporary files on a disk that keeps no user attributes (FAT, some network
// file systems): this program's attribute calls all fail as they do there.
// What killed runs leave under names of our own is still removed; what stands
// at a name a user may have chosen stays.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "chart/lettering_save.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

extern "C" {
ssize_t fgetxattr(int, const char*, void*, size_t) noexcept {
    errno = ENOTSUP;
    return -1;
}
int fsetxattr(int, const char*, const void*, size_t, int) noexcept {
    errno = ENOTSUP;
    return -1;
}
int fremovexattr(int, const char*) noexcept {
    errno = ENOTSUP;
    return -1;
}
}

namespace {

bool killAtRename = false;

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    if (killAtRename) {
        ::raise(SIGKILL);
    }
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace chart {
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

// Runs `work` in a child that dies at its rename; true when it did.
template <typename Work>
bool killedAtRename(Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
        killAtRename = true;
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

const std::string kChart = "head\r\nframe\r\nSCALE 0.5\r\n10 20 85 1\r\n30 40 95 1\r\n";

// Saves killed again and again used to fill M31.1.tmp to M31.9.tmp until every
// save failed with "tmp name in use".
TEST(NoUserAttributes, KilledLetteringSavesNeverUseUpTheTemporaryNames) {
    skyplot::testing::ScratchFolder scratch("lyran-no-attributes");
    writeBytes("M31.CHT", kChart);
    writeBytes("M31.tmp", "my notes");
    for (int kill = 0; kill < 12; ++kill) {
        ASSERT_TRUE(killedAtRename([] { writeLettering("M31.CHT", "reletter=A=B=", 1); }));
        EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.1.tmp", "M31.CHT", "M31.tmp"}))
            << "after kill " << kill;
    }
    const LetteringSaveResult result = writeLettering("M31.CHT", "reletter=B=A=", 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), kChart + "reletter=B=A=\r\n");
    // The first name may be anybody's: it is never taken for a leftover here.
    EXPECT_EQ(readBytes("M31.tmp"), "my notes");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));
}

TEST(NoUserAttributes, KilledExportsLeaveNothingBehindForLong) {
    skyplot::testing::ScratchFolder scratch("lyran-no-attributes-export");
    const std::string bytes = "GIF89a";
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    for (int kill = 0; kill < 3; ++kill) {
        ASSERT_TRUE(killedAtRename([&] { lyran::writeWholeFile("o.gif", data, true); }));
        EXPECT_EQ(folderNames().size(), 1u) << "after kill " << kill;
    }
    writeBytes("o.gif.tmp", "mine");
    EXPECT_EQ(lyran::writeWholeFile("o.gif", data, true), "");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"o.gif", "o.gif.tmp"}));
}

}  // namespace
}  // namespace chart

// The system's paper size as libpaper's settings give it, read so that no
// file under those names can stop or crash the program: a pipe (nobody
// writing), a device, an endless file, a folder all give A4 at once, as does
// an empty file.
#include "skyplot/desktop/paper_size.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/scratch_folder.h"

namespace skyplot::testing {
namespace {

namespace fs = std::filesystem;

// The paper systemPaperSize gives in a child process under the environment
// given ("name WIDTHxHEIGHT"), or nothing when the child did not answer within
// 5 seconds or died.
std::optional<std::string> paperInChild(const char* paperSize, const char* paperConf) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (paperSize != nullptr) {
            ::setenv("PAPERSIZE", paperSize, 1);
        } else {
            ::unsetenv("PAPERSIZE");
        }
        if (paperConf != nullptr) {
            ::setenv("PAPERCONF", paperConf, 1);
        } else {
            ::unsetenv("PAPERCONF");
        }
        const PaperSize paper = systemPaperSize();
        const std::string answer = paper.name + " " + std::to_string(static_cast<int>(paper.width_mm)) +
                                   "x" + std::to_string(static_cast<int>(paper.height_mm));
        static_cast<void>(::write(fds[1], answer.data(), answer.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    pollfd watch{fds[0], POLLIN, 0};
    std::optional<std::string> answer;
    if (::poll(&watch, 1, 5000) == 1) {
        char buffer[256];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got > 0) {
            answer = std::string(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return answer;
}

TEST(SystemPaper, EveryPaperFileGivesAnAnswerAtOnce) {
    ScratchFolder scratch("lyran-paper");
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    fs::create_directory("folder");
    std::ofstream("empty");
    std::ofstream("letter") << "# the office printer\n\n   letter  \n";
    std::ofstream("comment only") << "# a4\n";
    std::ofstream("legal") << "legal\n";
    std::ofstream("tiny") << "a7\n";
    std::ofstream("unknown") << "napkin\n";
    const std::string folder = scratch.path().string() + "/";
    struct Case {
        const char* paperSize;
        std::string paperConf;
        const char* paper;
    };
    const Case cases[] = {
        {nullptr, folder + "fifo", "a4 210x297"},
        {nullptr, "/dev/zero", "a4 210x297"},
        {nullptr, "/dev/null", "a4 210x297"},
        {nullptr, "/dev/tty", "a4 210x297"},
        {nullptr, folder + "folder", "a4 210x297"},
        {nullptr, folder + "missing", "a4 210x297"},
        {nullptr, folder + "empty", "a4 210x297"},
        {nullptr, folder + "comment only", "a4 210x297"},
        {nullptr, folder + "letter", "letter 215x279"},
        {nullptr, folder + "legal", "legal 215x355"},
        {nullptr, folder + "tiny", "a4 210x297"},
        {nullptr, folder + "unknown", "a4 210x297"},
        {"LETTER", folder + "fifo", "letter 215x279"},
        {"", folder + "letter", "a4 210x297"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.paperSize != nullptr ? c.paperSize : "(unset)") + ", " +
                     c.paperConf);
        EXPECT_EQ(paperInChild(c.paperSize, c.paperConf.c_str()).value_or("no answer"), c.paper);
    }
}

}  // namespace
}  // namespace skyplot::testing

// The file side of the lettering save: building the "reletter=" line and
// writing it into the chart file without ever leaving a damaged chart behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "state.h"

namespace skyplot {

// "reletter=", each star's letter followed by "=", then "@" and the variable's
// index when there is a variable.
std::string buildLetteringLine(const SkyplotState& s);

// The temporary file of a rewrite: the chart name less its last three
// characters, followed by "tmp" (M31.CHT gives M31.tmp), beside the chart.
std::filesystem::path letteringTempPath(const std::filesystem::path& chart);

// The file operations the save uses. The defaults are the POSIX calls and
// std::filesystem; a test replaces one to make it fail.
struct LetteringFileOps {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, void* buffer, std::size_t count)> read;
    std::function<ssize_t(int fd, const void* buffer, std::size_t count)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd, off_t length)> ftruncate;
    std::function<int(int fd)> close;
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& ec)>
        rename;
    std::function<bool(const std::filesystem::path& path, std::error_code& ec)> remove;

    static LetteringFileOps system();
};

struct LetteringSaveResult {
    bool saved = false;
    // Why not, short enough for the panel (at most 21 characters).
    std::string reason;
};

// Writes the lettering line into the chart. With letteringChange 1 and no
// lettering in the file the line is appended; otherwise the chart is copied
// through the temporary file with its lettering line replaced (1) or left out
// (2), and the copy renamed over the chart. On failure the chart is as it was
// and no temporary file of ours is left.
LetteringSaveResult writeLettering(const std::filesystem::path& chart, const std::string& line,
                                   std::int16_t letteringChange, bool fileHasLettering,
                                   const LetteringFileOps& ops = LetteringFileOps::system());

}  // namespace skyplot

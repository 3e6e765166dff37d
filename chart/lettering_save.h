// The file side of the lettering save: building the "reletter=" line and
// writing it into the chart file without ever leaving a damaged chart behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "chart/chart_model.h"

namespace chart {

// "reletter=", each star's letter followed by "=", then "@" and the variable's
// index when there is a variable.
std::string buildLetteringLine(const ChartModel& s);

// The temporary file of a rewrite: the chart name less its last three
// characters, followed by "tmp" (M31.CHT gives M31.tmp), beside the chart.
// When that name is taken by a file the save did not make, an alternative
// (1 to 9) puts its number before the "tmp": M31.1.tmp.
std::filesystem::path letteringTempPath(const std::filesystem::path& chart, int alternative = 0);

// The file operations the save uses. The defaults are the POSIX calls and
// std::filesystem; a test replaces one to make it fail.
struct LetteringFileOps {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, void* buffer, std::size_t count)> read;
    std::function<ssize_t(int fd, const void* buffer, std::size_t count)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& ec)>
        rename;
    std::function<bool(const std::filesystem::path& path, std::error_code& ec)> remove;
    // Asked before each piece of the chart is read and while the save waits
    // for another one: false gives the save up ("save abandoned"), leaving the
    // chart as it was and no temporary file. Empty: the save always carries on.
    std::function<bool()> carryOn;

    static LetteringFileOps system();
};

struct LetteringSaveResult {
    bool saved = false;
    // Why not, short enough for the panel (at most 21 characters).
    std::string reason;
};

// Writes the lettering line into the chart: with letteringChange 1 it replaces
// the chart's lettering line, or is added at the end of the text when the
// chart has none; with 2 the lettering line is taken out. The chart as it is
// at the save decides, so a save that comes after another program's save
// builds on it. Every save writes the whole new chart into the temporary file
// and renames it over the chart, so the chart is always either the old file or
// the new one; on failure no temporary file of ours is left. A file at the
// temporary name that the save did not make is never removed nor written
// through: the save takes another temporary name. A chart the user may not
// write is refused ("chart is read-only"), although the rename would need only
// the folder's permission. Saves of one chart by several programs take turns
// (an advisory lock on the chart). A chart that is a symbolic link keeps the
// link: the file it points to is replaced, the temporary file made beside that
// file.
LetteringSaveResult writeLettering(const std::filesystem::path& chart, const std::string& line,
                                   std::int16_t letteringChange,
                                   const LetteringFileOps& ops = LetteringFileOps::system());

// The new content of a chart, or nothing when the save leaves it as it is
// (a delete with no lettering line in it). Only the text before the first
// byte 26 (the DOS end-of-file mark, where the reader stops) is looked at; the
// mark and everything after it stay as they are.
std::optional<std::string> letteredChart(const std::string& bytes, const std::string& line,
                                         std::int16_t letteringChange);

}  // namespace chart

#include "lettering_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "chart_text.h"

namespace skyplot {

namespace fs = std::filesystem;

std::string buildLetteringLine(const SkyplotState& s) {
    std::string line = "reletter=";
    for (int i = 1; i <= s.starCount; ++i) {
        auto at = static_cast<std::size_t>(i);
        if (at < s.starLetter.size()) {
            line += s.starLetter[at];
        }
        line += '=';
    }
    if (s.variableStar > 0) {
        line += '@';
        line += std::to_string(s.variableStar);
    }
    return line;
}

fs::path letteringTempPath(const fs::path& chart) {
    std::string name = chart.filename().string();
    name = name.size() >= 3 ? name.substr(0, name.size() - 3) + "tmp" : name + ".tmp";
    return chart.parent_path() / name;
}

LetteringFileOps LetteringFileOps::system() {
    LetteringFileOps ops;
    ops.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    ops.read = [](int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); };
    ops.write = [](int fd, const void* buffer, std::size_t count) {
        return ::write(fd, buffer, count);
    };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
    ops.close = [](int fd) { return ::close(fd); };
    ops.rename = [](const fs::path& from, const fs::path& to, std::error_code& ec) {
        fs::rename(from, to, ec);
    };
    ops.remove = [](const fs::path& path, std::error_code& ec) { return fs::remove(path, ec); };
    return ops;
}

namespace {

LetteringSaveResult failed(std::string reason) {
    return {false, std::move(reason)};
}

std::string writeFailure(int error) {
    return error == ENOSPC ? "disk full" : "write failed";
}

// One line of the file as the chart reader sees it: a line ends at a line
// feed, and a carriage return before it belongs to the line end. Its text runs
// from start to textEnd, its line end (none on a last line without one) up to
// end.
struct LineSpan {
    std::size_t start = 0;
    std::size_t textEnd = 0;
    std::size_t end = 0;
};

std::vector<LineSpan> splitLines(const std::string& bytes) {
    std::vector<LineSpan> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        LineSpan line;
        line.start = pos;
        std::size_t stop = bytes.find('\n', pos);
        line.end = stop == std::string::npos ? bytes.size() : stop + 1;
        line.textEnd = stop == std::string::npos ? bytes.size() : stop;
        if (line.textEnd > line.start && bytes[line.textEnd - 1] == '\r') {
            --line.textEnd;
        }
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
}

bool isFrameLine(std::string_view trimmed) {
    std::size_t at = trimmed.find("frame");
    return at != std::string_view::npos && at <= 1;
}

// A star line has at least three spaces once trimmed.
bool isStarLine(std::string_view trimmed) {
    std::size_t spaces = 0;
    for (char c : trimmed) {
        spaces += c == ' ' ? 1 : 0;
    }
    return spaces >= 3;
}

// The lettering line as the chart reader finds it: the first line holding
// "reletter=" after the star lines. A heading, the frame lines or a star's
// legend may hold the same text and are never taken for it.
std::optional<std::size_t> findLetteringLine(const std::string& bytes,
                                             const std::vector<LineSpan>& lines) {
    auto text = [&](std::size_t k) {
        return std::string_view(bytes).substr(lines[k].start, lines[k].textEnd - lines[k].start);
    };
    std::size_t k = 0;
    while (k < lines.size() && !isFrameLine(trimSpaces(text(k)))) {
        ++k;
    }
    // Past the frame line and the line after it, whatever that holds.
    k += 2;
    // The reader keeps a signed 16-bit count of stars: star lines past the
    // 32767th are trailing lines to it, and so may hold its lettering line.
    constexpr std::size_t kMaxStarLines = 32767;
    std::size_t starLines = 0;
    while (k < lines.size() && starLines < kMaxStarLines && isStarLine(trimSpaces(text(k)))) {
        ++k;
        ++starLines;
    }
    for (; k < lines.size(); ++k) {
        if (text(k).find("reletter=") != std::string_view::npos) {
            return k;
        }
    }
    return std::nullopt;
}

// The line end the file uses, judged by its first one; CR LF when it has none.
std::string fileLineEnd(const std::string& bytes) {
    std::size_t stop = bytes.find('\n');
    if (stop == std::string::npos) {
        return "\r\n";
    }
    return stop > 0 && bytes[stop - 1] == '\r' ? "\r\n" : "\n";
}

// The lettering line as it is added at the end of the file. A last line
// without a line end gets one first, so the lettering never joins it; a last
// line ending in a carriage return only needs the line feed.
std::string appendedText(const std::string& bytes, const std::string& line) {
    std::string eol = fileLineEnd(bytes);
    std::string text;
    if (!bytes.empty() && bytes.back() == '\r') {
        text = "\n";
    } else if (!bytes.empty() && bytes.back() != '\n') {
        text = eol;
    }
    return text + line + eol;
}

bool readAll(const LetteringFileOps& ops, int fd, std::string& bytes) {
    char buffer[65536];
    while (true) {
        ssize_t n = ops.read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// Reads the whole chart; false when it is missing, unreadable or no regular
// file. Opening never waits, not even on a pipe standing at the chart's name.
bool readChart(const LetteringFileOps& ops, const fs::path& chart, std::string& bytes,
               mode_t& mode) {
    int fd = ops.open(chart.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && readAll(ops, fd, bytes);
    mode = info.st_mode & 07777;
    ops.close(fd);
    return ok;
}

// Writes all of text, carrying on after partial writes; sets errno on failure.
bool writeAll(const LetteringFileOps& ops, int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ops.write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Adds the text at the end of the chart in one write. A write that falls short
// is cut back to the old size, so no half line stays behind.
LetteringSaveResult appendToChart(const LetteringFileOps& ops, const fs::path& chart,
                                  const std::string& bytes, const std::string& line) {
    std::string text = appendedText(bytes, line);
    // Never creates a chart: one that vanished is reported, not remade.
    int fd = ops.open(chart.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        return failed("can't open the chart");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ops.close(fd);
        return failed("can't open the chart");
    }
    off_t oldSize = info.st_size;
    ssize_t n = ops.write(fd, text.data(), text.size());
    int error = errno;
    if (n != static_cast<ssize_t>(text.size())) {
        ops.ftruncate(fd, oldSize);
        ops.close(fd);
        return failed(n < 0 ? writeFailure(error) : "write failed");
    }
    if (ops.fsync(fd) != 0) {
        ops.ftruncate(fd, oldSize);
        ops.close(fd);
        return failed("sync failed");
    }
    if (ops.close(fd) != 0) {
        return failed("write failed");
    }
    return {true, {}};
}

// Writes the new content into the temporary file and renames it over the
// chart. The chart itself is never opened for writing, so whatever fails it
// keeps its old content.
LetteringSaveResult replaceChart(const LetteringFileOps& ops, const fs::path& chart,
                                 const std::string& content, mode_t mode) {
    fs::path temp = letteringTempPath(chart);
    if (temp == chart) {
        return failed("tmp name in use");
    }
    // Something that is not a regular file at the temporary name (a folder,
    // a link, a device) is none of ours: leave it alone.
    struct stat existing {};
    if (::lstat(temp.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        return failed("tmp name in use");
    }
    int fd = ops.open(temp.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return failed("can't make tmp file");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ops.close(fd);
        return failed("tmp name in use");
    }
    // The new chart keeps the old one's permissions.
    ::fchmod(fd, mode);

    auto discard = [&](std::string reason) {
        std::error_code ignored;
        ops.remove(temp, ignored);
        return failed(std::move(reason));
    };
    if (!writeAll(ops, fd, content)) {
        int error = errno;
        ops.close(fd);
        return discard(writeFailure(error));
    }
    if (ops.fsync(fd) != 0) {
        ops.close(fd);
        return discard("sync failed");
    }
    if (ops.close(fd) != 0) {
        return discard("write failed");
    }
    std::error_code ec;
    ops.rename(temp, chart, ec);
    if (ec) {
        return discard("rename failed");
    }
    // Make the rename itself durable; the chart is complete either way.
    fs::path folder = chart.parent_path().empty() ? fs::path(".") : chart.parent_path();
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {true, {}};
}

}  // namespace

LetteringSaveResult writeLettering(const fs::path& chart, const std::string& line,
                                   std::int16_t letteringChange, bool fileHasLettering,
                                   const LetteringFileOps& ops) {
    std::string bytes;
    mode_t mode = 0644;
    if (!readChart(ops, chart, bytes, mode)) {
        return failed("can't read the chart");
    }
    if (!fileHasLettering && letteringChange == 1) {
        return appendToChart(ops, chart, bytes, line);
    }
    std::vector<LineSpan> lines = splitLines(bytes);
    std::optional<std::size_t> found = findLetteringLine(bytes, lines);
    std::string content;
    if (found) {
        const LineSpan& old = lines[*found];
        content = bytes.substr(0, old.start);
        if (letteringChange == 1) {
            content += line;
            content += bytes.substr(old.textEnd, old.end - old.textEnd);
        }
        content += bytes.substr(old.end);
    } else if (letteringChange == 1) {
        // The file lost its lettering line since it was loaded: add the new one.
        content = bytes + appendedText(bytes, line);
    } else {
        // Nothing to delete: the chart stays as it is.
        return {true, {}};
    }
    return replaceChart(ops, chart, content, mode);
}

}  // namespace skyplot

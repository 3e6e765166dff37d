#include "lettering_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "chart_text.h"
#include "file_replace.h"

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
    return error == ENOSPC || error == EDQUOT ? "disk full" : "write failed";
}

// The DOS end-of-file mark: DOS programs read a text file up to its first one.
constexpr char kEndOfText = '\x1a';

// One line of the file as the chart reader sees it: a line ends at a line
// feed, and a carriage return before it belongs to the line end. Its text runs
// from start to textEnd, its line end (none on a last line without one) up to
// end.
struct LineSpan {
    std::size_t start = 0;
    std::size_t textEnd = 0;
    std::size_t end = 0;
};

std::vector<LineSpan> splitLines(std::string_view bytes) {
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

// Where the reader's star list ends and where it finds the lettering line.
struct ChartLayout {
    // The first line after the star list (lines.size() when the list runs to
    // the end of the text).
    std::size_t afterStars = 0;
    // The first line after the star list holding "reletter=".
    std::optional<std::size_t> lettering;
};

// The lettering line is the first line holding "reletter=" after the star
// lines. A heading, the frame lines or a star's legend may hold the same text
// and are never taken for it.
ChartLayout layoutOf(std::string_view text, const std::vector<LineSpan>& lines) {
    auto lineText = [&](std::size_t k) {
        return text.substr(lines[k].start, lines[k].textEnd - lines[k].start);
    };
    std::size_t k = 0;
    while (k < lines.size() && !isFrameLine(trimSpaces(lineText(k)))) {
        ++k;
    }
    // Past the frame line and the line after it, whatever that holds.
    k = std::min(k + 2, lines.size());
    // The reader keeps a signed 16-bit count of stars: star lines past the
    // 32767th are trailing lines to it, and so may hold its lettering line.
    constexpr std::size_t kMaxStarLines = 32767;
    std::size_t starLines = 0;
    while (k < lines.size() && starLines < kMaxStarLines && isStarLine(trimSpaces(lineText(k)))) {
        ++k;
        ++starLines;
    }
    ChartLayout layout;
    layout.afterStars = k;
    for (; k < lines.size(); ++k) {
        if (lineText(k).find("reletter=") != std::string_view::npos) {
            layout.lettering = k;
            break;
        }
    }
    return layout;
}

// The line end the file uses, judged by its first one; CR LF when it has none.
std::string fileLineEnd(std::string_view text) {
    std::size_t stop = text.find('\n');
    if (stop == std::string::npos) {
        return "\r\n";
    }
    return stop > 0 && text[stop - 1] == '\r' ? "\r\n" : "\n";
}

// The lettering line as it is added at the end of the text. A last line
// without a line end gets one first, so the lettering never joins it; a last
// line ending in a carriage return only needs the line feed.
std::string appendedText(std::string_view text, const std::string& line) {
    std::string eol = fileLineEnd(text);
    std::string added;
    if (!text.empty() && text.back() == '\r') {
        added = "\n";
    } else if (!text.empty() && text.back() != '\n') {
        added = eol;
    }
    return added + line + eol;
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

// Writes all of text, carrying on after partial writes; sets errno on failure.
// A disk that fills up shows as a short write followed by one that fails.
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

// The chart, opened for reading and locked against other saves of it. The
// lock is flock's, advisory: every save takes it before reading the chart and
// keeps it until its rename is done, so a second save reads the chart the
// first one wrote. A save holding it is short, so a lock that stays taken for
// seconds is a program that hangs, and the save gives up.
class LockedChart {
  public:
    LockedChart(const LockedChart&) = delete;
    LockedChart& operator=(const LockedChart&) = delete;
    explicit LockedChart(const LetteringFileOps& ops) : ops_(ops) {}
    ~LockedChart() {
        if (fd_ >= 0) {
            ops_.close(fd_);
        }
    }

    // Empty on success, else the reason.
    std::string open(const fs::path& chart) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(3);
        while (true) {
            // Never waits on open, not even for a pipe standing at the name.
            fd_ = ops_.open(chart.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
            if (fd_ < 0) {
                return "can't read the chart";
            }
            if (::fstat(fd_, &info_) != 0 || !S_ISREG(info_.st_mode)) {
                return "can't read the chart";
            }
            bool busy = ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            // Locked, the name may hold another file by now: a save that ended
            // meanwhile renamed its new chart over the one opened here.
            if (!busy && nameHoldsFile(chart, fd_)) {
                return {};
            }
            ops_.close(fd_);
            fd_ = -1;
            if (Clock::now() > deadline) {
                return "chart in use";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    int fd() const { return fd_; }
    const struct stat& info() const { return info_; }

  private:
    const LetteringFileOps& ops_;
    int fd_ = -1;
    struct stat info_ {};
};

// Makes the temporary file: always a new file of our own. A regular file
// already at the name is a leftover of a save that never finished, unless a
// save is writing it now (it holds a lock on it): a leftover is removed, which
// harms no other name linked to it. Anything else at the name is not ours.
// Returns the descriptor, or -1 with the reason.
int createTemp(const LetteringFileOps& ops, const fs::path& temp, std::string& reason) {
    struct stat existing {};
    if (::lstat(temp.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            reason = "tmp name in use";
            return -1;
        }
        int probe = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        bool live = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        bool leftover = probe >= 0 && !live && nameHoldsFile(temp, probe);
        if (leftover) {
            ::unlink(temp.c_str());
        }
        if (probe >= 0) {
            ::close(probe);
        }
        if (!leftover) {
            reason = "tmp name in use";
            return -1;
        }
    }
    int fd = ops.open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0600);
    if (fd < 0) {
        reason = errno == EEXIST ? "tmp name in use" : "can't make tmp file";
        return -1;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Writes the new content into the temporary file beside the chart and renames
// it over the chart. The chart itself is never opened for writing, so
// whatever fails it keeps its old content.
LetteringSaveResult replaceChart(const LetteringFileOps& ops, const fs::path& chart,
                                 const std::string& content, const struct stat& old) {
    fs::path temp = letteringTempPath(chart);
    if (temp == chart) {
        return failed("tmp name in use");
    }
    std::string reason;
    int fd = createTemp(ops, temp, reason);
    if (fd < 0) {
        return failed(reason);
    }
    // A second descriptor keeps the file (and its lock) while the first is
    // closed, so the name can be checked against it up to the rename.
    int pin = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    auto discard = [&](std::string why) {
        // Only the file made here is removed, never one put there since.
        if (pin >= 0 && nameHoldsFile(temp, pin)) {
            std::error_code ignored;
            ops.remove(temp, ignored);
        }
        if (pin >= 0) {
            ::close(pin);
        }
        return failed(std::move(why));
    };
    if (pin < 0) {
        ops.close(fd);
        ::unlink(temp.c_str());
        return failed("can't make tmp file");
    }
    // The new chart keeps the old one's permissions and, where allowed, its
    // owner and group.
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed (only root gives a file away): the file stays ours.
    }

    if (!writeAll(ops, fd, content)) {
        int error = errno;
        ops.close(fd);
        return discard(writeFailure(error));
    }
    if (ops.fsync(fd) != 0) {
        int error = errno;
        ops.close(fd);
        return discard(error == ENOSPC || error == EDQUOT ? "disk full" : "sync failed");
    }
    if (ops.close(fd) != 0) {
        return discard(writeFailure(errno));
    }
    // Another program may have taken the name over since it was made.
    if (!nameHoldsFile(temp, pin)) {
        ::close(pin);
        return failed("tmp name in use");
    }
    std::error_code ec;
    ops.rename(temp, chart, ec);
    if (ec) {
        return discard("rename failed");
    }
    ::close(pin);
    // Make the rename itself durable; the chart is complete either way.
    syncFolderOf(chart);
    return {true, {}};
}

}  // namespace

std::optional<std::string> letteredChart(const std::string& bytes, const std::string& line,
                                         std::int16_t letteringChange) {
    const std::string_view text =
        std::string_view(bytes).substr(0, std::min(bytes.find(kEndOfText), bytes.size()));
    const std::vector<LineSpan> lines = splitLines(text);
    const ChartLayout layout = layoutOf(text, lines);
    auto lineText = [&](std::size_t k) {
        return text.substr(lines[k].start, lines[k].textEnd - lines[k].start);
    };
    // A lettering line that ends the star list must not read as a star line
    // itself; one that would (the lines built here never do) goes after an
    // empty line.
    auto asTrailingLine = [&](std::string_view eol) {
        return isStarLine(trimSpaces(line)) ? std::string(eol) + line : line;
    };

    std::size_t from = 0;
    std::size_t to = 0;
    std::string insert;
    if (layout.lettering) {
        const LineSpan& old = lines[*layout.lettering];
        const bool endsStars = *layout.lettering == layout.afterStars;
        from = old.start;
        if (letteringChange == 1) {
            to = old.textEnd;
            insert = endsStars ? asTrailingLine(fileLineEnd(text)) : line;
        } else if (endsStars && *layout.lettering + 1 < lines.size() &&
                   isStarLine(trimSpaces(lineText(*layout.lettering + 1)))) {
            // The next line would join the star list: an empty line stays in
            // place of the lettering line and still ends it.
            to = old.textEnd;
        } else {
            to = old.end;
        }
    } else if (letteringChange == 1) {
        // No lettering line (also when it went since the load): the line is
        // added at the end of the text, before an end-of-file mark.
        from = text.size();
        to = text.size();
        const bool endsStars = layout.afterStars == lines.size();
        insert = appendedText(text, endsStars ? asTrailingLine(fileLineEnd(text)) : line);
    } else {
        // Nothing to delete: the chart stays as it is.
        return std::nullopt;
    }
    std::string content;
    content.reserve(bytes.size() - (to - from) + insert.size());
    content.append(bytes, 0, from);
    content += insert;
    content.append(bytes, to, std::string::npos);
    return content;
}

LetteringSaveResult writeLettering(const fs::path& chart, const std::string& line,
                                   std::int16_t letteringChange, const LetteringFileOps& ops) {
    std::error_code ec;
    const fs::path target = finalLinkTarget(chart, ec);
    if (ec) {
        return failed("can't read the chart");
    }
    LockedChart locked(ops);
    std::string reason = locked.open(target);
    if (!reason.empty()) {
        return failed(reason);
    }
    std::string bytes;
    if (!readAll(ops, locked.fd(), bytes)) {
        return failed("can't read the chart");
    }
    std::optional<std::string> content = letteredChart(bytes, line, letteringChange);
    if (!content) {
        return {true, {}};
    }
    return replaceChart(ops, target, *content, locked.info());
}

}  // namespace skyplot

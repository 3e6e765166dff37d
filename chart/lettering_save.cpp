#include "chart/lettering_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "chart/chart_text.h"
#include "chart/file_replace.h"

namespace chart {

namespace fs = std::filesystem;

std::string buildLetteringLine(const ChartModel& s) {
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

// The bytes from `from` to `to` of a chart give way to `insert`: every save is
// one such change.
struct Splice {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string insert;
};

// A star line has at least three spaces once trimmed.
constexpr std::size_t kStarLineSpaces = 3;

bool isStarLine(std::string_view trimmed) {
    return static_cast<std::size_t>(std::count(trimmed.begin(), trimmed.end(), ' ')) >=
           kStarLineSpaces;
}

// Reads a chart as the chart reader does, a piece at a time, and finds where a
// save changes it: the line that ends the star list, and the lettering line
// (the first line holding "reletter=" after the star lines; a heading, the
// frame lines or a star's legend may hold the same text and are never taken
// for it). Lines end at a line feed, a carriage return before it belonging to
// the line end; the text ends at the first end-of-file mark. Only a few bytes
// of each line are kept, so a chart of any size takes no more memory.
class ChartScanner {
  public:
    void feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size() && !ended_) {
            if (lineOpen_ && lineSettled()) {
                // Nothing more of this line's text matters: go straight to its
                // end (or to an end-of-file mark), however long it is.
                const std::string_view rest = bytes.substr(i);
                const std::size_t stop = std::min(rest.find('\n'), rest.find(kEndOfText));
                const std::size_t skipped = std::min(stop, rest.size());
                if (skipped > 0) {
                    position_ += skipped;
                    lastByte_ = rest[skipped - 1];
                    // A carriage return right before the line feed belongs to
                    // the line end.
                    pendingCr_ = lastByte_ == '\r';
                    i += skipped;
                    continue;
                }
            }
            take(bytes[i]);
            ++i;
        }
    }

    // The change that writes `line` as the lettering (letteringChange 1) or
    // takes the lettering line out (2); nothing when there is nothing to take
    // out. Call once, after the last piece of the chart.
    std::optional<Splice> finish(const std::string& line, std::int16_t letteringChange) {
        // A last line without a line feed; a carriage return at its end
        // belongs to the line end.
        if (lineOpen_) {
            endLine(pendingCr_ ? position_ - 1 : position_, position_);
        }
        ended_ = true;
        const std::string eol = crLf_ ? "\r\n" : "\n";
        // A lettering line never lands where it would join the star list: one
        // that would read as a star line itself (the lines built here never
        // do) goes after an empty line.
        auto asTrailingLine = [&] { return isStarLine(trimSpaces(line)) ? eol + line : line; };

        Splice splice;
        if (lettering_) {
            splice.from = lettering_->start;
            if (letteringChange == 1) {
                splice.to = lettering_->textEnd;
                splice.insert = letteringEndsStars_ ? asTrailingLine() : line;
            } else if (letteringEndsStars_ && nextLineIsStar_) {
                // The next line would join the star list: an empty line stays
                // in place of the lettering line and still ends it.
                splice.to = lettering_->textEnd;
            } else {
                splice.to = lettering_->end;
            }
            return splice;
        }
        if (letteringChange != 1) {
            // Nothing to delete: the chart stays as it is.
            return std::nullopt;
        }
        // No lettering line (also when it went since the load): the line is
        // added at the end of the text, before an end-of-file mark. A last
        // line without a line end gets one first, so the lettering never joins
        // it; a last line ending in a carriage return only needs the line feed.
        splice.from = position_;
        splice.to = position_;
        if (lastByte_ == '\r') {
            splice.insert = "\n";
        } else if (position_ > 0 && lastByte_ != '\n') {
            splice.insert = eol;
        }
        const bool starsRunToTheEnd =
            phase_ == Phase::Heading || phase_ == Phase::FrameNext || phase_ == Phase::Stars;
        splice.insert += starsRunToTheEnd ? asTrailingLine() : line;
        splice.insert += eol;
        return splice;
    }

  private:
    struct LineSpan {
        std::size_t start = 0;
        std::size_t textEnd = 0;
        std::size_t end = 0;
    };
    enum class Phase { Heading, FrameNext, Stars, Trailing, AfterLettering, Done };

    // The DOS end-of-file mark: DOS programs read a text file up to its first one.
    static constexpr char kEndOfText = '\x1a';
    // The reader keeps a signed 16-bit count of stars: star lines past the
    // 32767th are trailing lines to it, and so may hold its lettering line.
    static constexpr std::size_t kMaxStarLines = 32767;
    static constexpr std::string_view kMarker = "reletter=";
    // For each start of the marker, the length of its longest proper start
    // that it also ends with.
    static constexpr std::array<std::size_t, kMarker.size()> kMarkerBorders = [] {
        std::array<std::size_t, kMarker.size()> borders{};
        for (std::size_t i = 1; i < kMarker.size(); ++i) {
            std::size_t k = borders[i - 1];
            while (k > 0 && kMarker[i] != kMarker[k]) {
                k = borders[k - 1];
            }
            borders[i] = kMarker[i] == kMarker[k] ? k + 1 : k;
        }
        return borders;
    }();

    // Whether what is known of the line being read already decides everything
    // its phase asks of it.
    bool lineSettled() const {
        switch (phase_) {
            case Phase::Heading:
                return head_.size() >= 6;  // the frame test
            case Phase::FrameNext:
            case Phase::Done:
                return true;
            case Phase::Stars:
                // A star line needs no more; one that ends the list may still
                // turn out to hold the lettering.
                return innerSpaces_ >= kStarLineSpaces && starLines_ < kMaxStarLines;
            case Phase::Trailing:
                return hasMarker_;
            case Phase::AfterLettering:
                return innerSpaces_ >= kStarLineSpaces;
        }
        return false;
    }

    void take(char c) {
        if (c == kEndOfText) {
            ended_ = true;
            return;
        }
        const std::size_t at = position_++;
        if (c == '\n') {
            if (!seenLineFeed_) {
                seenLineFeed_ = true;
                crLf_ = pendingCr_;
            }
            if (!lineOpen_) {
                lineStart_ = at;
                lineOpen_ = true;
            }
            endLine(pendingCr_ ? at - 1 : at, at + 1);
            pendingCr_ = false;
            lastByte_ = c;
            return;
        }
        if (!lineOpen_) {
            lineStart_ = at;
            lineOpen_ = true;
        }
        // A carriage return belongs to the text unless a line feed follows.
        if (pendingCr_) {
            addToLine('\r');
        }
        pendingCr_ = c == '\r';
        if (!pendingCr_) {
            addToLine(c);
        }
        lastByte_ = c;
    }

    // One byte of a line's text.
    void addToLine(char c) {
        if (c == ' ') {
            if (seenNonSpace_) {
                ++pendingSpaces_;
            }
        } else {
            innerSpaces_ += pendingSpaces_;
            pendingSpaces_ = 0;
            seenNonSpace_ = true;
        }
        // The first six bytes after the leading spaces tell a frame line.
        if (seenNonSpace_ && head_.size() < 6) {
            head_ += c;
        }
        // Knuth-Morris-Pratt: after a mismatch, carry on from the longest
        // start of the marker that the bytes matched so far end with.
        if (!hasMarker_) {
            while (matched_ > 0 && c != kMarker[matched_]) {
                matched_ = kMarkerBorders[matched_ - 1];
            }
            if (c == kMarker[matched_]) {
                ++matched_;
            }
            hasMarker_ = matched_ == kMarker.size();
        }
    }

    void endLine(std::size_t textEnd, std::size_t end) {
        const LineSpan span{lineStart_, textEnd, end};
        const std::string_view head = head_;
        const bool frame =
            head.substr(0, 5) == "frame" || (head.size() > 1 && head.substr(1, 5) == "frame");
        const bool star = innerSpaces_ >= kStarLineSpaces;
        switch (phase_) {
            case Phase::Heading:
                if (frame) {
                    phase_ = Phase::FrameNext;
                }
                break;
            case Phase::FrameNext:
                // The line after the frame line, whatever it holds.
                phase_ = Phase::Stars;
                break;
            case Phase::Stars:
                if (star && starLines_ < kMaxStarLines) {
                    ++starLines_;
                    break;
                }
                phase_ = Phase::Trailing;
                if (hasMarker_) {
                    lettering_ = span;
                    letteringEndsStars_ = true;
                    phase_ = Phase::AfterLettering;
                }
                break;
            case Phase::Trailing:
                if (hasMarker_) {
                    lettering_ = span;
                    phase_ = Phase::AfterLettering;
                }
                break;
            case Phase::AfterLettering:
                nextLineIsStar_ = star;
                phase_ = Phase::Done;
                break;
            case Phase::Done:
                break;
        }
        lineOpen_ = false;
        seenNonSpace_ = false;
        pendingSpaces_ = 0;
        innerSpaces_ = 0;
        head_.clear();
        matched_ = 0;
        hasMarker_ = false;
    }

    std::size_t position_ = 0;  // bytes of text taken
    bool ended_ = false;
    char lastByte_ = '\0';
    bool seenLineFeed_ = false;
    bool crLf_ = true;  // CR LF unless the first line end is a bare line feed
    bool pendingCr_ = false;

    // The line being read.
    bool lineOpen_ = false;
    std::size_t lineStart_ = 0;
    bool seenNonSpace_ = false;
    std::size_t pendingSpaces_ = 0;
    std::size_t innerSpaces_ = 0;
    std::string head_;
    std::size_t matched_ = 0;
    bool hasMarker_ = false;

    Phase phase_ = Phase::Heading;
    std::size_t starLines_ = 0;
    std::optional<LineSpan> lettering_;
    bool letteringEndsStars_ = false;
    bool nextLineIsStar_ = false;
};

// Reads the chart from offset on, handing each piece to take, up to length
// bytes or the end of the file; false when a read fails or take does.
bool readPieces(const LetteringFileOps& ops, int fd, std::size_t offset, std::size_t length,
                const std::function<bool(std::string_view)>& take) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return false;
    }
    std::vector<char> buffer(65536);
    while (length > 0) {
        ssize_t n = ops.read(fd, buffer.data(), std::min(buffer.size(), length));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        const auto got = static_cast<std::size_t>(n);
        length -= got;
        if (!take(std::string_view(buffer.data(), got))) {
            return false;
        }
    }
    return true;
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
                                 const LockedChart& locked, const Splice& splice) {
    const struct stat& old = locked.info();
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
    // The new chart keeps, where allowed, the old one's owner and group, and
    // its permissions (set after the owner, which may clear some of them).
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed (only root gives a file away): the file stays ours.
    }
    ::fchmod(fd, old.st_mode & 07777);

    // The new chart: the old one's bytes up to the change, the inserted text,
    // and the old bytes after the change, copied from the file piece by piece.
    int writeError = 0;
    auto put = [&](std::string_view piece) {
        if (!writeAll(ops, fd, piece)) {
            writeError = errno;
            return false;
        }
        return true;
    };
    constexpr std::size_t kToTheEnd = std::numeric_limits<std::size_t>::max();
    if (!readPieces(ops, locked.fd(), 0, splice.from, put) || !put(splice.insert) ||
        !readPieces(ops, locked.fd(), splice.to, kToTheEnd, put)) {
        ops.close(fd);
        return discard(writeError != 0 ? writeFailure(writeError) : "can't read the chart");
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
    ChartScanner scanner;
    scanner.feed(bytes);
    std::optional<Splice> splice = scanner.finish(line, letteringChange);
    if (!splice) {
        return std::nullopt;
    }
    std::string content = bytes.substr(0, splice->from);
    content += splice->insert;
    content.append(bytes, splice->to, std::string::npos);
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
    ChartScanner scanner;
    constexpr std::size_t kToTheEnd = std::numeric_limits<std::size_t>::max();
    const bool read = readPieces(ops, locked.fd(), 0, kToTheEnd, [&](std::string_view piece) {
        scanner.feed(piece);
        return true;
    });
    if (!read) {
        return failed("can't read the chart");
    }
    std::optional<Splice> splice = scanner.finish(line, letteringChange);
    if (!splice) {
        return {true, {}};
    }
    return replaceChart(ops, target, locked, *splice);
}

}  // namespace chart

#include "chart/lettering_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/temp_file.h"
#include "chart/file_replace.h"
#include "chart/lettering_scan.h"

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

fs::path letteringTempPath(const fs::path& chart, int alternative) {
    std::string name = chart.filename().string();
    name = name.size() >= 3 ? name.substr(0, name.size() - 3) + "tmp" : name + ".tmp";
    if (alternative > 0) {
        name = name.substr(0, name.size() - 3) + std::to_string(alternative) + ".tmp";
    }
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

// The reason of a save given up at the caller's request.
constexpr const char* kAbandoned = "save abandoned";

LetteringSaveResult failed(std::string reason) {
    return {false, std::move(reason)};
}

std::string writeFailure(int error) {
    return error == ENOSPC || error == EDQUOT ? "disk full" : "write failed";
}

// How a pass over the chart ended.
enum class PassEnd { Done, Failed, Abandoned };

// Whether the caller wants the save given up (its carryOn said no).
bool abandoned(const LetteringFileOps& ops) {
    return ops.carryOn && !ops.carryOn();
}

// Reads the chart from offset on, handing each piece to take, up to length
// bytes or the end of the file. Fails when a read fails or take does; asks
// carryOn before each piece.
PassEnd readPieces(const LetteringFileOps& ops, int fd, std::size_t offset, std::size_t length,
                   const std::function<bool(std::string_view)>& take) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return PassEnd::Failed;
    }
    std::vector<char> buffer(65536);
    while (length > 0) {
        if (abandoned(ops)) {
            return PassEnd::Abandoned;
        }
        ssize_t n = ops.read(fd, buffer.data(), std::min(buffer.size(), length));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return PassEnd::Failed;
        }
        if (n == 0) {
            return PassEnd::Done;
        }
        const auto got = static_cast<std::size_t>(n);
        length -= got;
        if (!take(std::string_view(buffer.data(), got))) {
            return PassEnd::Failed;
        }
    }
    return PassEnd::Done;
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
            if (abandoned(ops_)) {
                return kAbandoned;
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

// Alternatives to the temporary name after the first (M31.1.tmp to M31.9.tmp).
// They are names of the save's own: a file under one of them that a killed
// save left is removed by the next save even on a disk that keeps no marks
// (extended attributes). The first name, M31.tmp, may well be a user's own
// file, so a leftover there is taken for ours only by its mark.
constexpr int kTempAlternatives = 9;

// A temporary file made for one save: its name and descriptor.
struct TempFile {
    fs::path path;
    int fd = -1;
};

// Makes the temporary file beside the chart: always a new file of our own,
// under the first of the temporary names that is free once our own leftovers
// are gone. Whatever else stands at a name (a user's file, a link, a folder, a
// file another save is writing) is left alone. Locked, then marked as ours.
// On failure the descriptor is -1 and reason says why.
TempFile createTemp(const LetteringFileOps& ops, const fs::path& chart, uid_t chartOwner,
                    std::string& reason) {
    std::vector<fs::path> names;
    for (int alternative = 0; alternative <= kTempAlternatives; ++alternative) {
        fs::path name = letteringTempPath(chart, alternative);
        if (name != chart) {
            // A temporary file gets the chart's owner when the save may give it.
            lyran::removeStaleOwnTemp(name, alternative > 0, chartOwner);
            names.push_back(std::move(name));
        }
    }
    for (const fs::path& name : names) {
        const int fd = ops.open(
            name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Another save that came upon the new file before it was locked
            // may hold it or have removed it: then the next name is taken. A
            // file system without these locks has no other save holding it.
            const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
            const bool held = nameHoldsFile(name, fd);
            if (locked && held) {
                lyran::markOwnTemp(fd);
                return {name, fd};
            }
            if (held) {
                ::unlink(name.c_str());
            }
            ops.close(fd);
            continue;
        }
        if (errno != EEXIST) {
            reason = "can't make tmp file";
            return {};
        }
    }
    reason = "tmp name in use";
    return {};
}

// Whether the save may change the chart: the rename that replaces it needs
// only the folder's permission, so the chart's own is checked as a write to it
// would be, for the effective user. A chart with no write permission for
// anybody is write-protected on purpose and is refused even to a user whose
// writes ignore the permissions (root), as rm and the editors warn them.
bool mayWrite(const fs::path& chart, const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::faccessat(AT_FDCWD, chart.c_str(), W_OK, AT_EACCESS) == 0;
}

// Writes the new content into the temporary file beside the chart and renames
// it over the chart. The chart itself is never opened for writing, so
// whatever fails it keeps its old content.
LetteringSaveResult replaceChart(const LetteringFileOps& ops, const fs::path& chart,
                                 const LockedChart& locked, const Splice& splice) {
    const struct stat& old = locked.info();
    std::string reason;
    const TempFile made = createTemp(ops, chart, old.st_uid, reason);
    if (made.fd < 0) {
        return failed(reason);
    }
    const fs::path& temp = made.path;
    const int fd = made.fd;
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
    PassEnd copied = readPieces(ops, locked.fd(), 0, splice.from, put);
    if (copied == PassEnd::Done && !put(splice.insert)) {
        copied = PassEnd::Failed;
    }
    if (copied == PassEnd::Done) {
        copied = readPieces(ops, locked.fd(), splice.to, kToTheEnd, put);
    }
    if (copied != PassEnd::Done) {
        ops.close(fd);
        if (copied == PassEnd::Abandoned) {
            return discard(kAbandoned);
        }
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
    // The file is the chart now: it no longer carries the temporary file's mark.
    lyran::unmarkOwnTemp(pin);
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
    if (!mayWrite(target, locked.info())) {
        return failed("chart is read-only");
    }
    ChartScanner scanner;
    constexpr std::size_t kToTheEnd = std::numeric_limits<std::size_t>::max();
    const PassEnd read = readPieces(ops, locked.fd(), 0, kToTheEnd, [&](std::string_view piece) {
        scanner.feed(piece);
        return true;
    });
    if (read != PassEnd::Done) {
        return failed(read == PassEnd::Abandoned ? kAbandoned : "can't read the chart");
    }
    std::optional<Splice> splice = scanner.finish(line, letteringChange);
    if (!splice) {
        return {true, {}};
    }
    return replaceChart(ops, target, locked, *splice);
}

}  // namespace chart

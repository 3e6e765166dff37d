#include "base/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#if !defined(__EMSCRIPTEN__)
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace lyran {

namespace fs = std::filesystem;

namespace {

[[maybe_unused]] constexpr const char* kMarkName = "user.lyran.temporary";

constexpr std::string_view kOutputTag = ".lyran-";
constexpr std::size_t kUniqueLength = 6;

// What the mark of an open file says.
enum class Mark { Ours, NotOurs, NoAttributes };

// The mark's value: the file's own identity. A copy of the file, even one
// that kept its attributes, has another inode or another birth time.
[[maybe_unused]] std::string identityOf(int fd) {
    std::string identity = "lyran temporary";
#if !defined(__EMSCRIPTEN__)
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) == 0) {
        identity += ' ' + std::to_string(info.stx_dev_major) + ':' +
                    std::to_string(info.stx_dev_minor) + ' ' + std::to_string(info.stx_ino);
        if ((info.stx_mask & STATX_BTIME) != 0) {
            identity += ' ' + std::to_string(info.stx_btime.tv_sec) + '.' +
                        std::to_string(info.stx_btime.tv_nsec);
        }
        return identity;
    }
#endif
    struct stat plain {};
    if (::fstat(fd, &plain) == 0) {
        identity += ' ' + std::to_string(plain.st_dev) + ' ' + std::to_string(plain.st_ino);
    }
    return identity;
}

Mark markOf(int fd) {
#if defined(__EMSCRIPTEN__)
    // The browser's file system has no attributes and no other programs:
    // nothing there is taken for a leftover.
    static_cast<void>(fd);
    return Mark::NotOurs;
#else
    char value[128];
    const ssize_t size = ::fgetxattr(fd, kMarkName, value, sizeof value);
    if (size < 0) {
        return errno == ENOTSUP || errno == EOPNOTSUPP ? Mark::NoAttributes : Mark::NotOurs;
    }
    const std::string expected = identityOf(fd);
    return std::string_view(value, static_cast<std::size_t>(size)) == expected ? Mark::Ours
                                                                               : Mark::NotOurs;
#endif
}

bool nameHolds(const fs::path& name, int fd) {
    struct stat byName {};
    struct stat byFd {};
    return ::lstat(name.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

bool isUniqueEnding(std::string_view text) {
    if (text.size() != kUniqueLength) {
        return false;
    }
    for (const char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isOutputTempName(std::string_view fileName) {
    // "." + at least one character + ".lyran-" + six letters or digits.
    if (fileName.size() < 1 + 1 + kOutputTag.size() + kUniqueLength || fileName.front() != '.') {
        return false;
    }
    const std::string_view ending = fileName.substr(fileName.size() - kUniqueLength);
    const std::string_view tag =
        fileName.substr(fileName.size() - kUniqueLength - kOutputTag.size(), kOutputTag.size());
    return tag == kOutputTag && isUniqueEnding(ending);
}

void markOwnTemp(int fd) {
#if !defined(__EMSCRIPTEN__)
    const std::string identity = identityOf(fd);
    static_cast<void>(::fsetxattr(fd, kMarkName, identity.data(), identity.size(), 0));
#else
    static_cast<void>(fd);
#endif
}

void unmarkOwnTemp(int fd) {
#if !defined(__EMSCRIPTEN__)
    static_cast<void>(::fremovexattr(fd, kMarkName));
#else
    static_cast<void>(fd);
#endif
}

bool removeStaleOwnTemp(const fs::path& name, bool patternName, std::optional<uid_t> alsoOwner) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    const bool owned = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                       (info.st_uid == ::geteuid() || (alsoOwner && info.st_uid == *alsoOwner));
    // A run writing it holds its lock from before it marks it to its rename;
    // the lock taken here keeps any other run from taking it up meanwhile.
    if (owned && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const Mark mark = markOf(fd);
        const bool ours = mark == Mark::Ours || (mark == Mark::NoAttributes && patternName);
        if (ours && nameHolds(name, fd)) {
            removed = ::unlink(name.c_str()) == 0;
        }
    }
    ::close(fd);
    return removed;
}

void removeStaleOutputTemps(const fs::path& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (isOutputTempName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        removeStaleOwnTemp(folder / name, true);
    }
}

void giveNewFileMode(int fd) {
#if defined(__EMSCRIPTEN__)
    // The browser's file system makes new files 0666 whatever its umask says
    // (which reads 0777).
    ::fchmod(fd, 0666);
#else
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
#endif
}

OwnTempFile createOutputTemp(const fs::path& target) {
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    removeStaleOutputTemps(folder);
    const std::string pattern =
        (folder / ("." + target.filename().string() + std::string(kOutputTag) + "XXXXXX")).string();
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            return {};
        }
        // Another run that came upon the new file before it was locked may
        // hold it or have removed it: then the name is given up for another.
        // A file system without these locks has no other run holding it.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        const bool held = nameHolds(name.data(), fd);
        if (locked && held) {
            markOwnTemp(fd);
            return {fs::path(name.data()), fd};
        }
        if (held) {
            ::unlink(name.data());
        }
        ::close(fd);
    }
    errno = EEXIST;
    return {};
}

}  // namespace lyran

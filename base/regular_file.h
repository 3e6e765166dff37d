// Opening a user's file for reading only when it is a regular file, without
// ever waiting: a pipe with nobody writing, a terminal or a device under the
// name is refused instead of blocking or being read for ever.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lyran {

// The file opened read-only, or -1. Something under the name that is no
// regular file is refused before it is opened (a pipe opened even for a
// moment lets a writer waiting on it through); the open does not wait
// (O_NONBLOCK, which changes nothing for a regular file) and the type is
// checked again on the opened file, so nothing put under the name meanwhile
// is taken. `notRegular` is set when something other than a regular file
// stands there.
inline int openRegularFile(const char* path, bool* notRegular = nullptr) {
    if (notRegular != nullptr) {
        *notRegular = false;
    }
    struct stat named {};
    if (::stat(path, &named) == 0 && !S_ISREG(named.st_mode)) {
        if (notRegular != nullptr) {
            *notRegular = true;
        }
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
        if (notRegular != nullptr) {
            *notRegular = !S_ISREG(info.st_mode);
        }
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace lyran

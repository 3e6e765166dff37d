#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "base/temp_file.h"

namespace lyran {

namespace {

std::string reason(int error) {
    return std::generic_category().message(error);
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string writeWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                           bool replace) {
    const std::string name = file.string();
    struct stat info {};
    if (::lstat(name.c_str(), &info) == 0) {
        if (!replace) {
            return name + ": exists (--force replaces it)";
        }
        if (S_ISDIR(info.st_mode)) {
            return name + ": is a folder";
        }
    }
    // A temporary file of ours, locked up to its rename, so a later run can tell
    // a leftover of a killed one from a user's file and remove it.
    const OwnTempFile made = createOutputTemp(file);
    if (made.fd < 0) {
        return name + ": cannot be written: " + reason(errno);
    }
    const std::string temp = made.path.string();
    const int fd = made.fd;
    // The temporary file is readable by its owner only; an output file gets
    // the permissions a newly created file would get.
    giveNewFileMode(fd);
    bool ok = writeAll(fd, bytes);
    int error = ok ? 0 : errno;
    // A second descriptor keeps the lock up to the rename, while the first is
    // closed before it, so that a write the close reports failed replaces
    // nothing.
    const int pin = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (pin < 0 && ok) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        if (replace) {
            if (::rename(temp.c_str(), name.c_str()) != 0) {
                ok = false;
                error = errno;
            }
        } else if (::link(temp.c_str(), name.c_str()) != 0) {
            // A hard link never replaces a file: one that appeared meanwhile
            // stays. Folders without hard links (FAT) get a checked rename.
            error = errno;
            ok = false;
            const bool noLinks = error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
            if (noLinks && ::lstat(name.c_str(), &info) != 0 && errno == ENOENT) {
                ok = ::rename(temp.c_str(), name.c_str()) == 0;
                error = ok ? 0 : errno;
            }
        }
    }
    if (!ok || !replace) {
        ::unlink(temp.c_str());
    }
    if (pin >= 0) {
        // The written file is no temporary file any more.
        if (ok) {
            unmarkOwnTemp(pin);
        }
        ::close(pin);
    }
    if (!ok) {
        if (error == EEXIST) {
            return name + ": exists (--force replaces it)";
        }
        return name + ": cannot be written: " + reason(error);
    }
    return {};
}

}  // namespace lyran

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

OutputFile::OutputFile(const std::filesystem::path& file, bool replace, std::string& error)
    : name_(file.string()), replace_(replace) {
    error.clear();
    struct stat info {};
    if (::lstat(name_.c_str(), &info) == 0) {
        if (!replace) {
            error = name_ + ": exists (--force replaces it)";
            return;
        }
        if (S_ISDIR(info.st_mode)) {
            error = name_ + ": is a folder";
            return;
        }
    }
    // A temporary file of ours, locked up to its rename, so a later run can tell
    // a leftover of a killed one from a user's file and remove it.
    const OwnTempFile made = createOutputTemp(file);
    if (made.fd < 0) {
        error = name_ + ": cannot be written: " + reason(errno);
        return;
    }
    temp_ = made.path.string();
    // The temporary file is readable by its owner only; an output file gets
    // the permissions a newly created file would get.
    giveNewFileMode(made.fd);
    fd_ = made.fd;
}

OutputFile::~OutputFile() {
    // Removed while it is still held, so no other run takes it up meanwhile.
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0 || error_ != 0) {
        return false;
    }
    if (!writeAll(fd_, bytes)) {
        error_ = errno;
        return false;
    }
    return true;
}

std::string OutputFile::commit() {
    if (fd_ < 0) {
        return name_ + ": cannot be written";
    }
    bool ok = error_ == 0;
    int error = error_;
    // A second descriptor keeps the lock up to the rename, while the first is
    // closed before it, so that a write the close reports failed replaces
    // nothing.
    const int pin = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (pin < 0 && ok) {
        ok = false;
        error = errno;
    }
    if (::close(fd_) != 0 && ok) {
        ok = false;
        error = errno;
    }
    fd_ = -1;
    if (ok) {
        if (replace_) {
            if (::rename(temp_.c_str(), name_.c_str()) != 0) {
                ok = false;
                error = errno;
            } else {
                temp_.clear();
            }
        } else if (::link(temp_.c_str(), name_.c_str()) != 0) {
            // A hard link never replaces a file: one that appeared meanwhile
            // stays. Folders without hard links (FAT) get a checked rename.
            error = errno;
            ok = false;
            struct stat info {};
            const bool noLinks = error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
            if (noLinks && ::lstat(name_.c_str(), &info) != 0 && errno == ENOENT) {
                ok = ::rename(temp_.c_str(), name_.c_str()) == 0;
                error = ok ? 0 : errno;
                if (ok) {
                    temp_.clear();
                }
            }
        }
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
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
            return name_ + ": exists (--force replaces it)";
        }
        return name_ + ": cannot be written: " + reason(error);
    }
    return {};
}

std::string writeWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                           bool replace) {
    std::string error;
    OutputFile out(file, replace, error);
    if (!out.isOpen()) {
        return error;
    }
    out.write(bytes);
    return out.commit();
}

}  // namespace lyran

#include "makechart/catalogues/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
    // O_NONBLOCK: opening a FIFO without a writer, or a device, returns at
    // once; the check below then refuses it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        throw DataError(path.string() + ": cannot be opened (" + std::strerror(errno) + ")");
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd_);
        fd_ = -1;
        throw DataError(path.string() + (folder ? ": is a folder" : ": not a regular file"));
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    // Reads of a regular file never wait anyway; the flag is taken off so that
    // they behave as ordinary reads. Of the flags F_SETFL sets, the file was
    // opened with O_NONBLOCK alone, so setting none clears just that one
    // (without asking for them first).
    ::fcntl(fd_, F_SETFL, 0);
}

InputFile::~InputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
}

std::size_t InputFile::read(void* into, std::size_t n) {
    while (true) {
        const ssize_t got = ::read(fd_, into, n);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw DataError(path_.string() + ": cannot be read (" + std::strerror(errno) + ")");
        }
    }
}

std::size_t InputFile::readAt(void* into, std::size_t n, std::uint64_t offset) const {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, static_cast<char*>(into) + done, n - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw DataError(path_.string() + ": cannot be read (" + std::strerror(errno) + ")");
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

LineReader::LineReader(const std::filesystem::path& path, std::size_t longest)
    : file_(path), longest_(std::max<std::size_t>(longest, 1)) {
    // Room for the longest line held and a block read after it.
    buffer_.resize(longest_ + kBlock);
}

bool LineReader::fill() {
    if (atEnd_) {
        return false;
    }
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        bufferOffset_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    // A block at a time: a reader that wants only the first lines reads
    // little more than them.
    const std::size_t got =
        file_.read(buffer_.data() + end_, std::min<std::size_t>(kBlock, buffer_.size() - end_));
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool LineReader::next(TextLine& line) {
    std::size_t searched = begin_;  // the bytes before it hold no line end
    while (true) {
        const void* found = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
        const std::size_t stop =
            found != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data())
                : end_;
        // The limit is the line's text: a CR before its line end is not
        // counted.
        const bool cr = stop > begin_ && buffer_[stop - 1] == '\r';
        const std::size_t length = stop - begin_ - (cr ? 1 : 0);
        if (length > longest_) {
            break;
        }
        if (found != nullptr || (atEnd_ && end_ > begin_)) {
            line.text = std::string_view(buffer_.data() + begin_, length);
            line.number = ++number_;
            line.offset = bufferOffset_ + begin_;
            line.tooLong = false;
            begin_ = found != nullptr ? stop + 1 : end_;
            return true;
        }
        if (atEnd_) {
            return false;
        }
        const std::size_t kept = end_ - begin_;
        fill();  // the kept bytes now start the buffer
        searched = kept;
    }
    // Too long: the line is skipped to its end, a block at a time, and never
    // held.
    line.text = {};
    line.number = ++number_;
    line.offset = bufferOffset_ + begin_;
    line.tooLong = true;
    while (true) {
        const void* found = std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
        if (found != nullptr) {
            begin_ = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data()) + 1;
            return true;
        }
        bufferOffset_ += end_;
        begin_ = 0;
        end_ = 0;
        if (!fill()) {
            return true;
        }
    }
}

std::string tooLongLine(const std::filesystem::path& path, const TextLine& line,
                        std::size_t longest) {
    return path.string() + ": line " + std::to_string(line.number) + " is longer than " +
           std::to_string(longest) + " bytes";
}

}  // namespace makechart

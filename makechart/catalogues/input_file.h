// The files makechart reads that a user names or keeps (star files, tables,
// variable catalogues, a night's list): opened only when they are regular
// files, and text read line by line a bounded piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace makechart {

// A regular file open for reading. It is opened without waiting (a FIFO or a
// device under the name never blocks the program) and then checked: anything
// but a regular file is refused. Throws DataError "PATH: not a regular file"
// or "PATH: cannot be opened (why)".
class InputFile {
  public:
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }  // when opened

    // Up to n bytes from the current place; 0 at the end. Throws DataError
    // ("PATH: cannot be read (why)").
    std::size_t read(void* into, std::size_t n);
    // Up to n bytes from offset, fewer only where the file ends.
    std::size_t readAt(void* into, std::size_t n, std::uint64_t offset) const;

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// One line of a LineReader.
struct TextLine {
    std::string_view text;     // without its "\n" and a "\r" before it; empty when tooLong
    long long number = 0;      // 1-based
    std::uint64_t offset = 0;  // of its first byte in the file
    bool tooLong = false;      // longer than the reader's longest: not held, skipped to its end
};

// The lines of a file. A line is held only up to `longest` bytes: a longer
// one comes back marked tooLong and without its text, and the reader goes on
// at the next line, so memory never grows with a line's length.
class LineReader {
  public:
    static constexpr std::size_t kLongestLine = 64 * 1024;

    explicit LineReader(const std::filesystem::path& path, std::size_t longest = kLongestLine);

    // The next line; false at the end of the file. The text stays valid until
    // the next call.
    bool next(TextLine& line);

    const std::filesystem::path& path() const { return file_.path(); }
    std::size_t longest() const { return longest_; }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;

    // Reads more bytes after those kept; false at the end of the file.
    bool fill();

    InputFile file_;
    std::size_t longest_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // the unread bytes are [begin_, end_)
    std::size_t end_ = 0;
    std::uint64_t bufferOffset_ = 0;  // the file offset of buffer_[0]
    long long number_ = 0;
    bool atEnd_ = false;
};

// "PATH: line N is longer than LIMIT bytes", the one line that names a line
// no reader holds.
std::string tooLongLine(const std::filesystem::path& path, const TextLine& line,
                        std::size_t longest);

}  // namespace makechart

// Writing a whole output file in one step: through a temporary file in the same
// folder, renamed into place, so no half-written file is ever seen under the
// name and a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace lyran {

// Writes bytes as `file`. An existing file is replaced only when `replace` is
// set; otherwise it stays untouched and the call fails. Returns an error
// message, empty on success.
std::string writeWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                           bool replace);

// The same, written piece by piece for output too big to hold: the pieces go
// to a temporary file in the same folder, which commit() puts in place under
// the name. A file not committed is removed when the object goes.
class OutputFile {
  public:
    // An open file, or an error message in `error` (the file is then not open).
    OutputFile(const std::filesystem::path& file, bool replace, std::string& error);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // False once a write has failed; the file then cannot be committed.
    bool write(std::span<const std::uint8_t> bytes);
    // Puts the file in place; returns an error message, empty on success.
    std::string commit();

  private:
    std::string name_;
    std::string temp_;
    bool replace_ = false;
    int fd_ = -1;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace lyran

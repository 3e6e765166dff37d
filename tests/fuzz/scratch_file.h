// The file a fuzz target writes each input to before a reader opens it: one
// per process, named by the process, removed when the target ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzing {

class ScratchFile {
  public:
    // stem_PID.extension in the temporary folder; readers that go by the
    // extension see the one they expect.
    ScratchFile(const std::string& stem, const std::string& extension)
        : path_(std::filesystem::temp_directory_path() /
                (stem + "_" + std::to_string(::getpid()) + extension)) {}
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace fuzzing

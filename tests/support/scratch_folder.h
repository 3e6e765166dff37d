// A fresh temporary folder made the current directory while the helper lives:
// the programs name their files relative to it. The previous current directory
// is restored and the folder removed afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace skyplot::testing {

class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix)
        : previous_(std::filesystem::current_path()),
          path_(std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    static std::atomic<int>& serial() {
        static std::atomic<int> count{0};
        return count;
    }
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace skyplot::testing

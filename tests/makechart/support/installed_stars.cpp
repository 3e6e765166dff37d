#include "installed_stars.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace makechart::testing {

namespace {

// makechart's caches (the variable catalogues' indexes) go to the build
// folder while the tests run, never to the user's cache folder.
const bool kCacheInBuildFolder = [] {
    ::setenv("XDG_CACHE_HOME", LYRAN_BINARY_DIR "/test-cache", 1);
    return true;
}();

}  // namespace

TempFolder::TempFolder(const std::string& name) {
    static std::atomic<int> serial{0};
    path_ =
        std::filesystem::temp_directory_path() /
        ("makechart-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

}  // namespace makechart::testing

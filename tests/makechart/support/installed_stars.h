// The star catalogue of the installed planetarium data package, which the
// catalogue tests read in place, and a scratch folder for the files they make.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace makechart::testing {

inline const std::filesystem::path& installedStars() {
    static const std::filesystem::path dir = "/usr/share/stellarium/stars/default";
    return dir;
}

// Skips the test where the package is not installed.
#define REQUIRE_INSTALLED_STARS()                                             \
    do {                                                                      \
        if (!std::filesystem::exists(::makechart::testing::installedStars() / \
                                     "stars_0_0v0_8.cat")) {                  \
            GTEST_SKIP() << "the stellarium-data package is not installed";   \
        }                                                                     \
    } while (false)

// A fresh folder under the temporary folder, removed afterwards.
class TempFolder {
  public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes a file in the folder; returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path path_;
};

}  // namespace makechart::testing

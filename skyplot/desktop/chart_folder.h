// The folder skyplot works in: one named on the command line, or the user's
// chart folder, made and given the sample charts on its first use.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "skyplot/desktop/config.h"

namespace skyplot {

// The user's chart folder: the configuration's chart-folder, else home/Charts.
std::filesystem::path userChartFolder(const Config& config, const std::filesystem::path& home);

// The folders that may hold the sample charts installed with the program: the
// build tree's copy beside the executable, the data folder beside the
// executable's installed folder, then the data folder the build was configured
// for.
std::vector<std::filesystem::path> installedSampleDirs(const std::filesystem::path& programDir);

// When folder does not exist: makes it (with its parents) and copies into it
// the chart files of the first of sampleDirs that holds any, never over a file
// that is there. An existing folder is left as it is. Returns an error message
// (empty on success); a sample that cannot be copied is reported on
// `problems` and the others are still copied.
std::string prepareUserChartFolder(const std::filesystem::path& folder,
                                   const std::vector<std::filesystem::path>& sampleDirs,
                                   std::ostream& problems);

// Makes folder the current folder. Returns an error message (empty on success).
std::string enterFolder(const std::filesystem::path& folder);

}  // namespace skyplot

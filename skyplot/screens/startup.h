// skyplot's entry: font check, chart catalogue, picker and the outer loop.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "skyplot/state.h"

namespace skyplot {

// The folders that hold the copy of "lyralph.bin" installed with the program:
// the folder of the executable (the build tree), the data folder beside the
// executable's installed folder (an install under any prefix), then the data
// folder the build was configured for.
std::vector<std::filesystem::path> installedFontDirs(const std::filesystem::path& programDir);

// The font file to check: "lyralph.bin" in the current folder whenever there is
// one there (good or bad), otherwise the first of fontSearchDirs that holds one.
std::optional<std::filesystem::path> findFontFile(const SkyplotState& s);

// Runs the program until ESC in the picker (or an early end); returns the exit status.
int runSkyplot(SkyplotState& s);

}  // namespace skyplot

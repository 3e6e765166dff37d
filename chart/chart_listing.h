// The chart catalogue: the chart files of a folder, in the order of the DOS
// listing "dir *.CHT /o/b".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace chart {

// At most this many charts are listed: the file count is a signed 16-bit value.
constexpr std::size_t kMaxChartFiles = 32767;

// True when name ends in ".CHT" in any letter case (charts copied from old
// disks are often lower case).
bool isChartFileName(std::string_view name);

// Name order of the listing: the names without letter case, the part before the
// last dot first, then the extension; names that differ only in letter case by
// their exact bytes, so the order is the same at every start.
bool chartNameBefore(std::string_view a, std::string_view b);

// The bare names of the regular files in folder whose names end in ".CHT",
// sorted by chartNameBefore. Directories and entries whose type cannot be read
// are left out; a folder that cannot be listed gives an empty list. No file is
// written.
std::vector<std::string> listChartFiles(const std::filesystem::path& folder);

}  // namespace chart

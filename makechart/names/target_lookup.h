// A star name as a user types it, looked up in every source that names stars:
// the user's variable star catalogues first (their names and ranges win), then
// the star catalogue's own variable table, proper names and designations, and
// catalogue numbers (HIP, HD, SAO, HR).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace makechart {

struct Target {
    std::string name;   // as the chart names it: "SS Cyg", "omi Cet", "Polaris"
    std::string type;   // variability type, empty for a star that is not variable
    std::string range;  // "7.7-12.4V"
    std::optional<double> maximum;
    std::optional<double> minimum;
    double periodDays = 0.0;
    std::int32_t hip = 0;  // the star catalogue's star, 0 when placed by position
    bool hasPosition = false;
    double raDeg = 0.0;  // J2000, from the variable catalogue
    double decDeg = 0.0;
    std::string source;  // the file that named it
};

struct LookupFiles {
    std::filesystem::path starsDir;                    // gcvs_hip_part.dat, name.fab, cross-id.dat
    std::vector<std::filesystem::path> variableFiles;  // the user's catalogues, in order
    // Files named on the command line must be read; those found in the usual
    // folders are left out with a warning when they cannot be.
    bool filesNamed = false;
};

// Throws DataError for a name no source knows, as one line with the close
// names and the hint that a position can always be charted. Lines of the
// catalogues that do not fit their layout are passed to warn.
Target lookUpTarget(std::string_view name, const LookupFiles& files,
                    const std::function<void(const std::string&)>& warn);

}  // namespace makechart

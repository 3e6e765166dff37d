// The Hipparcos tables beside the star catalogue: cross-identifications
// (cross-id.dat), proper motions (hip_pm.dat) and component letters, looked up
// for the stars a chart needs in one pass that reads each line's number in
// place, and the best legend for a Hipparcos star.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace makechart {

struct CrossIds {
    std::int32_t hip = 0;
    std::string component;  // "" or the component's letter
    std::int32_t sao = 0;
    std::int32_t hd = 0;
    std::int32_t hr = 0;
};

// The lines of cross-id.dat (HIP number, component letter, SAO, HD and HR
// numbers, tab separated, one line per component) for the Hipparcos numbers
// asked for (in any order), components in file order. One pass that reads only
// each line's first number and takes the other lines apart only where it is
// asked for; throws DataError naming the file and line for such a line that is
// not of this layout. With a cache folder the lines are found through the
// table's index kept there (see hip_index.h) instead of a scan.
std::vector<CrossIds> lookUpCrossIds(const std::filesystem::path& path,
                                     const std::vector<std::int32_t>& hips,
                                     const std::filesystem::path& cacheDir = {});
struct ProperMotion {
    std::int32_t hip = 0;
    double raMas = 0.0;  // along the parallel
    double decMas = 0.0;
};
// The lines of hip_pm.dat (HIP number and the two proper motions in mas a year)
// for the Hipparcos numbers asked for, as lookUpCrossIds reads; the pass ends
// when every number has been found.
std::vector<ProperMotion> lookUpHipMotions(const std::filesystem::path& path,
                                           const std::vector<std::int32_t>& hips,
                                           const std::filesystem::path& cacheDir = {});
// The same through an index of the table opened once for many look-ups
// (null: the table is scanned).
class HipLineIndex;
std::vector<CrossIds> lookUpCrossIds(const std::filesystem::path& path,
                                     const std::vector<std::int32_t>& hips,
                                     const HipLineIndex* index);
std::vector<ProperMotion> lookUpHipMotions(const std::filesystem::path& path,
                                           const std::vector<std::int32_t>& hips,
                                           const HipLineIndex* index);
// Reads the component letters file (one letter a line; line k names component
// k); at most 256 lines of 8 characters are kept. None from a missing file
// or one that is no regular file (never waited on).
std::vector<std::string> readComponentLetters(const std::filesystem::path& path);

// The best legend for a Hipparcos star: HD, else SAO, else HIP.
std::string bestIdentifier(std::int32_t hip, const CrossIds* ids);

}  // namespace makechart

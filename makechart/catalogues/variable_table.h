// The variable-star table of the star catalogue (gcvs_hip_part.dat): the General
// Catalogue of Variable Stars names of Hipparcos stars, with type and range,
// and the look-up of a name as people type it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace makechart {

struct VariableStar {
    std::int32_t hip = 0;
    std::string name;               // as the table writes it, Greek letters spelled out: "chi Cyg"
    std::string type;               // "M", "SRB", "EA/RS"...
    std::string range;              // "5.8-15.2V", or "10.92(0.67)V" for an amplitude
    std::optional<double> maximum;  // the brightest magnitude
    std::optional<double> minimum;  // the faintest (the maximum and the amplitude)
    double periodDays = 0.0;        // 0 when none is given
};

// Reads the table; throws DataError naming the file when it cannot.
std::vector<VariableStar> readVariableTable(const std::filesystem::path& path);
// The entry of the table whose name matches (as nameKey compares names), or of
// a Hipparcos number, from one read of the file that takes apart only the
// entry found.
std::optional<VariableStar> findVariableIn(const std::filesystem::path& path,
                                           std::string_view name);
std::optional<VariableStar> variableOfHip(const std::filesystem::path& path, std::int32_t hip);

// The name with letter case, spaces, Greek spellings, constellation names and
// leading zeros forgiven: "CHI  cyg", "khi Cyg", "χ Cyg" and "chi Cygni" all
// give "chicyg", "V0645 Cen" and "V645 Centauri" "v645cen".
std::string nameKey(std::string_view name);
// The same key, quickly, for a name as a catalogue writes it ("omi Cet",
// "V0645 Cen", "khi Cyg").
std::string catalogueNameKey(std::string_view name);

// The number of single-character edits that turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b);

// The entry whose name matches, or null; near, when given, receives up to five
// names closest to the one asked for.
const VariableStar* findVariable(const std::vector<VariableStar>& table, std::string_view name,
                                 std::vector<std::string>* near = nullptr);

}  // namespace makechart

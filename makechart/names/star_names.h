// Names of stars in the star catalogue's data: proper names ("Mira", "Algol")
// from the western sky culture's star_names.fab, Bayer and Flamsteed
// designations ("ο_Cet", "68_Cet") from the star folder's name.fab, and the
// HD, SAO and HR numbers of cross-id.dat, each leading to a Hipparcos number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace makechart {

struct NamedStar {
    std::int32_t hip = 0;
    std::string name;  // "Mira", "ο Cet", "68 Cet"
};

// Reads a names file of lines HIP|name, where the name may be written
// _("Name") and followed by references; a missing file gives no names, a
// line that does not fit is left out.
std::vector<NamedStar> readStarNames(const std::filesystem::path& path);

// The proper names file of the installed data beside the star folder
// (.../stars/default gives .../skycultures/western/star_names.fab).
std::filesystem::path properNamesFile(const std::filesystem::path& starsDir);

// The Hipparcos number of a proper name (letter case and spaces forgiven).
std::optional<std::int32_t> findProperName(const std::vector<NamedStar>& names,
                                           std::string_view name);
// The Hipparcos number of a designation, compared as nameKey compares names.
std::optional<std::int32_t> findDesignation(const std::vector<NamedStar>& names,
                                            std::string_view name);

// A catalogue number as typed: "HIP 8102", "HD8890", "sao 308", "HR 424".
struct CatalogueNumber {
    std::string catalogue;  // "HIP", "HD", "SAO" or "HR"
    std::int32_t number = 0;
};
std::optional<CatalogueNumber> parseCatalogueNumber(std::string_view text);

// The Hipparcos number of an HD, SAO or HR number, by a scan of cross-id.dat
// that stops at the first match; a HIP number is its own. Throws DataError
// when the file cannot be read.
std::optional<std::int32_t> hipOfCatalogueNumber(const std::filesystem::path& crossIdFile,
                                                 const CatalogueNumber& number);

}  // namespace makechart

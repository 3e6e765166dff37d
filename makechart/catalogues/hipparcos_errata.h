// Corrected positions of a few fast-moving Hipparcos stars that the star
// catalogue package holds at the wrong epoch (data/hipparcos_errata.txt,
// built into the program): a star of the list read from the package is put
// at the list's position when the two differ by more than 5".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

struct PositionErratum {
    std::int32_t hip = 0;
    double raDeg = 0.0;  // ICRS, epoch 2000.0
    double decDeg = 0.0;
    std::string catalogue;  // where the position was published
    std::string name;
};

// A package position this far from the list's is corrected.
constexpr double kErratumArcsec = 5.0;

// The entries of an errata text: lines "HIP RA(h m s) Dec(d m s) CATALOGUE
// NAME..." ("#" starts a comment). Throws DataError naming the line for a
// line that does not read.
std::vector<PositionErratum> parsePositionErrata(std::string_view text);

// The list built into the program, read once.
const std::vector<PositionErratum>& hipparcosErrata();

// Puts the star at its erratum's position when it has one and the two differ
// by more than kErratumArcsec; true when it moved the star.
bool correctPosition(CatalogueStar& star,
                     const std::vector<PositionErratum>& errata = hipparcosErrata());

}  // namespace makechart

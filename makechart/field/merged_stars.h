// One star list from several sources, a step after they are read: a star that
// two catalogues hold is written once, with the name the package gives it, the
// place of the first source that holds it, and the best photometry any of its
// records has (APASS V, then Tycho-2 V, then the others), its B-V where known
// and the catalogue that gave its magnitude.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

// Records of two catalogues closer than this are one star...
constexpr double kMatchArcsec = 2.0;
// ... unless their magnitudes differ by more than this (a faint neighbour of a
// bright star, not the star).
constexpr double kMatchMagnitudes = 2.5;
// APASS saturates on brighter stars: its V counts as the others' there.
constexpr double kApassBrightest = 8.0;

struct SourceStars {
    std::string name;  // "Stellarium", "UCAC4": for the chart's heading
    std::vector<CatalogueStar> stars;
};

// The rank of a record's photometry, 0 the best: APASS V (fainter than
// kApassBrightest), Tycho-2 V and Hipparcos, the package's and the tables',
// then the UCAC4 magnitude (a band between V and R) and Tycho-2 BT alone;
// records without a magnitude last.
int photometryRank(const CatalogueStar& star);

struct MergeResult {
    std::vector<CatalogueStar> stars;
    std::size_t merged = 0;  // records written as part of another source's star
    // The names of the sources that gave stars, in the given order.
    std::vector<std::string> sourcesUsed;
};

// Merges the lists in order: each record of a later list joins the record of
// an earlier one within kMatchArcsec that is nearest in magnitude (each
// record joins at most one of another list), or stands as a star of its own.
// A star's names (identifier, Hipparcos number, component, source code) come
// from the first record that has them; its place and motion from the first
// record; its magnitude, B-V and their source from the record of the best
// photometry (the first of equal rank).
MergeResult mergeSources(std::vector<SourceStars> lists);

// The sources' names joined for a heading: "UCAC4+Stellarium".
std::string joinedSourceNames(const std::vector<std::string>& names);

}  // namespace makechart

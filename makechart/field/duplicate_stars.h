// Stars a catalogue holds twice, or as parts a chart cannot separate, made one:
// records closer than kDuplicateArcsec with the same Hipparcos number, or with
// the same name, or with magnitudes within kSameStarMagnitudes and no
// different number or name.
#pragma once

#include <vector>

#include "makechart/catalogues/catalogue_source.h"

namespace makechart {

constexpr double kDuplicateArcsec = 0.5;
// The same star from two sources differs by a few tenths at most; a fainter
// companion that close stays a star of its own.
constexpr double kSameStarMagnitudes = 0.5;

// Keeps one star of each such group, in place and in the given order: the
// brightest record, with its place and name. Parts of one Hipparcos star
// (different component numbers) are one point of their joint light: the kept
// record gets the magnitude of their summed brightness. The same record twice
// (same Hipparcos number and component, or the same name) counts once.
// Returns how many records were merged away.
std::size_t mergeDuplicates(std::vector<CatalogueStar>& stars);

// The magnitude of two stars' light together.
double combinedMagnitude(double a, double b);

}  // namespace makechart

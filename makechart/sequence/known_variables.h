// What makechart knows of variable stars while it makes a chart: the
// Hipparcos numbers and places of every variable catalogue read, with how
// much each star varies, so that no such star is taken as a comparison.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/hip_index.h"
#include "makechart/field/projection.h"
#include "makechart/sequence/variation.h"

namespace makechart {

// What is known of variable stars, from every variable catalogue read: their
// Hipparcos numbers and J2000 places with how much they vary.
class KnownVariables {
  public:
    // The variables of a variable table (tab separated, as
    // gcvs_hip_part.dat: HIP, name, type, maximum, 0 for a minimum or 1 for
    // an amplitude, minimum or amplitude...), read a block at a time; a line
    // that does not read adds nothing, a missing file nothing. With a cache
    // folder the table's index kept there (see hip_index.h) is used instead:
    // only the lines of the stars asked about are read, each as the scan
    // reads it.
    void addHipsOf(const std::filesystem::path& table, const std::filesystem::path& cacheDir = {});
    void addHip(std::int32_t hip, Variation variation = Variation::variable);
    void addPlace(double raDeg, double decDeg, Variation variation = Variation::variable);
    // The star has a variable's Hipparcos number or stands within 3" of a
    // variable's place (any but a constant one).
    bool contains(const CatalogueStar& star) const;
    // How much the star varies: the strongest of what its number and its
    // place give; constant for a star no catalogue lists.
    Variation variationOf(const CatalogueStar& star) const;

  private:
    // The strongest code (the Variation + 1) of a number's lines in the
    // indexed tables, 0 for none.
    std::uint8_t indexedCode(std::int32_t hip) const;

    std::vector<std::uint8_t> hips_;  // by Hipparcos number: 0, or the Variation + 1
    std::vector<std::shared_ptr<const HipLineIndex>> tables_;  // indexed variable tables
    struct Place {
        SkyPoint point;
        Variation variation = Variation::variable;
    };
    std::vector<Place> places_;
};

}  // namespace makechart

// The comparison sequence makechart writes into a chart's lettering: stars of
// the field that span the variable's range, are not variable themselves, stand
// clear of brighter neighbours, and whose labels skyplot can draw in its home
// view without covering another label or dot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_model.h"
#include "makechart/catalogues/catalogue_source.h"
#include "makechart/catalogues/hip_index.h"
#include "makechart/field/projection.h"

namespace makechart {

// What is known of variable stars, from every variable catalogue read: their
// Hipparcos numbers and J2000 places. No comparison star is one of them.
class KnownVariables {
  public:
    // The leading Hipparcos numbers of a variable table's lines (tab
    // separated, as gcvs_hip_part.dat), read a block at a time without taking
    // the lines apart; a missing file adds nothing. With a cache folder the
    // table's index kept there (see hip_index.h) is used instead, and only the
    // lines of the stars asked about are read.
    void addHipsOf(const std::filesystem::path& table, const std::filesystem::path& cacheDir = {});
    void addHip(std::int32_t hip);
    void addPlace(double raDeg, double decDeg);
    // The star has a variable's Hipparcos number or stands within 3" of a
    // variable's place.
    bool contains(const CatalogueStar& star) const;

  private:
    std::vector<bool> hips_;  // by Hipparcos number
    std::vector<std::shared_ptr<const HipLineIndex>> tables_;  // indexed variable tables
    std::vector<SkyPoint> places_;
};

enum class LabelStyle {
    magnitudes,  // the magnitude in tenths without a point: "89"
    letters,     // A, B, C... in table order, as skyplot's editor letters
};

struct SequenceRequest {
    std::size_t most = 0;  // 0: no sequence
    LabelStyle labels = LabelStyle::magnitudes;
    // The variable's range (magnitudes), when known.
    std::optional<double> maximum;
    std::optional<double> minimum;
    double depth = 99.0;  // the faintest the chart holds
};

// The variable's range as the variable table writes it: "5.8 - 15.2 V" gives
// 5.8 and 15.2; "10.92 (0.67) V" (an amplitude) gives 10.92 and 11.59; a
// minimum written "<15.0" counts as 15.0. Nothing for text without a number.
void parseRange(const std::string& range, std::optional<double>& maximum,
                std::optional<double>& minimum);

// One star of the ordered table, as the chooser sees it.
struct SequenceStar {
    std::int16_t mag = 0;  // the chart's magnitude field (tenths)
    bool knownVariable = false;
};

// Chooses the comparison stars of an ordered star table whose home view has
// been computed (positions 1 to starCount; stars[k - 1] describes position k),
// the variable at variablePosition (0 for none). Returns the lettering field of
// each position (index 0 unused): empty, or the star's label.
std::vector<std::string> chooseComparisons(const chart::ChartModel& table,
                                           const std::vector<SequenceStar>& stars,
                                           int variablePosition, const SequenceRequest& request);

}  // namespace makechart

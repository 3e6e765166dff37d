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
#include "makechart/sequence/known_variables.h"
#include "makechart/sequence/variation.h"

namespace makechart {

enum class LabelStyle {
    magnitudes,  // the magnitude in tenths without a point: "89"
    letters,     // A, B, C... in table order, as skyplot's editor letters
};

struct SequenceRequest {
    std::size_t most = 0;  // 0: no sequence
    LabelStyle labels = LabelStyle::magnitudes;
    // The variable's range (magnitudes), when known. Without it the sequence
    // spans the field's magnitudes round the variable's own.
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
    Variation variation = Variation::constant;
};

// The sequence's span of magnitudes: its aims run from a little brighter than
// the maximum to half a magnitude fainter than the minimum, or to the chart's
// depth when that comes first.
constexpr double kAboveMaximum = 0.2;
constexpr double kBelowMinimum = 0.5;
// Without a range, the span reaches this far either side of the variable's
// magnitude.
constexpr double kUnknownRangeHalfSpan = 1.5;

// Why a chart has no comparison star.
enum class NoSequence {
    none,         // it has some, or none was asked for
    noStars,      // no star of the field in the span
    noConstant,   // the field's stars in the span are all variable or crowded
    noLabelRoom,  // none has room for its label on skyplot's screen
    beyondDepth,  // the variable's maximum is fainter than the chart's depth
};

struct ComparisonChoice {
    // The lettering field of each position (index 0 unused): empty, or the
    // star's label.
    std::vector<std::string> fields;
    std::size_t chosen = 0;
    NoSequence why = NoSequence::none;
    double spanBright = 0.0;  // the aims' span, magnitudes
    double spanFaint = 0.0;
    bool rangeKnown = false;
};

// Chooses the comparison stars of an ordered star table whose home view has
// been computed (positions 1 to starCount; stars[k - 1] describes position k),
// the variable at variablePosition (0 for none).
//
// skyplot draws a label to the right of its star, in the home view and, after
// F, in the view turned half round. A star is preferred whose label is clear of
// every dot and every other comparison label in both views; one clear in only
// one view is taken when its aim has no such star; one whose label would cross
// the frame in both views when nothing else is near its aim. Two comparison
// labels never overlap in either view. Variables (Variation::variable) are
// never taken, micro-variables are.
ComparisonChoice chooseComparisons(const chart::ChartModel& table,
                                   const std::vector<SequenceStar>& stars, int variablePosition,
                                   const SequenceRequest& request);

// The one line that says why a chart has no comparison star ("no constant
// star between 2.6 and 4.9 in the field"); empty when it has some.
std::string noSequenceReason(const ComparisonChoice& choice);

}  // namespace makechart

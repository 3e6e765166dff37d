// Well-known variables the star catalogue package names nowhere: not in its
// variable table, nor in its cross-identifications or name files, though the
// package holds the star. Each is found by its name and its HD number, placed
// by its position, with its type and range.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "makechart/names/star_names.h"

namespace makechart {

struct ExtraVariable {
    std::string name;  // as the GCVS writes it, Greek letters spelled out: "eta Car"
    std::int32_t hd = 0;
    double raDeg = 0.0;  // J2000
    double decDeg = 0.0;
    std::string type;
    std::string range;
    double maximum = 0.0;
    double minimum = 0.0;
    std::string source;  // where the entry's data were published
};

// The entry whose name matches as nameKey compares names ("eta Car", "η
// Carinae", "ETA CAR").
std::optional<ExtraVariable> findExtraVariable(std::string_view name);
// The entry of an HD number ("HD 93308").
std::optional<ExtraVariable> extraVariableOf(const CatalogueNumber& number);

}  // namespace makechart

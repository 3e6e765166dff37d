#include "makechart/names/extra_variables.h"

#include <array>

#include "makechart/catalogues/variable_table.h"

namespace makechart {

namespace {

// Source: the AAVSO International Variable Star Index (VSX), entry of eta
// Car (position J2000, type S Dor, range -1.0 to 7.9 V). The package holds
// the star itself, without a name, 0.1" from this position.
const std::array<ExtraVariable, 1>& entries() {
    static const std::array<ExtraVariable, 1> list = {{
        {"eta Car", 93308, (10 + 45 / 60.0 + 3.54 / 3600.0) * 15.0,
         -(59 + 41 / 60.0 + 4.0 / 3600.0), "SDOR", "-1.0-7.9V", -1.0, 7.9, "VSX"},
    }};
    return list;
}

}  // namespace

std::optional<ExtraVariable> findExtraVariable(std::string_view name) {
    const std::string key = nameKey(name);
    for (const ExtraVariable& v : entries()) {
        if (!key.empty() && nameKey(v.name) == key) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<ExtraVariable> extraVariableOf(const CatalogueNumber& number) {
    if (number.catalogue != "HD") {
        return std::nullopt;
    }
    for (const ExtraVariable& v : entries()) {
        if (v.hd == number.number) {
            return v;
        }
    }
    return std::nullopt;
}

}  // namespace makechart

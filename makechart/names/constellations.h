// The 88 constellations by their three-letter abbreviation, Latin name and
// genitive, for names typed as "chi Cygni", "chi Cygnus" or "chi Cyg".
#pragma once

#include <string_view>

namespace makechart {

struct Constellation {
    std::string_view abbreviation;  // "Cyg", "CVn"
    std::string_view name;          // "Cygnus", "Canes Venatici"
    std::string_view genitive;      // "Cygni", "Canum Venaticorum"
};

// Every constellation, in order of abbreviation.
extern const Constellation kConstellations[88];

// The constellation whose abbreviation, name or genitive this is (letter case,
// spaces and a missing diaeresis forgiven: "canum venaticorum", "CVN",
// "Bootis"); null for none.
const Constellation* findConstellation(std::string_view text);

}  // namespace makechart
